// Seeking: a click on the progress strip, or a lost device's recovery, moves
// play to a point of the track heard.
#pragma once
#include <cstdint>

namespace engine {

// The MP3 walk over the frame headers reads the file in blocks of this size.
constexpr std::uint32_t WalkReadBytes = 64 * 1024;

// Where a seek resumes: the file offset of the first frame (MP3) or byte
// (WAV) produced, and the count there, in sample frames. An MP3 resumes with
// frame n and counts from the start of frame n - 1, whose output the
// decoder's overlap needs and the first half does not hold.
struct Resume {
  std::uint32_t at;
  std::int64_t frame;
};
// The last seek's placement (tests and the bench read it).
inline Resume Placed{};

// Holding StreamUse. x is the click's client x, progressWidth the strip's
// scale in pixels. True when the position moved and the stream is primed
// there, stopped (the caller starts its sound, clears the strip and updates
// the display); false when the seek was abandoned, and nothing changed.
bool SeekToClick(std::uint32_t x, std::int32_t progressWidth);

// Holding StreamUse: the same for the sample frame `frame` of the track heard
// (the WAV frame itself, or the MP3 frame that holds it).
bool SeekToFrame(std::int64_t frame);

// Holding StreamUse: the same for the point `frames` (negative: before) from
// the point heard at the last half event, the track's start at the earliest.
bool SeekFromHeard(std::int64_t frames);

}  // namespace engine
