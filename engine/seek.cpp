#include "engine/seek.h"

#include <algorithm>
#include <cstring>

#include "engine/mp3_probe.h"
#include "engine/rounding.h"
#include "engine/streaming.h"
#include "engine/track_source.h"

namespace engine {

namespace {

// The walk reads the file in blocks and parses the headers in memory. Each
// block starts at the header the walk stands on, so a header lies whole in
// one block unless the file ends inside it.
std::uint8_t WalkBlock[WalkReadBytes];

// Length of the frame whose header is at b, at the track's rate; 0 for
// damaged data, a tag, or a free-format frame whose length the header does
// not give.
std::uint32_t MeasuredLength(const TrackSource& s, const std::uint8_t* b, mp3::FrameHeader& h) {
  if (!mp3::IsHeaderCandidate(b)) return 0;
  mp3::DecodeHeader(b, h);
  if (h.bitrate_index == 0 || h.bitrate_index == 15) return 0;
  return mp3::FrameLength(h, s.format.nSamplesPerSec);
}

// The same for a frame of the track's constant bit rate and sample rate only.
std::uint32_t CbrLength(const TrackSource& s, const std::uint8_t* b) {
  mp3::FrameHeader h;
  const std::uint32_t len = MeasuredLength(s, b, h);
  if (len == 0 || mp3::BitRates[h.ID][h.bitrate_index] * 1000 != s.bitRate ||
      mp3::SamplingFrequencies[h.version][h.sampling_frequency] != s.format.nSamplesPerSec)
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
bool PlaceComputed(TrackSource& s, std::uint64_t r, Resume& to) {
  const std::uint32_t rate = s.format.nSamplesPerSec;
  const std::uint32_t frameTimesRate = (FrameSamples(s) * 125u) * static_cast<std::uint32_t>(s.bitRate / 1000);
  const std::uint64_t o = s.dataStart + r * frameTimesRate / rate;
  const std::uint32_t half = frameTimesRate / rate / 2 + 1;
  const auto from = static_cast<std::uint32_t>(o - half);
  // Not past the stream's end: the chunks after a WAV's MP3 data may hold frames.
  const std::uint32_t got = ReadBytesAt(s.file, from, WalkBlock, std::min(2 * half + 4, s.mediaLength - from));
  for (std::uint32_t k = 0; k + 4 <= got; ++k) {
    if (CbrLength(s, WalkBlock + k) == 0) continue;
    to.at = from + k;
    return true;
  }
  if (o + half < s.mediaLength) return false;
  to.at = s.mediaLength;  // past the last frame: the track ends
  return true;
}

// Walks the headers to frame r from the nearest frame at or before it whose
// offset the index holds, noting the offsets it passes. False when something
// other than a measurable header lies in the way. At the end of the stream
// (of the file, or of a WAV's data chunk) the walk stops: play resumes there
// and the track ends.
bool PlaceWalked(TrackSource& s, std::uint64_t r, Resume& to) {
  unsigned shift = 0;
  while ((s.frameCount >> shift) >= IndexEntries) ++shift;
  std::uint64_t k = std::min<std::uint64_t>(r >> shift, IndexEntries - 1);
  while (k != 0 && s.frameIndex[k] == 0) --k;
  std::uint32_t at = k != 0 ? s.frameIndex[k] : s.dataStart;
  std::uint32_t blockStart = 0, blockFill = 0;
  mp3::FrameHeader h;
  for (std::uint64_t frame = k << shift; frame != r; ++frame) {
    if (at + 4 > blockStart + blockFill) {
      blockStart = at;
      blockFill = ReadBytesAt(s.file, at, WalkBlock, std::min(WalkReadBytes, s.mediaLength - at));
      if (blockFill < 4) break;
    }
    const std::uint32_t len = MeasuredLength(s, WalkBlock + (at - blockStart), h);
    if (len == 0) return false;
    if ((frame >> shift) < IndexEntries && (frame & ((std::uint64_t{1} << shift) - 1)) == 0)
      s.frameIndex[frame >> shift] = at;
    at += len;
  }
  to.at = at;
  return true;
}

// MP3: play resumes with frame n (frame 1 for n = 0), the count from the
// start of frame n - 1.
bool PlaceFrame(TrackSource& s, std::int64_t n, Resume& to) {
  const std::uint64_t r = std::max<std::int64_t>(n, 1);
  if (!(s.constantBitRate && PlaceComputed(s, r, to)) && !PlaceWalked(s, r, to)) return false;
  to.frame = (n - 1) * FrameSamples(s);
  return true;
}

// WAV: the file offset of sample frame `frame`, the one conversion of a
// count into bytes of the file.
Resume WavResume(const TrackSource& s, std::int64_t frame) {
  return {s.dataStart + static_cast<std::uint32_t>(frame) * s.sourceBlockAlign, frame};
}

// Stops the stream and primes it afresh from `to`, as a track start does.
void RestartPlay(const Resume& to) {
  Stream& p = Playback;
  StopStream();
  // Whatever was queued behind the track heard goes (PrimeStream drops it).
  TrackSource& s = *p.heard;
  SeekFrom(s.file, static_cast<std::int32_t>(to.at));
  s.windowEof = false;
  if (s.mp3) {
    // The window is read afresh from the resumed frame's header: the bytes
    // in front of it are the ends of the frames before, not a reservoir its
    // main data may draw on. The filter histories are kept.
    mp3::Resync(s.decoder, 0);
    RefillWindow(s);
    // The delay and padding are cut where the resumed frame n stands in the
    // track's output (the count is from frame n - 1).
    s.framePosition = static_cast<std::uint64_t>(to.frame + FrameSamples(s));
    s.pendingBytes = 0;
  }
  p.playedFrames = to.frame;
  // The end may have been met before the seek; it is met again if it comes.
  p.endPending = false;
  p.emptyHalves = 0;
  p.endCountdown = EndCountdownStart;
  PrimeStream();
  Placed = to;
}

}  // namespace

bool SeekToFrame(std::int64_t frame) {
  TrackSource& s = *Playback.heard;
  Resume to;
  if (!s.mp3) {
    if (s.sourceBlockAlign == 0) return false;
    to = WavResume(s, std::clamp<std::int64_t>(frame, 0, s.mediaLength / s.sourceBlockAlign));
  } else if (s.frameCount == 0 || !PlaceFrame(s, frame / FrameSamples(s) + 1, to)) {
    return false;
  }
  RestartPlay(to);
  return true;
}

bool SeekFromHeard(std::int64_t frames) {
  const Stream& p = Playback;
  // The count runs a half ahead of the sound heard.
  const std::int64_t to = p.playedFrames - OutputFrames(p.halfBytes) + frames;
  return SeekToFrame(to > 0 ? to : 0);
}

bool SeekToClick(std::uint32_t x, std::int32_t progressWidth) {
  if (progressWidth <= 0) return false;
  TrackSource& s = *Playback.heard;
  const double f = std::min(1.0, static_cast<double>(x) / progressWidth);
  Resume to;
  if (s.mp3) {
    if (!PlaceFrame(s, RoundToNearest64(f * s.frameCount), to)) return false;
  } else {
    // The byte the click stands for, cut to a whole sample frame of the file.
    to = WavResume(s, (RoundToNearest(f * static_cast<std::int32_t>(s.mediaLength)) & ~3) / s.sourceBlockAlign);
  }
  // The old position is not played out: the stream is primed afresh from the new one.
  RestartPlay(to);
  return true;
}

}  // namespace engine
