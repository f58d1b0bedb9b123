#include "shell/window.h"

#include <cstdint>

#include "engine/media_file.h"
#include "engine/player_state.h"
#include "engine/sound_device.h"
#include "shell/controls.h"
#include "shell/error_box.h"
#include "shell/handoff.h"
#include "shell/playlist.h"
#include "shell/playlist_events.h"
#include "shell/shown.h"
#include "shell/track_life.h"
#include "ui/display.h"
#include "ui/info_popup.h"
#include "ui/messages.h"

namespace shell {

namespace {

constexpr DWORD ButtonStyle = WS_CHILD | WS_VISIBLE | BS_BITMAP;
constexpr std::int32_t VolumeStep = 100;  // 1 dB
constexpr std::int32_t SeekStep = 5;      // seconds, Right and Left
constexpr UINT_PTR RetryTimer = 1;

// The shell's message for the windows it hooks (RegisterShellHookWindow).
UINT ShellHookMessage = 0;

HWND LoadButton = nullptr;
HWND NextButton = nullptr;

// The failure box runs a message loop of its own; a start message taken in
// there is left to the start that the failure posts once the box is closed.
bool Starting = false;

// The 1 by 1 size only holds until WM_SIZE places the button. For a child window the menu argument
// carries the id, which comes back in the low word of WM_COMMAND's wParam.
HWND CreateButton(HWND parent, const char* text, int id) {
  return CreateWindowExA(0, "Button", text, ButtonStyle, 1, 1, 1, 1, parent,
                         reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleA(nullptr), nullptr);
}

// While the track is held for want of a device, it is tried again about
// every second.
void RetryWhileHeld(bool held) {
  if (held)
    SetTimer(MainWindow, RetryTimer, 1000, nullptr);
  else
    KillTimer(MainWindow, RetryTimer);
}

void ShowPauseState() {
  if (TrackActive()) ui::ShowPauseState(LoadButton, TrackPaused());
}

void ShowVolume() { ui::DrawVolumeGauge(ShownVolume()); }

void ShowPosition() {
  // A message posted for a track that has since been cleared away.
  if (TrackActive()) ui::UpdatePosition(ShownNow());
}

// What an event that starts a track did, on the window: the track's start,
// the idle display, or the failure box (a bad name is then dropped and the
// next one started).
void ShowStarted(Started started) {
  Starting = true;
  switch (started) {
    case Started::NotDue:
      break;
    case Started::Exhausted:
      ui::ResetDisplay(LoadButton);
      break;
    case Started::Playing:
      ui::ShowTrackStart(LoadButton, ShownNow().totalSeconds, TrackPaused());
      break;
    case Started::Sought:
      ui::ClearProgressStrip();
      ShowPosition();
      break;
    case Started::DeviceFailed:
      ErrorBox(engine::device::LastFailure.code, engine::device::LastFailure.what, true);
      break;
    case Started::FileFailed: {
      const std::uint32_t code = engine::LastSystemError();
      // The last track's time must not stay up while the box is shown.
      ui::ResetDisplay(LoadButton);
      ErrorBox(code, "File", false);
      // Only the failed name is dropped: the rest of the list, names added
      // while the box was up included, plays on in turn.
      DropFailedName();
      PostStart();
      break;
    }
  }
  Starting = false;
}

// The start message: opens and starts the first name (a folder first gives
// way to its files), or shows the idle display when the list is exhausted. A
// name that cannot be played is reported, dropped, and the next one is
// started.
void StartCurrent() {
  if (!Starting) ShowStarted(StartFirstName());
}

void OnCommand(WPARAM wParam) {
  if (HIWORD(wParam) != 0) return;
  // Keys must keep reaching the main window after a button was clicked.
  SetFocus(MainWindow);
  switch (LOWORD(wParam)) {
    case LoadButtonId:
      if (TrackActive()) {
        TogglePause();
        ShowPauseState();
      } else {
        RunOpenDialog();
      }
      break;
    case NextButtonId:
      ShowStarted(RequestNext());
      break;
  }
}

void OnKey(WPARAM key) {
  switch (key) {
    case 'I':
      engine::InvertRight.fetch_xor(1, std::memory_order_relaxed);
      break;
    case 'N':
      ShowStarted(RequestNext());
      break;
    case 'P':
      TogglePause();
      ShowPauseState();
      break;
    case VK_RIGHT:
    case VK_LEFT:
      // Held, each auto-repeated press is one more step.
      ShowStarted(SeekBy(key == VK_RIGHT ? SeekStep : -SeekStep));
      break;
    case VK_UP:
    case VK_DOWN:
      if (engine::device::HasBuffer()) {
        ChangeVolume(ShownVolume() + (key == VK_UP ? VolumeStep : -VolumeStep));
        ShowVolume();
      }
      break;
  }
}

void OnClick(LPARAM lParam) {
  const std::uint32_t x = LOWORD(lParam);
  const std::uint32_t y = HIWORD(lParam);
  if (TrackLife == Life::Playing && y < ui::StripHitRows) {
    ShowStarted(SeekTo(x, ui::ProgressWidth));
    return;
  }
  if (engine::device::HasBuffer() && x >= ui::GaugeLeft && y >= ui::GaugeTop) {
    ChangeVolume(VolumeAtClick(x));
    ShowVolume();
  }
}

// The media keys, brought by WM_APPCOMMAND to the focused window or by the
// shell hook to every hooked one: Play/Pause, Play and Pause as P, Next as N.
// True when handled, so that the press is not handed round again.
bool OnAppCommand(LPARAM lParam) {
  switch (GET_APPCOMMAND_LPARAM(lParam)) {
    case APPCOMMAND_MEDIA_PLAY:
      if (TrackPaused()) TogglePause();
      break;
    case APPCOMMAND_MEDIA_PAUSE:
      if (!TrackPaused()) TogglePause();
      break;
    case APPCOMMAND_MEDIA_PLAY_PAUSE:
      TogglePause();
      break;
    case APPCOMMAND_MEDIA_NEXTTRACK:
      ShowStarted(RequestNext());
      return true;
    default:
      return false;
  }
  ShowPauseState();
  return true;
}

// The pop-up shows the first name's file-name part.
void OnHover() {
  static char name[NameBytes];
  static_assert(NameBytes <= ui::LongestName);
  const bool active = TrackActive();
  const std::uint32_t n = active ? CopyCurrentName(name, sizeof name) : 0;
  ui::ShowInfoPopup(active ? name : nullptr, static_cast<int>(n), ShownNow());
}

}  // namespace

void PrepareDisplay() {
  ui::PrepareDrawing(MainWindow);
  SendMessageA(NextButton, BM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(ui::NextImage));
  ui::ResetDisplay(LoadButton);
  ShowVolume();
}

LRESULT CALLBACK WindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  LRESULT result = 0;
  switch (message) {
    case WM_CREATE:
      LoadButton = CreateButton(window, "Load", LoadButtonId);
      NextButton = CreateButton(window, "Next", NextButtonId);
      HeldChanged = RetryWhileHeld;
      ShellHookMessage = RegisterWindowMessageA("SHELLHOOK");
      RegisterShellHookWindow(window);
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
      ui::DrawProgressBar();
      ShowVolume();
      EndPaint(window, &paint);
      break;
    }
    case WM_NCMOUSEMOVE:
      ui::ArmHover();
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
      AcceptDrop(reinterpret_cast<HDROP>(wParam));
      break;
    case WM_NCMOUSEHOVER:
      OnHover();
      break;
    case WM_NCMOUSELEAVE:
      ui::HideInfoPopup();
      break;
    case ui::StartMessage:
      StartCurrent();
      break;
    case WM_COPYDATA:
      ReceiveHandOff(reinterpret_cast<const COPYDATASTRUCT*>(lParam));
      break;
    case ui::PositionMessage:
      ShowPosition();
      break;
    case ui::NoteMessage:
      ShowStarted(TakeNote(static_cast<engine::Note>(wParam), static_cast<std::uint32_t>(lParam)));
      break;
    case WM_TIMER:
      RetryDevice();
      break;
    case WM_POWERBROADCAST:
      if (wParam == PBT_APMRESUMEAUTOMATIC) ShowStarted(DeviceResumed());
      result = TRUE;
      break;
    case WM_APPCOMMAND:
      if (!OnAppCommand(lParam)) return DefWindowProcA(window, message, wParam, lParam);
      result = TRUE;
      break;
    default:
      if (message != ShellHookMessage || wParam != HSHELL_APPCOMMAND || !OnAppCommand(lParam))
        return DefWindowProcA(window, message, wParam, lParam);
      result = TRUE;
  }
  return result;
}

}  // namespace shell
