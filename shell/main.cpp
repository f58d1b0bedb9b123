// First playing entry: opens the command-line file, plays it to its end and
// exits. The full shell (visible window, playlist, single instance) replaces it.
#include <windows.h>

#include <cstdio>

#include "engine/open_track.h"
#include "engine/media_file.h"
#include "engine/player_state.h"
#include "engine/sound_device.h"
#include "engine/streaming.h"
#include "mp3/frame.h"

namespace {

DWORD MainThreadId = 0;

void TrackEnded() { PostThreadMessageA(MainThreadId, WM_QUIT, 0, 0); }

DWORD WINAPI StreamingEntry(void*) {
  engine::StreamingThread();
  return 0;
}

const char* Argument() {
  const char* p = GetCommandLineA();
  if (*p == '"') {
    ++p;
    while (*p && *p != '"') ++p;
    if (*p) ++p;
  } else {
    while (*p && *p != ' ') ++p;
  }
  while (*p == ' ') ++p;
  return p;
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  static char name[16384];
  const char* arg = Argument();
  int n = 0;
  for (; *arg && n < static_cast<int>(sizeof name) - 1; ++arg)
    if (*arg != '"') name[n++] = *arg;

  MainThreadId = GetCurrentThreadId();
  HWND window = CreateWindowExA(0, "STATIC", "tez", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
  engine::InitRing();
  mp3::BuildPowerTable();
  engine::Hooks.trackEnded = TrackEnded;
  if (!engine::device::Open(window)) {
    std::fprintf(stderr, "%s error = %08lX\n", engine::device::LastFailure.what,
                 static_cast<unsigned long>(engine::device::LastFailure.code));
    ExitProcess(1);
  }
  CreateThread(nullptr, 256, StreamingEntry, nullptr, 0, nullptr);

  if (!engine::OpenTrack(name)) {
    if (engine::device::LastFailure.what)
      std::fprintf(stderr, "%s error = %08lX\n", engine::device::LastFailure.what,
                   static_cast<unsigned long>(engine::device::LastFailure.code));
    else
      std::fprintf(stderr, "File error = %08lX\n", static_cast<unsigned long>(engine::LastSystemError()));
    engine::device::Close();
    ExitProcess(1);
  }
  MSG msg;
  while (GetMessageA(&msg, nullptr, 0, 0) > 0) DispatchMessageA(&msg);
  // The track has ended and its stop event has been handled: nothing plays.
  engine::device::Close();
  ExitProcess(0);
}
