// The MP3 track path the MP3 harnesses share: the bytes as a file, opened
// and probed by OpenSource, then produced half by half into the ring by
// ProduceHalf exactly as during play, with one seek click (`click`: whether
// and where) after the two halves that prime the ring.
//
// Beyond the sanitizers, a production must fill its own half and move on to
// the other, must not touch the other ring half, must keep the window's zero
// guard, and the track must end within a number of halves the file size
// bounds: a track that never ends is a hang.
#pragma once
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/media_file.h"
#include "engine/mp3_probe.h"
#include "engine/open_track.h"
#include "engine/player_state.h"
#include "engine/seek.h"
#include "engine/streaming.h"
#include "engine/track_source.h"
#include "memory_file.h"
#include "mp3/decoder.h"

namespace fuzz {

inline constexpr std::int32_t ProgressWidth = 153;
inline constexpr std::uint8_t Canary = 0xA5;

[[noreturn]] inline void Finding(const char* what) {
  std::fprintf(stderr, "mp3 harness: %s\n", what);
  std::abort();
}

inline void CheckGuard() {
  const std::uint8_t* window = mp3::Input(engine::Heard().decoder);
  for (std::uint32_t i = 0; i < mp3::WindowGuard; ++i)
    if (window[mp3::WindowBytes + i] != 0) Finding("the window's guard was written");
  if (mp3::InputFill(engine::Heard().decoder) > mp3::WindowBytes) Finding("window fill past its end");
}

// One ring half at writePos, as the streaming cycle produces it.
inline void Produce() {
  const engine::PcmRing& ring = engine::Playback.ring;
  std::uint8_t* start = ring.writePos;
  std::uint8_t* other = start == ring.base ? ring.midPos : ring.base;
  std::memset(other, Canary, engine::Playback.halfBytes);
  const std::uint32_t made = engine::ProduceHalf();
  if (made > engine::Playback.halfBytes) Finding("a production made more than its half");
  if (ring.writePos != other) Finding("writePos did not move on to the other half");
  // Every 64th byte: a stray granule of PCM is 2304 bytes long.
  for (std::uint32_t i = 0; i < engine::Playback.halfBytes; i += 64)
    if (other[i] != Canary) Finding("a production wrote into the other ring half");
  CheckGuard();
}

inline MemoryFile* Mp3File;

inline void InitMp3Path() {
  mp3::BuildTables();
  engine::InitRing();
  Mp3File = new MemoryFile;
}

// The checks on an MP3 stream loaded from a file of `size` bytes, played to
// its end; click: bit 7 set for a seek, bits 0-6 the position on the strip.
inline void PlayMp3(std::size_t size, std::uint8_t click) {
  if (engine::Playback.halfBytes != engine::Mp3HalfBytesAt(engine::Playback.format.nSamplesPerSec))
    Finding("an MP3 buffer of another size");
  const engine::OutputFormatRecord& f = engine::Playback.format;
  if (f.nSamplesPerSec == 0 || f.nChannels != 2 || f.wBitsPerSample != 16) Finding("a format the device refuses");

  // Each frame cuts at least 13 bytes of header and side information out of
  // the window and a half takes at least 10 frames; zeros after the end of
  // the file hold no header.
  const std::size_t bound = (size + mp3::WindowBytes) / 130 + 8;
  for (std::size_t halves = 0; !engine::Playback.endPending; ++halves) {
    if (halves > bound) Finding("the track does not end: more halves than the file can fill");
    if (halves == 2 && (click & 0x80) != 0) {
      engine::SeekToClick((click & 0x7F) * 154u / 127u, ProgressWidth);
      CheckGuard();
    }
    Produce();
  }
}

inline void RunMp3Path(const std::uint8_t* data, std::size_t size, std::uint8_t click) {
  const char* name = Mp3File->Hold(data, size);
  bool playable = engine::LoadTrack(name, true);
  CheckGuard();
  if (playable) PlayMp3(size, click);
  engine::CloseTrack();
}

}  // namespace fuzz
