// The streaming cycle: the thread that keeps the looping SoundBuffer fed from
// the PcmRing, and the producer that refills the ring from the file.
#pragma once
#include <atomic>
#include <cstdint>

namespace engine {

// What the streaming thread tells the layers above. Both are called on the
// streaming thread and must never wait for the user-interface thread.
struct StreamingHooks {
  void (*positionChanged)();  // PlayedBytes moved at a half event
  void (*trackEnded)();       // the stop event after EndPending: move the playlist on
};
inline StreamingHooks Hooks{nullptr, nullptr};

// Half events left before the buffer is stopped once EndPending is set; 0
// once it has been stopped for the end, or "Next" asked to end the track now.
// A stop event ends the track only then: any other stop is a pause (or the
// shutdown), and a pause that meets the end of the data keeps its last halves.
constexpr std::uint8_t EndCountdownStart = 4;
inline std::atomic<std::uint8_t> EndCountdown{EndCountdownStart};

// From the stop that ends a track (or a press that finds it ending) until the
// next start: a press in between applies to the track that starts.
inline std::atomic<bool> HandingOver{false};

// Productions in a row (at most 2 counted) that found no data left.
inline int EmptyHalves = 0;

// PlayedBytes as it was after the previous half event.
inline std::int64_t PreviousCount = 0;

// Takes the ring's block at the start of the run (zero-filled, static).
void InitRing();

// The thread's routine: waits for device events for ever. Start-up creates
// its thread asking for a 256-byte stack: that size is only the stack
// committed at first, which the system rounds up to a page, and the stack
// still grows to the executable's reserve if it must. The ring and all
// decoder state are static, so the thread's own frames stay small and the
// least commit is enough.
void StreamingThread();

// One device event: 0 or 1 for a half event, anything else for the stop event.
void HandleEvent(int r);

// Refills HalfBuffer h from the ring at readPos, then produces the next block.
void FillHalf(int h);

// Produces one ring half at writePos from the file (WAV) or the decoder (MP3)
// and moves writePos to the other half. Returns how many of the half's bytes
// are the track's; the rest is silence. The track's end (EndPending) is set at
// the second half in a row that got none.
std::uint32_t ProduceHalf();

}  // namespace engine
