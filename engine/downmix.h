// WAVs of more than two channels are heard as stereo: each channel's share
// of the left and the right output.
#pragma once
#include <cstdint>

namespace engine {

struct TrackSource;

constexpr std::uint16_t MaxWavChannels = 8;

// Sets the source's downmix for a file of `channels` (1 to MaxWavChannels)
// laid out by `dwChannelMask` (0: none given). Mono and stereo pass as they
// are.
void SetDownmix(TrackSource& s, std::uint16_t channels, std::uint32_t dwChannelMask);

}  // namespace engine
