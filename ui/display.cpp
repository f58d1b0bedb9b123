#include "ui/display.h"

#include <cstring>

#include "engine/rounding.h"
#include "ui/images.h"
#include "ui/messages.h"
#include "ui/text_format.h"

namespace ui {

namespace {

constexpr int ElapsedField = 1;
constexpr int TotalField = 9;

// The main window, kept from PrepareDrawing: WindowDC is its DC for the run
// and goes back to it at ReleaseDrawing. The title and the position message
// go to it too, so that no caller needs to hand it over again.
HWND Window = nullptr;

HBITMAP Create(const ImageBits& image) { return CreateBitmap(image.width, image.height, 1, 1, image.bits); }

// What WindowDC held before the pen and the brush were selected into it.
HGDIOBJ PreviousPen = nullptr;
HGDIOBJ PreviousBrush = nullptr;

void Forget(HBITMAP& image) {
  if (image) DeleteObject(image);
  image = nullptr;
}

// A probe can only get a negative length from a damaged file: show none.
std::int32_t TotalOf(std::int32_t totalSeconds) { return totalSeconds > 0 ? totalSeconds : 0; }

std::int32_t ShownSecondOf(const Shown& shown) {
  std::int32_t s = ShownSecond(shown.played, shown.sampleRate);
  // The end of a track counts the silent halves after its last sample, and
  // the count runs a half ahead of what has been heard: the clock stops at the
  // total instead of passing it (a 0.05 s file shows 0:00, not 0:01).
  const std::int32_t total = TotalOf(shown.totalSeconds);
  return s > total ? total : s;
}

std::int32_t BarEndOf(const Shown& shown) {
  return ProgressPixels(shown.played, shown.sampleRate, shown.totalSeconds, ProgressWidth);
}

// What wakes the window: the shown second. Waking for every pixel of the bar
// as well (five a second on a 30-s track) cost more of the window thread than
// the decoding of the track; once a second the bar is drawn where a pixel of
// it changed, and on a track of two and a half minutes or more it moves a
// pixel a second or less anyway.
std::int32_t ShownKey(const Shown& shown) { return ShownSecondOf(shown); }

// The strip holds no bar: the next update draws one even where its end has
// not moved.
bool StripCleared = false;

void ShowTitle() { SetWindowTextA(Window, TitleText); }

void ShowLoadImage(HWND loadButton, HBITMAP image) {
  SendMessageA(loadButton, BM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(image));
}

}  // namespace

void CreateBrushes() {
  BackgroundBrush = CreateSolidBrush(BackgroundColour);
  BarBrush = CreateSolidBrush(BarColour);
}

void PrepareDrawing(HWND window) {
  Window = window;
  WindowDC = GetDC(window);
  BarPen = CreatePen(PS_SOLID, 1, BarColour);
  PreviousPen = SelectObject(WindowDC, GetStockObject(BLACK_PEN));
  PreviousBrush = SelectObject(WindowDC, BackgroundBrush);
  SetBkColor(WindowDC, BackgroundColour);
  PauseImage = Create(PauseShape);
  PlayImage = Create(PlayShape);
  FolderImage = Create(FolderShape);
  NextImage = Create(NextShape);
}

void ReleaseDrawing() {
  Forget(NextImage);
  Forget(FolderImage);
  Forget(PlayImage);
  Forget(PauseImage);
  SelectObject(WindowDC, PreviousBrush);
  SelectObject(WindowDC, PreviousPen);
  DeleteObject(BarPen);
  ReleaseDC(Window, WindowDC);
  DeleteObject(BarBrush);
  DeleteObject(BackgroundBrush);
}

void ResetDisplay(HWND loadButton) {
  std::memcpy(TitleText, IdleTitle, sizeof IdleTitle);
  ShowTitle();
  // A repaint while idle must not bring back the last track's bar.
  ProgressEnd = 0;
  ClearProgressStrip();
  ShowLoadImage(loadButton, FolderImage);
}

void ShowTrackStart(HWND loadButton, std::int32_t totalSeconds, bool paused) {
  ClearProgressStrip();
  ProgressEnd = 0;
  ShownSeconds = -1;
  PostedKey = -1;
  std::memcpy(TitleText, IdleTitle, sizeof IdleTitle);
  FormatClock(static_cast<std::uint32_t>(TotalOf(totalSeconds)), TitleText + TotalField);
  ShowTitle();
  ShowPauseState(loadButton, paused);
}

void ShowPauseState(HWND loadButton, bool paused) { ShowLoadImage(loadButton, paused ? PlayImage : PauseImage); }

// Streaming thread: SetWindowTextA would wait for the user-interface thread,
// which at shutdown waits for this thread; posting never waits.
void PositionChanged(const Shown& shown) {
  const std::int32_t key = ShownKey(shown);
  if (PostedKey.exchange(key) != key) PostMessageA(Window, PositionMessage, 0, 0);
}

void UpdatePosition(const Shown& shown) {
  const std::int32_t end = BarEndOf(shown);
  const std::int32_t s = ShownSecondOf(shown);
  PostedKey = ShownKey(shown);
  if (s != ShownSeconds) {
    ShownSeconds = s;
    FormatClock(static_cast<std::uint32_t>(s), TitleText + ElapsedField);
    ShowTitle();
  }
  // Only when the bar's end moves, and after a track start or a seek, which
  // have cleared the strip: a shorter bar is drawn at once.
  if (end != ProgressEnd || StripCleared) {
    ProgressEnd = end;
    DrawProgressBar();
  }
}

void ClearProgressStrip() {
  StripCleared = true;
  PatBlt(WindowDC, 0, 0, ProgressWidth + 1, StripRows, PATCOPY);
}

void DrawProgressBar() {
  StripCleared = false;
  const int p = ProgressEnd;
  MoveToEx(WindowDC, 0, 0, nullptr);
  LineTo(WindowDC, p, 0);
  LineTo(WindowDC, p, 3);
  LineTo(WindowDC, 0, 3);
  LineTo(WindowDC, 0, 0);
  if (p > 1) {
    // Lines leave out their end point: rows 1 and 2 run from x 1 to p - 1.
    SelectObject(WindowDC, BarPen);
    MoveToEx(WindowDC, 1, 1, nullptr);
    LineTo(WindowDC, p, 1);
    MoveToEx(WindowDC, 1, 2, nullptr);
    LineTo(WindowDC, p, 2);
    SelectObject(WindowDC, GetStockObject(BLACK_PEN));
  }
}

void DrawVolumeGauge(std::int32_t volume) {
  PatBlt(WindowDC, GaugeLeft, GaugeTop, GaugeAreaWidth, GaugeAreaHeight, PATCOPY);
  const int xr = GaugeLeft + engine::RoundToNearest((6400.0 + volume) / 6400.0 * GaugeSpan);
  MoveToEx(WindowDC, GaugeLeft, GaugeBottom, nullptr);
  LineTo(WindowDC, xr, GaugeTop);
  LineTo(WindowDC, xr, GaugeBottom);
  LineTo(WindowDC, GaugeLeft, GaugeBottom);
  if (xr > GaugeLeft) {
    SelectObject(WindowDC, BarBrush);
    ExtFloodFill(WindowDC, xr - 1, GaugeBottom - 1, RGB(0, 0, 0), FLOODFILLBORDER);
    SelectObject(WindowDC, BackgroundBrush);
  }
}

}  // namespace ui
