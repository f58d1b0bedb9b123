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

// The long-block transform runs on two subbands at once (lane l is subband
// l, in an SSE2 register). Every lane does the scalar operations in the
// scalar order.
typedef double Two __attribute__((vector_size(16)));

// The windows and the output scales in double, in both lanes, so that the
// transform multiplies by them straight from memory.
struct LaneTables {
  Two window[4][36];
  Two odd[9], sum[9], diff[9];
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
    for (int i = 0; i < 36; ++i) Lanes.window[t][i] = Two{} + ImdctWindows[t][i];
  for (int j = 0; j < 9; ++j) {
    Lanes.odd[j] = Two{} + ImdctOddScale[j];
    Lanes.sum[j] = Two{} + ImdctSumScale[j];
    Lanes.diff[j] = Two{} + ImdctDiffScale[j];
  }
}

namespace {

// The 18 values of each lane's subband from p + 18 l, in double (x[k] holds
// value k of both), four of each at a time, interleaved before the
// conversion to double and taken apart after the one back.
inline void LoadLanes(const float* p, Two* x) {
  for (int k = 0; k < 16; k += 4) {
    const __m128 a = _mm_loadu_ps(p + k), b = _mm_loadu_ps(p + 18 + k);
    const __m128 low = _mm_unpacklo_ps(a, b), high = _mm_unpackhi_ps(a, b);
    x[k] = reinterpret_cast<Two>(_mm_cvtps_pd(low));
    x[k + 1] = reinterpret_cast<Two>(_mm_cvtps_pd(_mm_movehl_ps(low, low)));
    x[k + 2] = reinterpret_cast<Two>(_mm_cvtps_pd(high));
    x[k + 3] = reinterpret_cast<Two>(_mm_cvtps_pd(_mm_movehl_ps(high, high)));
  }
  for (int k = 16; k < 18; ++k) x[k] = Two{p[k], p[18 + k]};
}

inline void StoreLanes(float* p, const Two* x) {
  for (int k = 0; k < 16; k += 4) {
    const __m128 low = _mm_movelh_ps(_mm_cvtpd_ps(reinterpret_cast<__m128d>(x[k])), _mm_cvtpd_ps(reinterpret_cast<__m128d>(x[k + 1])));
    const __m128 high = _mm_movelh_ps(_mm_cvtpd_ps(reinterpret_cast<__m128d>(x[k + 2])), _mm_cvtpd_ps(reinterpret_cast<__m128d>(x[k + 3])));
    _mm_storeu_ps(p + k, _mm_shuffle_ps(low, high, _MM_SHUFFLE(2, 0, 2, 0)));
    _mm_storeu_ps(p + 18 + k, _mm_shuffle_ps(low, high, _MM_SHUFFLE(3, 1, 3, 1)));
  }
  for (int k = 16; k < 18; ++k) p[k] = static_cast<float>(x[k][0]), p[18 + k] = static_cast<float>(x[k][1]);
}

// The 9-point kernel shared by the even and odd halves of the 36-point IMDCT:
// e0..e8 in, E0..E8 out.
inline void NinePoint(const Two* e, Two* out) {
  const double c1 = ImdctCos[0], c2 = ImdctCos[1], c3 = ImdctCos[2], c4 = ImdctCos[3], c5 = ImdctCos[4],
               c7 = ImdctCos[5], c8 = ImdctCos[6];
  const Two e0 = e[0], e1 = e[1], e2 = e[2], e3 = e[3], e4 = e[4], e5 = e[5], e6 = e[6], e7 = e[7], e8 = e[8];
  const Two a = 2.0 * e0 + e6;
  const Two p0 = a + c2 * e2 + c4 * e4 + c8 * e8;
  const Two p1 = 2.0 * e0 + e2 - e4 - 2.0 * e6 - e8;
  const Two p2 = a - c8 * e2 - c2 * e4 + c4 * e8;
  const Two p3 = a - c4 * e2 + c8 * e4 - c2 * e8;
  const Two p4 = e0 - e2 + e4 - e6 + e8;
  const Two q0 = c1 * e1 + c3 * e3 + c5 * e5 + c7 * e7;
  const Two q1 = c3 * (e1 - e5 - e7);
  const Two q2 = c5 * e1 - c3 * e3 - c7 * e5 + c1 * e7;
  const Two q3 = c7 * e1 - c3 * e3 + c1 * e5 - c5 * e7;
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

// 18 lines to 36 windowed samples per subband, for two subbands: the first
// half added to the overlap into out, the second half kept as the new
// overlap. Lane l reads lines + 18 l and writes ov + 18 l and out + 18 l.
inline void LongBlocks(const float* lines, const Two* w, float* ov, float* out) {
  // The running sums x[k] + x[k - 1], then x[k] + x[k - 2] on the odd ones,
  // split into the even and odd inputs of the two 9-point kernels.
  Two x[18], even[9], odd[9];
  LoadLanes(lines, x);
  even[0] = x[0];
  for (int j = 1; j < 9; ++j) even[j] = x[2 * j] + x[2 * j - 1];
  for (int j = 0; j < 9; ++j) odd[j] = x[2 * j + 1] + x[2 * j];
  for (int j = 8; j >= 1; --j) odd[j] += odd[j - 1];
  Two e[9], o[9];
  NinePoint(even, e);
  NinePoint(odd, o);
  Two previous[18], samples[18], next[18];
  LoadLanes(ov, previous);
  for (int i = 0; i < 9; ++i) {
    // Outputs from the middle of each half outwards: j = 8 - i.
    const int j = 8 - i;
    const Two oj = o[j] * Lanes.odd[j];
    const Two u = (e[j] + oj) * Lanes.sum[j];
    const Two v = (e[j] - oj) * Lanes.diff[j];
    samples[i] = -v * w[i] + previous[i];
    samples[17 - i] = v * w[17 - i] + previous[17 - i];
    next[i] = u * w[18 + i];
    next[17 - i] = u * w[35 - i];
  }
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

void AliasReduce(DecoderState& d) {
  float* f = d.frequencyLines[d.frame.channel];
  // A short mixed block has long lines in subbands 0 and 1 only: one boundary.
  const int boundaries = (d.mixedBlockFlag && d.frame.record->block_type == 2) ? 1 : 31;
  for (int s = 1; s <= boundaries; ++s) {
    for (int i = 0; i < 8; ++i) {
      const double cs = AliasCoefficients[2 * i], ca = AliasCoefficients[2 * i + 1];
      const double bu = f[18 * s - 1 - i], bd = f[18 * s + i];
      f[18 * s - 1 - i] = static_cast<float>(bu * cs - bd * ca);
      f[18 * s + i] = static_cast<float>(bd * cs + bu * ca);
    }
  }
}

namespace {

// All 32 subbands of channel c.
void TransformSubbands(DecoderState& d, std::uint32_t c, std::uint32_t blockType) {
  const std::uint32_t limit = d.subbandLimit[c];
  // A mixed block transforms its two lowest subbands with the normal window.
  std::uint32_t type = d.mixedBlockFlag ? 0 : blockType;
  float* const samples = d.subbandSamples;
  for (std::uint32_t s = 0; s < 32;) {
    float* ov = d.overlapStore[c][s];
    float* out = samples + 18 * s;
    if (s < limit) {
      if (s == 2) type = blockType;
      float* x = d.frequencyLines[c] + 18 * s;
      if (type == 2) {
        ShortBlock(x, ov, out);
      } else {
        // Long blocks two subbands at a time, from an even one (the long part
        // of a mixed block is subbands 0 and 1). A second subband above the
        // ones in use has zero lines: its transform gives the overlap as it
        // stands and a zero one, as the copy below does.
        LongBlocks(x, Lanes.window[type], ov, out);
        ++s;
      }
    } else {
      for (int t = 0; t < 18; ++t) {
        out[t] = ov[t];
        ov[t] = 0.0f;
      }
    }
    ++s;
  }
  // Frequency inversion: odd time slots of odd subbands.
  for (std::uint32_t s = 1; s < 32; s += 2)
    for (int t = 1; t < 18; t += 2) samples[18 * s + t] = -samples[18 * s + t];
}

}  // namespace

void InverseMdct(DecoderState& d, std::uint32_t blockType) { TransformSubbands(d, d.frame.channel, blockType); }

}  // namespace mp3
