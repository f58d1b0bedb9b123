// One seek on a real file: the bytes SeekToClick reads and the time it
// takes, at 10 % and 90 % of the track: as before (every seek walking the
// headers from the start), as the player seeks (a constant bit rate placed by
// computation), and walking from the frame index once a first walk has
// filled it (as in a VBR file). Built and run by bench/seek.sh; not a test.
//
//   seek_walk FILE.mp3 [RUNS]
#include <algorithm>
#include <chrono>
#include <cmath>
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
#include "mp3/decoder.h"

// The bytes read through both of the file's ways in, counted by wrapping them
// at the link (bench/seek.sh passes --wrap).
static std::uint64_t BytesRead = 0;
extern "C" std::uint32_t __real__ZN6engine11ReadBytesAtERNS_9MediaFileEjPvj(engine::MediaFile&, std::uint32_t, void*, std::uint32_t);
extern "C" std::uint32_t __wrap__ZN6engine11ReadBytesAtERNS_9MediaFileEjPvj(engine::MediaFile& f, std::uint32_t offset, void* to, std::uint32_t n) {
  const std::uint32_t got = __real__ZN6engine11ReadBytesAtERNS_9MediaFileEjPvj(f, offset, to, n);
  BytesRead += got;
  return got;
}
extern "C" std::uint32_t __real__ZN6engine9ReadBytesERNS_9MediaFileEPvj(engine::MediaFile&, void*, std::uint32_t);
extern "C" std::uint32_t __wrap__ZN6engine9ReadBytesERNS_9MediaFileEPvj(engine::MediaFile& f, void* to, std::uint32_t n) {
  const std::uint32_t got = __real__ZN6engine9ReadBytesERNS_9MediaFileEPvj(f, to, n);
  BytesRead += got;
  return got;
}

namespace {

struct Figure {
  std::uint64_t bytes;
  double ms;
};

// The fastest of `runs` seeks to x / 10, each from the state `prepare` leaves.
template <class Prepare>
Figure Seek(std::uint32_t x, int runs, Prepare prepare) {
  Figure best{0, 1e30};
  for (int r = 0; r < runs; ++r) {
    prepare();
    // The restart only fills the ring: nothing plays here.
    BytesRead = 0;
    auto t0 = std::chrono::steady_clock::now();
    bool moved = engine::SeekToClick(x, 10);
    auto t1 = std::chrono::steady_clock::now();
    if (!moved) {
      std::fprintf(stderr, "seek_walk: the seek to %u / 10 was abandoned\n", x);
      std::exit(1);
    }
    best = {BytesRead, std::min(best.ms, std::chrono::duration<double, std::milli>(t1 - t0).count())};
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: seek_walk FILE.mp3 [RUNS]\n");
    return 2;
  }
  const int runs = argc > 2 ? std::atoi(argv[2]) : 3;
  engine::InitRing();
  // The seek primes the ring, which decodes: the tables must be there, as at tez's start-up.
  mp3::BuildTables();
  if (!engine::LoadTrack(argv[1], true)) {
    std::fprintf(stderr, "seek_walk: %s is no MP3 that opens\n", argv[1]);
    return 1;
  }
  const bool cbr = engine::Heard().constantBitRate;
  const double samplesPerFrame = engine::Playback.format.nSamplesPerSec >= 32000 ? 1152 : 576;
  std::printf("%s: %u frames, %.2f h%s\n", argv[1], engine::Heard().frameCount,
              engine::Heard().frameCount * samplesPerFrame / engine::Playback.format.nSamplesPerSec / 3600,
              cbr ? ", constant bit rate" : "");
  std::printf("%6s %14s %10s %14s %10s %14s %10s\n", "at", "before_bytes", "ms", "after_bytes", "ms", "indexed_bytes",
              "ms");
  for (std::uint32_t x : {1u, 9u}) {
    const Figure before = Seek(x, runs, [] {
      engine::Heard().constantBitRate = false;
      std::memset(engine::Heard().frameIndex, 0, sizeof engine::Heard().frameIndex);
    });
    const Figure after = Seek(x, runs, [&] { engine::Heard().constantBitRate = cbr; });
    // The index as the walks of the "before" seeks to both points left it.
    engine::Heard().constantBitRate = false;
    Seek(1, 1, [] {});
    Seek(9, 1, [] {});
    const Figure indexed = Seek(x, runs, [] { engine::Heard().constantBitRate = false; });
    std::printf("%5u%% %14llu %10.2f %14llu %10.2f %14llu %10.2f\n", 10 * x,
                static_cast<unsigned long long>(before.bytes), before.ms, static_cast<unsigned long long>(after.bytes),
                after.ms, static_cast<unsigned long long>(indexed.bytes), indexed.ms);
  }
  engine::CloseTrack();
  return 0;
}
