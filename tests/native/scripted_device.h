// A sound device for native tests: the looping buffer is plain memory, and
// PlayOut stands in for the play cursor and the streaming thread, raising the
// events a real looping buffer raises and keeping what it would have played.
// It can drop notifications, refuse Lock, Play or the device itself, as a
// device that goes away does.
#pragma once
#include <cstdint>
#include <vector>

#include "engine/player_state.h"

namespace scripted {

struct Device {
  bool open = false;  // no device until the first track opens one
  bool playing = false;
  bool woken = false;  // Wake was called: the next PlayOut takes Woken first
  std::vector<std::uint8_t> buffer;  // 2 x halfBytes
  std::uint32_t half = 0;
  engine::OutputFormatRecord format{};
  int buffersCreated = 0;
  int opens = 0;  // Reopen calls: the device opened
  int plays = 0;
  int stops = 0;
  int locks = 0;
  int failLocks = 0;    // the next this many Locks fail (DSERR_BUFFERLOST)
  int failPlays = 0;    // the next this many Plays fail
  int failReopens = 0;  // the next this many Reopens find no device (DSERR_NODRIVER)
  int silentHalves = 0;  // the next this many halves play without their notification
  std::int32_t volume = 1;
  std::int32_t heardVolume = 1;  // the volume the last half heard played at
  const char* failCreate = nullptr;  // make CreateBuffer fail as this call
  std::vector<std::uint8_t> heard;   // every half played, in order
  int cursor = 0;                    // the half play is about to enter
  int events = 0;                    // half events raised
};

extern Device D;

// Resets the device to a fresh state (as at start-up).
void Reset();

// Opens `path` and starts its sound, as the start of a track does; false
// when either fails.
bool StartTrack(const char* path);

// Plays as a looping buffer would: at each half boundary raises the event
// for it (or, for a silent half, lets the wait time out) and hands it to the
// streaming thread's TakeEvent; unless that stopped play, keeps that half as
// heard. Returns once play has stopped or after maxHalves halves.
void PlayOut(int maxHalves);

}  // namespace scripted
