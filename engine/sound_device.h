// The operations the streaming cycle needs from the sound output: one device
// for the run and one looping buffer of two halves that signals an event when
// play reaches the start of either half, and one when it stops.
// dsound_device.cpp implements it on DirectSound; native tests link a
// scripted device instead.
#pragma once
#include <cstdint>

#include "engine/player_state.h"

namespace engine::device {

// What a failed device call was and the code it returned; the caller reports
// it, fatally. `what` is null while nothing has failed.
struct Failure {
  const char* what;
  std::uint32_t code;
};
inline Failure LastFailure{nullptr, 0};

// The device and its cooperative level (DirectSoundCreate, SetCooperativeLevel).
bool Open(void* window);

// Replaces the looping buffer with one of 2 x halfBytes bytes in `format`,
// with notifications at 0 and halfBytes and at stop; the events are reset.
bool CreateBuffer(const OutputFormatRecord& format, std::uint32_t halfBytes);
bool HasBuffer();

// One region of the buffer, to be written and handed back with Unlock.
bool Lock(std::uint32_t offset, std::uint32_t bytes, void** region, std::uint32_t* length);
void Unlock(void* region, std::uint32_t length);

void Rewind();             // play position to 0
void Play();               // loop from the current position
void Stop();               // the stop event follows
bool IsPlaying();          // the buffer plays (Play came after the last Stop)
// The stop event without a Stop, for a buffer that is already stopped: the
// streaming thread then handles a stop as after Stop.
void RaiseStop();
void SetVolume(std::int32_t hundredthsOfDb);

// Blocks until an event arrives: 0 or 1 for play reaching half 0 or half 1,
// 2 for the stop event (a failed wait also reads as 2).
int WaitEvent();

// Releases the buffer and its notifications, then the device.
void Close();

}  // namespace engine::device
