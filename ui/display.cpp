#include "ui/display.h"

#include <cstring>

#include "engine/streaming.h"
#include "engine/rounding.h"
#include "shell/track_life.h"
#include "ui/images.h"
#include "ui/messages.h"
#include "ui/text_format.h"

namespace ui {

namespace {

constexpr int ElapsedField = 1;
constexpr int TotalField = 9;

HBITMAP Create(const ImageBits& image) { return CreateBitmap(image.width, image.height, 1, 1, image.bits); }

// What WindowDC held before the pen and the brush were selected into it.
HGDIOBJ PreviousPen = nullptr;
HGDIOBJ PreviousBrush = nullptr;

void Forget(HBITMAP& image) {
  if (image) DeleteObject(image);
  image = nullptr;
}

std::int32_t ShownSecondNow() {
  std::int32_t s = ShownSecond(engine::Playback.playedFrames.load(std::memory_order_relaxed), engine::Playback.format.nSamplesPerSec);
  // The end of a track counts the silent halves after its last sample, and
  // the count runs a half ahead of what has been heard: the clock stops at the
  // total instead of passing it (a 0.05 s file shows 0:00, not 0:01).
  const std::int32_t total = engine::Playback.heard->totalSeconds > 0 ? engine::Playback.heard->totalSeconds : 0;
  return s > total ? total : s;
}

}  // namespace

void CreateBrushes() {
  BackgroundBrush = CreateSolidBrush(BackgroundColour);
  BarBrush = CreateSolidBrush(BarColour);
}

void PrepareDrawing() {
  WindowDC = GetDC(MainWindow);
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
  ReleaseDC(MainWindow, WindowDC);
  DeleteObject(BarBrush);
  DeleteObject(BackgroundBrush);
}

void ShowTitle() { SetWindowTextA(MainWindow, TitleText); }

void ShowLoadImage(HBITMAP image) {
  SendMessageA(LoadButton, BM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(image));
}

void ResetDisplay() {
  std::memcpy(TitleText, IdleTitle, sizeof IdleTitle);
  ShowTitle();
  // A repaint while idle must not bring back the last track's bar.
  ProgressEnd = 0;
  ClearProgressStrip();
  ShowLoadImage(FolderImage);
}

void ShowTrackStart() {
  ClearProgressStrip();
  ProgressEnd = 0;
  ShownSeconds = -1;
  PostedSeconds = -1;
  std::memcpy(TitleText, IdleTitle, sizeof IdleTitle);
  // A probe can only get a negative length from a damaged file: show none.
  FormatClock(static_cast<std::uint32_t>(engine::Playback.heard->totalSeconds > 0 ? engine::Playback.heard->totalSeconds : 0), TitleText + TotalField);
  ShowTitle();
  ShowPauseState();
}

void ShowPauseState() {
  if (shell::TrackActive()) ShowLoadImage(shell::TrackPaused() ? PlayImage : PauseImage);
}

// Streaming thread: SetWindowTextA would wait for the user-interface thread,
// which at shutdown waits for this thread; posting never waits.
void PositionChanged() {
  std::int32_t s = ShownSecondNow();
  if (PostedSeconds.exchange(s) != s) PostMessageA(MainWindow, PositionMessage, 0, 0);
}

void UpdatePosition() {
  // A message posted for a track that has since been cleared away.
  if (!shell::TrackActive()) return;
  ProgressEnd = ProgressPixels(engine::Playback.playedFrames.load(std::memory_order_relaxed),
                               engine::Playback.format.nSamplesPerSec, engine::Playback.heard->totalSeconds, ProgressWidth);
  std::int32_t s = ShownSecondNow();
  PostedSeconds = s;
  if (s != ShownSeconds) {
    ShownSeconds = s;
    FormatClock(static_cast<std::uint32_t>(s), TitleText + ElapsedField);
    ShowTitle();
  }
  // Only once per shown second from the streaming thread, and after a seek,
  // which has cleared the strip: a shorter bar is drawn at once.
  DrawProgressBar();
}

void ClearProgressStrip() { PatBlt(WindowDC, 0, 0, ProgressWidth + 1, StripRows, PATCOPY); }

void DrawProgressBar() {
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

void DrawVolumeGauge() {
  PatBlt(WindowDC, GaugeLeft, GaugeTop, GaugeAreaWidth, GaugeAreaHeight, PATCOPY);
  const double volume = engine::Volume.load(std::memory_order_relaxed);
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
