// The player's controls behind the keys and buttons (pause and resume,
// "Next", the volume) and the start of the Playlist's first name, which takes
// over the presses made while the previous track ended. Portable: they act on
// the engine's flags, the sound device and the Playlist; the window redraws
// what they changed. User-interface thread only.
#pragma once
#include <cstdint>

namespace shell {

// The current track is over as far as the controls go: its data has run out
// (the clock shows the total), "Next" has ended it, or it has ended and the
// next start is due. A press now applies to the track that starts next.
bool HandingOver();

// P, and "Load" with an active track: pauses or resumes it. While handing
// over, decides instead whether the track that starts next starts paused.
void TogglePause();

// N and "Next": ends the active track now, playing or paused, and the next
// name starts (playing). While handing over, the track that would start next
// is skipped instead, once per press.
void RequestNext();

// Stores `volume` clamped to -6400..0 and sets it on the SoundBuffer.
void ChangeVolume(std::int32_t volume);

// The volume a click at client x stands for, in hundredths of a decibel.
std::int32_t VolumeAtClick(std::uint32_t x);

// What the start message found and did.
enum class Started : std::uint8_t {
  NotDue,        // a second start message for the same track: nothing done
  Exhausted,     // nothing left to play: the list is empty and nothing active
  Playing,       // the first name plays
  Paused,        // the first name is open and primed, paused
  FileFailed,    // the first name cannot be played: report "File", then DropFailedName
  DeviceFailed,  // the device failed: report device::LastFailure fatally
};

// The start message: closes the previous file, skips the names "Next" asked
// to skip during the hand-over, and opens and starts the first name.
Started StartFirstName();

// After a failed start has been reported: only the failed name leaves the
// list; the next one (bare names keep its directory) is started next.
void DropFailedName();

// Presses of "Next" during the hand-over that the next start has yet to
// apply (for tests, which start from a fresh player).
extern std::uint32_t SkipsPending;

}  // namespace shell
