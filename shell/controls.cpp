#include "shell/controls.h"

#include <cmath>

#include "engine/media_file.h"
#include "engine/open_track.h"
#include "engine/player_state.h"
#include "engine/sound_device.h"
#include "engine/streaming.h"
#include "shell/playlist.h"
#include "ui/layout.h"

namespace shell {

std::uint32_t SkipsPending = 0;

namespace {

using engine::ClearFlag;
using engine::HasFlag;
using engine::SetFlag;

constexpr std::int32_t VolumeStep = 100;  // 1 dB
constexpr std::int32_t LowestVolume = -6400;

}  // namespace

bool HandingOver() {
  // A paused track whose last production met the end of the data is not
  // ending: its last halves are still to be heard once it resumes.
  return engine::HandingOver.load() || (HasFlag(engine::EndPending) && !HasFlag(engine::Paused));
}

void TogglePause() {
  if (!HasFlag(engine::TrackActive)) return;
  if (HandingOver()) {
    // Latched, so that the flip of Paused does not make the ending track
    // look paused to the next press.
    engine::HandingOver = true;
    if (!engine::TakeFlag(engine::Paused)) SetFlag(engine::Paused);
    return;
  }
  if (engine::TakeFlag(engine::Paused)) {
    // No wait for the pause's stop: the streaming thread, when it sees that
    // stop, finds the buffer playing again and keeps Playing.
    engine::device::Play();
    SetFlag(engine::Playing);
  } else {
    engine::device::Stop();
    SetFlag(engine::Paused);
  }
}

void RequestNext() {
  if (!HasFlag(engine::TrackActive)) return;
  if (HandingOver()) {
    engine::HandingOver = true;
    ++SkipsPending;
    return;
  }
  engine::HandingOver = true;
  // The count first: a half event that sees EndPending must not count down.
  engine::EndCountdown = 0;
  SetFlag(engine::EndPending);
  // The next name plays, whether or not this one was paused.
  const bool paused = engine::TakeFlag(engine::Paused);
  // A stopped buffer signals no stop of its own; a pause's stop that the
  // streaming thread has yet to see counts as this one.
  if (!paused && HasFlag(engine::Playing))
    engine::device::Stop();
  else
    engine::device::RaiseStop();
}

void ChangeVolume(std::int32_t volume) {
  if (volume > 0) volume = 0;
  if (volume < LowestVolume) volume = LowestVolume;
  engine::Volume.store(volume, std::memory_order_relaxed);
  engine::ApplyVolume();
}

std::int32_t VolumeAtClick(std::uint32_t x) {
  constexpr std::uint32_t full = ui::GaugeLeft + ui::GaugeSpan;
  const std::uint32_t n = x > full ? 0 : full - x;
  const auto v = static_cast<std::int32_t>(std::nearbyint(static_cast<double>(n) / ui::GaugeSpan * 64.0));
  return -VolumeStep * v;
}

Started StartFirstName() {
  // A start is due while nothing is active (the list was idle, or the last
  // start failed) and after a track has ended. Any other start message is a
  // second one for the same list (a hand-off taken in while the open dialog
  // ran, which then posted its own): opening the track again would restart
  // it, and refill the ring under the streaming thread if it plays.
  if (HasFlag(engine::Playing) || (HasFlag(engine::TrackActive) && !engine::HandingOver.load()))
    return Started::NotDue;
  ClearFlag(engine::TrackActive);
  engine::HandingOver = false;
  engine::CloseMedia();
  for (; SkipsPending != 0 && !NothingCurrent(); --SkipsPending) AdvancePlaylist();
  SkipsPending = 0;
  if (NothingCurrent()) {
    EmptyPlaylist();
    // A pause pressed as the last track ended has no track to apply to.
    ClearFlag(engine::Paused);
    return Started::Exhausted;
  }
  engine::device::LastFailure = {nullptr, 0};
  // A folder first gives way to its files.
  if (ExpandFirstFolder() && engine::OpenTrack(Playlist.buffer)) {
    SetFlag(engine::TrackActive);
    return HasFlag(engine::Paused) ? Started::Paused : Started::Playing;
  }
  return engine::device::LastFailure.what != nullptr ? Started::DeviceFailed : Started::FileFailed;
}

void DropFailedName() { AdvancePlaylist(); }

}  // namespace shell
