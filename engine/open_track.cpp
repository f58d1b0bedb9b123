#include "engine/open_track.h"

#include <cstring>

#include "engine/player_state.h"
#include "engine/seek.h"
#include "engine/sound_device.h"
#include "engine/streaming.h"
#include "engine/track_source.h"

namespace engine {

namespace {

// The shape of the current SoundBuffer; a track of the same shape reuses it.
struct Shape {
  std::uint32_t halfBytes;
  std::uint32_t rate;
  std::uint8_t bits;
  std::uint8_t channels;
  bool operator==(const Shape&) const = default;
};
Shape BufferShape{};
bool DeviceLost = false;

bool SetUpBuffer() {
  Shape shape{halfBytes, OutputFormat.nSamplesPerSec, static_cast<std::uint8_t>(OutputFormat.wBitsPerSample),
              static_cast<std::uint8_t>(OutputFormat.nChannels)};
  if (!DeviceLost && device::HasBuffer() && shape == BufferShape) return true;
  BufferShape = shape;
  if (DeviceLost || !device::CreateBuffer(OutputFormat, halfBytes)) return false;
  ApplyVolume();
  return true;
}

}  // namespace

void ApplyVolume() { device::SetVolume(Volume.load(std::memory_order_relaxed)); }

bool OpenTrack(const char* name) {
  StopStream();
  if (!OpenSource(name, IsMp3Name(name))) return false;
  PlayedBytes = 0;
  PrimeStream();
  return true;
}

bool JoinTrack(const char* name) {
  if (!JoinTimely()) return false;
  const OutputFormatRecord format = OutputFormat;
  const std::uint32_t half = halfBytes;
  const int empty = EmptyHalves;
  const ShownValues shown{TotalSeconds, BitRate};
  const bool same = OpenSource(name, IsMp3Name(name)) && std::memcmp(&format, &OutputFormat, sizeof format) == 0;
  OutputFormat = format;
  halfBytes = half;
  Ring.midPos = Ring.base + half;
  QueuedShown = {TotalSeconds, BitRate};
  TotalSeconds = shown.totalSeconds;
  BitRate = shown.bitRate;
  if (!same) {
    JoinState = Join::Refused;
    EmptyHalves = empty;
    return false;
  }
  ContinueAtJoin();
  return true;
}

void LoseDevice() {
  StopStream();
  DeviceLost = true;
  // The count runs a half ahead of the sound heard, and what the device had
  // taken but not yet played (its latency, taken here as a quarter of a
  // second at most) went with it: the stream starts again before both.
  std::int64_t p = PlayedBytes - halfBytes - OutputFormat.nAvgBytesPerSec / 4;
  // Should the seek fail, the ring still holds what the buffer held.
  SeekToPlayed(p > 0 ? p & ~std::int64_t{3} : 0);
}

Sound StartSound(bool play) {
  StopStream();
  if (SetUpBuffer() && StartStream(play)) return Sound::Started;
  // Lost, or failing now: the device is opened again, and a buffer it then
  // refuses is the track's fault.
  DeviceLost = true;
  if (!device::Reopen()) return Sound::NoDevice;
  DeviceLost = false;
  if (!SetUpBuffer()) return Sound::Refused;
  return StartStream(play) ? Sound::Started : Sound::NoDevice;
}

}  // namespace engine
