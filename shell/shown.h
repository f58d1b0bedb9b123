// Where the values the window shows are read from the engine: here alone, so
// that a change in how the engine keeps its count and the track's values is
// met in one place. Both threads read here: the streaming thread's position
// hook and the window.
#pragma once
#include "engine/player_state.h"
#include "ui/shown.h"

namespace shell {

inline ui::Shown ShownNow() {
  return {engine::PlayedBytes.load(std::memory_order_relaxed), engine::OutputFormat.nAvgBytesPerSec,
          engine::TotalSeconds, engine::OutputFormat.nSamplesPerSec, engine::BitRate};
}

// The gauge's volume, in hundredths of a decibel.
inline std::int32_t ShownVolume() { return engine::Volume.load(std::memory_order_relaxed); }

}  // namespace shell
