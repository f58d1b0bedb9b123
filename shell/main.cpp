// The program's entry: start-up in its fixed order, the message loop, and the
// shutdown that releases everything in its fixed order.
#include <windows.h>

#include "engine/player_state.h"
#include "engine/sound_device.h"
#include "engine/streaming.h"
#include "mp3/decoder.h"
#include "shell/command_line.h"
#include "shell/error_box.h"
#include "shell/handoff.h"
#include "shell/playlist.h"
#include "shell/playlist_events.h"
#include "shell/shown.h"
#include "shell/window.h"
#include "ui/display.h"
#include "ui/info_popup.h"
#include "ui/messages.h"

namespace shell {

HWND MainWindow = nullptr;

}  // namespace shell

namespace {

constexpr int IconResource = 4000;
constexpr DWORD WindowStyle = WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
constexpr DWORD WindowExStyle = WS_EX_TOPMOST | WS_EX_ACCEPTFILES;

DWORD WINAPI StreamingEntry(void*) {
  engine::StreamingThread();
  return 0;
}

void RegisterWindowClass(HINSTANCE instance) {
  WNDCLASSA windowClass{};
  windowClass.style = CS_HREDRAW | CS_VREDRAW;
  windowClass.lpfnWndProc = shell::WindowProcedure;
  windowClass.hInstance = instance;
  windowClass.hIcon = LoadIconA(instance, MAKEINTRESOURCEA(IconResource));
  windowClass.hCursor = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
  windowClass.hbrBackground = ui::BackgroundBrush;
  windowClass.lpszClassName = "tez";
  RegisterClassA(&windowClass);
}

// Everything after the window exists; false after a fatal failure, which has
// already asked the loop to end.
bool StartPlayer() {
  shell::PrepareDisplay();

  // The ring is static storage: taking it cannot fail.
  engine::InitRing();

  // FNINIT: x87 to round to nearest, 64-bit precision, all exceptions
  // masked. SSE arithmetic keeps the thread's default MXCSR, which is the
  // same rounding with exceptions masked.
  asm volatile("fninit");
  mp3::BuildTables();

  shell::PrepareOpenDialog();
  ui::PrepareInfoPopup(shell::MainWindow);

  // The four events (half 0, half 1, stop, wake); the device itself waits
  // for the first track.
  if (!engine::device::Open(shell::MainWindow)) {
    shell::ErrorBox(engine::device::LastFailure.code, engine::device::LastFailure.what, true);
    return false;
  }
  // Both run on the streaming thread and only post (ui::PositionChanged too):
  // a message sent, or the title set, would wait for the user-interface
  // thread, which at shutdown waits for the streaming thread.
  engine::Hooks.positionChanged = [] { ui::PositionChanged(shell::ShownNow()); };
  engine::Hooks.tell = [](engine::Note note, std::uint32_t epoch) {
    PostMessageA(shell::MainWindow, ui::NoteMessage, note, epoch);
  };
  if (!CreateThread(nullptr, 256, StreamingEntry, nullptr, 0, nullptr)) {
    shell::ErrorBox("CreateThread", true);
    return false;
  }
  return true;
}

// The streaming thread holds StreamUse for one production at most; a device
// call that never returns must not hold the exit, which ends the thread with
// the process.
bool TakeStream() {
  for (const DWORD start = GetTickCount(); !engine::StreamUse.try_lock(); Sleep(1))
    if (GetTickCount() - start > 1000) return false;
  return true;
}

// Released in the reverse order of their making.
void Shutdown() {
  if (TakeStream()) {
    engine::StopStream();
    engine::device::Close();
  }
  ui::ReleaseDrawing();
  shell::ReleaseInstance();
}

}  // namespace

// The process starts here, with no C run-time start-up before it: no global
// constructor, no atexit handler, no argument parsing. All run-time state is
// static and starts out zero, and the run ends by ExitProcess.
extern "C" [[noreturn]] void WINAPI TezStart() {
  const HINSTANCE instance = GetModuleHandleA(nullptr);
  shell::FillFromArgument(shell::ArgumentOf(GetCommandLineA()));
  shell::MakeNamesAbsolute();
  if (!shell::ClaimInstance()) shell::HandOff();

  ui::CreateBrushes();
  RegisterWindowClass(instance);

  RECT frame{0, 0, 154, 24};
  AdjustWindowRectEx(&frame, WindowStyle, FALSE, WindowExStyle);
  const int width = frame.right - frame.left;
  const int height = frame.bottom - frame.top;
  const int x = GetSystemMetrics(SM_CXSCREEN) - 3 * width / 2;
  const int y = 85 * height / 256;
  shell::MainWindow = CreateWindowExA(WindowExStyle, "tez", ui::IdleTitle, WindowStyle, x, y, width, height,
                                      nullptr, nullptr, instance, nullptr);
  // Without a window (class or window refused) the run ends at once with 1:
  // going on would leave an invisible process that holds the instance mutex,
  // so every later start would hand its file to nobody.
  if (!shell::MainWindow) {
    shell::ReleaseInstance();
    ExitProcess(1);
  }
  ShowWindow(shell::MainWindow, SW_SHOWNORMAL);
  UpdateWindow(shell::MainWindow);
  ui::ProgressWidth = frame.right - 4;

  if (StartPlayer() && shell::Playlist.buffer[0] != '\0') shell::PostStart();

  MSG message{};
  for (;;) {
    const BOOL got = GetMessageA(&message, nullptr, 0, 0);
    if (got == 0) break;
    if (got == -1) {
      shell::ErrorBox("GetMessage", false);
      break;
    }
    // WM_CHAR and WM_SYSCHAR for the system menu's keys (Alt+Space); the
    // keys tez acts on are taken as WM_KEYDOWN alone.
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
  Shutdown();
  ExitProcess(static_cast<UINT>(message.wParam));
}
