#include "engine/mp3_probe.h"

#include <cmath>
#include <cstring>

#include "engine/media_file.h"
#include "engine/player_state.h"
#include "mp3/frame.h"

namespace engine {

namespace {

using mp3::Window;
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

// First position of a header the decoder would accept; a candidate with a bit
// rate or sampling frequency it refuses is passed over like any other byte.
bool FindFirstHeader(std::uint32_t& position) {
  for (std::uint32_t p = 0; p < WindowBytes; ++p) {
    if (!mp3::IsHeaderCandidate(Window.data + p)) continue;
    mp3::DecodeHeader(Window.data + p, mp3::Header);
    if (mp3::HeaderAcceptable(mp3::Header)) {
      position = p;
      return true;
    }
  }
  return false;
}

// Frame count of a Xing or VBRI header after the header at p; 0 when there is
// none, when Xing carries no count, or when the count itself is 0.
std::uint32_t TaggedFrameCount(std::uint32_t p) {
  for (std::uint32_t q = p + TagScanFirst; q <= p + TagScanLast; ++q) {
    const std::uint8_t* t = Window.data + q;
    if (std::memcmp(t, "Xing", 4) == 0) return (BigEndian32(t + 4) & 1) ? BigEndian32(t + 8) : 0;
    if (std::memcmp(t, "VBRI", 4) == 0) return BigEndian32(t + 14);
  }
  return 0;
}

std::int32_t RoundToInt32(double v) {
  // A tiny tagged count over a long file gives a bit rate no int32 holds.
  v = std::nearbyint(v);
  if (v > 2147483647.0) return 2147483647;
  if (v < -2147483648.0) return -2147483647 - 1;
  return static_cast<std::int32_t>(v);
}

}  // namespace

std::uint32_t SyncsafeSize(const std::uint8_t* b) {
  std::uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v = (v << 7) | b[i];
  return v;
}

void RefillWindow() {
  std::uint8_t* at = Window.data + Window.fill;
  std::uint32_t n = WindowBytes - Window.fill;
  std::uint32_t got = 0;
  if (!HasFlag(WindowEof)) {
    got = ReadBytes(at, n);
    if (got < n) SetFlag(WindowEof);
  }
  std::memset(at + got, 0, n - got);
  Window.fill = WindowBytes;
}

bool Mp3Probe() {
  FrameCount = 0;
  SetFlag(IsMp3);
  // OpenTrack clears it too; a stale flag here would zero the first window.
  ClearFlag(WindowEof);
  Window.fill = 0;
  RefillWindow();

  DataStart = 0;
  const std::uint8_t* d = Window.data;
  if (d[0] == 'I' && d[1] == 'D' && d[2] == '3' && d[3] <= 4) {
    std::uint32_t tag = SyncsafeSize(d + 6) + 10;
    DataStart = tag;
    if (tag <= WindowBytes) {
      std::memmove(Window.data, Window.data + tag, WindowBytes - tag);
      Window.fill = WindowBytes - tag;
    } else {
      SeekFrom(static_cast<std::int32_t>(tag));
      Window.fill = 0;
    }
    RefillWindow();
  }

  std::uint32_t p = 0;
  if (!FindFirstHeader(p)) return false;
  const mp3::FrameHeader& h = mp3::Header;
  FrameCount = TaggedFrameCount(p);
  ConstantBitRate = FrameCount == 0;

  const std::uint32_t rate = mp3::SamplingFrequencies[h.ID][h.sampling_frequency];
  const std::uint32_t kbps = mp3::BitRates[h.ID][h.bitrate_index];
  OutputFormat = {1, 2, rate, 4 * rate, 4, 16, 0};

  const double length = static_cast<double>(static_cast<std::int32_t>(MediaLength)) -
                        static_cast<double>(static_cast<std::int32_t>(DataStart));
  if (FrameCount != 0) {
    const double samplesPerFrame = h.ID == 1 ? 1152.0 : 576.0;
    const double seconds = FrameCount / (rate / samplesPerFrame);
    BitRate = RoundToInt32(8.0 * length / seconds);
    TotalSeconds = RoundToInt32(seconds);
  } else {
    const double unpaddedFrame = kbps * (h.ID == 1 ? 144000.0 : 72000.0) / rate;
    FrameCount = static_cast<std::uint32_t>(RoundToInt32(length / unpaddedFrame));
    TotalSeconds = RoundToInt32(length / (kbps * 125.0));
    BitRate = static_cast<std::int32_t>(kbps * 1000);
  }

  BufferBytes = 2 * Mp3HalfBytes;
  mp3::ResetForTrack();
  return true;
}

}  // namespace engine
