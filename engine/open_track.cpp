#include "engine/open_track.h"

#include "engine/join.h"
#include "engine/seek.h"
#include "engine/sound_device.h"
#include "engine/streaming.h"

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
  const Stream& p = Playback;
  Shape shape{p.halfBytes, p.format.nSamplesPerSec, static_cast<std::uint8_t>(p.format.wBitsPerSample),
              static_cast<std::uint8_t>(p.format.nChannels)};
  if (!DeviceLost && device::HasBuffer() && shape == BufferShape) return true;
  BufferShape = shape;
  if (DeviceLost || !device::CreateBuffer(p.format, p.halfBytes)) return false;
  ApplyVolume();
  return true;
}

}  // namespace

void ApplyVolume() { device::SetVolume(Volume.load(std::memory_order_relaxed)); }

bool OpenTrack(const char* name) {
  if (!LoadTrack(name, IsMp3Name(name))) return false;
  PrimeStream();
  return true;
}

void CloseTrack() {
  StopStream();
  DropJoin();
  CloseSource(*Playback.heard);
}

void LoseDevice() {
  DeviceLost = true;
  // What the device had taken but not yet played (its latency, taken here as
  // a quarter of a second at most) went with it: the stream starts again
  // before the point heard. A count past a join not yet taken is still the
  // heard track's: its end. The seek stops the stream; should it fail, the
  // ring still holds what the buffer held.
  if (!SeekFromHeard(-static_cast<std::int64_t>(Playback.format.nSamplesPerSec / 4))) StopStream();
}

Sound StartSound(bool play) {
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
