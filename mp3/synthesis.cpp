// The polyphase synthesis filterbank: a fast 32-point DCT per time slot, a
// history of the 33 distinct values of each of the last 16 slots, and the
// pre-scaled window, giving 16-bit PCM straight into the output.
#include <emmintrin.h>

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

// The DCT runs on four time slots at once (lane l is slot l of a group), in
// the compiler's vector types.
typedef float FourFloats __attribute__((vector_size(16)));
constexpr std::uint32_t LaneCount = 4;

// T[m] = 2 sum x[i] cos(m (2i + 1) pi / 2N), by halving: sums give the even
// results, weighted differences the odd ones through a running subtraction.
// It runs in single precision, every operation rounded to a float (the
// weighted difference twice: the difference, then the product; in double
// that cost two conversions per value and a fifth of the synthesis time, for
// a change far below one unit of the output). So each window product below
// (24 by 17 significant bits) is exact in double and a fused multiply-add
// gives the same sums as a multiplication and an addition.
template <int N>
inline void Dct(const FourFloats* x, FourFloats* t) {
  if constexpr (N == 1) {
    t[0] = 2.0f * x[0];
  } else {
    constexpr int H = N / 2;
    FourFloats a[H], b[H], ta[H], tb[H];
    for (int i = 0; i < H; ++i) {
      a[i] = x[i] + x[N - 1 - i];
      b[i] = (x[i] - x[N - 1 - i]) * DctFactors[(2 * i + 1) * 32 / N - 1];
    }
    Dct<H>(a, ta);
    Dct<H>(b, tb);
    for (int j = 0; j < H; ++j) t[2 * j] = ta[j];
    t[1] = 0.5f * tb[0];
    for (int j = 1; j < H; ++j) t[2 * j + 1] = tb[j] - t[2 * j - 1];
  }
}


// The 32 samples of a slot go out as 32-bit words 4 bytes apart at `pos`:
// the sample in both halves of each word (mono, and the left channel, whose
// upper halves the right channel overwrites next), or, for the right channel,
// in the upper half of each word from pos - 2, its lower half kept.
enum class Output { Both, Right };

// Two sums to 32-bit integers: rounded to nearest, ties to even (the default
// rounding mode), above 32767 made 32767 first; the conversion gives the
// integer indefinite, which saturates to -32768 below, to anything below
// -2^31 and to not a number (min returns its second operand then).
inline __m128i Round(__m128d y) { return _mm_cvtpd_epi32(_mm_min_pd(_mm_set1_pd(32767.0), y)); }

// (a0, a1, b0, b1) from two rounded pairs, and the same turned round within
// the pairs, (a1, a0, b1, b0).
inline __m128i Join(__m128d a, __m128d b) { return _mm_unpacklo_epi64(Round(a), Round(b)); }
inline __m128i JoinTurned(__m128d a, __m128d b) { return _mm_shuffle_epi32(Join(a, b), _MM_SHUFFLE(2, 3, 0, 1)); }

// Eight samples (int16 lanes) into eight words at `at`.
inline void Put(__m128i samples, std::uint8_t* at, Output out) {
  if (out == Output::Both) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(at), _mm_unpacklo_epi16(samples, samples));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(at + 16), _mm_unpackhi_epi16(samples, samples));
    return;
  }
  const __m128i keep = _mm_set1_epi32(0xFFFF), zero = _mm_setzero_si128();
  __m128i* words = reinterpret_cast<__m128i*>(at - 2);
  _mm_storeu_si128(words, _mm_or_si128(_mm_and_si128(_mm_loadu_si128(words), keep), _mm_unpacklo_epi16(zero, samples)));
  _mm_storeu_si128(words + 1, _mm_or_si128(_mm_and_si128(_mm_loadu_si128(words + 1), keep), _mm_unpackhi_epi16(zero, samples)));
}

