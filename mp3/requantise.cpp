// Requantisation: the 4/3 power law, gain and scale-factor scaling, and the
// reordering of short-block lines into subband-major order on the way.

#include "mp3/stages.h"
#include "mp3/tables.h"

namespace mp3 {

float PowerTable[8207]{};
std::int16_t ShortReorderTable[12][576]{};

namespace {

// 2^(-k/4), k = 0..3. Since 2^(k/4) = 2 x 2^((k - 4)/4) exactly in single
// precision too, the same four values serve the positive exponents.
constexpr const float* InverseQuarterPowers = QuarterPowers;
constexpr std::uint8_t pretab[22] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 3, 3, 3, 2, 0};

bool ShortBlocks(const SideInfoRecord& r) { return r.window_switching_flag && r.block_type == 2; }

// Channel c by itself: lines in natural order, short ones through the reorder table.
void RequantiseChannel(DecoderState& state, std::uint32_t c) {
  const FrameState& f = state.frame;
  const SideInfoRecord& r = f.sideInfo[f.granule][c];
  const std::int32_t* q = state.quantisedSpectrum[c];
  float* out = state.frequencyLines[c];
  const std::uint32_t d = static_cast<std::uint32_t>(state.decodedLineCount[c]);
  const std::uint16_t* longEnds = f.longBandEnds;

  if (!ShortBlocks(r)) {
    std::uint32_t n = 0;
    for (std::uint32_t b = 0; n < d; ++b) {
      const float s = LongGain(r, b, true);
      const std::uint32_t end = longEnds[b] + 1u < d ? longEnds[b] + 1u : d;
      for (; n < end; ++n) out[n] = static_cast<float>(Requantise(q[n], s));
    }
    for (; n < 576; ++n) out[n] = 0.0f;
    return;
  }

  const std::uint16_t* shortEnds = f.shortBandEnds;
  const std::int16_t* reorder = ShortReorderTable[3 * state.header.version + state.header.sampling_frequency];
  std::uint32_t n = 0, b = 0;
  if (r.mixed_block_flag) {
    for (; n < 36; ++b) {
      const float s = LongGain(r, b, false);
      for (; n <= longEnds[b]; ++n) out[n] = static_cast<float>(Requantise(q[n], s));
    }
    b = 3;
  }
  // At 8 kHz the 36 long lines of a mixed block end inside short band 1,
  // and the short bands from 3 on cover only 504 lines: the walk stops at
  // the last band, whatever the lines left count.
  for (; n < d && b < 13; ++b) {
    const std::uint32_t width = b == 0 ? shortEnds[0] + 1 : shortEnds[b] - shortEnds[b - 1];
    for (std::uint32_t w = 0; w < 3; ++w) {
      const float s = ShortGain(r, b, w);
      for (std::uint32_t i = 0; i < width; ++i, ++n) out[reorder[n]] = static_cast<float>(Requantise(q[n], s));
    }
  }
  for (; n < 576; ++n) out[reorder[n]] = 0.0f;
}

}  // namespace

// i^(4/3) as 2^y with y = (4/3) log2 i. y is halved until below 1 and the
// power squared back as often, in long double: that is how the x87 unit
// computes it (its 2^y - 1 instruction takes only y below 1), and the table's
// floats are those of these extended-precision steps, every squaring's
// rounding included; a single exp2 of the whole y could round some entries
// to the neighbouring float. The logarithm and the power are the x87
// instructions themselves (FYL2X of i with 1, F2XM1 of y then 1 added), as the
// run-time library's log2l and exp2l compute them for these arguments, without
// that library's code in tez.exe.
long double PowerOfFourThirds(std::int32_t i) {
  long double log2i;
  asm("fyl2x" : "=t"(log2i) : "0"(static_cast<long double>(i)), "u"(1.0L) : "st(1)");
  long double y = (static_cast<long double>(4.0f) / static_cast<long double>(3.0f)) * log2i;
  int n = 0;
  while (y >= 1) {
    y /= 2;
    ++n;
  }
  asm("f2xm1" : "+t"(y));
  long double r = y + 1.0L;
  while (n-- > 0) r *= r;
  return r;
}

void BuildShortReorder() {
  for (std::uint32_t row = 0; row < 12; ++row) {
    std::uint32_t n = 0, start = 0;
    for (const std::uint32_t end : ShortBandEnds[row]) {
      for (std::uint32_t w = 0; w < 3; ++w)
        for (std::uint32_t f = start; f <= end; ++f)
          ShortReorderTable[row][n++] = static_cast<std::int16_t>(18 * (f / 6) + 6 * w + f % 6);
      start = end + 1;
    }
  }
}

void BuildTables() {
  PowerTable[0] = 0.0f;
  for (std::int32_t i = 1; i < 8207; ++i) PowerTable[i] = static_cast<float>(PowerOfFourThirds(i));
  BuildBandEnds();
  BuildShortReorder();
  BuildSearchRanges();
  BuildWindowColumns();
  BuildImdctWindows();
}

float GainScale(std::int32_t e) {
  if (e < -127) return 0.0f;
  if (e >= 0) {
    const std::int32_t up = (e + 3) / 4;
    return static_cast<float>(static_cast<double>(1u << up) * InverseQuarterPowers[4 * up - e]);
  }
  const std::int32_t m = -e / 4, k = -e % 4;
  return static_cast<float>(InverseQuarterPowers[k] / static_cast<double>(1ull << m));
}

float LongGain(const SideInfoRecord& r, std::uint32_t band, bool preemphasis) {
  const std::int32_t p = (preemphasis && r.preflag) ? pretab[band] : 0;
  return GainScale(r.global_gain - 210 - ((r.scalefac_l[band] + p) << (1 + r.scalefac_scale)));
}

float ShortGain(const SideInfoRecord& r, std::uint32_t band, std::uint32_t window) {
  return GainScale(r.global_gain - 8 * r.subblock_gain[window] - 210 - (r.scalefac_s[band][window] << (1 + r.scalefac_scale)));
}

std::uint32_t SubbandsInUse(const FrameState& f, std::int32_t count, const SideInfoRecord& r) {
  std::uint32_t limit;
  if (!ShortBlocks(r)) {
    // Lines 10..17 of the top subband spill into the next one.
    limit = static_cast<std::uint32_t>(count + 7) / 18 + 1;
  } else {
    // Short bands are requantised whole: up to the end of the band holding
    // line count - 1, in subbands of six lines per window.
    std::uint32_t b = 0;
    while (b < 12 && count > static_cast<std::int32_t>(3 * f.shortBandEnds[b] + 2)) ++b;
    limit = f.shortBandEnds[b] / 6 + 1;
    if (r.mixed_block_flag && limit < 2) limit = 2;
  }
  return limit < 32 ? limit : 32;
}

void RequantiseAndStereo(DecoderState& d) {
  const FrameState& f = d.frame;
  if (f.channels == 2 && d.header.mode == 1 && d.header.mode_extension != 0) {
    JointStereo(d);
    return;
  }
  // Subbands above the decoded lines hold zeros; they are not transformed.
  for (std::uint32_t c = 0; c < f.channels; ++c) {
    RequantiseChannel(d, c);
    d.subbandLimit[c] = SubbandsInUse(f, d.decodedLineCount[c], f.sideInfo[f.granule][c]);
  }
}

}  // namespace mp3
