// The frequency-to-subband half of the hybrid filterbank: alias-reduction
// butterflies, then per subband a fast IMDCT (36 points from two 9-point
// halves, or three 12-point short transforms), windowing, overlap-add and the
// frequency inversion of odd subbands.
#include "mp3/stages.h"
#include "mp3/tables.h"

namespace mp3 {

namespace {

// The 9-point kernel shared by the even and odd halves of the 36-point IMDCT:
// e0..e8 in, E0..E8 out.
inline void NinePoint(const double* e, double* out) {
  const double c1 = ImdctCos[0], c2 = ImdctCos[1], c3 = ImdctCos[2], c4 = ImdctCos[3], c5 = ImdctCos[4],
               c7 = ImdctCos[5], c8 = ImdctCos[6];
  const double a = 2.0 * e[0] + e[6];
  const double p0 = a + c2 * e[2] + c4 * e[4] + c8 * e[8];
  const double p1 = 2.0 * e[0] + e[2] - e[4] - 2.0 * e[6] - e[8];
  const double p2 = a - c8 * e[2] - c2 * e[4] + c4 * e[8];
  const double p3 = a - c4 * e[2] + c8 * e[4] - c2 * e[8];
  const double p4 = e[0] - e[2] + e[4] - e[6] + e[8];
  const double q0 = c1 * e[1] + c3 * e[3] + c5 * e[5] + c7 * e[7];
  const double q1 = c3 * (e[1] - e[5] - e[7]);
  const double q2 = c5 * e[1] - c3 * e[3] - c7 * e[5] + c1 * e[7];
  const double q3 = c7 * e[1] - c3 * e[3] + c1 * e[5] - c5 * e[7];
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

// 18 lines to 36 windowed samples: the first half added to the overlap into
// out, the second half kept as the new overlap.
void LongBlock(const float* lines, const float* w, float* ov, float* out) {
  // The running sums x[k] + x[k - 1], then x[k] + x[k - 2] on the odd ones,
  // split into the even and odd inputs of the two 9-point kernels.
  double even[9], odd[9];
  even[0] = lines[0];
  for (int k = 1; k < 18; ++k) {
    const double x = static_cast<double>(lines[k]) + lines[k - 1];
    if (k & 1)
      odd[k / 2] = x;
    else
      even[k / 2] = x;
  }
  for (int j = 8; j >= 1; --j) odd[j] += odd[j - 1];
  double e[9], o[9];
  NinePoint(even, e);
  NinePoint(odd, o);
  for (int i = 0; i < 9; ++i) {
    // Outputs from the middle of each half outwards: j = 8 - i.
    const int j = 8 - i;
    const double oj = o[j] * ImdctOddScale[j];
    const double u = (e[j] + oj) * ImdctSumScale[j];
    const double v = (e[j] - oj) * ImdctDiffScale[j];
    out[i] = static_cast<float>(-v * w[i] + ov[i]);
    out[17 - i] = static_cast<float>(v * w[17 - i] + ov[17 - i]);
    ov[i] = static_cast<float>(u * w[18 + i]);
    ov[17 - i] = static_cast<float>(u * w[35 - i]);
  }
}

// Three 12-point IMDCTs with the short window folded in, placed at 6, 12 and
// 18 of the 36-sample block.
void ShortBlock(const float* x, float* ov, float* out) {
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

void AliasReduce() {
  float* f = FrequencyLines[Frame.channel];
  // A short mixed block has long lines in subbands 0 and 1 only: one boundary.
  const int boundaries = (MixedBlockFlag && Frame.record->block_type == 2) ? 1 : 31;
  for (int s = 1; s <= boundaries; ++s) {
    for (int i = 0; i < 8; ++i) {
      const double cs = AliasCoefficients[2 * i], ca = AliasCoefficients[2 * i + 1];
      const double bu = f[18 * s - 1 - i], bd = f[18 * s + i];
      f[18 * s - 1 - i] = static_cast<float>(bu * cs - bd * ca);
      f[18 * s + i] = static_cast<float>(bd * cs + bu * ca);
    }
  }
}

void InverseMdct(std::uint32_t blockType) {
  const std::uint32_t c = Frame.channel;
  const std::uint32_t limit = SubbandLimit[c];
  // A mixed block transforms its two lowest subbands with the normal window.
  std::uint32_t type = MixedBlockFlag ? 0 : blockType;
  for (std::uint32_t s = 0; s < 32; ++s) {
    float* ov = OverlapStore[c][s];
    float* out = SubbandSamples + 18 * s;
    if (s < limit) {
      if (s == 2) type = blockType;
      float* x = FrequencyLines[c] + 18 * s;
      if (type == 2)
        ShortBlock(x, ov, out);
      else
        LongBlock(x, ImdctWindows[type], ov, out);
    } else {
      for (int t = 0; t < 18; ++t) {
        out[t] = ov[t];
        ov[t] = 0.0f;
      }
    }
    if (s & 1)
      for (int t = 1; t < 18; t += 2) out[t] = -out[t];
  }
}

}  // namespace mp3
