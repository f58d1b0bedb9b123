#include "engine/downmix.h"

#include <algorithm>

#include "engine/track_source.h"

namespace engine {

namespace {

// dwChannelMask's speakers kept off each side: the right ones and the LFE
// off the left, the left ones and the LFE off the right. The centre ones
// and those of no known place are heard on both.
constexpr std::uint32_t NotHeardOn[2] = {0x244AA, 0x9259};  // FR BR FRC SR TFR TBR LFE, FL BL FLC SL TFL TBL LFE
constexpr std::uint32_t FrontPair = 0x3;

// The usual layout of each count when the file gives none: mono and stereo
// as they are, then 3.0, quad, 5.0, 5.1, 6.1 and 7.1.
constexpr std::uint16_t DefaultMasks[MaxWavChannels + 1] = {0, 0x1, 0x3, 0x7, 0x33, 0x37, 0x3F, 0x70F, 0x63F};

}  // namespace

void SetDownmix(TrackSource& s, std::uint16_t channels, std::uint32_t dwChannelMask) {
  if (channels <= 2 || dwChannelMask == 0) dwChannelMask = DefaultMasks[channels];
  // The front pair at full level and every other speaker 3 dB down, as the
  // common downmix has it; the scale brings the side with the most to full
  // scale at most, so full-scale channels in phase do not clip.
  double sum[2] = {};
  for (std::uint16_t c = 0; c < channels; ++c) {
    // Channel c is the mask's c-th speaker; one past its last has no known place.
    const std::uint32_t speaker = dwChannelMask & (0 - dwChannelMask);
    dwChannelMask ^= speaker;
    const double level = speaker & FrontPair ? 1.0 : 0.70710678118654752;
    for (int k = 0; k < 2; ++k) sum[k] += s.downmix[c][k] = speaker & NotHeardOn[k] ? 0.0 : level;
  }
  // Never 0: mono and stereo have their front speakers, and of three
  // channels or more one at most is the LFE. The scale also takes the
  // samples as the producer reads them, floats or integers left-justified
  // in 32 bits, to 16-bit units.
  s.downmixScale = (s.sourceFloat ? 32768.0 : 1.0 / 65536) / std::max(sum[0], sum[1]);
}

}  // namespace engine
