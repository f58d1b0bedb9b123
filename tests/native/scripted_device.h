// A sound device for native tests: the looping buffer is plain memory, and
// PlayOut stands in for the play cursor, raising the events a real looping
// buffer raises and keeping what it would have played.
#pragma once
#include <cstdint>
#include <vector>

#include "engine/player_state.h"

namespace scripted {

struct Device {
  bool open = false;
  bool playing = false;
  std::vector<std::uint8_t> buffer;  // 2 x halfBytes
  std::uint32_t half = 0;
  engine::OutputFormatRecord format{};
  int buffersCreated = 0;
  int plays = 0;
  int stops = 0;
  int raisedStops = 0;  // RaiseStop calls: PlayOut(0) then handles the stop event
  int locks = 0;
  int failLocks = 0;  // the next this many Locks fail
  std::int32_t volume = 1;
  const char* failCreate = nullptr;  // make CreateBuffer fail as this call
  std::vector<std::uint8_t> heard;   // every half played, in order
  int cursor = 0;                    // the half play is about to enter
  int events = 0;                    // half events raised
};

extern Device D;

// Resets the device to a fresh state (as at start-up).
void Reset();

// Plays as a looping buffer would: at each half boundary raises the event for
// it and, unless the handler stopped play, keeps that half as heard. A Stop
// raises the stop event. Returns after the stop event or maxHalves halves.
void PlayOut(int maxHalves);

}  // namespace scripted
