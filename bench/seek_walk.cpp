// The seek walk on a real file: the time SeekToClick takes to reach the
// frame a click stands for, in milliseconds and per hour of audio walked.
// Built and run by bench/seek.sh; not a test.
//
//   seek_walk FILE.mp3 [RUNS]
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "engine/media_file.h"
#include "engine/mp3_probe.h"
#include "engine/player_state.h"
#include "engine/seek.h"
#include "mp3/frame.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: seek_walk FILE.mp3 [RUNS]\n");
    return 2;
  }
  const int runs = argc > 2 ? std::atoi(argv[2]) : 3;
  if (!engine::OpenMedia(argv[1])) {
    std::fprintf(stderr, "seek_walk: cannot open %s\n", argv[1]);
    return 1;
  }
  engine::MediaLength = engine::MediaSize();
  if (!engine::Mp3Probe()) {
    std::fprintf(stderr, "seek_walk: %s is no MP3\n", argv[1]);
    return 1;
  }
  const double samplesPerFrame = engine::OutputFormat.nSamplesPerSec >= 32000 ? 1152 : 576;  // MPEG-1 or 2
  const double rate = engine::OutputFormat.nSamplesPerSec;
  constexpr std::int32_t Width = 153;
  std::printf("%s: %u frames, %.2f h\n", argv[1], engine::FrameCount,
              engine::FrameCount * samplesPerFrame / rate / 3600);
  std::printf("%6s %10s %10s %12s\n", "x", "frames", "ms", "ms/hour");
  for (std::uint32_t x : {40u, 150u, 153u}) {
    double best = 1e30;
    for (int r = 0; r < runs; ++r) {
      engine::ClearFlag(engine::ResyncPending);
      auto t0 = std::chrono::steady_clock::now();
      bool moved = engine::SeekToClick(x, Width);
      auto t1 = std::chrono::steady_clock::now();
      if (!moved) {
        std::fprintf(stderr, "seek_walk: the walk to x = %u was abandoned\n", x);
        return 1;
      }
      best = std::min(best, std::chrono::duration<double, std::milli>(t1 - t0).count());
    }
    const double n = std::nearbyint(static_cast<double>(x) / Width * engine::FrameCount);
    const double hours = n * samplesPerFrame / rate / 3600;
    std::printf("%6u %10.0f %10.2f %12.2f\n", x, n, best, best / hours);
  }
  engine::CloseMedia();
  return 0;
}
