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

// The window by column: WindowColumns[k][r] = SynthesisWindow[r][k] (rows
// 0..16, row 17 zero), in double; the values are exact multiples of 0.25.
struct WindowByColumn {
  alignas(16) double w[32][18];
};
constexpr WindowByColumn MakeWindowColumns() {
  WindowByColumn c{};
  for (int k = 0; k < 32; ++k)
    for (int r = 0; r < 17; ++r) c.w[k][r] = SynthesisWindow[r][k];
  return c;
}
constexpr WindowByColumn WindowColumns = MakeWindowColumns();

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

#if defined(__GNUC__) && defined(__x86_64__) && !defined(TEZ_NO_WIDE_KERNELS)
#define TEZ_WIDE_SYNTHESIS 1
#define TEZ_EVERY_ENTRY [[gnu::always_inline]] inline
#else
#define TEZ_EVERY_ENTRY inline
#endif

// The DCT runs on L time slots at once (lane l is slot l of a group), so
// that the compiler can keep them in one vector register.
template <int L>
struct Lanes {
  double v[L];
};

// T[m] = 2 sum x[i] cos(m (2i + 1) pi / 2N), by halving: sums give the even
// results, weighted differences the odd ones through a running subtraction.
template <int N, int L>
TEZ_EVERY_ENTRY void Dct(const Lanes<L>* x, Lanes<L>* t) {
  if constexpr (N == 1) {
    for (int l = 0; l < L; ++l) t[0].v[l] = 2.0 * x[0].v[l];
  } else {
    constexpr int H = N / 2;
    Lanes<L> a[H], b[H], ta[H], tb[H];
#pragma GCC unroll 16
    for (int i = 0; i < H; ++i) {
      const double f = DctFactors[(2 * i + 1) * 32 / N - 1];
      for (int l = 0; l < L; ++l) {
        a[i].v[l] = x[i].v[l] + x[N - 1 - i].v[l];
        b[i].v[l] = (x[i].v[l] - x[N - 1 - i].v[l]) * f;
      }
    }
    Dct<H>(a, ta);
    Dct<H>(b, tb);
    for (int j = 0; j < H; ++j) t[2 * j] = ta[j];
    for (int l = 0; l < L; ++l) t[1].v[l] = 0.5 * tb[0].v[l];
    for (int j = 1; j < H; ++j)
      for (int l = 0; l < L; ++l) t[2 * j + 1].v[l] = tb[j].v[l] - t[2 * j - 1].v[l];
  }
}

// One time slot t from lane l of its group's DCT results.
template <int L>
TEZ_EVERY_ENTRY void SynthesizeSlot(SynthesisState& st, bool mono, std::uint8_t* pos, std::uint32_t t,
                                    const Lanes<L>* v, int l) {
  const std::uint32_t p = t & 1, o = st.offset;
  double(*hp)[18] = st.history[p];
  double(*hq)[18] = st.history[1 - p];
  for (int r = 0; r < 16; ++r) hp[o][r] = v[16 + r].v[l];
  for (int r = 0; r <= 16; ++r) hq[o][r] = -v[16 - r].v[l];

  // Rows 0..16: y[r] = sum_j Hp[j][r] W[r][16 - o + j]. Row 16 of Hp holds
  // values only in the columns of the other parity and zeros in the rest,
  // so it joins the same sums.
  const std::uint32_t b = 16 - o;
  double y[33];
  {
    double low[18] = {};
    for (std::uint32_t j = 0; j < 16; ++j) {
      const double* h = hp[j];
      const double* w = WindowColumns.w[b + j];
#pragma GCC unroll 18
      for (int r = 0; r < 18; ++r) low[r] += h[r] * w[r];
    }
#pragma GCC unroll 17
    for (int r = 0; r < 17; ++r) y[r] = low[r];
  }
  // Rows 17..31 through row 32 - s: sum_j (-1)^j Hp[j][r] W[r][o + 15 - j].
  {
    double high[16] = {};
    for (std::uint32_t j = 0; j < 16; j += 2) {
      const double* he = hp[j];
      const double* ho = hp[j + 1];
      const double* we = WindowColumns.w[o + 15 - j];
      const double* wo = WindowColumns.w[o + 14 - j];
#pragma GCC unroll 16
      for (int r = 0; r < 16; ++r) high[r] += he[r] * we[r] - ho[r] * wo[r];
    }
    const double sign = p ? -1.0 : 1.0;
    // y[32] takes the unused row 0, so the sums keep whole aligned pairs.
#pragma GCC unroll 16
    for (int r = 0; r < 16; ++r) y[32 - r] = sign * high[r];
  }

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
// Inlined into each entry point below, so that each is compiled for its own
// instruction set.
template <int L>
TEZ_EVERY_ENTRY void SynthesizeGranule(SynthesisState& st, bool mono, std::uint8_t* pos) {
  for (std::uint32_t done = 0; done < 18;) {
    const std::uint32_t first = done + L <= 18 ? done : 18 - L;
    Lanes<L> s[32], v[32];
    for (int k = 0; k < 32; ++k)
      for (int l = 0; l < L; ++l) s[k].v[l] = SubbandSamples[18 * k + first + l];
    Dct<32>(s, v);
    for (std::uint32_t t = done; t < first + L; ++t, pos += 128)
      SynthesizeSlot(st, mono, pos, t, v, static_cast<int>(t - first));
    done = first + L;
  }
}

#ifdef TEZ_WIDE_SYNTHESIS
// The window sums are most of the decoder's work; on processors with AVX2 the
// same operations run four lanes wide. Each lane adds its products in the
// same order, and no multiply-add is fused, so both paths give equal samples.
[[gnu::target("avx2")]] void SynthesizeGranuleWide(SynthesisState& st, bool mono, std::uint8_t* pos) {
  SynthesizeGranule<4>(st, mono, pos);
}
#endif

}  // namespace

void Synthesize(std::uint8_t*& writePos) {
  SynthesisState& st = Synthesis[Frame.channel];
  const bool mono = Frame.channels == 1;
#ifdef TEZ_WIDE_SYNTHESIS
  static const bool wide = __builtin_cpu_supports("avx2");
  if (wide && WideKernels)
    SynthesizeGranuleWide(st, mono, writePos);
  else
#endif
    SynthesizeGranule<2>(st, mono, writePos);
  writePos += 2304;
}

}  // namespace mp3
