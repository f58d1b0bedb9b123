// The polyphase synthesis filterbank: a fast 32-point DCT per time slot, a
// history of the 33 distinct values of each of the last 16 slots, and the
// pre-scaled window, giving 16-bit PCM straight into the output.
#include <emmintrin.h>

#include <cstring>

#include "mp3/stages.h"
#include "mp3/tables.h"

namespace mp3 {

WindowByColumn WindowColumns{};

namespace {

// What slot k of the window sums below multiplies by: the column W[k] (rows
// 0..19), then W[15 - k] with the sign (-1)^k (rows 0..15), so that one run
// through the table gives both sums, each by additions only (a - x y and
// a + x (-y) are the same float).
struct SlotWindow {
  alignas(16) float w[16][36];
};
SlotWindow SlotWindows;

}  // namespace

void BuildWindowColumns() {
  for (int k = 0; k < 16; ++k) {
    std::int32_t quarters = SynthesisWindowRow0[k], step = SynthesisWindowStep[k];
    for (int r = 0; r < 17; ++r) {
      WindowColumns.w[k][r] = WindowColumns.w[k + 16][r] = quarters / 4.0;
      quarters += step;
      if (r < 15) step += SynthesisWindowCurve[r][k];
    }
  }
  for (int k = 0; k < 16; ++k)
    for (int r = 0; r < 20; ++r) {
      SlotWindows.w[k][r] = WindowColumns.w[k][r];
      if (r < 16) SlotWindows.w[k][20 + r] = (k & 1) ? -WindowColumns.w[15 - k][r] : WindowColumns.w[15 - k][r];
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

// Four sums to 32-bit integers: rounded to nearest, ties to even (the
// default rounding mode), above 32767 made 32767 first; the conversion gives
// the integer indefinite, which saturates to -32768 below, to anything below
// -2^31 and to not a number (min returns its second operand then).
inline __m128i Round(__m128 y) { return _mm_cvtps_epi32(_mm_min_ps(_mm_set1_ps(32767.0f), y)); }

// The same turned round, (y3, y2, y1, y0).
inline __m128i RoundTurned(__m128 y) { return _mm_shuffle_epi32(Round(y), _MM_SHUFFLE(0, 1, 2, 3)); }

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

// One time slot t from its 32 DCT results `v`. The window sums, with H[k]
// the column k slots old (Hp[(o + k) mod 16]), low[r] = sum_k H[k][r]
// W[r][k] for rows 0..19 and high[r] = sum_k (-1)^k H[k][r] W[r][15 - k] for
// rows 0..15, are added up together from the newest column (SlotWindows),
// four rows at a time in SSE2 registers (the same operations as one row at a
// time), in single precision: each product and sum is rounded to a float,
// some 2^-24 of the sum, far below one unit of the output. Taken from the
// newest column, the sums do not depend on where the history starts (a seek
// restarts with the offset it had). Row 16 of Hp holds values only in the
// columns of the other parity and zeros in the rest, so it joins the same
// sums as rows 0..15; rows 17..19 and their window are zero.
inline void SynthesizeSlot(SynthesisState& st, Output out, std::uint8_t* pos, std::uint32_t t, const float* v) {
  const std::uint32_t p = t & 1, o = st.offset;
  float(*hp)[20] = st.history[p];
  float(*hq)[20] = st.history[1 - p];
  // hp[o][r] = v[16 + r] for r = 0..15, hq[o][r] = -v[16 - r] for r = 0..16,
  // four values at a time, in column o and its copy o + 16.
  const __m128 sign = _mm_set1_ps(-0.0f);
  hq[o][0] = hq[o + 16][0] = -v[16];
  for (int i = 0; i < 4; ++i) {
    const __m128 a = _mm_load_ps(v + 16 + 4 * i);
    _mm_store_ps(hp[o] + 4 * i, a);
    _mm_store_ps(hp[o + 16] + 4 * i, a);
    const __m128 b = _mm_load_ps(v + 12 - 4 * i);
    const __m128 nb = _mm_xor_ps(sign, _mm_shuffle_ps(b, b, _MM_SHUFFLE(0, 1, 2, 3)));
    _mm_storeu_ps(hq[o] + 1 + 4 * i, nb);
    _mm_storeu_ps(hq[o + 16] + 1 + 4 * i, nb);
  }
  // Column o is the newest, o + 1 the one before it: with the copies the 16
  // are one run.
  float(*const h)[20] = hp + o;

  // Whole loops over the registers, so that the sums stay in registers.
  __m128 low[5], high[4];
  for (auto& a : low) a = _mm_setzero_ps();
  for (auto& a : high) a = _mm_setzero_ps();
  const float* w = SlotWindows.w[0];
#pragma GCC unroll 2
  for (std::uint32_t k = 0; k < 16; ++k, w += 36) {
#pragma GCC unroll 5
    for (int i = 0; i < 5; ++i) low[i] = _mm_add_ps(low[i], _mm_mul_ps(_mm_load_ps(h[k] + 4 * i), _mm_load_ps(w + 4 * i)));
#pragma GCC unroll 4
    for (int i = 0; i < 4; ++i) high[i] = _mm_add_ps(high[i], _mm_mul_ps(_mm_load_ps(h[k] + 4 * i), _mm_load_ps(w + 20 + 4 * i)));
  }
  // Samples 0..16 are low[0..16], samples 17..31 are high[15..1] (high[0]
  // is unused).
  const __m128i a = RoundTurned(high[3]), b = RoundTurned(high[2]);
  const __m128i c = RoundTurned(high[1]), d = RoundTurned(high[0]);
  const __m128i s16 = _mm_or_si128(Round(low[4]), _mm_slli_si128(a, 4));
  const __m128i s20 = _mm_or_si128(_mm_srli_si128(a, 12), _mm_slli_si128(b, 4));
  const __m128i s24 = _mm_or_si128(_mm_srli_si128(b, 12), _mm_slli_si128(c, 4));
  const __m128i s28 = _mm_or_si128(_mm_srli_si128(c, 12), _mm_slli_si128(d, 4));
  Put(_mm_packs_epi32(Round(low[0]), Round(low[1])), pos, out);
  Put(_mm_packs_epi32(Round(low[2]), Round(low[3])), pos + 32, out);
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
