// The frequency-to-subband half of the hybrid filterbank: alias-reduction
// butterflies, then per subband a fast IMDCT (36 points from two 9-point
// halves, or three 12-point short transforms), windowing, overlap-add and the
// frequency inversion of odd subbands.
#include <emmintrin.h>

#include <cstring>

#include "mp3/stages.h"
#include "mp3/tables.h"

namespace mp3 {

float ImdctWindows[4][36]{};

namespace {

// The long-block transform runs on four subbands at once (lane l is subband
// l, in an SSE2 register), in single precision: every lane does the scalar
// operations in the scalar order.
typedef float Four __attribute__((vector_size(16)));

// The windows and the output scales in all four lanes, so that the
// transform multiplies by them straight from memory.
struct LaneTables {
  Four window[4][36];
  Four odd[9], sum[9], diff[9];
  // The alias butterflies' factors of lines 4h..4h + 3, last to first.
  Four aliasCs[2], aliasCa[2];
};
LaneTables Lanes;

}  // namespace

void BuildImdctWindows() {
  // The start window rises as the normal one, stays at one and falls as the
  // short one; the stop window is that turned round.
  for (int i = 0; i < 18; ++i) {
    ImdctWindows[0][i] = ImdctWindows[1][i] = NormalWindow[i];
    ImdctWindows[0][18 + i] = ImdctWindows[3][18 + i] = NormalWindow[18 + i];
  }
  for (int i = 0; i < 6; ++i) {
    ImdctWindows[1][18 + i] = ImdctWindows[3][12 + i] = 1.0f;
    ImdctWindows[1][24 + i] = ShortWindow[5 - i];
    ImdctWindows[3][6 + i] = ShortWindow[i];
  }
  for (int t = 0; t < 4; ++t)
    for (int i = 0; i < 36; ++i) Lanes.window[t][i] = Four{} + ImdctWindows[t][i];
  for (int j = 0; j < 9; ++j) {
    Lanes.odd[j] = Four{} + ImdctOddScale[j];
    Lanes.sum[j] = Four{} + ImdctSumScale[j];
    Lanes.diff[j] = Four{} + ImdctDiffScale[j];
  }
  for (int i = 0; i < 8; ++i) {
    Lanes.aliasCs[i / 4][3 - i % 4] = AliasCoefficients[2 * i];
    Lanes.aliasCa[i / 4][3 - i % 4] = AliasCoefficients[2 * i + 1];
  }
}

namespace {

// The 18 values of each lane's subband from p + 18 l (x[k] holds value k of
// all four), four of each at a time through 4x4 transposes, the last two
// as pairs.
inline void LoadLanes(const float* p, Four* x) {
  for (int k = 0; k < 16; k += 4) {
    __m128 r0 = _mm_loadu_ps(p + k), r1 = _mm_loadu_ps(p + 18 + k), r2 = _mm_loadu_ps(p + 36 + k), r3 = _mm_loadu_ps(p + 54 + k);
    _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
    x[k] = r0, x[k + 1] = r1, x[k + 2] = r2, x[k + 3] = r3;
  }
  const __m128 zero = _mm_setzero_ps();
  const __m128 a = _mm_unpacklo_ps(_mm_loadl_pi(zero, reinterpret_cast<const __m64*>(p + 16)), _mm_loadl_pi(zero, reinterpret_cast<const __m64*>(p + 34)));
  const __m128 b = _mm_unpacklo_ps(_mm_loadl_pi(zero, reinterpret_cast<const __m64*>(p + 52)), _mm_loadl_pi(zero, reinterpret_cast<const __m64*>(p + 70)));
  x[16] = _mm_movelh_ps(a, b);
  x[17] = _mm_movehl_ps(b, a);
}

inline void StoreLanes(float* p, const Four* x) {
  for (int k = 0; k < 16; k += 4) {
    __m128 r0 = x[k], r1 = x[k + 1], r2 = x[k + 2], r3 = x[k + 3];
    _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
    _mm_storeu_ps(p + k, r0), _mm_storeu_ps(p + 18 + k, r1), _mm_storeu_ps(p + 36 + k, r2), _mm_storeu_ps(p + 54 + k, r3);
  }
  const __m128 a = _mm_unpacklo_ps(x[16], x[17]), b = _mm_unpackhi_ps(x[16], x[17]);
  _mm_storel_pi(reinterpret_cast<__m64*>(p + 16), a);
  _mm_storeh_pi(reinterpret_cast<__m64*>(p + 34), a);
  _mm_storel_pi(reinterpret_cast<__m64*>(p + 52), b);
  _mm_storeh_pi(reinterpret_cast<__m64*>(p + 70), b);
}

// The 9-point kernel shared by the even and odd halves of the 36-point IMDCT:
// e0..e8 in, E0..E8 out.
inline void NinePoint(const Four* e, Four* out) {
  const float c1 = ImdctCos[0], c2 = ImdctCos[1], c3 = ImdctCos[2], c4 = ImdctCos[3], c5 = ImdctCos[4],
               c7 = ImdctCos[5], c8 = ImdctCos[6];
  const Four e0 = e[0], e1 = e[1], e2 = e[2], e3 = e[3], e4 = e[4], e5 = e[5], e6 = e[6], e7 = e[7], e8 = e[8];
  const Four a = 2.0f * e0 + e6;
  const Four p0 = a + c2 * e2 + c4 * e4 + c8 * e8;
  const Four p1 = 2.0f * e0 + e2 - e4 - 2.0f * e6 - e8;
  const Four p2 = a - c8 * e2 - c2 * e4 + c4 * e8;
  const Four p3 = a - c4 * e2 + c8 * e4 - c2 * e8;
  const Four p4 = e0 - e2 + e4 - e6 + e8;
  const Four q0 = c1 * e1 + c3 * e3 + c5 * e5 + c7 * e7;
  const Four q1 = c3 * (e1 - e5 - e7);
  const Four q2 = c5 * e1 - c3 * e3 - c7 * e5 + c1 * e7;
  const Four q3 = c7 * e1 - c3 * e3 + c1 * e5 - c5 * e7;
  out[0] = p0 + q0;
  out[1] = p1 + q1;
  out[2] = p2 + q2;
  out[3] = p3 + q3;
  out[4] = p4;
  out[5] = p3 - q3;
  out[6] = p2 - q2;
  out[7] = p1 - q1;
  out[8] = p0 - q0;
}

// 18 lines to 36 windowed samples per subband, for four subbands from a
// multiple of four: the first half added to the overlap into out, with the
// frequency inversion, the second half kept as the new overlap. Lane l reads lines + 18 l and writes ov + 18 l and out + 18 l.
// One copy of it, called once per four subbands.
[[gnu::noinline]] void LongBlocks(const float* lines, const Four* w, float* ov, float* out) {
  // The running sums x[k] + x[k - 1], then x[k] + x[k - 2] on the odd ones,
  // split into the even and odd inputs of the two 9-point kernels.
  Four x[18], even[9], odd[9];
  LoadLanes(lines, x);
  even[0] = x[0];
  for (int j = 1; j < 9; ++j) even[j] = x[2 * j] + x[2 * j - 1];
  for (int j = 0; j < 9; ++j) odd[j] = x[2 * j + 1] + x[2 * j];
  for (int j = 8; j >= 1; --j) odd[j] += odd[j - 1];
  Four e[9], o[9];
  NinePoint(even, e);
  NinePoint(odd, o);
  Four previous[18], samples[18], next[18];
  LoadLanes(ov, previous);
  for (int i = 0; i < 9; ++i) {
    // Outputs from the middle of each half outwards: j = 8 - i.
    const int j = 8 - i;
    const Four oj = o[j] * Lanes.odd[j];
    const Four u = (e[j] + oj) * Lanes.sum[j];
    const Four v = (e[j] - oj) * Lanes.diff[j];
    samples[i] = -v * w[i] + previous[i];
    samples[17 - i] = v * w[17 - i] + previous[17 - i];
    next[i] = u * w[18 + i];
    next[17 - i] = u * w[35 - i];
  }
  // Frequency inversion: odd time slots of the odd subbands (lanes 1 and 3).
  const Four inverted = _mm_set_ps(-0.0f, 0.0f, -0.0f, 0.0f);
  for (int i = 1; i < 18; i += 2) samples[i] = _mm_xor_ps(samples[i], inverted);
  StoreLanes(out, samples);
  StoreLanes(ov, next);
}

// Three 12-point IMDCTs with the short window folded in, placed at 6, 12 and
// 18 of the 36-sample block.
// Short blocks come with transients only: the transform is compiled for size
// (cold), though its file is compiled for speed.
[[gnu::cold]] void ShortBlock(const float* x, float* ov, float* out) {
  double acc[36] = {};
  const double h = ShortCos;
  const float* win = ShortWindow;
  for (int w = 0; w < 3; ++w) {
    double s[6];
    s[0] = x[6 * w];
    for (int k = 1; k < 6; ++k) s[k] = static_cast<double>(x[6 * w + k]) + x[6 * w + k - 1];
    s[5] += s[3];
    s[3] += s[1];
    const double e0 = s[0] + 0.5 * s[4] + h * s[2];
    const double e1 = s[0] - s[4];
    const double e2 = s[0] + 0.5 * s[4] - h * s[2];
    const double o0 = (s[1] + 0.5 * s[5] + h * s[3]) * ShortOddScale[0];
    const double o1 = (s[1] - s[5]) * ShortOddScale[1];
    const double o2 = (s[1] + 0.5 * s[5] - h * s[3]) * ShortOddScale[2];
    const double u0 = (e0 + o0) * ShortOutScale[0], u1 = (e1 + o1) * ShortOutScale[1], u2 = (e2 + o2) * ShortOutScale[2];
    const double v0 = (e0 - o0) * ShortOutScale[5], v1 = (e1 - o1) * ShortOutScale[4], v2 = (e2 - o2) * ShortOutScale[3];
    double* a = acc + 6 + 6 * w;
    a[0] += v2 * win[0];
    a[1] += v1 * win[1];
    a[2] += v0 * win[2];
    a[3] -= v0 * win[3];
    a[4] -= v1 * win[4];
    a[5] -= v2 * win[5];
    a[6] -= u2 * win[5];
    a[7] -= u1 * win[4];
    a[8] -= u0 * win[3];
    a[9] -= u0 * win[2];
    a[10] -= u1 * win[1];
    a[11] -= u2 * win[0];
  }
  for (int t = 0; t < 18; ++t) {
    out[t] = static_cast<float>(acc[t] + ov[t]);
    ov[t] = static_cast<float>(acc[18 + t]);
  }
}

}  // namespace

// The butterflies of a boundary four at a time in single precision: lines
// 18 s - 4 - 4 h .. 18 s - 1 - 4 h as they stand, the four above the boundary
// turned round to meet them.
void AliasReduce(DecoderState& d) {
  float* f = d.frequencyLines[d.frame.channel];
  // A short mixed block has long lines in subbands 0 and 1 only: one boundary.
  const int boundaries = (d.mixedBlockFlag && d.frame.record->block_type == 2) ? 1 : 31;
  for (int s = 1; s <= boundaries; ++s) {
    float* const m = f + 18 * s;
    for (int h = 0; h < 2; ++h) {
      const Four cs = Lanes.aliasCs[h], ca = Lanes.aliasCa[h];
      const Four up = _mm_loadu_ps(m - 4 - 4 * h), down = _mm_loadu_ps(m + 4 * h);
      const Four turned = _mm_shuffle_ps(down, down, _MM_SHUFFLE(0, 1, 2, 3));
      const Four d2 = turned * cs + up * ca;
      _mm_storeu_ps(m - 4 - 4 * h, up * cs - turned * ca);
      _mm_storeu_ps(m + 4 * h, _mm_shuffle_ps(d2, d2, _MM_SHUFFLE(0, 1, 2, 3)));
    }
  }
}

namespace {

// Subbands 0..3 of a mixed block, whose two lowest subbands take the normal
// window: 2 and 3 the long window of its block type, or, with short blocks,
// the short transform after this, their overlap kept for it. Mixed blocks
// are rare (cold).
[[gnu::cold]] void MixedLowSubbands(const float* lines, float* ov, float* out, std::uint32_t blockType) {
  Four w[36];
  for (int i = 0; i < 36; ++i) w[i] = _mm_shuffle_ps(Lanes.window[0][i], Lanes.window[blockType][i], _MM_SHUFFLE(0, 0, 0, 0));
  float kept[36];
  std::memcpy(kept, ov + 36, sizeof kept);
  LongBlocks(lines, w, ov, out);
  if (blockType == 2) std::memcpy(ov + 36, kept, sizeof kept);
}

// All 32 subbands of channel c. Long blocks four subbands at a time, from a
// multiple of four: subbands above the ones in use have zero lines, and
// their transform gives the overlap as it stands and a zero one, as the
// copy below does.
void TransformSubbands(DecoderState& d, std::uint32_t c, std::uint32_t blockType) {
  const std::uint32_t limit = d.subbandLimit[c];
  float* const samples = d.subbandSamples;
  const float* const lines = d.frequencyLines[c];
  float(*const ov)[18] = d.overlapStore[c];
  std::uint32_t s = 0;
  if (d.mixedBlockFlag) {
    MixedLowSubbands(lines, ov[0], samples, blockType);
    s = blockType == 2 ? 2 : 4;
  }
  while (s < 32) {
    float* out = samples + 18 * s;
    if (s < limit && blockType != 2) {
      LongBlocks(lines + 18 * s, Lanes.window[blockType], ov[s], out);
      s += 4;
      continue;
    }
    if (s < limit) {
      ShortBlock(lines + 18 * s, ov[s], out);
    } else {
      for (int t = 0; t < 18; ++t) {
        out[t] = ov[s][t];
        ov[s][t] = 0.0f;
      }
    }
    // Frequency inversion: odd time slots of odd subbands.
    if (s & 1)
      for (int t = 1; t < 18; t += 2) out[t] = -out[t];
    ++s;
  }
}

}  // namespace

void InverseMdct(DecoderState& d, std::uint32_t blockType) { TransformSubbands(d, d.frame.channel, blockType); }

}  // namespace mp3
