// Seeking: a click on the progress strip moves playback to the point it stands for.
#pragma once
#include <cstdint>

namespace engine {

// The MP3 walk over the frame headers reads the file in blocks of this size.
constexpr std::uint32_t WalkReadBytes = 256 * 1024;

// x is the click's client x, progressWidth the strip's scale in pixels. True
// when the position moved (the caller then clears the strip and updates the
// display); false when the seek was abandoned.
bool SeekToClick(std::uint32_t x, std::int32_t progressWidth);

// Moves playback back to `played` bytes of OutputFormat into the track: the
// WAV sample frame, or the MP3 frame, that holds that byte.
bool SeekToPlayed(std::int64_t played);

}  // namespace engine
