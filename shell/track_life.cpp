#include "shell/track_life.h"

#include "engine/join.h"
#include "engine/open_track.h"
#include "engine/seek.h"
#include "engine/sound_device.h"
#include "shell/playlist.h"

namespace shell {

Life TrackLife = Life::Idle;
void (*HeldChanged)(bool held) = nullptr;

namespace {

using engine::LockGuard;
using engine::StreamUse;

// Every change of TrackLife is made here, so that HeldChanged hears each
// start and end of a hold, and nothing else.
void SetLife(Life next) {
  const bool held = next >= Life::Held;
  const bool changed = held != TrackHeld();
  TrackLife = next;
  if (changed && HeldChanged) HeldChanged(held);
}

// The open track's sound, playing or paused; held when no device opens.
Started Sound(bool play) {
  switch (engine::StartSound(play)) {
    case engine::Sound::Started:
      SetLife(play ? Life::Playing : Life::Paused);
      break;
    case engine::Sound::NoDevice:
      SetLife(play ? Life::Held : Life::HeldPaused);
      break;
    case engine::Sound::Refused:
      SetLife(Life::Idle);
      return Started::DeviceFailed;
  }
  return Started::Playing;
}

// The device failed while the track played or was paused: the track heard
// goes on from a little before its sound stopped, also when a next one was
// queued behind it (that one follows at the end as usual).
Started Recover(bool play) {
  engine::LoseDevice();
  Sound(play);
  return Started::NotDue;
}

// The end of the heard track's data has been met: the second name follows it
// without a stop when it is a file of the stream's format and this comes
// before play reaches the half where the data ended. A held stream plays
// out; so does one before a folder, which does not open as a file.
void JoinNext() {
  static char name[2 * NameBytes];
  if ((TrackLife == Life::Playing || TrackLife == Life::Paused) && CopyNextName(name, sizeof name))
    engine::JoinTrack(name);
}

Started StartFirst() {
  SetLife(Life::Idle);
  engine::CloseTrack();
  if (NothingCurrent()) {
    EmptyPlaylist();
    engine::device::Close();
    return Started::Exhausted;
  }
  engine::device::LastFailure = {nullptr, 0};
  // A folder first gives way to its files.
  if (!ExpandFirstFolder() || !engine::OpenTrack(Playlist.buffer)) return Started::FileFailed;
  return Sound(true);
}

// After a seek: play goes on from the new point (false: the seek was
// abandoned, nothing changed). Out of line: the two seeks share it, 6 bytes
// less than inlined twice.
[[gnu::noinline]] Started Resumed(bool moved) {
  if (!moved) return Started::NotDue;
  const Started started = Sound(true);
  return started == Started::Playing ? Started::Sought : started;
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
      SetLife(Life::Paused);
      break;
    case Life::Paused:
      // A device lost meanwhile refuses the play: Trouble follows.
      engine::ResumeStream();
      SetLife(Life::Playing);
      break;
    case Life::Held:
      SetLife(Life::HeldPaused);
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
  if (!TrackActive()) return Started::NotDue;
  if (note == engine::DataEnded) {
    JoinNext();
    return Started::NotDue;
  }
  if (note == engine::JoinHeard) {
    if (!engine::TakeJoin()) return Started::NotDue;
    AdvancePlaylist();
    return Started::Playing;
  }
  if (epoch != engine::Epoch.load()) return Started::NotDue;
  if (note == engine::Trouble) {
    if (!TrackHeld()) return Recover(TrackLife == Life::Playing);
    Sound(TrackLife == Life::Held);
    return Started::NotDue;
  }
  AdvancePlaylist();
  return StartFirst();
}

Started SeekTo(std::uint32_t x, std::int32_t progressWidth) {
  LockGuard use(StreamUse);
  return Resumed(TrackLife == Life::Playing && engine::SeekToClick(x, progressWidth));
}

Started SeekBy(std::int32_t seconds) {
  LockGuard use(StreamUse);
  return Resumed(TrackLife == Life::Playing &&
                 engine::SeekFromHeard(std::int64_t{seconds} * engine::Playback.format.nSamplesPerSec));
}

Started DeviceResumed() {
  LockGuard use(StreamUse);
  if (TrackHeld())
    Sound(TrackLife == Life::Held);
  else if (TrackActive())
    return Recover(TrackLife == Life::Playing);
  return Started::NotDue;
}

void RetryDevice() {
  LockGuard use(StreamUse);
  if (TrackHeld()) Sound(TrackLife == Life::Held);
}

}  // namespace shell
