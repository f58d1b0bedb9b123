// The track's life: which track plays, whether it is heard, paused or held
// for want of a device, and what plays next. Owned by the user-interface
// thread and changed only here, by the events below; each event is one
// transition taken holding engine::StreamUse. Portable: the window shows what
// an event reports.
//
//   state       event                    next state            action
//   Idle        start message            Playing/Held/Idle     open the first name (a bad one: FileFailed)
//   Playing     P                        Paused                stop the buffer
//   Paused      P                        Playing               play on
//   Held        P                        HeldPaused            -
//   HeldPaused  P                        Playing/Held          open the device again
//   any track   N, or Ended              Playing/Held/Idle     the next name (none left: Idle, the device let go)
//   Playing     Trouble, resume, retry   Playing/Held          open the device again, replay the last half
//   Paused      Trouble, resume          Paused/HeldPaused     open the device again, stay paused
//   Held(Paused) retry, resume           Playing(Paused)/same  open the device again
//   Playing     seek click               Playing/Held          the stream primed afresh at the new point
//   Playing     Right, Left              Playing/Held          as a seek click, 5 s on or back from the
//                                                              point heard (from 0, or to the end)
//   Playing,    DataEnded                same                  the second name, a file of the stream's
//   Paused                                                     format, is opened and queued behind the
//                                                              last sample (else silence, then Ended)
//   any track   JoinHeard                same                  the queued track is first on the list
//                                                              and shown, its count from the join
//
// The join. The first name stays the track heard until the count passes the
// join (JoinHeard); the track queued behind it is the second name. So N
// before that skips the track heard: the queued one starts from its first
// sample at once, with a stop, as at any N; N after it skips the queued
// track. P pauses and resumes the one stream that holds both. A seek click,
// or a device lost, before the join is heard goes on in the heard track,
// whose source is still open (the queued track is dropped and follows at
// the end as usual). A next name of another format, a
// bad one, a folder, or a note that came too late: the last track plays out
// and the next name starts after a stop, as without a join.
#pragma once
#include <cstdint>

#include "engine/streaming.h"

namespace shell {

enum class Life : std::uint8_t {
  Idle,        // no track open: the list is empty or its start is due
  Playing,     // the open track is heard
  Paused,      // the open track waits for P
  Held,        // the open track is to be heard, but no device opens
  HeldPaused,  // as Held, paused
};
// Defined in track_life.cpp: see playlist.h on inline variables.
extern Life TrackLife;

inline bool TrackActive() { return TrackLife != Life::Idle; }
inline bool TrackPaused() { return TrackLife == Life::Paused || TrackLife == Life::HeldPaused; }
// The window tries the device again about every second while this holds.
inline bool TrackHeld() { return TrackLife >= Life::Held; }
// Told TrackHeld() each time it changes, once the change is made (the
// window's retry timer starts and stops with it); null tells nobody.
extern void (*HeldChanged)(bool held);

// What an event that starts a track found and did.
enum class Started : std::uint8_t {
  NotDue,        // nothing started (a second start message, a note of a stream since replaced)
  Exhausted,     // nothing left to play: the list is empty and nothing active
  Playing,       // the first name is open, heard or held
  FileFailed,    // the first name cannot be played: report "File", then DropFailedName
  DeviceFailed,  // the device refused the track: report device::LastFailure fatally
  Sought,        // a seek: play goes on from the new point
};

// The start message: opens and starts the first name while no track is open.
Started StartFirstName();

// After a failed start has been reported: only the failed name leaves the
// list; the next one (bare names keep its directory) is started next.
void DropFailedName();

// P, and "Load" with an active track: pauses or resumes the sound heard.
void TogglePause();

// N and "Next": the rest of the track heard is skipped, playing, paused or
// held, and the next name starts.
Started RequestNext();

// A note of the streaming thread: Ended starts the next name, Trouble opens
// the device again, DataEnded queues the next name behind the last sample,
// JoinHeard makes the queued track the one shown. Ended and Trouble of an
// earlier stream are dropped; the join's notes are checked against the
// stream itself.
Started TakeNote(engine::Note note, std::uint32_t epoch);

// A click on the progress strip while the track is heard: play goes on from
// the point x stands for (Sought). NotDue when the seek was abandoned.
Started SeekTo(std::uint32_t x, std::int32_t progressWidth);

// Right and Left while the track is heard: as a click, `seconds` on or back
// from the point heard, the start for a point before it; past the end the
// track ends there and the next follows, as at any end. NotDue when the seek
// was abandoned or the track is not heard.
Started SeekBy(std::int32_t seconds);

// A resume from suspend: the device may be gone without a word.
Started DeviceResumed();

// The timer while held.
void RetryDevice();

}  // namespace shell
