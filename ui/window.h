// The main window's procedure and the player's controls behind its input.
#pragma once
#include <windows.h>

#include <cstdint>

namespace ui {

constexpr int LoadButtonId = 1;
constexpr int NextButtonId = 2;

LRESULT CALLBACK WindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Pauses or resumes the active track.
void TogglePause();
// Ends the playing track early so that the next name plays.
void RequestNext();
// Sets Volume on the SoundBuffer and shows it on the gauge.
void ApplyVolume();
// Stores `volume` clamped to -6400..0, then applies it.
void ChangeVolume(std::int32_t volume);

// The volume a click at client x stands for, in hundredths of a decibel.
std::int32_t VolumeAtClick(std::uint32_t x);

}  // namespace ui
