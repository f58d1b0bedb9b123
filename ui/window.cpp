/*
 * Turns the main window's messages into playback, volume and pop-up actions. WindowProcedure hands
 * commands, keys and clicks to helpers, which call the shell and engine and then refresh the
 * affected part of the window. The buttons made on WM_CREATE are placed by WM_SIZE. Handled
 * messages return 0, the others go to DefWindowProcA.
 */
#include "ui/window.h"

#include "engine/open_track.h"
#include "engine/player_state.h"
#include "engine/seek.h"
#include "engine/sound_device.h"
#include "shell/controls.h"
#include "shell/handoff.h"
#include "shell/playlist_events.h"
#include "ui/display.h"
#include "ui/info_popup.h"

namespace ui {

namespace {

constexpr DWORD ButtonStyle = WS_CHILD | WS_VISIBLE | BS_BITMAP;
constexpr std::int32_t VolumeStep = 100;  // 1 dB

// The 1 by 1 size is provisional until WM_SIZE. For a child window the menu argument carries the
// id, which WM_COMMAND brings back in wParam's low word.
HWND CreateButton(HWND parent, const char* text, int id) {
  return CreateWindowExA(0, "Button", text, ButtonStyle, 1, 1, 1, 1, parent,
                         reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleA(nullptr), nullptr);
}

void OnCommand(WPARAM wParam) {
  // A click notification (BN_CLICKED) has code 0; other codes leave the focus alone.
  if (HIWORD(wParam) != 0) return;
  // Keys must keep reaching the main window after a button was clicked.
  SetFocus(MainWindow);
  switch (LOWORD(wParam)) {
    case LoadButtonId:
      if (engine::HasFlag(engine::TrackActive)) {
        shell::TogglePause();
        ShowPauseState();
      } else {
        shell::RunOpenDialog();
      }
      break;
    case NextButtonId:
      shell::RequestNext();
      ShowPauseState();
      break;
  }
}

void OnKey(WPARAM key) {
  switch (key) {
    case 'I':
      // Flips bit 0 in one atomic step, so a second press restores the earlier state.
      engine::InvertRight.fetch_xor(1, std::memory_order_relaxed);
      break;
    case 'N':
      shell::RequestNext();
      ShowPauseState();
      break;
    case 'P':
      shell::TogglePause();
      ShowPauseState();
      break;
    case VK_UP:
    case VK_DOWN:
      if (engine::device::HasBuffer()) {
        shell::ChangeVolume(engine::Volume.load(std::memory_order_relaxed) + (key == VK_UP ? VolumeStep : -VolumeStep));
        DrawVolumeGauge();
      }
      break;
  }
}

void OnClick(LPARAM lParam) {
  const std::uint32_t x = LOWORD(lParam);
  const std::uint32_t y = HIWORD(lParam);
  // While playing, rows 0 to 4 belong to the strip even if the seek is refused. Otherwise a click
  // there does nothing, as the gauge starts at row 8.
  if (engine::HasFlag(engine::Playing) && y <= 4) {
    if (engine::SeekToClick(x, ProgressWidth)) {
      ClearProgressStrip();
      UpdatePosition();
    }
    return;
  }
  if (engine::device::HasBuffer() && x >= 70 && y >= 8) {
    shell::ChangeVolume(shell::VolumeAtClick(x));
    DrawVolumeGauge();
  }
}

}  // namespace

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
      // Positions ignore the new size: Next ends at 31 + 36 = 67, short of the gauge at 70.
      MoveWindow(LoadButton, 3, 6, 25, 16, TRUE);
      MoveWindow(NextButton, 31, 6, 36, 16, TRUE);
      break;
    case WM_PAINT: {
      PAINTSTRUCT paint;
      // BeginPaint validates the update region; without it WM_PAINT would keep coming.
      BeginPaint(window, &paint);
      DrawProgressBar();
      DrawVolumeGauge();
      EndPaint(window, &paint);
      break;
    }
    case WM_NCMOUSEMOVE:
      // Repeated moves are harmless: ArmHover does nothing until HideInfoPopup clears its flag.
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
