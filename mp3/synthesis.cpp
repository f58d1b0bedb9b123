// The polyphase synthesis filterbank: a fast 32-point DCT per time slot, a
// history of the 33 distinct values of each of the last 16 slots, and the
// pre-scaled window, giving 16-bit PCM straight into the output.
#include <cmath>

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

inline void Put(std::uint8_t* at, double y) {
  std::int32_t v;
  if (y >= 32767.0)
    v = 32767;
  else if (y > -32768.0)
    v = static_cast<std::int32_t>(std::lrint(y));
  else
    v = -32768;  // also not a number
  at[0] = static_cast<std::uint8_t>(v);
  at[1] = static_cast<std::uint8_t>(v >> 8);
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
    for (int r = 0; r < 16; ++r) {
      const float* h = hp[r];
      const float* w = SynthesisWindow[r] + b;
      double sum = 0.0;
      for (int j = 0; j < 16; ++j) sum += static_cast<double>(h[j]) * w[j];
      y[r] = sum;
    }
    {
      const std::uint32_t d = 1 - p;
      const float* h = hp[16];
      const float* w = SynthesisWindow[16] + b;
      double sum = 0.0;
      for (std::uint32_t m = d; m < 16; m += 2) sum += static_cast<double>(h[m]) * w[m];
      y[16] = sum;
    }
    const double sign = p ? -1.0 : 1.0;
    for (int r = 1; r < 16; ++r) {
      const float* h = hp[r];
      const float* w = SynthesisWindow[r] + o + 15;
      double even = 0.0, odd = 0.0;
      for (int j = 0; j < 16; j += 2) {
        even += static_cast<double>(h[j]) * w[-j];
        odd += static_cast<double>(h[j + 1]) * w[-j - 1];
      }
      y[32 - r] = sign * (even - odd);
    }

    for (int k = 0; k < 32; ++k, pos += 4) {
      Put(pos, y[k]);
      if (mono) Put(pos + 2, y[k]);
    }
    st.offset = (o + 15) & 15;
  }
  writePos = pos;
}

}  // namespace mp3
