// Arbitrary bytes as a WAV track: the probe, then the producer half by half
// until it marks the end, as the streaming thread runs it. What comes out
// must be the data chunk's bytes, in order, then silence (0x80 for unsigned
// 8-bit samples, else zero bytes); the track must end
// within the halves its data fills, plus the two zero halves that end it.
// A data chunk of MP3 is held to the MP3 path's checks (mp3_path.h), the
// input's last byte its seek as there.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/media_file.h"
#include "engine/open_track.h"
#include "engine/player_state.h"
#include "engine/streaming.h"
#include "engine/track_source.h"
#include "memory_file.h"
#include "mp3_path.h"

namespace {

[[noreturn]] void Finding(const char* what) {
  std::fprintf(stderr, "wav harness: %s\n", what);
  std::abort();
}

fuzz::MemoryFile* File;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  mp3::BuildTables();
  engine::InitRing();
  File = new fuzz::MemoryFile;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const char* name = File->Hold(data, size);
  const bool playable = engine::LoadTrack(name, false);
  if (playable && engine::Heard().mp3) {
    if (engine::Heard().mediaLength > size) Finding("the MP3 stream reaches past the file");
    fuzz::CheckGuard();
    fuzz::PlayMp3(size, size != 0 ? data[size - 1] : 0);
  } else if (playable) {
    const std::uint32_t start = engine::Heard().dataStart, length = engine::Heard().mediaLength;
    if (start > size || length > size - start) Finding("the data chunk reaches past the file");
    if ((2 * engine::Heard().halfBytes) == 0 || (2 * engine::Heard().halfBytes) > engine::RingBytes || (2 * engine::Heard().halfBytes) % 8 != 0)
      Finding("a sound buffer the ring cannot hold in whole frames");
    if (engine::Playback.format.nAvgBytesPerSec == 0 || engine::Playback.format.nBlockAlign == 0)
      Finding("a format with no bytes per second or per frame");

    const std::uint32_t bound = length / engine::Playback.halfBytes + 3;
    const std::uint8_t silence = engine::Playback.format.wBitsPerSample == 8 ? 0x80 : 0;
    std::uint32_t heard = 0;  // data bytes checked so far
    for (std::uint32_t halves = 0; !engine::Playback.endPending; ++halves) {
      if (halves > bound) Finding("the track does not end");
      const std::uint8_t* half = engine::Playback.ring.writePos;
      engine::ProduceHalf();
      for (std::uint32_t i = 0; i < engine::Playback.halfBytes; ++i, ++heard) {
        std::uint8_t want = heard < length ? data[start + heard] : silence;
        if (half[i] != want) Finding(heard < length ? "a data byte lost or moved" : "noise after the data");
      }
      if (engine::Playback.ring.writePos != engine::Playback.ring.base && engine::Playback.ring.writePos != engine::Playback.ring.midPos)
        Finding("writePos off a half");
    }
    if (heard < length) Finding("the track ended before its data");
  }
  engine::CloseTrack();
  return 0;
}
