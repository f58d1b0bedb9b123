// The streaming cycle: the stream that is heard, the thread that keeps the
// looping SoundBuffer fed from the PcmRing, and the producer that refills the
// ring from the track source.
//
// One stream at a time plays. The user-interface thread owns it: it primes,
// starts, pauses, resumes and stops it, always holding StreamUse. The
// streaming thread only counts, copies, produces, runs the end countdown and
// tells the window what happened (Note); it never waits for the window.
// Everything in the Stream record is used under StreamUse, but for the count,
// which the display reads on either thread.
#pragma once
#include <atomic>
#include <cstdint>

#include "engine/lock.h"
#include "engine/player_state.h"
#include "engine/track_source.h"

namespace engine {

// What the streaming thread tells the window, with the stream's Epoch.
enum Note : std::uint8_t {
  Ended = 1,      // the countdown has stopped the buffer: the track has been heard out
  Trouble = 2,    // the device stopped signalling or failed a call
  DataEnded = 3,  // the producer has met the end of the source's data (Join::Due)
  JoinHeard = 4,  // the count has passed the join to the queued track (TakeJoin)
};

// Both are called on the streaming thread, holding StreamUse, and must never
// wait for the user-interface thread. `tell` gives at most one Ended or
// Trouble per stream, and the join's notes as they come.
struct StreamingHooks {
  void (*positionChanged)();                     // the count moved at a half event
  void (*tell)(Note note, std::uint32_t epoch);
};
inline StreamingHooks Hooks{nullptr, nullptr};

// Held by the streaming thread for each event it takes, and by the
// user-interface thread while it changes the stream or a source; each holds
// it for at most one production.
constinit inline Lock StreamUse;

// Counts the streams started and stopped: an event or a note of an earlier
// stream is dropped. Written under StreamUse, read anywhere.
inline std::atomic<std::uint32_t> Epoch{0};

// Half events left before the buffer is stopped once the end is pending: the
// event that met the end (play has entered the first silent half) and the
// next, so that a silent half follows the last sample, which a device with
// output latency (Wine's mixer) would otherwise drop at the stop.
constexpr std::uint8_t EndCountdownStart = 2;

// The join of the track heard to the next one within the same stream.
enum class Join : std::uint8_t {
  None,     // the source is the track heard; its data goes on
  Due,      // the source's data ended at joinAt: a next track may follow it
  Refused,  // a next track was opened and does not follow: the stream plays
            // silence to its end
  Queued,   // the source is the next track, produced on from joinAt; the
            // count has not yet passed it
};

// The PCM staging ring: writePos stands at base or midPos between productions
// but for a join, which goes on from where the last data ended.
struct PcmRing {
  std::uint8_t* base;
  std::uint8_t* midPos;
  std::uint8_t* writePos;
};

// The stream heard. Positions are sample frames of the heard track, counted
// from its first sample; the ring and the buffer are in bytes of `format`,
// converted only here (producedFrames) and at the half event (playedFrames).
struct Stream {
  PcmRing ring;
  OutputFormatRecord format;  // the stream's shape: its first track's
  std::uint32_t halfBytes;
  TrackSource* heard;   // the track the count is in, whose values the window shows
  TrackSource* source;  // the track produced: the heard one, or the next after a join
  // Frames played: 0 at the track start, plus a half at every half event, set
  // by a seek; at a join it goes on from where the count passed the join.
  // It runs a half ahead of the sound heard. 64 bits: a file under 2 GiB can
  // play for days.
  std::atomic<std::int64_t> playedFrames;
  std::int64_t producedFrames;  // the count at ring.writePos: where the next production goes
  std::int64_t previousCount;   // playedFrames after the previous half event
  std::uint8_t endCountdown;
  std::uint8_t emptyHalves;     // productions in a row (at most 2 counted) that found no data left
  bool endPending;              // the producer has met the end of the data for good
  Join join;
  // Where the source's data ended, in the count and in the ring; once
  // queued, where the next track begins.
  std::int64_t joinAt;
  std::uint8_t* joinWrite;
};
inline Stream Playback{};

// Bytes of the stream's output as sample frames: the one conversion between
// the ring's and the buffer's bytes and the counts.
inline std::int64_t OutputFrames(std::uint32_t bytes) { return bytes / Playback.format.nBlockAlign; }

// The track heard, whose values the window shows.
inline TrackSource& Heard() { return *Playback.heard; }

// Lays out the ring's block (zero-filled, static) and makes the first source
// the heard one; at start-up.
void InitRing();

// Holding StreamUse: opens `name` into the heard source (the other is closed)
// and makes it the stream's track: the ring in two halves of its halfBytes
// with both positions at its start, the count at 0, the end and the join
// cleared. Nothing is produced yet. False as OpenSource.
bool LoadTrack(const char* name, bool mp3);
// The second half of LoadTrack: the heard source, just opened, becomes the
// stream's track.
void BeginStream();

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
// LongPause with nothing playing or asked to play lets the device go: a
// resume then finds it gone and opens it again, as after a lost device.
void TakeEvent(int r);

// Produces one ring half at writePos from the source and moves writePos to
// the other half. Returns how many of the half's bytes are the track's; the
// rest is silence. The end is pending at the second half in a row that got
// none.
std::uint32_t ProduceHalf();

// For the tools and tests that want a whole track (after LoadTrack):
// produces it half after half until it ends, as the streaming thread would,
// and hands `take` (const std::uint8_t* bytes, std::uint32_t n) everything
// the player would play but the silence after the last sound; the rest of a
// short half is handed over only when sound follows it. False when `take`
// returns false.
template <class Take>
bool ProduceTrack(Take take) {
  static constexpr std::uint8_t Zeros[4096] = {};
  std::uint64_t silence = 0;
  while (!Playback.endPending) {
    const std::uint8_t* start = Playback.ring.writePos;
    const std::uint32_t n = ProduceHalf();
    for (; n != 0 && silence != 0; silence -= silence < sizeof Zeros ? silence : sizeof Zeros)
      if (!take(Zeros, static_cast<std::uint32_t>(silence < sizeof Zeros ? silence : sizeof Zeros))) return false;
    if (n != 0 && !take(start, n)) return false;
    silence += Playback.halfBytes - n;
  }
  return true;
}

// User-interface thread, holding StreamUse.

// The ring's two halves, which the buffer is to hold, from the source's
// position: playedFrames there is the position of the first sample.
void PrimeStream();
// Writes the ring into the (stopped) buffer and has it played from its start
// (unless `play` is false, for a paused track). False when the buffer cannot
// be written.
bool StartStream(bool play);
// Stops play; whatever the stopped stream still signals is dropped.
void StopStream();
void PauseStream();
void ResumeStream();
// Writes `bytes` of the ring from `offset` into the buffer; false when the
// buffer refuses.
bool CopyOut(std::uint32_t offset, std::uint32_t bytes);

}  // namespace engine