// One time slot t from its 32 DCT results `v`. The window
// sums, low[r] = sum_j Hp[j][r] W[r][16 - o + j] for rows 0..17 and high[r]
// = sum_j (-1)^j Hp[j][r] W[r][o + 15 - j] for rows 0..15, are added up in
// rising j, two rows at a time in SSE2 registers (the same operations as one
// row at a time). Row 16 of Hp holds values only in the columns of the other
// parity and zeros in the rest, so it joins the same sums as rows 0..15; row
// 17 and its window are zero.
inline void SynthesizeSlot(SynthesisState& st, Output out, std::uint8_t* pos, std::uint32_t t, const float* v) {
  const std::uint32_t p = t & 1, o = st.offset;
  double(*hp)[18] = st.history[p];
  double(*hq)[18] = st.history[1 - p];
  // hp[o][r] = v[16 + r] for r = 0..15, hq[o][r] = -v[16 - r] for r = 0..16,
  // four values at a time.
  const __m128 sign = _mm_set1_ps(-0.0f);
  hq[o][0] = -v[16];
  for (int i = 0; i < 4; ++i) {
    const __m128 a = _mm_load_ps(v + 16 + 4 * i);
    _mm_store_pd(hp[o] + 4 * i, _mm_cvtps_pd(a));
    _mm_store_pd(hp[o] + 4 * i + 2, _mm_cvtps_pd(_mm_movehl_ps(a, a)));
    const __m128 b = _mm_xor_ps(sign, _mm_shuffle_ps(_mm_load_ps(v + 12 - 4 * i), _mm_load_ps(v + 12 - 4 * i), _MM_SHUFFLE(0, 1, 2, 3)));
    _mm_storeu_pd(hq[o] + 1 + 4 * i, _mm_cvtps_pd(b));
    _mm_storeu_pd(hq[o] + 3 + 4 * i, _mm_cvtps_pd(_mm_movehl_ps(b, b)));
  }

  // Whole loops over the register pairs, so that the sums stay in registers.
  __m128d low[9], high[8];
  for (auto& a : low) a = _mm_setzero_pd();
  for (auto& a : high) a = _mm_setzero_pd();
  const double* w = WindowColumns.w[16 - o];
  for (std::uint32_t j = 0; j < 16; ++j, w += 18) {
    const double* h = hp[j];
#pragma GCC unroll 9
    for (int i = 0; i < 9; ++i) low[i] = _mm_add_pd(low[i], _mm_mul_pd(_mm_load_pd(h + 2 * i), _mm_load_pd(w + 2 * i)));
  }
  w = WindowColumns.w[o + 15];
  for (std::uint32_t j = 0; j < 16; j += 2, w -= 36) {
    const double* he = hp[j];
    const double* ho = hp[j + 1];
#pragma GCC unroll 8
    for (int i = 0; i < 8; ++i) {
      high[i] = _mm_add_pd(high[i], _mm_mul_pd(_mm_load_pd(he + 2 * i), _mm_load_pd(w + 2 * i)));
      high[i] = _mm_sub_pd(high[i], _mm_mul_pd(_mm_load_pd(ho + 2 * i), _mm_load_pd(w - 18 + 2 * i)));
    }
  }
  // Samples 0..16 are low[0..16], samples 17..31 are high[15..1], negated in
  // odd slots (high[0] is unused).
  if (p)
    for (auto& a : high) a = _mm_xor_pd(a, _mm_set1_pd(-0.0));
  const __m128i a = JoinTurned(high[7], high[6]), b = JoinTurned(high[5], high[4]);
  const __m128i c = JoinTurned(high[3], high[2]), d = JoinTurned(high[1], high[0]);
  const __m128i s16 = _mm_or_si128(Round(low[8]), _mm_slli_si128(a, 4));
  const __m128i s20 = _mm_or_si128(_mm_srli_si128(a, 12), _mm_slli_si128(b, 4));
  const __m128i s24 = _mm_or_si128(_mm_srli_si128(b, 12), _mm_slli_si128(c, 4));
  const __m128i s28 = _mm_or_si128(_mm_srli_si128(c, 12), _mm_slli_si128(d, 4));
  Put(_mm_packs_epi32(Join(low[0], low[1]), Join(low[2], low[3])), pos, out);
  Put(_mm_packs_epi32(Join(low[4], low[5]), Join(low[6], low[7])), pos + 32, out);
  Put(_mm_packs_epi32(s16, s20), pos + 64, out);
  Put(_mm_packs_epi32(s24, s28), pos + 96, out);
  st.offset = (o + 15) & 15;
}

// The 18 slots of one granule and channel, L at a time through the DCT; the
// last group starts at 18 - L, and its slots done before are not repeated.
void SynthesizeGranule(SynthesisState& st, const float* samples, Output out, std::uint8_t* pos) {
  constexpr std::uint32_t L = LaneCount;
  for (std::uint32_t done = 0; done < 18;) {
    const std::uint32_t first = done + L <= 18 ? done : 18 - L;
    FourFloats v[32], s[32];
    for (int k = 0; k < 32; ++k) std::memcpy(&s[k], samples + 18 * k + first, sizeof s[k]);
    Dct<32>(s, v);
    // Each slot's 32 values together: the lanes of four rows at a time turned
    // into four rows of a slot each.
    alignas(16) float bySlot[L][32];
    for (int k = 0; k < 32; k += 4) {
      __m128 r0 = reinterpret_cast<__m128>(v[k]), r1 = reinterpret_cast<__m128>(v[k + 1]);
      __m128 r2 = reinterpret_cast<__m128>(v[k + 2]), r3 = reinterpret_cast<__m128>(v[k + 3]);
      _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
      _mm_store_ps(bySlot[0] + k, r0);
      _mm_store_ps(bySlot[1] + k, r1);
      _mm_store_ps(bySlot[2] + k, r2);
      _mm_store_ps(bySlot[3] + k, r3);
    }
    for (std::uint32_t t = done; t < first + L; ++t, pos += 128) SynthesizeSlot(st, out, pos, t, bySlot[t - first]);
    done = first + L;
  }
}

}  // namespace

void Synthesize(DecoderState& d, std::uint8_t*& writePos) {
  const std::uint32_t c = d.frame.channel;
  SynthesizeGranule(d.synthesis[c], d.subbandSamples, c == 1 ? Output::Right : Output::Both, writePos);
  writePos += 2304;
}

}  // namespace mp3
