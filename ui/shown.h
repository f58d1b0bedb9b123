// What the window shows of the track heard, as plain values. The shell reads
// them where the engine keeps them (shell/shown.h) and hands them over; the
// display and the pop-up know nothing of where they come from.
#pragma once
#include <cstdint>

namespace ui {

struct Shown {
  std::int64_t played;        // bytes of the output played in the track
  std::uint32_t perSecond;    // the output's bytes per second
  std::int32_t totalSeconds;  // the track's length; a damaged file's may be negative
  std::uint32_t sampleRate;
  std::int32_t bitRate;
};

}  // namespace ui
