// The polyphase synthesis filterbank: a fast 32-point DCT per time slot, a
// history of the 33 distinct values of each of the last 16 slots, and the
// pre-scaled window, giving 16-bit PCM straight into the output.
#include <bit>
#include <cmath>
#include <cstring>

#include "mp3/stages.h"
#include "mp3/tables.h"

#ifdef TEZ_WIDE_KERNELS
#include <immintrin.h>
#endif

namespace mp3 {

SynthesisState Synthesis[2]{};

namespace {

// The window by column: WindowColumns[k][r] = SynthesisWindow[r][k mod 16]
// (rows 0..16, row 17 zero), in double, twice over so that any 16 consecutive
// columns from 0 to 16 are one full turn; the values are exact multiples of
// 0.25.
struct WindowByColumn {
  alignas(16) double w[32][18];
};
WindowByColumn WindowColumns{};

}  // namespace

void BuildWindowColumns() {
  for (int k = 0; k < 32; ++k)
    for (int r = 0; r < 17; ++r) WindowColumns.w[k][r] = SynthesisWindow[r][k & 15];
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
TEZ_EVERY_ENTRY void Dct(const FourFloats* x, FourFloats* t) {
  if constexpr (N == 1) {
    t[0] = 2.0f * x[0];
  } else {
    constexpr int H = N / 2;
    FourFloats a[H], b[H], ta[H], tb[H];
TEZ_UNROLL(16)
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

#ifdef TEZ_WIDE_KERNELS
// The same DCT with AVX2: the compiler splits the generic conversions between
// four floats and four doubles into halves outside an AVX2 function, so the
// operations are spelt out; they are the generic ones, in the same order.
template <int N>
[[gnu::target("avx2"), gnu::always_inline]] inline void DctWide(const __m128* x, __m128* t) {
  if constexpr (N == 1) {
    t[0] = _mm_add_ps(x[0], x[0]);
  } else {
    constexpr int H = N / 2;
    __m128 a[H], b[H], ta[H], tb[H];
TEZ_UNROLL(16)
    for (int i = 0; i < H; ++i) {
      const __m256d f = _mm256_set1_pd(DctFactors[(2 * i + 1) * 32 / N - 1]);
      a[i] = _mm_add_ps(x[i], x[N - 1 - i]);
      const __m256d d = _mm256_sub_pd(_mm256_cvtps_pd(x[i]), _mm256_cvtps_pd(x[N - 1 - i]));
      b[i] = _mm256_cvtpd_ps(_mm256_mul_pd(d, f));
    }
    DctWide<H>(a, ta);
    DctWide<H>(b, tb);
    for (int j = 0; j < H; ++j) t[2 * j] = ta[j];
    t[1] = _mm_mul_ps(_mm_set1_ps(0.5f), tb[0]);
    for (int j = 1; j < H; ++j) t[2 * j + 1] = _mm_sub_ps(tb[j], t[2 * j - 1]);
  }
}

// The four slots from `first` on of SubbandSamples through the DCT, the
// results transposed into columns[slot][m] = T[m] of that slot.
[[gnu::target("avx2")]] void DctGroupWide(std::uint32_t first, float (*columns)[32]) {
  __m128 s[32], t[32];
  for (int k = 0; k < 32; ++k) s[k] = _mm_loadu_ps(SubbandSamples + 18 * k + first);
  DctWide<32>(s, t);
  for (int m = 0; m < 32; m += 4) {
    __m128 r0 = t[m], r1 = t[m + 1], r2 = t[m + 2], r3 = t[m + 3];
    _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
    _mm_storeu_ps(columns[0] + m, r0);
    _mm_storeu_ps(columns[1] + m, r1);
    _mm_storeu_ps(columns[2] + m, r2);
    _mm_storeu_ps(columns[3] + m, r3);
  }
}

// A slot's history columns from its DCT results t: own[r] = T[16 + r] for
// rows 0..15, other[r] = -T[16 - r] for rows 0..16.
[[gnu::target("avx2")]] void StoreColumnsWide(double* own, double* other, const float* t) {
  const __m256d sign = _mm256_set1_pd(-0.0);
  for (int r = 0; r < 16; r += 4) {
    _mm256_storeu_pd(own + r, _mm256_cvtps_pd(_mm_loadu_ps(t + 16 + r)));
    const __m128 q = _mm_loadu_ps(t + 13 - r);  // T[13 - r] .. T[16 - r]
    const __m128 reversed = _mm_shuffle_ps(q, q, _MM_SHUFFLE(0, 1, 2, 3));
    _mm256_storeu_pd(other + r, _mm256_xor_pd(_mm256_cvtps_pd(reversed), sign));
  }
  other[16] = -static_cast<double>(t[0]);
}
#endif

// The window sums of one slot: low[r] = sum_j Hp[j][r] W[r][16 - o + j] for
// rows 0..17, high[r] = sum_j (-1)^j Hp[j][r] W[r][o + 15 - j] for rows
// 0..15, each added up in rising j.
TEZ_EVERY_ENTRY void WindowSums(const double (*hp)[18], std::uint32_t o, double* low, double* high) {
  const std::uint32_t b = 16 - o;
  for (int r = 0; r < 18; ++r) low[r] = 0.0;
  for (int r = 0; r < 16; ++r) high[r] = 0.0;
  for (std::uint32_t j = 0; j < 16; ++j) {
    const double* h = hp[j];
    const double* w = WindowColumns.w[b + j];
TEZ_UNROLL(18)
    for (int r = 0; r < 18; ++r) low[r] += h[r] * w[r];
  }
  for (std::uint32_t j = 0; j < 16; j += 2) {
    const double* he = hp[j];
    const double* ho = hp[j + 1];
    const double* we = WindowColumns.w[o + 15 - j];
    const double* wo = WindowColumns.w[o + 14 - j];
TEZ_UNROLL(16)
    for (int r = 0; r < 16; ++r) {
      high[r] += he[r] * we[r];
      high[r] -= ho[r] * wo[r];
    }
  }
}

#ifdef TEZ_WIDE_KERNELS
// The same sums with fused multiply-adds: the products are exact (see Dct),
// so fusing them changes no sum. Each history column is loaded once for both.
[[gnu::target("avx2,fma")]] void WindowSumsFused(const double (*hp)[18], std::uint32_t o, double* low, double* high) {
  const std::uint32_t b = 16 - o;
  __m256d l0 = _mm256_setzero_pd(), l1 = l0, l2 = l0, l3 = l0, h0 = l0, h1 = l0, h2 = l0, h3 = l0;
  __m128d l4 = _mm_setzero_pd();
  const double* wb = WindowColumns.w[b];
  const double* vb = WindowColumns.w[o + 15];
TEZ_UNROLL(16)
  for (int j = 0; j < 16; ++j) {
    const double* h = hp[j];
    const double* w = wb + 18 * j;
    const double* v = vb - 18 * j;
    const __m256d x0 = _mm256_loadu_pd(h), x1 = _mm256_loadu_pd(h + 4), x2 = _mm256_loadu_pd(h + 8),
                  x3 = _mm256_loadu_pd(h + 12);
    l0 = _mm256_fmadd_pd(x0, _mm256_loadu_pd(w), l0);
    l1 = _mm256_fmadd_pd(x1, _mm256_loadu_pd(w + 4), l1);
    l2 = _mm256_fmadd_pd(x2, _mm256_loadu_pd(w + 8), l2);
    l3 = _mm256_fmadd_pd(x3, _mm256_loadu_pd(w + 12), l3);
    l4 = _mm_fmadd_pd(_mm_loadu_pd(h + 16), _mm_loadu_pd(w + 16), l4);
    if (j & 1) {
      h0 = _mm256_fnmadd_pd(x0, _mm256_loadu_pd(v), h0);
      h1 = _mm256_fnmadd_pd(x1, _mm256_loadu_pd(v + 4), h1);
      h2 = _mm256_fnmadd_pd(x2, _mm256_loadu_pd(v + 8), h2);
      h3 = _mm256_fnmadd_pd(x3, _mm256_loadu_pd(v + 12), h3);
    } else {
      h0 = _mm256_fmadd_pd(x0, _mm256_loadu_pd(v), h0);
      h1 = _mm256_fmadd_pd(x1, _mm256_loadu_pd(v + 4), h1);
      h2 = _mm256_fmadd_pd(x2, _mm256_loadu_pd(v + 8), h2);
      h3 = _mm256_fmadd_pd(x3, _mm256_loadu_pd(v + 12), h3);
    }
  }
  _mm256_storeu_pd(low, l0);
  _mm256_storeu_pd(low + 4, l1);
  _mm256_storeu_pd(low + 8, l2);
  _mm256_storeu_pd(low + 12, l3);
  _mm_storeu_pd(low + 16, l4);
  _mm256_storeu_pd(high, h0);
  _mm256_storeu_pd(high + 4, h1);
  _mm256_storeu_pd(high + 8, h2);
  _mm256_storeu_pd(high + 12, h3);
}
#endif

#ifdef TEZ_WIDE_KERNELS
// The 32 samples of a slot, saturated and rounded as ToPcm does it (the
// clamps first, a not-a-number to -32768; then the conversion, which rounds
// to nearest even), and written 4 bytes apart: in a stereo stream each
// 32-bit word keeps its upper half, the other channel's sample or the next
// frame's. The last word of a granule's right channel would reach past the
// granule, so the last slot writes its final eight samples one by one.
[[gnu::target("avx2")]] void StorePcmWide(const double* y, std::uint8_t* pos, bool mono, bool lastSlot) {
  const __m256d low = _mm256_set1_pd(-32768.0), high = _mm256_set1_pd(32767.0);
  const __m256i word = _mm256_set1_epi32(0xFFFF);
  for (int k = 0; k < 32; k += 8) {
    const __m128i a = _mm256_cvtpd_epi32(_mm256_min_pd(_mm256_max_pd(_mm256_loadu_pd(y + k), low), high));
    const __m128i b = _mm256_cvtpd_epi32(_mm256_min_pd(_mm256_max_pd(_mm256_loadu_pd(y + k + 4), low), high));
    __m256i v = _mm256_and_si256(_mm256_set_m128i(b, a), word);
    __m256i* at = reinterpret_cast<__m256i*>(pos + 4 * k);
    if (mono) {
      _mm256_storeu_si256(at, _mm256_or_si256(v, _mm256_slli_epi32(v, 16)));
    } else if (k < 24 || !lastSlot) {
      _mm256_storeu_si256(at, _mm256_or_si256(v, _mm256_andnot_si256(word, _mm256_loadu_si256(at))));
    } else {
      alignas(32) std::int32_t samples[8];
      _mm256_store_si256(reinterpret_cast<__m256i*>(samples), v);
      for (int i = 0; i < 8; ++i) Store(pos + 4 * (k + i), static_cast<std::int16_t>(samples[i]));
    }
  }
}
#endif

// One time slot t from its group's DCT results: lane l of the vectors `v` in
// the plain path, the transposed `column` in the AVX2 path.
template <bool Wide>
TEZ_EVERY_ENTRY void SynthesizeSlot(SynthesisState& st, bool mono, std::uint8_t* pos, std::uint32_t t,
                                    const FourFloats* v, int l, [[maybe_unused]] const float* column) {
  const std::uint32_t p = t & 1, o = st.offset;
  double(*hp)[18] = st.history[p];
  double(*hq)[18] = st.history[1 - p];
#ifdef TEZ_WIDE_KERNELS
  if constexpr (Wide) {
    StoreColumnsWide(hp[o], hq[o], column);
  } else
#endif
  {
    for (int r = 0; r < 16; ++r) hp[o][r] = v[16 + r][l];
    for (int r = 0; r <= 16; ++r) hq[o][r] = -v[16 - r][l];
  }

  // Row 16 of Hp holds values only in the columns of the other parity and
  // zeros in the rest, so it joins the same sums as rows 0..15.
  double low[18], high[16];
#ifdef TEZ_WIDE_KERNELS
  if constexpr (Wide)
    WindowSumsFused(hp, o, low, high);
  else
#endif
    WindowSums(hp, o, low, high);
  double y[33];
TEZ_UNROLL(17)
  for (int r = 0; r < 17; ++r) y[r] = low[r];
  // Rows 17..31 through row 32 - s; y[32] takes the unused row 0, so the
  // sums keep whole aligned pairs.
  const double sign = p ? -1.0 : 1.0;
TEZ_UNROLL(16)
  for (int r = 0; r < 16; ++r) y[32 - r] = sign * high[r];

#ifdef TEZ_WIDE_KERNELS
  if constexpr (Wide) {
    StorePcmWide(y, pos, mono, t == 17);
    st.offset = (o + 15) & 15;
    return;
  }
#endif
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
template <bool Wide>
TEZ_EVERY_ENTRY void SynthesizeGranule(SynthesisState& st, bool mono, std::uint8_t* pos) {
  constexpr std::uint32_t L = LaneCount;
  for (std::uint32_t done = 0; done < 18;) {
    const std::uint32_t first = done + L <= 18 ? done : 18 - L;
    FourFloats v[32];
    float columns[4][32];
#ifdef TEZ_WIDE_KERNELS
    if constexpr (Wide) {
      DctGroupWide(first, columns);
    } else
#endif
    {
      FourFloats s[32];
      for (int k = 0; k < 32; ++k) std::memcpy(&s[k], SubbandSamples + 18 * k + first, sizeof s[k]);
      Dct<32>(s, v);
    }
    for (std::uint32_t t = done; t < first + L; ++t, pos += 128)
      SynthesizeSlot<Wide>(st, mono, pos, t, v, static_cast<int>(t - first), columns[t - first]);
    done = first + L;
  }
}

#ifdef TEZ_WIDE_KERNELS
// The window sums are most of the decoder's work. On processors with AVX2
// they run four rows wide with fused multiply-adds, which change no sum since
// the products are exact; the DCT does the plain path's operations, unfused.
// Both paths give equal samples.
[[gnu::target("avx2,fma")]] void SynthesizeGranuleWide(SynthesisState& st, bool mono, std::uint8_t* pos) {
  SynthesizeGranule<true>(st, mono, pos);
}
#endif

}  // namespace

void Synthesize(std::uint8_t*& writePos) {
  SynthesisState& st = Synthesis[Frame.channel];
  const bool mono = Frame.channels == 1;
#ifdef TEZ_WIDE_KERNELS
  if (UseWideKernels())
    SynthesizeGranuleWide(st, mono, writePos);
  else
#endif
    SynthesizeGranule<false>(st, mono, writePos);
  writePos += 2304;
}

}  // namespace mp3
