// What the window shows of the track heard, as plain values. The shell reads
// them where the engine keeps them (shell/shown.h) and hands them over; the
// display and the pop-up know nothing of where they come from.
#pragma once
#include <cstdint>

namespace ui {

struct Shown {
  std::int64_t played;        // sample frames played in the track
  std::uint32_t sampleRate;   // frames per second
  std::int32_t totalSeconds;  // the track's length; a damaged file's may be negative
  std::int32_t bitRate;
};

}  // namespace ui
