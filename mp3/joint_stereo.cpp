// Joint stereo: both channels requantised in one pass with middle/side and
// intensity stereo (MPEG-1 ratios, MPEG-2 powers) applied on the way.
#include <emmintrin.h>

#include "mp3/stages.h"
#include "mp3/tables.h"

namespace mp3 {

namespace {

constexpr float MiddleSide = 0.707106781f;

// One granule's pass over the decoder's state `d`.
struct Pass {
  DecoderState* d;
  const SideInfoRecord* left;
  const SideInfoRecord* right;
  bool middleSide;
  bool mpeg1;
};

// The factors applied to L for the two channels at one intensity position.
struct Intensity {
  double toLeft, toRight;
};

Intensity IntensityAt(const Pass& s, std::uint32_t p) {
  if (s.mpeg1) {
    const double k = IntensityRatios[p];
    return {1.0 - k, k};
  }
  // 2^(-i/4), or with the intensity scale bit 2^(-i/2): from 2i, and past
  // the table a sixteenth of the value at 2i - 16 (exact).
  const auto power = [&s](std::uint32_t i) {
    const std::uint32_t k = i << (s.d->intensityScale & 1);
    return k < 16 ? double{QuarterPowers[k]} : QuarterPowers[k - 16] / 16.0;
  };
  if (p & 1) return {power((p + 1) / 2), 1.0};
  return {1.0, power(p / 2)};
}

bool Legal(const Pass& s, std::uint32_t p, std::uint32_t limitIndex) {
  return s.mpeg1 ? p < 7 : p != s.d->intensityLimits[limitIndex];
}

// The position every top band takes when the band below it is not intensity
// coded: the centre of the panorama.
std::uint32_t Centre(const Pass& s) { return s.mpeg1 ? 3 : 0; }

// The top band (long 21, short 12 of a window) has no position of its own.
// When the band below is intensity coded the top band takes its position and
// its legality, so an illegal position below switches intensity off for both;
// otherwise the top band is the first intensity band and sits at the centre.
struct BandBelow {
  bool inside = false;  // intensity coded region (legal position or not)
  bool legal = false;
  std::uint32_t position = 0;
};

// Requantise on lines n..n + 3 of q, one in each SSE2 lane, in single
// precision: the product of two floats rounded once, as Requantise's double
// product is when it is stored.
inline __m128 RequantiseFour(const std::int32_t* q, __m128 scale) {
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
  const __m128i negative = _mm_srai_epi32(v, 31);
  const __m128i magnitude = _mm_sub_epi32(_mm_xor_si128(v, negative), negative);
  const std::uint64_t low = static_cast<std::uint64_t>(_mm_cvtsi128_si64(magnitude));
  const std::uint64_t high = static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(magnitude, magnitude)));
  const __m128 p01 = _mm_unpacklo_ps(_mm_load_ss(PowerTable + static_cast<std::uint32_t>(low)), _mm_load_ss(PowerTable + (low >> 32)));
  const __m128 p23 = _mm_unpacklo_ps(_mm_load_ss(PowerTable + static_cast<std::uint32_t>(high)), _mm_load_ss(PowerTable + (high >> 32)));
  return _mm_mul_ps(scale, _mm_xor_ps(_mm_movelh_ps(p01, p23), _mm_castsi128_ps(_mm_slli_epi32(negative, 31))));
}

// Both channels' lines from n on, through middle/side or as they stand (the
// branches go the same way for the whole call, so they cost next to nothing),
// four lines at a time; every band is an even number of lines wide, so the
// last two may stand alone: they are taken with the two after them, and
// only two are stored.
void StereoLines(const Pass& s, std::uint32_t n, std::uint32_t count, const std::int16_t* index, float sL, float sR) {
  // The arrays' addresses in registers: the stores below may alias anything,
  // the pass's pointer too, which would be read again after each of them.
  const std::int32_t *q0 = s.d->quantisedSpectrum[0], *q1 = s.d->quantisedSpectrum[1];
  float *f0 = s.d->frequencyLines[0], *f1 = s.d->frequencyLines[1];
  const __m128 scaleL = _mm_set1_ps(sL), scaleR = _mm_set1_ps(sR), ms = _mm_set1_ps(MiddleSide);
  for (const std::uint32_t end = n + count; n < end; n += 4) {
    __m128 l = RequantiseFour(q0 + n, scaleL), r = RequantiseFour(q1 + n, scaleR);
    if (s.middleSide) {
      const __m128 sum = _mm_mul_ps(_mm_add_ps(l, r), ms);
      r = _mm_mul_ps(_mm_sub_ps(l, r), ms);
      l = sum;
    }
    const bool four = n + 4 <= end;
    if (index) {
      alignas(16) float a[4], b[4];
      _mm_store_ps(a, l);
      _mm_store_ps(b, r);
      for (std::uint32_t i = 0; i < (four ? 4u : 2u); ++i) f0[index[n + i]] = a[i], f1[index[n + i]] = b[i];
    } else if (four) {
      _mm_storeu_ps(f0 + n, l);
      _mm_storeu_ps(f1 + n, r);
    } else {
      _mm_storel_pi(reinterpret_cast<__m64*>(f0 + n), l);
      _mm_storel_pi(reinterpret_cast<__m64*>(f1 + n), r);
    }
  }
}

