#include "engine/mp3_probe.h"

#include <algorithm>
#include <cstring>

#include "engine/rounding.h"
#include "engine/track_source.h"

namespace engine {

namespace {

using mp3::WindowBytes;

// The Xing/VBRI text may start 13 to 36 bytes after the header; the furthest
// field read is VBRI's count, 14 to 17 bytes after its text.
constexpr std::uint32_t TagScanFirst = 13;
constexpr std::uint32_t TagScanLast = 36;
constexpr std::uint32_t TagScanReach = TagScanLast + 18;
// A header found at the window's last byte still scans within the zero guard.
static_assert(WindowBytes - 1 + TagScanReach <= WindowBytes + mp3::WindowGuard);

std::uint32_t BigEndian32(const std::uint8_t* b) {
  return (std::uint32_t{b[0]} << 24) | (std::uint32_t{b[1]} << 16) | (std::uint32_t{b[2]} << 8) | b[3];
}

// The furthest the probe looks for the first frame past the ID3v2 tags:
// junk, padding and broken tags of up to this many bytes are passed over.
constexpr std::uint32_t JunkLimit = 256 * 1024;

using mp3::ConfirmReach;

// The window from file offset `at`.
void LoadWindow(TrackSource& s, std::uint32_t at) {
  SeekFrom(s.file, static_cast<std::int32_t>(at));
  s.windowEof = false;
  mp3::Resync(s.decoder, 0);
  RefillWindow(s);
}

// Frame count of a Xing, Info or VBRI header after the header at 0; 0 when
// there is none, when Xing/Info carries no count, or when the count itself
// is 0. `tagged` tells whether the frame is such a header (not audio). A
// LAME tag after Xing/Info sets the trim of the encoder's delay and padding.
// "Info" is what lame and ffmpeg write for a stream of constant bit rate.
// A byte count (from the tag's frame at `at` to the end of the audio)
// larger than the bytes there tells of a file cut short; one followed by a
// confirmed frame, of another stream joined behind (copy /b, cat): either
// way the count is no length of the file, and 0 is returned (the frames
// there are counted instead). The trim still cuts this part's delay and
// padding.
std::uint32_t TaggedFrameCount(TrackSource& s, const mp3::FrameHeader& h, bool& tagged, std::uint32_t at) {
  tagged = true;
  for (std::uint32_t q = TagScanFirst; q <= TagScanLast; ++q) {
    const std::uint8_t* t = mp3::Input(s.decoder) + q;
    if (std::memcmp(t, "Xing", 4) == 0 || std::memcmp(t, "Info", 4) == 0) {
      const std::uint32_t flags = BigEndian32(t + 4);
      const std::uint32_t count = (flags & 1) ? BigEndian32(t + 8) : 0;
      s.constantBitRate = t[0] == 'I';
      // Count, byte count, table of contents, quality: then the LAME (or
      // ffmpeg's "Lavc") tag, with 12 bits of delay and 12 of padding at +21.
      const std::uint8_t* lame = t + 8 + 4 * (flags & 1) + 2 * (flags & 2) + 25 * (flags & 4) + (flags & 8) / 2;
      if (count != 0 && lame[0] == 'L') {
        const std::uint32_t v = BigEndian32(lame + 20), delay = v >> 12 & 0xFFF, padding = v & 0xFFF;
        s.trimStart = delay + 529;
        s.trimResume = std::uint64_t{count} * (h.ID == 1 ? 1152u : 576u);
        s.trimEnd = s.trimResume + 529 - padding;
      }
      if (flags & 2) {
        const std::uint32_t bytes = BigEndian32(t + 8 + 4 * (flags & 1));
        if (bytes > s.mediaLength - at) return 0;
        LoadWindow(s, at + bytes);
        if (bytes > mp3::FrameLength(h) && mp3::ConfirmedLength(mp3::Input(s.decoder), mp3::InputFill(s.decoder)) != 0)
          return 0;
      }
      return count;
    }
    if (std::memcmp(t, "VBRI", 4) == 0) return BigEndian32(t + 14);
  }
  tagged = false;
  return 0;
}

// Without a count (VBR without Xing or VBRI, or CBR without Info): frames
// counted at open through the window, all of them in a file of up to 678 KB
// (256 stretches side by side), and in a longer one the mean frame length
// taken from 256 stretches of 2,651 bytes spread over it. A whole header walk
// of a 10-hour file would read all of it; this reads 1 MB, and the mean of
// some 1,300 frames from 256 places is within 2 % of the whole.
constexpr std::uint32_t Segments = 256;

std::uint32_t CountedFrames(TrackSource& s, std::uint32_t length) {
  const std::uint32_t stride = length / Segments + 1, span = std::min(stride, WindowBytes - ConfirmReach);
  std::uint64_t frames = 0, bytes = 0;
  // Lengths of one bit rate differ by the padding byte at most.
  std::uint32_t shortest = ~0u, longest = 0;
  for (std::uint32_t from = 0; from < Segments * stride; from += stride) {
    LoadWindow(s, s.dataStart + from);
    // Frames that start in the stretch; the next one confirms each.
    for (std::uint32_t p = 0; p < span;) {
      const std::uint32_t len = mp3::ConfirmedLength(mp3::Input(s.decoder) + p, mp3::InputFill(s.decoder) - p);
      if (len != 0) {
        shortest = std::min(shortest, len);
        longest = std::max(longest, len);
      }
      frames += len != 0;
      bytes += len;
      p += len != 0 ? len : 1;
    }
  }
  s.constantBitRate = longest - shortest <= 1;
  // The frames in the audio data's length at their mean length (the file's
  // last frame, which no header confirms, is counted so too).
  return bytes != 0 ? static_cast<std::uint32_t>((length * frames + bytes / 2) / bytes) : 0;
}

std::int32_t RoundToInt32(double v) {
  // A tiny tagged count over a long file gives a bit rate no int32 holds.
  if (v >= 2147483647.0) return 2147483647;
  if (v <= -2147483648.0) return -2147483647 - 1;
  return RoundToNearest(v);
}

}  // namespace

std::uint32_t SyncsafeSize(const std::uint8_t* b) {
  std::uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v = (v << 7) | b[i];
  return v;
}

namespace {

std::uint32_t ReadForWindow(void* context, std::uint8_t* to, std::uint32_t n) {
  TrackSource& s = *static_cast<TrackSource*>(context);
  if (s.windowEof) return 0;
  // The stream ends at mediaLength: what follows a WAV's data chunk is not sound.
  const auto at = static_cast<std::uint32_t>(SeekBy(s.file, 0));
  const std::uint32_t got = ReadBytes(s.file, to, std::min(n, s.mediaLength - std::min(at, s.mediaLength)));
  if (got < n) s.windowEof = true;
  return got;
}

}  // namespace

void RefillWindow(TrackSource& s) { mp3::Refill(s.decoder, ReadForWindow, &s); }

bool Mp3Probe(TrackSource& s, std::uint32_t from) {
  s.frameCount = 0;
  s.trimStart = 0;
  s.trimEnd = ~std::uint64_t{0};
  s.framePosition = 0;
  s.pendingBytes = 0;
  s.mp3 = true;
  mp3::Reset(s.decoder);

  // Any number of ID3v2 tags, then junk up to JunkLimit (a tag's footer
  // among it) in front of the first frame whose sync is confirmed.
  std::uint32_t at = from, tagsEnd = from;
  for (;;) {
    LoadWindow(s, at);
    const std::uint8_t* d = mp3::Input(s.decoder);
    if (at == tagsEnd && d[0] == 'I' && d[1] == 'D' && d[2] == '3' && d[3] <= 4) {
      at += SyncsafeSize(d + 6) + 10;
      tagsEnd = at;
      continue;
    }
    // The first frame whose sync is confirmed, up to the first position
    // whose confirmation could lie past the window.
    const std::uint32_t fill = mp3::InputFill(s.decoder);
    const std::uint32_t settled = s.windowEof ? fill : WindowBytes - ConfirmReach;
    std::uint32_t p = 0;
    while (p < settled && mp3::ConfirmedLength(d + p, fill - p) == 0) ++p;
    at += p;
    if (p < settled) break;
    if (s.windowEof || at - tagsEnd > JunkLimit) return false;
  }
  LoadWindow(s, at);
  mp3::FrameHeader h;
  mp3::DecodeHeader(mp3::Input(s.decoder), h);
  s.constantBitRate = false;
  bool tagged;
  s.frameCount = TaggedFrameCount(s, h, tagged, at);
  // The Xing/Info/VBRI frame holds no sound: the track starts after it.
  s.dataStart = tagged ? at + mp3::FrameLength(h) : at;

  const std::uint32_t rate = mp3::SamplingFrequencies[h.version][h.sampling_frequency];
  s.format = {1, 2, rate, 4 * rate, 4, 16, 0};

  const std::uint32_t length = s.mediaLength > s.dataStart ? s.mediaLength - s.dataStart : 0;
  if (s.frameCount == 0) s.frameCount = CountedFrames(s, length);
  LoadWindow(s, s.dataStart);
  const double samplesPerFrame = h.ID == 1 ? 1152.0 : 576.0;
  const double seconds = s.frameCount / (rate / samplesPerFrame);
  s.bitRate = seconds > 0 ? RoundToInt32(8.0 * length / seconds) : 0;
  s.totalSeconds = RoundToNearest(seconds);  // under 2^31 for any count
  // Constant bit rate: the rate of the frames, which the seek places them by.
  // The first audio frame's: an Info frame may have been written at another
  // (ffmpeg's low rates), and without a tag the first frame is audio.
  mp3::FrameHeader audio;
  mp3::DecodeHeader(mp3::Input(s.decoder), audio);
  s.constantBitRate =
      s.constantBitRate && mp3::IsHeaderCandidate(mp3::Input(s.decoder)) && mp3::HeaderAcceptable(audio);
  if (s.constantBitRate) s.bitRate = mp3::BitRates[audio.ID][audio.bitrate_index] * 1000;

  s.halfBytes = Mp3HalfBytesAt(rate);
  return true;
}

}  // namespace engine
