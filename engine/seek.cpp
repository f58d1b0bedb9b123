#include "engine/seek.h"

#include <algorithm>

#include "engine/media_file.h"
#include "engine/mp3_probe.h"
#include "engine/open_track.h"
#include "engine/player_state.h"
#include "engine/rounding.h"
#include "engine/sound_device.h"
#include "engine/streaming.h"
#include "mp3/decoder.h"

namespace engine {

namespace {

// The walk reads the file in blocks and parses the headers in memory. Each
// block starts at the header the walk stands on, so a header lies whole in
// one block unless the file ends inside it.
std::uint8_t WalkBlock[WalkReadBytes];

// Length of the frame whose header is at b, at the track's rate; 0 for
// damaged data, a tag, or a free-format frame whose length the header does
// not give.
std::uint32_t MeasuredLength(const std::uint8_t* b, mp3::FrameHeader& h) {
  if (!mp3::IsHeaderCandidate(b)) return 0;
  mp3::DecodeHeader(b, h);
  if (h.bitrate_index == 0 || h.bitrate_index == 15) return 0;
  return mp3::FrameLength(h, OutputFormat.nSamplesPerSec);
}

// The same for a frame of the track's constant bit rate and sample rate only.
std::uint32_t CbrLength(const std::uint8_t* b) {
  mp3::FrameHeader h;
  const std::uint32_t len = MeasuredLength(b, h);
  if (len == 0 || mp3::BitRates[h.ID][h.bitrate_index] * 1000 != BitRate ||
      mp3::SamplingFrequencies[h.ID][h.sampling_frequency] != OutputFormat.nSamplesPerSec)
    return 0;
  return len;
}

// Constant bit rate: frame r starts r mean frame lengths after the first,
// less than a byte either way for the padding, and in one encoder's stream
// no other header lies within half a frame of that offset: the first header
// there of the track's bit rate is taken for frame r. Where copies were
// joined and the stream has drifted from the mean, that is a frame whose
// time the offset stands for. False when there is none, unless the offset is
// at the end of the file.
bool PlaceComputed(std::uint64_t r, std::uint32_t frameTimesRate) {
  const std::uint32_t rate = OutputFormat.nSamplesPerSec;
  const std::uint64_t o = DataStart + r * frameTimesRate / rate;
  const std::uint32_t half = frameTimesRate / rate / 2 + 1;
  const auto from = static_cast<std::uint32_t>(o - half);
  const std::uint32_t got = ReadBytesAt(from, WalkBlock, 2 * half + 4);
  for (std::uint32_t k = 0; k + 4 <= got; ++k) {
    if (CbrLength(WalkBlock + k) == 0) continue;
    ResumeAt = from + k;
    return true;
  }
  if (o + half < MediaLength) return false;
  ResumeAt = MediaLength;  // past the last frame: the track ends
  return true;
}

// Walks the headers to frame r from the nearest frame at or before it whose
// offset the index holds, noting the offsets it passes. False when something
// other than a measurable header lies in the way. At the end of the file the
// walk stops: play resumes there and the track ends.
bool PlaceWalked(std::uint64_t r) {
  unsigned shift = 0;
  while ((FrameCount >> shift) >= IndexEntries) ++shift;
  std::uint64_t k = std::min<std::uint64_t>(r >> shift, IndexEntries - 1);
  while (k != 0 && FrameIndex[k] == 0) --k;
  std::uint32_t at = k != 0 ? FrameIndex[k] : DataStart;
  std::uint32_t blockStart = 0, blockFill = 0;
  mp3::FrameHeader h;
  for (std::uint64_t frame = k << shift; frame != r; ++frame) {
    if (at + 4 > blockStart + blockFill) {
      blockStart = at;
      blockFill = ReadBytesAt(at, WalkBlock, WalkReadBytes);
      if (blockFill < 4) break;
    }
    const std::uint32_t len = MeasuredLength(WalkBlock + (at - blockStart), h);
    if (len == 0) return false;
    if ((frame >> shift) < IndexEntries && (frame & ((std::uint64_t{1} << shift) - 1)) == 0)
      FrameIndex[frame >> shift] = at;
    at += len;
  }
  ResumeAt = at;
  return true;
}

bool SeekWav(double f) {
  // The data chunk restarts on a whole sample frame of the file (the halves
  // hold whole frames of the output: 8 | 2 x halfBytes); the count is of the
  // output's bytes.
  auto p = (RoundToNearest(f * static_cast<std::int32_t>(MediaLength)) & ~3) /
           SourceBlockAlign;
  ResumeAt = DataStart + p * SourceBlockAlign;
  ResumePlayed = p * OutputFormat.nBlockAlign;
  return true;
}

bool SeekMp3(double f) {
  const std::uint32_t rate = OutputFormat.nSamplesPerSec;
  const std::int64_t n = RoundToNearest64(f * FrameCount);
  const bool mpeg1 = rate >= 32000;
  // Decoding goes on with frame n (frame 1 for n = 0), while PlayedBytes
  // counts from the start of frame n - 1.
  const std::uint64_t r = std::max<std::int64_t>(n, 1);
  const std::uint32_t frameTimesRate = (mpeg1 ? 144000u : 72000u) * static_cast<std::uint32_t>(BitRate / 1000);
  if (!(ConstantBitRate && PlaceComputed(r, frameTimesRate)) && !PlaceWalked(r)) return false;
  ResumePlayed = (n - 1) * (mpeg1 ? MaxFrameBytes : GranuleBytes);
  return true;
}

}  // namespace

void RestartPlay() {
  StopStream();
  {
    LockGuard lock(FileUse);
    SeekFrom(static_cast<std::int32_t>(ResumeAt));
    ClearFlag(WindowEof);
    if (HasFlag(IsMp3)) {
      // The window is read afresh from the resumed frame's header: the bytes
      // in front of it are the ends of the frames before, not a reservoir its
      // main data may draw on. The filter histories are kept.
      mp3::Resync(TrackDecoder, 0);
      RefillWindow();
      // The delay and padding are cut where the resumed frame n stands in
      // the track's output (ResumePlayed counts from frame n - 1).
      FramePosition = static_cast<std::uint64_t>(ResumePlayed + mp3::GranulesPerFrame(TrackDecoder) * GranuleBytes);
      PendingBytes = 0;
    }
  }
  PlayedBytes = ResumePlayed;
  // The end may have been met before the seek; it is met again if it comes.
  ClearFlag(EndPending);
  EmptyHalves = 0;
  EndCountdown = EndCountdownStart;
  PrimeStream();
}

bool SeekToPlayed(std::int64_t played) {
  bool placed;
  if (!HasFlag(IsMp3)) {
    placed = MediaLength != 0 && SeekWav(static_cast<double>(played) / MediaLength);
  } else {
    // Decoding goes on with frame n for a fraction of n frames.
    const std::int64_t perFrame = OutputFormat.nSamplesPerSec >= 32000 ? MaxFrameBytes : GranuleBytes;
    placed = FrameCount != 0 && SeekMp3(static_cast<double>(played / perFrame + 1) / FrameCount);
  }
  if (placed) RestartPlay();
  return placed;
}

bool SeekToClick(std::uint32_t x, std::int32_t progressWidth) {
  if (progressWidth <= 0) return false;
  double f = std::min(1.0, static_cast<double>(x) / progressWidth);
  if (!(HasFlag(IsMp3) ? SeekMp3(f) : SeekWav(f))) return false;
  // The old position is not played out: the stream is primed afresh from the new one.
  RestartPlay();
  return true;
}

}  // namespace engine
