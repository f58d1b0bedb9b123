// What the main window shows: the title clock, the progress bar, the volume
// gauge and the button images, and the drawing objects kept for the run.
#pragma once
#include <windows.h>

#include <atomic>
#include <cstdint>

#include "ui/layout.h"
#include "ui/shown.h"

namespace ui {

// Drawing objects created at start-up and kept until shutdown.
inline HDC WindowDC = nullptr;
inline HBRUSH BackgroundBrush = nullptr;
inline HBRUSH BarBrush = nullptr;
inline HPEN BarPen = nullptr;
inline HBITMAP PauseImage = nullptr;
inline HBITMAP PlayImage = nullptr;
inline HBITMAP FolderImage = nullptr;
inline HBITMAP NextImage = nullptr;

// Colours as COLORREF (0x00BBGGRR).
constexpr COLORREF BackgroundColour = 0xEC9BB8;  // RGB(184, 155, 236)
constexpr COLORREF BarColour = 0x9CAFCC;         // RGB(204, 175, 156)

// The progress scale in pixels, set at start-up from the system's frame
// metrics: the right edge of the window rectangle AdjustWindowRectEx gives for
// the client area, minus 4. With Wine's and Windows' 3-pixel frame that is
// 153, the client area's last column; a theme with another frame width moves
// the scale with it, as the window's size moves.
inline std::int32_t ProgressWidth = 0;
inline std::int32_t ProgressEnd = 0;    // the bar's right end
inline std::int32_t ShownSeconds = -1;  // elapsed seconds last written into the title

// The title while no track plays.
constexpr char IdleTitle[] = "  0:00 /  0:00";
// " elapsed / total", five characters each, NUL at 14; rewritten in place.
inline char TitleText[sizeof IdleTitle] = {};
// The shown second last posted by PositionChanged or shown by UpdatePosition:
// the streaming thread posts only when the title's second would change, so
// that the window wakes once a second at most while a track plays.
inline std::atomic<std::int32_t> PostedKey{-1};

// The drawing objects, made in two steps: the brushes before the window
// class (its background), then, once `window` exists, WindowDC with the
// black pen and BackgroundBrush selected, BarPen and the four 1-bit images
// (Pause, Play, Folder, Next). ReleaseDrawing releases all of them in the
// reverse order.
void CreateBrushes();
void PrepareDrawing(HWND window);
void ReleaseDrawing();

// The button "Load" is the caller's: each function that changes its image is
// handed it.

// Idle: IdleTitle, empty strip, FolderImage on "Load".
void ResetDisplay(HWND loadButton);
// A track has started: bar and clock reset, " 0:00 / total", its pause state on "Load".
void ShowTrackStart(HWND loadButton, std::int32_t totalSeconds, bool paused);
// "Load" for an active track: PlayImage while it is paused, PauseImage otherwise.
void ShowPauseState(HWND loadButton, bool paused);
// Any thread: tells the window that the played count moved; never waits for it.
void PositionChanged(const Shown& shown);
// User-interface thread, while a track is active: recomputes the bar end and
// the shown second.
void UpdatePosition(const Shown& shown);
void ClearProgressStrip();
void DrawProgressBar();
// The gauge for a volume in hundredths of a decibel, -6400 to 0.
void DrawVolumeGauge(std::int32_t volume);

}  // namespace ui
