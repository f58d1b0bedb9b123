#include "engine/seek.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/media_file.h"
#include "engine/player_state.h"
#include "mp3/frame.h"

namespace engine {

namespace {

// The walk reads the file in blocks and parses the headers in memory. Each
// block starts at the header the walk stands on, so a header lies whole in
// one block unless the file ends inside it.
std::uint8_t WalkBlock[WalkReadBytes];

bool SeekWav(double f) {
  // The data chunk restarts on a whole sample frame: the halves hold whole
  // frames (8 | 2 x halfBytes) and nBlockAlign is 1, 2 or 4.
  auto p = static_cast<std::int32_t>(std::nearbyint(f * static_cast<std::int32_t>(MediaLength))) & ~3;
  LockGuard lock(FileUse);
  PlayedBytes = p;
  SeekFrom(static_cast<std::int32_t>(DataStart) + p);
  return true;
}

bool SeekMp3(double f) {
  auto n = static_cast<std::int64_t>(std::nearbyint(f * FrameCount));
  std::int64_t counter = n - 1;
  const std::uint32_t rate = OutputFormat.nSamplesPerSec;

  // The walk goes through its own reads: the producer's file position is not
  // touched, so the producer goes on while the walk runs.
  std::uint32_t at = DataStart;  // the header being read
  std::uint32_t blockStart = 0, blockFill = 0;
  bool fileEnded = false;
  // A read at the end of the file leaves the bytes of the previous one.
  std::uint8_t h[4] = {0, 0, 0, 0};
  std::uint32_t got = 0;
  std::int32_t rest = 0;
  for (;;) {
    if (at + 4 > blockStart + blockFill && !fileEnded) {
      blockStart = at;
      blockFill = ReadBytesAt(at, WalkBlock, WalkReadBytes);
      fileEnded = blockFill < WalkReadBytes;
    }
    const std::uint32_t end = blockStart + blockFill;
    got = at < end ? std::min<std::uint32_t>(4, end - at) : 0;
    if (got != 0) std::memcpy(h, WalkBlock + (at - blockStart), got);
    mp3::FrameHeader header;
    mp3::DecodeHeader(h, header);
    // Damaged data, a tag after the last frame, or a free-format frame whose
    // length the header does not give: the click has no effect. A free-format
    // frame would otherwise send the walk back onto its own header and leave
    // a negative skip for the resync.
    const bool measurable = mp3::IsHeaderCandidate(h) && header.bitrate_index != 0 && header.bitrate_index != 15;
    if (!measurable || rate == 0) return false;
    const std::uint32_t len = mp3::FrameLength(header, rate);
    rest = static_cast<std::int32_t>(len) - 4;
    if (--counter < 0) break;
    // Past the end of the file (a frame count beyond the real one) the last
    // header would be counted again and again: the walk ends there, beyond
    // the data, and the producer meets the end of the track.
    if (got != 4) break;
    at += len;
  }

  // Only placing the file waits for the production under way.
  LockGuard lock(FileUse);
  SeekFrom(static_cast<std::int32_t>(at + got));
  // The header the decoder saw last, read while no production runs.
  const std::int64_t perFrame = mp3::Header.ID == 1 ? MaxFrameBytes : GranuleBytes;
  ResyncSkip = static_cast<std::uint32_t>(rest);
  PlayedBytes = (n - 1) * perFrame;
  // SetFlag is a release and the producer takes the flag with an acquire, so
  // it reads the ResyncSkip written above.
  SetFlag(ResyncPending);
  return true;
}

}  // namespace

bool SeekToPlayed(std::int64_t played) {
  if (!HasFlag(IsMp3)) return MediaLength != 0 && SeekWav(static_cast<double>(played) / MediaLength);
  // The walk stops on the header of frame n - 1 for a fraction of n frames.
  const std::int64_t perFrame = mp3::Header.ID == 1 ? MaxFrameBytes : GranuleBytes;
  return FrameCount != 0 && SeekMp3(static_cast<double>(played / perFrame + 1) / FrameCount);
}

bool SeekToClick(std::uint32_t x, std::int32_t progressWidth) {
  if (progressWidth <= 0) return false;
  double f = std::min(1.0, static_cast<double>(x) / progressWidth);
  return HasFlag(IsMp3) ? SeekMp3(f) : SeekWav(f);
}

}  // namespace engine