void IntensityLines(const Pass& s, std::uint32_t n, std::uint32_t count, const std::int16_t* index, float sL, Intensity k) {
  for (std::uint32_t i = 0; i < count; ++i, ++n) {
    const std::uint32_t o = index ? static_cast<std::uint32_t>(index[n]) : n;
    const double l = Requantise(s.d->quantisedSpectrum[0][n], sL);
    s.d->frequencyLines[0][o] = static_cast<float>(k.toLeft * l);
    s.d->frequencyLines[1][o] = static_cast<float>(k.toRight * l);
  }
}

// Highest non-zero right-channel line below `count`, or -1. The spare
// entries past line 575 are not part of the spectrum and are not looked at.
std::int32_t HighestRight(const Pass& s, std::int32_t count) {
  for (std::int32_t n = count - 1; n >= 0; --n)
    if (s.d->quantisedSpectrum[1][n] != 0) return n;
  return -1;
}

std::uint32_t LongBandOf(const Pass& s, std::int32_t h) {
  std::uint32_t b = 0;
  while (b < 21 && static_cast<std::uint32_t>(h) > s.d->frame.longBandEnds[b]) ++b;
  return b;
}

// First short band whose last value in bitstream order lies at or past `count` - 1.
std::uint32_t ShortBandOf(const Pass& s, std::int32_t count) {
  std::uint32_t b = 0;
  while (b < 12 && count > static_cast<std::int32_t>(3 * s.d->frame.shortBandEnds[b] + 2)) ++b;
  return b;
}

std::uint32_t ShortStart(const Pass& s, std::uint32_t b) { return b == 0 ? 0 : s.d->frame.shortBandEnds[b - 1] + 1; }

// Scans short bands `from` down to `to` for each window still unbounded; a
// window's bound is the first line (within the window) above its highest
// non-zero right-channel value. Returns whether any window found one.
bool ScanShortBands(const Pass& s, std::int32_t from, std::int32_t to, std::int32_t bound[3]) {
  const std::uint16_t* ends = s.d->frame.shortBandEnds;
  const std::int32_t* q1 = s.d->quantisedSpectrum[1];
  bool found = false;
  for (std::int32_t b = from; b >= to; --b) {
    const std::uint32_t start = ShortStart(s, b), width = ends[b] + 1 - start;
    for (std::uint32_t w = 0; w < 3; ++w) {
      if (bound[w] != -1) continue;
      const std::uint32_t first = 3 * start + w * width;
      for (std::uint32_t i = width; i-- > 0;) {
        if (q1[first + i] != 0) {
          bound[w] = static_cast<std::int32_t>(ends[b] + 1);
          found = true;
          break;
        }
      }
    }
    if (bound[0] != -1 && bound[1] != -1 && bound[2] != -1) break;
  }
  return found;
}

void LongGranule(const Pass& s, std::int32_t bound, bool intensity) {
  const std::uint16_t* ends = s.d->frame.longBandEnds;
  const std::uint32_t joint = static_cast<std::uint32_t>(s.d->frame.jointLineCount);
  const std::uint32_t stop = static_cast<std::uint32_t>(bound);
  std::uint32_t n = 0, b = 0;
  while (n < stop) {
    const std::uint32_t end = ends[b] + 1u < stop ? ends[b] + 1u : stop;
    StereoLines(s, n, end - n, nullptr, LongGain(*s.left, b, true), LongGain(*s.right, b, true));
    n = end;
    if (n == ends[b] + 1u) ++b;
  }
  BandBelow below;
  for (; intensity && n < joint; ++b) {
    const std::uint32_t end = ends[b] + 1u < joint ? ends[b] + 1u : joint;
    const float sL = LongGain(*s.left, b, true);
    std::uint32_t p;
    bool legal;
    if (b == 21) {
      p = below.inside ? below.position : Centre(s);
      legal = below.inside ? below.legal : true;
    } else {
      p = s.right->scalefac_l[b];
      legal = Legal(s, p, b);
    }
    if (legal)
      IntensityLines(s, n, end - n, nullptr, sL, IntensityAt(s, p));
    else
      StereoLines(s, n, end - n, nullptr, sL, LongGain(*s.right, b, true));
    below = {true, legal, p};
    n = end;
  }
  for (; n < 576; ++n) s.d->frequencyLines[0][n] = s.d->frequencyLines[1][n] = 0.0f;
}

