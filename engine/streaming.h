// The streaming cycle: the thread that keeps the looping SoundBuffer fed from
// the PcmRing, and the producer that refills the ring from the file.
//
// One stream at a time plays the open track. The user-interface thread owns
// it: it primes, starts, pauses, resumes and stops it, always holding
// StreamUse. The streaming thread only counts, copies, produces, runs the end
// countdown and tells the window what happened (Note); it never waits for the
// window. Everything the two share is used under StreamUse, but for the
// atomics, which say why they are.
#pragma once
#include <atomic>
#include <cstdint>

#include "engine/lock.h"

namespace engine {

// What the streaming thread tells the window, with the stream's Epoch.
enum Note : std::uint8_t {
  Ended = 1,      // the countdown has stopped the buffer: the track has been heard out
  Trouble = 2,    // the device stopped signalling or failed a call
  DataEnded = 3,  // the producer has met the end of the track's data (JoinState Due)
  JoinHeard = 4,  // the count has passed the join to the queued track (TakeJoin)
};

// Both are called on the streaming thread and must never wait for the
// user-interface thread.
struct StreamingHooks {
  void (*positionChanged)();                   // PlayedBytes moved at a half event
  void (*tell)(Note note, std::uint32_t epoch);  // one Ended or Trouble per stream
};
inline StreamingHooks Hooks{nullptr, nullptr};

// Held by the streaming thread for each event it takes, and by the
// user-interface thread while it changes the stream; each holds it for at
// most one production.
constinit inline Lock StreamUse;

// Counts the streams started and stopped: an event or a note of an earlier
// stream is dropped. Written under StreamUse, read anywhere.
inline std::atomic<std::uint32_t> Epoch{0};

// Half events left before the buffer is stopped once EndPending is set: the
// event that met the end (play has entered the first silent half) and the
// next, so that a silent half follows the last sample, which a device with
// output latency (Wine's mixer) would otherwise drop at the stop.
constexpr std::uint8_t EndCountdownStart = 2;
inline std::uint8_t EndCountdown = EndCountdownStart;

// Productions in a row (at most 2 counted) that found no data left.
inline int EmptyHalves = 0;

// PlayedBytes as it was after the previous half event.
inline std::int64_t PreviousCount = 0;

// The join of the track heard to the next one within the same stream, when
// the producer has met the end of the source's data.
enum class Join : std::uint8_t {
  None,     // the source is the track heard; its data goes on
  Due,      // the source's data ended at JoinAt: a next track may follow it
  Refused,  // a next track was opened and does not follow: the source is
            // not the track heard, and the stream plays silence to its end
  Queued,   // the source is the next track, produced on from JoinAt; the
            // count has not yet passed it
};
inline Join JoinState = Join::None;
// Where the source's data ended, in PlayedBytes and in the ring; once
// queued, where the next track begins.
inline std::int64_t JoinAt = 0;
inline std::uint8_t* JoinWrite = nullptr;
// PlayedBytes at Ring.writePos: where the next production goes.
inline std::int64_t ProducedBytes = 0;

// Takes the ring's block at the start of the run (zero-filled, static).
void InitRing();

// The thread's routine: takes device events for ever. Start-up creates its
// thread asking for a 256-byte stack: that size is only the stack committed
// at first, which the system rounds up to a page, and the stack still grows
// to the executable's reserve if it must. The ring and all decoder state are
// static, so the thread's own frames stay small and the least commit is
// enough.
void StreamingThread();

// One result of device::WaitEvent, taken under StreamUse: a half event
// counts and produces the next block into the half just played; two
// waits in a row that time out while the buffer plays, or a refill the
// device refuses, are Trouble. A start or resume asked for is played here.
void TakeEvent(int r);

// Produces one ring half at writePos from the file (WAV) or the decoder (MP3)
// and moves writePos to the other half. Returns how many of the half's bytes
// are the track's; the rest is silence. The track's end (EndPending) is set at
// the second half in a row that got none.
std::uint32_t ProduceHalf();

// User-interface thread, holding StreamUse.

// The end is due and the half that holds it is the last produced and not yet
// entered by play: a next track handed over now is heard without a gap.
bool JoinTimely();
// The source (a next track of the stream's format, just opened) is produced
// on from JoinWrite to the end of that half, which the buffer gets too.
void ContinueAtJoin();
// When the count has passed the join: PlayedBytes counts from the queued
// track's start and its display values replace the last track's. False
// while nothing is queued or the join is still ahead.
bool TakeJoin();

// The ring's two halves, which the buffer is to hold, from the source's
// position: PlayedBytes there is the position of the first sample.
void PrimeStream();
// Writes the ring into the (stopped) buffer and has it played from its start
// (unless `play` is false, for a paused track). False when the buffer cannot
// be written.
bool StartStream(bool play);
// Stops play; whatever the stopped stream still signals is dropped.
void StopStream();
void PauseStream();
void ResumeStream();

}  // namespace engine
