#include "engine/seek.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/media_file.h"
#include "engine/player_state.h"
#include "mp3/frame.h"

namespace engine {

namespace {

// Bytes of a frame from its header, at the track's output rate; 0 when the
// frame's bit rate is free (0) or forbidden (15).
std::int32_t FrameBytes(const std::uint8_t* h) {
  std::uint32_t id = (h[1] >> 3) & 1;
  std::uint32_t kbps = mp3::BitRates[id][h[2] >> 4];
  if (kbps == 0 || OutputFormat.nSamplesPerSec == 0) return 0;
  std::uint32_t len = kbps * 144000 / OutputFormat.nSamplesPerSec;
  if (id == 0) len /= 2;
  return static_cast<std::int32_t>(len + ((h[2] >> 1) & 1));
}

bool SeekWav(double f) {
  // The data chunk restarts on a whole sample frame: the halves hold whole
  // frames (8 | 2 x halfBytes) and nBlockAlign is 1, 2 or 4.
  auto p = static_cast<std::int32_t>(std::nearbyint(f * static_cast<std::int32_t>(MediaLength))) & ~3;
  PlayedBytes = p;
  SeekFrom(static_cast<std::int32_t>(DataStart) + p);
  return true;
}

bool SeekMp3(double f) {
  auto n = static_cast<std::int64_t>(std::nearbyint(f * FrameCount));
  std::int64_t counter = n - 1;
  std::int32_t perFrame = mp3::Header.ID == 1 ? MaxFrameBytes : GranuleBytes;
  // In 32 bits: n = 0 gives -perFrame.
  auto played = static_cast<std::int32_t>(static_cast<std::uint32_t>(n - 1) * static_cast<std::uint32_t>(perFrame));

  std::int32_t saved = SeekBy(0);
  SeekFrom(static_cast<std::int32_t>(DataStart));
  // A read at the end of the file leaves the bytes of the previous one.
  std::uint8_t h[4] = {0, 0, 0, 0};
  std::int32_t rest = 0;
  for (;;) {
    bool whole = ReadBytes(h, 4) == 4;
    std::int32_t len = mp3::IsHeaderCandidate(h) ? FrameBytes(h) : 0;
    // Damaged data, a tag after the last frame, or a free-format frame whose
    // length the header does not give: the click has no effect. A free-format
    // frame would otherwise send the walk back onto its own header and leave
    // a negative skip for the resync.
    if (len == 0) {
      SeekFrom(saved);
      return false;
    }
    rest = len - 4;
    if (--counter < 0) break;
    // Past the end of the file (a frame count beyond the real one) the last
    // header would be counted again and again: the walk ends there, beyond
    // the data, and the producer meets the end of the track.
    if (!whole) break;
    SeekBy(rest);
  }
  ResyncSkip = static_cast<std::uint32_t>(rest);
  PlayedBytes = played;
  // SetFlag is a release and the producer takes the flag with an acquire, so
  // it reads the ResyncSkip written above.
  SetFlag(ResyncPending);
  return true;
}

}  // namespace

bool SeekToClick(std::uint32_t x, std::int32_t progressWidth) {
  if (progressWidth <= 0) return false;
  double f = std::min(1.0, static_cast<double>(x) / progressWidth);
  // The producer reads the same file position on the streaming thread: the
  // walk waits for the production under way, and none starts until it is done.
  LockGuard lock(FileUse);
  return HasFlag(IsMp3) ? SeekMp3(f) : SeekWav(f);
}

}  // namespace engine
