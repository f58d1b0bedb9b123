#include "engine/open_track.h"

#include "engine/player_state.h"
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

bool SetUpBuffer() {
  Shape shape{halfBytes, OutputFormat.nSamplesPerSec, static_cast<std::uint8_t>(OutputFormat.wBitsPerSample),
              static_cast<std::uint8_t>(OutputFormat.nChannels)};
  if (device::HasBuffer() && shape == BufferShape) return true;
  BufferShape = shape;
  return device::CreateBuffer(OutputFormat, halfBytes);
}

}  // namespace

void StartPlay() {
  ProduceHalf();
  ProduceHalf();
  // Half 1 is filled by the notification for offset 0, which comes as soon as play starts.
  FillHalf(0);
  device::Rewind();
  // A pause pressed while the previous track ended applies to this one: it
  // waits, primed, for the resume.
  if (HasFlag(Paused)) return;
  device::Play();
  SetFlag(Playing);
}

void ApplyVolume() { device::SetVolume(Volume.load(std::memory_order_relaxed)); }

bool OpenTrack(const char* name) {
  if (!OpenSource(name, IsMp3Name(name))) return false;
  if (!SetUpBuffer()) return false;
  ApplyVolume();
  PlayedBytes = 0;
  PreviousCount = 0;
  StartPlay();
  return true;
}

}  // namespace engine
