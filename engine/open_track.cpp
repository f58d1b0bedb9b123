#include "engine/open_track.h"

#include <cstring>

#include "engine/media_file.h"
#include "engine/mp3_probe.h"
#include "engine/player_state.h"
#include "engine/sound_device.h"
#include "engine/streaming.h"
#include "engine/wav_probe.h"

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
  halfBytes = BufferBytes / 2;
  Ring.midPos = Ring.base + halfBytes;
  Shape shape{halfBytes, OutputFormat.nSamplesPerSec, static_cast<std::uint8_t>(OutputFormat.wBitsPerSample),
              static_cast<std::uint8_t>(OutputFormat.nChannels)};
  if (device::HasBuffer() && shape == BufferShape) return true;
  BufferShape = shape;
  return device::CreateBuffer(OutputFormat, halfBytes);
}

void StartPlay() {
  ApplyVolume();
  PlayedBytes = 0;
  PreviousCount = 0;
  EmptyHalves = 0;
  Ring.writePos = Ring.readPos = Ring.base;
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

}  // namespace

bool IsMp3Name(const char* name) {
  // The four characters before the NUL, looked for within the first 256 bytes.
  std::size_t n = 0;
  while (n < 256 && name[n] != '\0') ++n;
  if (n == 256) n = 255;
  if (n < 4) return false;  // too short to hold ".MP3"; never read before the name
  const char* e = name + n - 4;
  return e[0] == '.' && (e[1] & 0x5F) == 'M' && (e[2] & 0x5F) == 'P' && e[3] == '3';
}

void ApplyVolume() { device::SetVolume(Volume.load(std::memory_order_relaxed)); }

bool OpenTrack(const char* name) {
  ClearFlag(IsMp3);
  ClearFlag(WindowEof);
  // A seek made after the last track's window had run dry was never resynced.
  ClearFlag(ResyncPending);
  // "Next" pressed as the last track ended by itself sets EndPending after the
  // stop handling took it; left set, it would end this track after four halves.
  ClearFlag(EndPending);
  EndCountdown = EndCountdownStart;
  CloseMedia();
  if (!OpenMedia(name)) return false;
  MediaLength = MediaSize();
  if (!(IsMp3Name(name) ? Mp3Probe() : WavProbe())) return false;
  if (!SetUpBuffer()) return false;
  StartPlay();
  return true;
}

}  // namespace engine
