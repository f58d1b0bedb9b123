// The operations the streaming cycle needs from the sound output: one device
// and one looping buffer of two halves that signals an event when play
// reaches the start of either half, and one when it stops. A device that goes
// away (unplugged, a suspend) is opened again on the current default device.
// dsound_device.cpp implements it on DirectSound; native tests link a
// scripted device instead.
#pragma once
#include <cstdint>

#include "engine/player_state.h"

namespace engine::device {

// What a failed device call was and the code it returned. `what` is null
// while nothing has failed.
struct Failure {
  const char* what;
  std::uint32_t code;
};
inline Failure LastFailure{nullptr, 0};

// The events, and the window the device's cooperative level will name, at
// start-up. No device is opened: an open device keeps the system's mixer
// waking (and on Windows can hold off sleep) for as long as it is held, so
// the first track opens it (Reopen) and the end of the list releases it
// (Close).
bool Open(void* window);

// Releases the buffer and the device and opens the current default device
// (DirectSoundCreate, SetCooperativeLevel); false while none opens.
bool Reopen();

// Replaces the looping buffer with one of 2 x halfBytes bytes in `format`,
// with notifications at 0 and halfBytes and at stop; the events are reset.
bool CreateBuffer(const OutputFormatRecord& format, std::uint32_t halfBytes);
bool HasBuffer();

// One region of the buffer, to be written and handed back with Unlock. False
// when the buffer is lost or its device gone.
bool Lock(std::uint32_t offset, std::uint32_t bytes, void** region, std::uint32_t* length);
void Unlock(void* region, std::uint32_t length);

void Rewind();  // play position to 0
bool Play();    // loop from the current position; false when the device refuses
void Stop();
void SetVolume(std::int32_t hundredthsOfDb);

// What WaitEvent gives: play reached half 0 or half 1, play stopped, Wake
// was called, or nothing came within the time. LongPause is the streaming
// thread's own: a wait begun with nothing playing that timed out.
enum Event : int { Half0 = 0, Half1 = 1, Stopped = 2, Woken = 3, TimedOut = 4, LongPause = 5 };
constexpr std::uint32_t Forever = 0xFFFFFFFF;

// Blocks until an event arrives or `ms` milliseconds have passed.
int WaitEvent(std::uint32_t ms);
// Ends the current or the next WaitEvent with Woken.
void Wake();
// Forgets the half and stop events signalled so far.
void ResetEvents();

// Releases the buffer and its notifications, then the device.
void Close();

}  // namespace engine::device
