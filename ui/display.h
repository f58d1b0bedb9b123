// What the main window shows: the title clock, the progress bar, the volume
// gauge and the button images, and the drawing objects kept for the run.
#pragma once
#include <windows.h>

#include <atomic>
#include <cstdint>

namespace ui {

// The window and its two buttons, created at start-up.
inline HWND MainWindow = nullptr;
inline HWND LoadButton = nullptr;
inline HWND NextButton = nullptr;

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

// Posted to the main window when the played position has moved; its handler
// calls UpdatePosition on the user-interface thread.
constexpr UINT PositionMessage = WM_APP + 2;

// The progress scale in pixels, set at start-up from the system's frame
// metrics: the right edge of the window rectangle AdjustWindowRectEx gives for
// the client area, minus 4. With Wine's and Windows' 3-pixel frame that is
// 153, the client area's last column; a theme with another frame width moves
// the scale with it, as the window's size moves.
inline std::int32_t ProgressWidth = 0;
inline std::int32_t ProgressEnd = 0;    // the bar's right end
inline std::int32_t ShownSeconds = -1;  // elapsed seconds last written into the title

// The progress strip: rows 0 to 3 are drawn (outline and two inner rows). A
// click seeks on rows 0 to 4: the background row under the strip counts too,
// so that a click aimed at the thin strip's lower edge is not lost.
constexpr int StripRows = 4;
constexpr int StripHitRows = StripRows + 1;

// The volume gauge, a triangle whose slope rises from (GaugeLeft,
// GaugeBottom) to its apex; at full volume the apex stands GaugeSpan pixels
// right of GaugeLeft (x 151). Its area, cleared before each drawing, runs to
// the client area's last column: x 70 to 153, y 8 to 21.
constexpr int GaugeLeft = 70;
constexpr int GaugeTop = 8;
constexpr int GaugeBottom = 21;
constexpr int GaugeSpan = 81;
constexpr int GaugeAreaWidth = 84;
constexpr int GaugeAreaHeight = GaugeBottom - GaugeTop + 1;

// The title while no track plays.
constexpr char IdleTitle[] = "  0:00 /  0:00";
// " elapsed / total", five characters each, NUL at 14; rewritten in place.
inline char TitleText[sizeof IdleTitle] = {};
// The shown second last posted by PositionChanged or shown by UpdatePosition:
// the streaming thread posts only when the second it would show differs.
inline std::atomic<std::int32_t> PostedSeconds{-1};

// Creates the four 1-bit images (Pause, Play, Folder, Next, in that order).
void CreateImages();
void DeleteImages();

void ShowTitle();
// Idle: IdleTitle, empty strip, FolderImage on "Load".
void ResetDisplay();
// A track has started: bar and clock reset, " 0:00 / total", PauseImage on "Load".
void ShowTrackStart();
// Any thread: tells the window that PlayedBytes moved; never waits for it.
void PositionChanged();
// User-interface thread: recomputes the bar end and the shown second.
void UpdatePosition();
void ClearProgressStrip();
void DrawProgressBar();
void DrawVolumeGauge();
void ShowLoadImage(HBITMAP image);

}  // namespace ui
