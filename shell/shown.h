// Where the values the window shows are read from the engine: here alone.
// The clock counts sample frames of the track heard at its sample rate; the
// total, rate and bit rate are the heard source's, which a join replaces only
// once its first sample is heard. Both threads read here: the streaming
// thread's position hook (holding StreamUse) and the window.
#pragma once
#include "engine/player_state.h"
#include "engine/streaming.h"
#include "ui/shown.h"

namespace shell {

inline ui::Shown ShownNow() {
  const engine::TrackSource& heard = engine::Heard();
  return {engine::Playback.playedFrames.load(std::memory_order_relaxed), heard.format.nSamplesPerSec,
          heard.totalSeconds, heard.bitRate};
}

// The gauge's volume, in hundredths of a decibel.
inline std::int32_t ShownVolume() { return engine::Volume.load(std::memory_order_relaxed); }

}  // namespace shell
