// The volume behind the keys and the gauge. Portable: it acts on the engine's
// volume and the sound device; the window redraws the gauge. User-interface
// thread only. Pause, "Next" and the start of a track are the track's life
// (track_life.h).
#pragma once
#include <cstdint>

namespace shell {

// Stores `volume` clamped to -6400..0 and sets it on the SoundBuffer.
void ChangeVolume(std::int32_t volume);

// The volume a click at client x stands for, in hundredths of a decibel.
std::int32_t VolumeAtClick(std::uint32_t x);

}  // namespace shell
