// The polyphase synthesis filterbank: a fast 32-point DCT per time slot, a
// history of the 33 distinct values of each of the last 16 slots, and the
// pre-scaled window, giving 16-bit PCM straight into the output.
#include <bit>
#include <cmath>
#include <cstring>

#include "mp3/stages.h"
#include "mp3/tables.h"

namespace mp3 {

WindowByColumn WindowColumns{};

void BuildWindowColumns() {
  for (int k = 0; k < 16; ++k) {
    std::int32_t quarters = SynthesisWindowRow0[k], step = SynthesisWindowStep[k];
    for (int r = 0; r < 17; ++r) {
      WindowColumns.w[k][r] = WindowColumns.w[k + 16][r] = quarters / 4.0;
      quarters += step;
      if (r < 15) step += SynthesisWindowCurve[r][k];
    }
  }
}

namespace {

// Rounds to nearest, ties to even (adding and taking away 1.5 x 2^52 under
// the default rounding mode), saturated to 16 bits; not a number gives -32768.
inline std::int16_t ToPcm(double y) {
  y = y > -32768.0 ? y : -32768.0;
  y = y < 32767.0 ? y : 32767.0;
  constexpr double Round = 6755399441055744.0;
  return static_cast<std::int16_t>(static_cast<std::int32_t>((y + Round) - Round));
}

inline void Store(std::uint8_t* at, std::int16_t v) {
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(at, &v, 2);
  } else {
    at[0] = static_cast<std::uint8_t>(v);
    at[1] = static_cast<std::uint8_t>(static_cast<std::uint16_t>(v) >> 8);
  }
}

// The DCT runs on four time slots at once (lane l is slot l of a group), in
// the compiler's vector types.
typedef float FourFloats __attribute__((vector_size(16)));
typedef double FourDoubles __attribute__((vector_size(32)));
constexpr std::uint32_t LaneCount = 4;

// T[m] = 2 sum x[i] cos(m (2i + 1) pi / 2N), by halving: sums give the even
// results, weighted differences the odd ones through a running subtraction.
// Every value a level stores is rounded to single precision: a sum or
// difference of two floats in float arithmetic is that rounding of the exact
// one, and the weighted differences are formed in double and then rounded.
// So each window product below (24 by 17 significant bits) is exact in double
// and a fused multiply-add gives the same sums as a multiplication and an
// addition.
template <int N>
inline void Dct(const FourFloats* x, FourFloats* t) {
  if constexpr (N == 1) {
    t[0] = 2.0f * x[0];
  } else {
    constexpr int H = N / 2;
    FourFloats a[H], b[H], ta[H], tb[H];
    for (int i = 0; i < H; ++i) {
      const double f = DctFactors[(2 * i + 1) * 32 / N - 1];
      a[i] = x[i] + x[N - 1 - i];
      const FourDoubles d = __builtin_convertvector(x[i], FourDoubles) - __builtin_convertvector(x[N - 1 - i], FourDoubles);
      b[i] = __builtin_convertvector(d * f, FourFloats);
    }
    Dct<H>(a, ta);
    Dct<H>(b, tb);
    for (int j = 0; j < H; ++j) t[2 * j] = ta[j];
    t[1] = 0.5f * tb[0];
    for (int j = 1; j < H; ++j) t[2 * j + 1] = tb[j] - t[2 * j - 1];
  }
}


// The window sums of one slot: low[r] = sum_j Hp[j][r] W[r][16 - o + j] for
// rows 0..17, high[r] = sum_j (-1)^j Hp[j][r] W[r][o + 15 - j] for rows
// 0..15, each added up in rising j.
inline void WindowSums(const double (*hp)[18], std::uint32_t o, double* low, double* high) {
  const std::uint32_t b = 16 - o;
  for (int r = 0; r < 18; ++r) low[r] = 0.0;
  for (int r = 0; r < 16; ++r) high[r] = 0.0;
  for (std::uint32_t j = 0; j < 16; ++j) {
    const double* h = hp[j];
    const double* w = WindowColumns.w[b + j];
    for (int r = 0; r < 18; ++r) low[r] += h[r] * w[r];
  }
  for (std::uint32_t j = 0; j < 16; j += 2) {
    const double* he = hp[j];
    const double* ho = hp[j + 1];
    const double* we = WindowColumns.w[o + 15 - j];
    const double* wo = WindowColumns.w[o + 14 - j];
    for (int r = 0; r < 16; ++r) {
      high[r] += he[r] * we[r];
      high[r] -= ho[r] * wo[r];
    }
  }
}

// One time slot t from lane l of its group's DCT results `v`.
inline void SynthesizeSlot(SynthesisState& st, bool mono, std::uint8_t* pos, std::uint32_t t, const FourFloats* v, int l) {
  const std::uint32_t p = t & 1, o = st.offset;
  double(*hp)[18] = st.history[p];
  double(*hq)[18] = st.history[1 - p];
  for (int r = 0; r < 16; ++r) hp[o][r] = v[16 + r][l];
  for (int r = 0; r <= 16; ++r) hq[o][r] = -v[16 - r][l];

  // Row 16 of Hp holds values only in the columns of the other parity and
  // zeros in the rest, so it joins the same sums as rows 0..15.
  double low[18], high[16];
  WindowSums(hp, o, low, high);
  double y[33];
  for (int r = 0; r < 17; ++r) y[r] = low[r];
  // Rows 17..31 through row 32 - s; y[32] takes the unused row 0, so the
  // sums keep whole aligned pairs.
  const double sign = p ? -1.0 : 1.0;
  for (int r = 0; r < 16; ++r) y[32 - r] = sign * high[r];

  // Nearly always every sum lies inside the 16-bit range: then the rounding
  // alone, which runs in vectors; otherwise each sample is saturated.
  int outside = 0;
  for (int k = 0; k < 32; ++k) outside += !(std::fabs(y[k]) < 32767.0);
  if (outside == 0) {
    constexpr double Round = 6755399441055744.0;
    if (mono) {
      for (int k = 0; k < 32; ++k) {
        // Left and right equal: one 32-bit store, the same in either byte order.
        const auto v = static_cast<std::uint16_t>(static_cast<std::int32_t>((y[k] + Round) - Round));
        const std::uint32_t both = v * 0x10001u;
        std::memcpy(pos + 4 * k, &both, 4);
      }
    } else {
      for (int k = 0; k < 32; ++k)
        Store(pos + 4 * k, static_cast<std::int16_t>(static_cast<std::int32_t>((y[k] + Round) - Round)));
    }
  } else if (mono) {
    for (int k = 0; k < 32; ++k) {
      const std::uint32_t both = static_cast<std::uint16_t>(ToPcm(y[k])) * 0x10001u;
      std::memcpy(pos + 4 * k, &both, 4);
    }
  } else {
    for (int k = 0; k < 32; ++k) Store(pos + 4 * k, ToPcm(y[k]));
  }
  st.offset = (o + 15) & 15;
}

// The 18 slots of one granule and channel, L at a time through the DCT; the
// last group starts at 18 - L, and its slots done before are not repeated.
void SynthesizeGranule(SynthesisState& st, bool mono, std::uint8_t* pos) {
  constexpr std::uint32_t L = LaneCount;
  for (std::uint32_t done = 0; done < 18;) {
    const std::uint32_t first = done + L <= 18 ? done : 18 - L;
    FourFloats v[32], s[32];
    for (int k = 0; k < 32; ++k) std::memcpy(&s[k], SubbandSamples + 18 * k + first, sizeof s[k]);
    Dct<32>(s, v);
    for (std::uint32_t t = done; t < first + L; ++t, pos += 128) SynthesizeSlot(st, mono, pos, t, v, static_cast<int>(t - first));
    done = first + L;
  }
}

}  // namespace

void Synthesize(std::uint8_t*& writePos) {
  SynthesizeGranule(Synthesis[Frame.channel], Frame.channels == 1, writePos);
  writePos += 2304;
}

}  // namespace mp3
