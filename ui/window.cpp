#include "ui/window.h"

#include <cmath>

#include "engine/open_track.h"
#include "engine/player_state.h"
#include "engine/seek.h"
#include "engine/sound_device.h"
#include "shell/handoff.h"
#include "shell/playlist_events.h"
#include "ui/display.h"
#include "ui/info_popup.h"

namespace ui {

namespace {

constexpr DWORD ButtonStyle = WS_CHILD | WS_VISIBLE | BS_BITMAP;
constexpr std::int32_t VolumeStep = 100;  // 1 dB
constexpr std::int32_t LowestVolume = -6400;

HWND CreateButton(HWND parent, const char* text, int id) {
  return CreateWindowExA(0, "Button", text, ButtonStyle, 1, 1, 1, 1, parent,
                         reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleA(nullptr), nullptr);
}

void OnCommand(WPARAM wParam) {
  if (HIWORD(wParam) != 0) return;
  // Keys must keep reaching the main window after a button was clicked.
  SetFocus(MainWindow);
  switch (LOWORD(wParam)) {
    case LoadButtonId:
      if (engine::HasFlag(engine::TrackActive))
        TogglePause();
      else
        shell::RunOpenDialog();
      break;
    case NextButtonId:
      RequestNext();
      break;
  }
}

void OnKey(WPARAM key) {
  switch (key) {
    case 'I':
      engine::InvertRight.fetch_xor(1, std::memory_order_relaxed);
      break;
    case 'N':
      RequestNext();
      break;
    case 'P':
      if (engine::HasFlag(engine::TrackActive)) TogglePause();
      break;
    case VK_UP:
    case VK_DOWN:
      if (engine::device::HasBuffer())
        ChangeVolume(engine::Volume.load(std::memory_order_relaxed) + (key == VK_UP ? VolumeStep : -VolumeStep));
      break;
  }
}

void OnClick(LPARAM lParam) {
  const std::uint32_t x = LOWORD(lParam);
  const std::uint32_t y = HIWORD(lParam);
  if (engine::HasFlag(engine::Playing) && y < StripHitRows) {
    if (engine::SeekToClick(x, ProgressWidth)) {
      ClearProgressStrip();
      UpdatePosition();
    }
    return;
  }
  if (engine::device::HasBuffer() && x >= GaugeLeft && y >= GaugeTop) ChangeVolume(VolumeAtClick(x));
}

}  // namespace

std::int32_t VolumeAtClick(std::uint32_t x) {
  constexpr std::uint32_t full = GaugeLeft + GaugeSpan;
  const std::uint32_t n = x > full ? 0 : full - x;
  const auto v = static_cast<std::int32_t>(std::nearbyint(static_cast<double>(n) / GaugeSpan * 64.0));
  return -VolumeStep * v;
}

void ApplyVolume() {
  engine::ApplyVolume();
  DrawVolumeGauge();
}

void ChangeVolume(std::int32_t volume) {
  if (volume > 0) volume = 0;
  if (volume < LowestVolume) volume = LowestVolume;
  engine::Volume.store(volume, std::memory_order_relaxed);
  ApplyVolume();
}

void TogglePause() {
  if (engine::HasFlag(engine::Paused)) {
    // The streaming thread clears Playing when it sees the pause's stop; a
    // resume that came first would have its Playing cleared by that stop.
    // The streaming thread never waits for this one, so the wait is short.
    for (int waited = 0; waited < 200 && engine::HasFlag(engine::Playing); ++waited) Sleep(1);
    engine::device::Play();
    engine::ClearFlag(engine::Paused);
    engine::SetFlag(engine::Playing);
    ShowLoadImage(PauseImage);
  } else {
    engine::device::Stop();
    engine::SetFlag(engine::Paused);
    ShowLoadImage(PlayImage);
  }
}

void RequestNext() {
  if (!engine::HasFlag(engine::Playing)) return;
  engine::SetFlag(engine::EndPending);
  engine::device::Stop();
}

LRESULT CALLBACK WindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CREATE:
      LoadButton = CreateButton(window, "Load", LoadButtonId);
      NextButton = CreateButton(window, "Next", NextButtonId);
      break;
    case WM_DESTROY:
    case WM_CLOSE:
      // Only the loop ends; shutdown runs with the window still there.
      PostQuitMessage(0);
      break;
    case WM_SIZE:
      MoveWindow(LoadButton, 3, 6, 25, 16, TRUE);
      MoveWindow(NextButton, 31, 6, 36, 16, TRUE);
      break;
    case WM_PAINT: {
      PAINTSTRUCT paint;
      BeginPaint(window, &paint);
      DrawProgressBar();
      DrawVolumeGauge();
      EndPaint(window, &paint);
      break;
    }
    case WM_NCMOUSEMOVE:
      ArmHover();
      break;
    case WM_KEYDOWN:
      OnKey(wParam);
      break;
    case WM_COMMAND:
      OnCommand(wParam);
      break;
    case WM_LBUTTONDOWN:
      OnClick(lParam);
      break;
    case WM_DROPFILES:
      shell::AcceptDrop(reinterpret_cast<HDROP>(wParam));
      break;
    case WM_NCMOUSEHOVER:
      ShowInfoPopup();
      break;
    case WM_NCMOUSELEAVE:
      HideInfoPopup();
      break;
    case shell::StartMessage:
      shell::StartCurrent();
      break;
    case shell::HandOffMessage:
      shell::ReceiveHandOff();
      break;
    case PositionMessage:
      UpdatePosition();
      break;
    default:
      return DefWindowProcA(window, message, wParam, lParam);
  }
  return 0;
}

}  // namespace ui