// Short bands from `b` (line n in bitstream order) up to the joint line count.
void ShortBands(const Pass& s, const std::int16_t* reorder, std::uint32_t n, std::uint32_t b, const std::int32_t bound[3]) {
  const std::uint16_t* ends = s.d->frame.shortBandEnds;
  const std::uint32_t joint = static_cast<std::uint32_t>(s.d->frame.jointLineCount);
  BandBelow below[3];
  for (; n < joint && b < 13; ++b) {
    const std::uint32_t width = ends[b] + 1 - ShortStart(s, b);
    for (std::uint32_t w = 0; w < 3; ++w, n += width) {
      const float sL = ShortGain(*s.left, b, w);
      const bool coded = static_cast<std::int32_t>(ends[b]) >= bound[w];
      std::uint32_t p = 0;
      bool legal = false;
      if (coded) {
        if (b == 12) {
          p = below[w].inside ? below[w].position : Centre(s);
          legal = below[w].inside ? below[w].legal : true;
        } else {
          p = s.right->scalefac_s[b][w];
          legal = Legal(s, p, 6 + b);
        }
      }
      if (legal)
        IntensityLines(s, n, width, reorder, sL, IntensityAt(s, p));
      else
        StereoLines(s, n, width, reorder, sL, ShortGain(*s.right, b, w));
      below[w] = {coded, legal, p};
    }
  }
  for (; n < 576; ++n) s.d->frequencyLines[0][reorder[n]] = s.d->frequencyLines[1][reorder[n]] = 0.0f;
}

}  // namespace

void JointStereo(DecoderState& d) {
  const FrameState& f = d.frame;
  const SideInfoRecord& r0 = f.sideInfo[f.granule][0];
  const Pass s{&d, &r0, &f.sideInfo[f.granule][1], (d.header.mode_extension & 2) != 0, d.header.ID == 1};
  const bool intensity = (d.header.mode_extension & 1) != 0;
  const bool shortBlocks = r0.window_switching_flag && r0.block_type == 2;
  const bool mixed = shortBlocks && r0.mixed_block_flag;
  const std::int32_t joint = f.jointLineCount;

  // The limit covers the decoded lines of both channels: a right channel may
  // reach past the left one below the intensity bound.
  d.subbandLimit[0] = d.subbandLimit[1] = SubbandsInUse(f, joint, r0);

  if (!shortBlocks) {
    std::int32_t bound = joint;
    if (intensity) {
      // A silent right channel: every band is intensity coded, band 0 too.
      const std::int32_t h = HighestRight(s, d.decodedLineCount[1]);
      bound = h < 0 ? 0 : static_cast<std::int32_t>(s.d->frame.longBandEnds[LongBandOf(s, h)] + 1);
    }
    LongGranule(s, bound, intensity);
    return;
  }

  std::int32_t bound[3] = {576, 576, 576};
  std::int32_t longBound = 36;  // mixed blocks: first intensity-coded line of the long part
  if (intensity) {
    bound[0] = bound[1] = bound[2] = -1;
    const std::int32_t b0 = static_cast<std::int32_t>(ShortBandOf(s, d.decodedLineCount[1]));
    if (!mixed) {
      ScanShortBands(s, b0, 0, bound);
    } else {
      // Left open by the standard's text; chosen to match its reference
      // decoder: the short part is scanned down to band 3, a window without a
      // non-zero right value there is intensity coded from band 3 on, and only
      // when no window has one does the bound move into the long part (where
      // a silent right channel makes every long band intensity coded).
      const bool found = b0 >= 3 && ScanShortBands(s, b0, 3, bound);
      for (std::int32_t& w : bound)
        if (w == -1) w = static_cast<std::int32_t>(ShortStart(s, 3));
      if (!found) {
        const std::int32_t h = HighestRight(s, d.decodedLineCount[1] < 36 ? d.decodedLineCount[1] : 36);
        longBound = h < 0 ? 0 : static_cast<std::int32_t>(s.d->frame.longBandEnds[LongBandOf(s, h)] + 1);
      }
    }
    if (s.mpeg1) {
      const std::int32_t top = bound[0] > bound[1] ? (bound[0] > bound[2] ? bound[0] : bound[2]) : (bound[1] > bound[2] ? bound[1] : bound[2]);
      bound[0] = bound[1] = bound[2] = top;
    }
  }

  std::uint32_t n = 0, b = 0;
  if (mixed) {
    for (; n < 36; ++b) {
      const std::uint32_t end = s.d->frame.longBandEnds[b] + 1;
      const float sL = LongGain(r0, b, false);
      const std::uint32_t p = s.right->scalefac_l[b];
      if (intensity && static_cast<std::int32_t>(n) >= longBound && Legal(s, p, b))
        IntensityLines(s, n, end - n, nullptr, sL, IntensityAt(s, p));
      else
        StereoLines(s, n, end - n, nullptr, sL, LongGain(*s.right, b, false));
      n = end;
    }
    b = 3;
  }
  ShortBands(s, ShortReorderTable[3 * d.header.version + d.header.sampling_frequency], n, b, bound);
}

}  // namespace mp3
