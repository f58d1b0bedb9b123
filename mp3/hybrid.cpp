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
inline void NinePoint(const float* x, float* out) {
  const double e0 = x[0], e1 = x[2], e2 = x[4], e3 = x[6], e4 = x[8], e5 = x[10], e6 = x[12], e7 = x[14], e8 = x[16];
  const double c1 = ImdctCos[0], c2 = ImdctCos[1], c3 = ImdctCos[2], c4 = ImdctCos[3], c5 = ImdctCos[4],
               c7 = ImdctCos[5], c8 = ImdctCos[6];
  const float a = static_cast<float>(2.0 * e0 + e6);
  const float p0 = static_cast<float>(a + c2 * e2 + c4 * e4 + c8 * e8);
  const float p1 = static_cast<float>(2.0 * e0 + e2 - e4 - 2.0 * e6 - e8);
  const float p2 = static_cast<float>(a - c8 * e2 - c2 * e4 + c4 * e8);
  const float p3 = static_cast<float>(a - c4 * e2 + c8 * e4 - c2 * e8);
  const float p4 = static_cast<float>(e0 - e2 + e4 - e6 + e8);
  const float q0 = static_cast<float>(c1 * e1 + c3 * e3 + c5 * e5 + c7 * e7);
  const float q1 = static_cast<float>(c3 * (e1 - e5 - e7));
  const float q2 = static_cast<float>(c5 * e1 - c3 * e3 - c7 * e5 + c1 * e7);
  const float q3 = static_cast<float>(c7 * e1 - c3 * e3 + c1 * e5 - c5 * e7);
  out[0] = static_cast<float>(static_cast<double>(p0) + q0);
  out[1] = static_cast<float>(static_cast<double>(p1) + q1);
  out[2] = static_cast<float>(static_cast<double>(p2) + q2);
  out[3] = static_cast<float>(static_cast<double>(p3) + q3);
  out[4] = p4;
  out[5] = static_cast<float>(static_cast<double>(p3) - q3);
  out[6] = static_cast<float>(static_cast<double>(p2) - q2);
  out[7] = static_cast<float>(static_cast<double>(p1) - q1);
  out[8] = static_cast<float>(static_cast<double>(p0) - q0);
}

void LongBlock(float* x, const float* w, float* ov, float* out) {
  for (int k = 17; k >= 1; --k) x[k] = static_cast<float>(static_cast<double>(x[k]) + x[k - 1]);
  for (int k = 17; k >= 3; k -= 2) x[k] = static_cast<float>(static_cast<double>(x[k]) + x[k - 2]);
  float even[9], odd[9];
  NinePoint(x, even);
  NinePoint(x + 1, odd);
  for (int i = 0; i < 9; ++i) {
    // i runs over the outputs from the middle of each half outwards: j = 8 - i.
    const int j = 8 - i;
    const double o = static_cast<double>(odd[j]) * ImdctOddScale[j];
    const float oj = static_cast<float>(o);
    const float u = static_cast<float>((static_cast<double>(even[j]) + oj) * ImdctSumScale[j]);
    const float v = static_cast<float>((static_cast<double>(even[j]) - oj) * ImdctDiffScale[j]);
    out[i] = static_cast<float>(-static_cast<double>(v) * w[i] + ov[i]);
    out[17 - i] = static_cast<float>(static_cast<double>(v) * w[17 - i] + ov[17 - i]);
    ov[i] = static_cast<float>(static_cast<double>(u) * w[18 + i]);
    ov[17 - i] = static_cast<float>(static_cast<double>(u) * w[35 - i]);
  }
}

void ShortBlock(const float* x, float* ov, float* out) {
  float acc[36] = {};
  const double h = ShortCos;
  for (int w = 0; w < 3; ++w) {
    float s[6];
    for (int k = 0; k < 6; ++k) s[k] = x[6 * w + k];
    for (int k = 5; k >= 1; --k) s[k] = static_cast<float>(static_cast<double>(s[k]) + s[k - 1]);
    s[5] = static_cast<float>(static_cast<double>(s[5]) + s[3]);
    s[3] = static_cast<float>(static_cast<double>(s[3]) + s[1]);
    const float e0 = static_cast<float>(s[0] + 0.5 * s[4] + h * s[2]);
    const float e1 = static_cast<float>(static_cast<double>(s[0]) - s[4]);
    const float e2 = static_cast<float>(s[0] + 0.5 * s[4] - h * s[2]);
    const float o0 = static_cast<float>((s[1] + 0.5 * s[5] + h * s[3]) * ShortOddScale[0]);
    const float o1 = static_cast<float>((static_cast<double>(s[1]) - s[5]) * ShortOddScale[1]);
    const float o2 = static_cast<float>((s[1] + 0.5 * s[5] - h * s[3]) * ShortOddScale[2]);
    const float u0 = static_cast<float>((static_cast<double>(e0) + o0) * ShortOutScale[0]);
    const float u1 = static_cast<float>((static_cast<double>(e1) + o1) * ShortOutScale[1]);
    const float u2 = static_cast<float>((static_cast<double>(e2) + o2) * ShortOutScale[2]);
    const float v0 = static_cast<float>((static_cast<double>(e0) - o0) * ShortOutScale[5]);
    const float v1 = static_cast<float>((static_cast<double>(e1) - o1) * ShortOutScale[4]);
    const float v2 = static_cast<float>((static_cast<double>(e2) - o2) * ShortOutScale[3]);
    float* a = acc + 6 + 6 * w;
    const float* win = ShortWindow;
    a[0] = static_cast<float>(a[0] + static_cast<double>(v2) * win[0]);
    a[1] = static_cast<float>(a[1] + static_cast<double>(v1) * win[1]);
    a[2] = static_cast<float>(a[2] + static_cast<double>(v0) * win[2]);
    a[3] = static_cast<float>(a[3] - static_cast<double>(v0) * win[3]);
    a[4] = static_cast<float>(a[4] - static_cast<double>(v1) * win[4]);
    a[5] = static_cast<float>(a[5] - static_cast<double>(v2) * win[5]);
    a[6] = static_cast<float>(a[6] - static_cast<double>(u2) * win[5]);
    a[7] = static_cast<float>(a[7] - static_cast<double>(u1) * win[4]);
    a[8] = static_cast<float>(a[8] - static_cast<double>(u0) * win[3]);
    a[9] = static_cast<float>(a[9] - static_cast<double>(u0) * win[2]);
    a[10] = static_cast<float>(a[10] - static_cast<double>(u1) * win[1]);
    a[11] = static_cast<float>(a[11] - static_cast<double>(u2) * win[0]);
  }
  for (int t = 0; t < 18; ++t) {
    out[t] = static_cast<float>(static_cast<double>(acc[t]) + ov[t]);
    ov[t] = acc[18 + t];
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
