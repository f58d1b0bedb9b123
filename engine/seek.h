// Seeking: a click on the progress strip moves playback to the point it stands for.
#pragma once
#include <cstdint>
#include <cstring>

namespace engine {

// The MP3 walk over the frame headers reads the file in blocks of this size.
constexpr std::uint32_t WalkReadBytes = 64 * 1024;

// The frame index: the file offsets of every (1 << shift)-th frame that a walk
// has passed, the shift the least that spreads FrameCount over the entries.
// A walk starts from the nearest entry at or before its target, so it reads
// at most about a 16,384th of the file.
constexpr std::uint32_t IndexEntries = 16384;

// Where a seek resumes: the file offset of the first frame (MP3) or byte (WAV)
// played, and PlayedBytes there. Set by SeekToClick, read by RestartPlay.
inline std::uint32_t ResumeAt = 0;
inline std::int64_t ResumePlayed = 0;

// Holding StreamUse. x is the click's client x, progressWidth the strip's
// scale in pixels. True when the position moved and the stream is primed
// there, stopped (the caller starts its sound, clears the strip and updates
// the display); false when the seek was abandoned.
bool SeekToClick(std::uint32_t x, std::int32_t progressWidth);

// Holding StreamUse: the same for `played` bytes of OutputFormat into the
// track (the WAV sample frame or the MP3 frame that holds that byte).
bool SeekToPlayed(std::int64_t played);

// Stops the stream and primes it afresh from ResumeAt, as a track start does.
void RestartPlay();

// The offset of frame i << shift at entry i, 0 while no walk has passed it
// (frame 0 is at DataStart). Only walks write it, counting every frame from
// a known one, so every entry is exact. A new track clears it.
inline std::uint32_t FrameIndex[IndexEntries]{};
inline void ClearFrameIndex() { std::memset(FrameIndex, 0, sizeof FrameIndex); }

}  // namespace engine
