#include "shell/handoff.h"

#include "shell/track_life.h"
#include "shell/playlist.h"
#include "shell/playlist_events.h"
#include "ui/messages.h"

namespace shell {

namespace {
constexpr char MutexName[] = "Mutextez";
constexpr char BlockName[] = "SharedMutextez";
HANDLE InstanceMutex = nullptr;
}  // namespace

bool ClaimInstance() {
  InstanceMutex = CreateMutexA(nullptr, TRUE, MutexName);
  return GetLastError() != ERROR_ALREADY_EXISTS;
}

void ReleaseInstance() {
  ReleaseMutex(InstanceMutex);
  CloseHandle(InstanceMutex);
}

void HandOff() {
  if (Playlist.buffer[0] != '\0') {
    HANDLE block = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, PlaylistBytes, BlockName);
    if (block) {
      void* view = MapViewOfFile(block, FILE_MAP_WRITE, 0, 0, 0);
      if (view) {
        CopyMemory(view, Playlist.buffer, PlaylistBytes);
        // SendMessage returns once the receiver has copied the name out.
        if (HWND running = FindWindowA("tez", nullptr))
          SendMessageA(running, ui::HandOffMessage, reinterpret_cast<WPARAM>(block), 0);
        UnmapViewOfFile(view);
      }
      CloseHandle(block);
    }
  }
  CloseHandle(InstanceMutex);
  ExitProcess(SecondInstanceExit);
}

void ReceiveHandOff() {
  const bool wasIdle = NothingCurrent();
  HANDLE block = OpenFileMappingA(FILE_MAP_READ, FALSE, BlockName);
  if (!block) return;
  const void* view = MapViewOfFile(block, FILE_MAP_READ, 0, 0, PlaylistBytes);
  if (view) {
    // The block is read within its size: a block without a NUL holds no name.
    AppendBlock(static_cast<const char*>(view), PlaylistBytes);
    UnmapViewOfFile(view);
  }
  CloseHandle(block);
  if (wasIdle && !TrackActive()) PostStart();
}

}  // namespace shell
