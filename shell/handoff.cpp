#include "shell/handoff.h"

#include <cstring>

#include "shell/track_life.h"
#include "shell/playlist.h"
#include "shell/playlist_events.h"
#include "ui/messages.h"

namespace shell {

namespace {
constexpr char MutexName[] = "Mutextez";
// A second start that runs while the first is still starting finds no window
// yet: it looks again every 50 ms for up to 10 s (Wine's first start after a
// cold wineserver can take that long).
constexpr int WindowLooks = 200;
constexpr DWORD LookPause = 50;
// The absolute names, each with its NUL, closed by an empty name: in the upper
// half of the Playlist's buffer, far above the command line's names.
constexpr std::uint32_t NamesRoom = PlaylistBytes / 2;
char* const Names = Playlist.buffer + NamesRoom;
std::uint32_t NamesSize;
HANDLE InstanceMutex = nullptr;
}  // namespace

void MakeNamesAbsolute() {
  std::uint32_t used = 0;
  for (const char* name = Playlist.buffer; *name != '\0'; name += std::strlen(name) + 1) {
    const DWORD room = NamesRoom - 1 - used;
    DWORD n = GetFullPathNameA(name, room, Names + used, nullptr);
    if (n == 0) {
      // Refused (a path over MAX_PATH): handed on as it is, for the open to
      // report.
      n = static_cast<DWORD>(std::strlen(name));
      if (n < room) std::memcpy(Names + used, name, n + 1);
    }
    if (n >= room) break;
    used += n + 1;
  }
  Names[used] = '\0';
  NamesSize = used + 1;
}

bool ClaimInstance() {
  InstanceMutex = CreateMutexA(nullptr, TRUE, MutexName);
  if (GetLastError() == ERROR_ALREADY_EXISTS) return false;
  EmptyPlaylist();
  AppendBlock(Names, NamesSize);
  return true;
}

void ReleaseInstance() {
  ReleaseMutex(InstanceMutex);
  CloseHandle(InstanceMutex);
}

void HandOff() {
  if (NamesSize > 1) {
    HWND running = nullptr;
    for (int look = 0; look < WindowLooks && !(running = FindWindowA("tez", nullptr)); ++look) Sleep(LookPause);
    // SendMessage returns once the receiver has taken the names in.
    COPYDATASTRUCT data{ui::HandOffMessage, NamesSize, Names};
    if (running) SendMessageA(running, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data));
  }
  CloseHandle(InstanceMutex);
  ExitProcess(SecondInstanceExit);
}

void ReceiveHandOff(const COPYDATASTRUCT* data) {
  if (data->dwData != ui::HandOffMessage) return;
  const bool wasIdle = NothingCurrent();
  AppendBlock(static_cast<const char*>(data->lpData), data->cbData);
  if (wasIdle && !TrackActive()) PostStart();
}

}  // namespace shell
