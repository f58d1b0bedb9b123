// The polyphase synthesis filterbank: a fast 32-point DCT per time slot, a
// history of the 33 distinct values of each of the last 16 slots, and the
// pre-scaled window, giving 16-bit PCM straight into the output.
#include <bit>
#include <cmath>
#include <cstring>

#include "mp3/stages.h"
#include "mp3/tables.h"

namespace mp3 {

namespace {

// T[m] = 2 sum x[i] cos(m (2i + 1) pi / 2N), by halving: sums give the even
// results, weighted differences the odd ones through a running subtraction.
template <int N>
inline void Dct(const float* x, float* t) {
  if constexpr (N == 1) {
    t[0] = 2.0f * x[0];
  } else {
    constexpr int H = N / 2;
    float a[H], b[H], ta[H], tb[H];
    for (int i = 0; i < H; ++i) {
      a[i] = static_cast<float>(static_cast<double>(x[i]) + x[N - 1 - i]);
      b[i] = static_cast<float>((static_cast<double>(x[i]) - x[N - 1 - i]) * DctFactors[(2 * i + 1) * 32 / N - 1]);
    }
    Dct<H>(a, ta);
    Dct<H>(b, tb);
    for (int j = 0; j < H; ++j) t[2 * j] = ta[j];
    t[1] = 0.5f * tb[0];
    for (int j = 1; j < H; ++j) t[2 * j + 1] = static_cast<float>(static_cast<double>(tb[j]) - t[2 * j - 1]);
  }
}

// Sums of 16 products in four independent chains, so the additions overlap.
inline double Dot16(const float* h, const float* w) {
  double a[4] = {0, 0, 0, 0};
  for (int j = 0; j < 16; j += 4)
    for (int l = 0; l < 4; ++l) a[l] += static_cast<double>(h[j + l]) * w[j + l];
  return (a[0] + a[1]) + (a[2] + a[3]);
}

// sum (-1)^j h[j] w[-j], j = 0..15: the window read backwards from w.
inline double AlternatingDot16(const float* h, const float* w) {
  double a[4] = {0, 0, 0, 0};
  for (int j = 0; j < 16; j += 4)
    for (int l = 0; l < 4; ++l) a[l] += static_cast<double>(h[j + l]) * w[-j - l];
  return (a[0] - a[1]) + (a[2] - a[3]);
}

// Rounds to nearest, ties to even, saturated to 16 bits (not a number gives
// -32768), and stores the sample little-endian.
inline void Put(std::uint8_t* at, double y) {
  y = y > -32768.0 ? y : -32768.0;
  y = y < 32767.0 ? y : 32767.0;
  const auto v = static_cast<std::int16_t>(std::lrint(y));
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(at, &v, 2);
  } else {
    at[0] = static_cast<std::uint8_t>(v);
    at[1] = static_cast<std::uint8_t>(static_cast<std::uint16_t>(v) >> 8);
  }
}

}  // namespace

void Synthesize(std::uint8_t*& writePos) {
  SynthesisState& st = Synthesis[Frame.channel];
  const bool mono = Frame.channels == 1;
  std::uint8_t* pos = writePos;
  for (std::uint32_t t = 0; t < 18; ++t) {
    float s[32], v[32];
    for (int k = 0; k < 32; ++k) s[k] = SubbandSamples[18 * k + t];
    Dct<32>(s, v);

    const std::uint32_t p = t & 1, o = st.offset;
    float(*hp)[16] = st.history[p];
    float(*hq)[16] = st.history[1 - p];
    for (int r = 0; r < 16; ++r) hp[r][o] = v[16 + r];
    for (int r = 0; r <= 16; ++r) hq[r][o] = -v[16 - r];

    double y[32];
    const std::uint32_t b = 16 - o;
    for (int r = 0; r < 16; ++r) y[r] = Dot16(hp[r], SynthesisWindow[r] + b);
    {
      // Row 16 holds values only in the columns of the other parity.
      const std::uint32_t d = 1 - p;
      const float* h = hp[16];
      const float* w = SynthesisWindow[16] + b;
      double a[4] = {0, 0, 0, 0};
      for (std::uint32_t m = 0; m < 8; m += 2) {
        a[0] += static_cast<double>(h[d + 2 * m]) * w[d + 2 * m];
        a[1] += static_cast<double>(h[d + 2 * m + 2]) * w[d + 2 * m + 2];
      }
      y[16] = a[0] + a[1];
    }
    const double sign = p ? -1.0 : 1.0;
    for (int r = 1; r < 16; ++r) y[32 - r] = sign * AlternatingDot16(hp[r], SynthesisWindow[r] + o + 15);

    for (int k = 0; k < 32; ++k, pos += 4) {
      Put(pos, y[k]);
      if (mono) Put(pos + 2, y[k]);
    }
    st.offset = (o + 15) & 15;
  }
  writePos = pos;
}

}  // namespace mp3
