#include "shell/track_life.h"

#include "engine/media_file.h"
#include "engine/open_track.h"
#include "engine/seek.h"
#include "engine/sound_device.h"
#include "shell/playlist.h"

namespace shell {

Life TrackLife = Life::Idle;

namespace {

using engine::LockGuard;
using engine::StreamUse;

// The open track's sound, playing or paused; held when no device opens.
Started Sound(bool play) {
  switch (engine::StartSound(play)) {
    case engine::Sound::Started:
      TrackLife = play ? Life::Playing : Life::Paused;
      break;
    case engine::Sound::NoDevice:
      TrackLife = play ? Life::Held : Life::HeldPaused;
      break;
    case engine::Sound::Refused:
      TrackLife = Life::Idle;
      return Started::DeviceFailed;
  }
  return Started::Playing;
}

// The device failed while the track played or was paused.
void Recover(bool play) {
  engine::LoseDevice();
  Sound(play);
}

Started StartFirst() {
  TrackLife = Life::Idle;
  engine::StopStream();
  engine::CloseMedia();
  if (NothingCurrent()) {
    EmptyPlaylist();
    return Started::Exhausted;
  }
  engine::device::LastFailure = {nullptr, 0};
  // A folder first gives way to its files.
  if (!ExpandFirstFolder() || !engine::OpenTrack(Playlist.buffer)) return Started::FileFailed;
  return Sound(true);
}

}  // namespace

Started StartFirstName() {
  LockGuard use(StreamUse);
  // Any other start message is a second one for the same list (a hand-off
  // taken in while the open dialog ran, which then posted its own).
  if (TrackActive()) return Started::NotDue;
  return StartFirst();
}

void DropFailedName() { AdvancePlaylist(); }

void TogglePause() {
  LockGuard use(StreamUse);
  switch (TrackLife) {
    case Life::Idle:
      break;
    case Life::Playing:
      engine::PauseStream();
      TrackLife = Life::Paused;
      break;
    case Life::Paused:
      // A device lost meanwhile refuses the play: Trouble follows.
      engine::ResumeStream();
      TrackLife = Life::Playing;
      break;
    case Life::Held:
      TrackLife = Life::HeldPaused;
      break;
    case Life::HeldPaused:
      Sound(true);
      break;
  }
}

Started RequestNext() {
  LockGuard use(StreamUse);
  if (!TrackActive()) return Started::NotDue;
  AdvancePlaylist();
  return StartFirst();
}

Started TakeNote(engine::Note note, std::uint32_t epoch) {
  LockGuard use(StreamUse);
  if (epoch != engine::Epoch.load() || !TrackActive()) return Started::NotDue;
  if (note == engine::Trouble) {
    if (TrackHeld())
      Sound(TrackLife == Life::Held);
    else
      Recover(TrackLife == Life::Playing);
    return Started::NotDue;
  }
  AdvancePlaylist();
  return StartFirst();
}

bool SeekTo(std::uint32_t x, std::int32_t progressWidth) {
  LockGuard use(StreamUse);
  if (TrackLife != Life::Playing || !engine::SeekToClick(x, progressWidth)) return false;
  return Sound(true) == Started::Playing;
}

void DeviceResumed() {
  LockGuard use(StreamUse);
  if (TrackHeld())
    Sound(TrackLife == Life::Held);
  else if (TrackActive())
    Recover(TrackLife == Life::Playing);
}

void RetryDevice() {
  LockGuard use(StreamUse);
  if (TrackHeld()) Sound(TrackLife == Life::Held);
}

}  // namespace shell
