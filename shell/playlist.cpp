#include "shell/playlist.h"

#include <cstring>

#include "shell/folder.h"

namespace shell {

PlaylistRecord Playlist{};

namespace {

bool IsSeparator(char c) { return c == '\\' || c == ':'; }

// Position just after the NUL of the name at `at`; PlaylistBytes when the
// buffer holds no NUL from there on.
std::uint32_t AfterName(std::uint32_t at) {
  while (at < PlaylistBytes && Playlist.buffer[at] != '\0') ++at;
  return at < PlaylistBytes ? at + 1 : PlaylistBytes;
}

void SetEmpty() {
  Playlist.buffer[0] = '\0';
  Playlist.current = Playlist.next = Playlist.end = 0;
}

}  // namespace

void LocateFirstName(std::uint32_t& current, std::uint32_t& next) {
  std::uint32_t i = 0;
  current = 0;
  for (; i < PlaylistBytes && Playlist.buffer[i] != '\0'; ++i)
    if (IsSeparator(Playlist.buffer[i])) current = i + 1;
  next = i < PlaylistBytes ? i + 1 : PlaylistBytes;
}

std::uint32_t CopyCurrentName(char* destination, std::uint32_t room) {
  if (room == 0) return 0;
  std::uint32_t current, next;
  LocateFirstName(current, next);
  std::uint32_t n = next > current ? next - current - 1 : 0;
  if (n > room - 1) n = room - 1;
  std::memcpy(destination, Playlist.buffer + current, n);
  destination[n] = '\0';
  return n;
}

void FillFromArgument(const char* argument) {
  SetEmpty();
  if (argument == nullptr) return;
  std::uint32_t n = 0;
  for (const char* p = argument; *p != '\0'; ++p) {
    if (*p == '"') continue;
    // The name, its NUL and the closing empty name must all fit.
    if (n + 2 >= PlaylistBytes) {
      SetEmpty();
      return;
    }
    Playlist.buffer[n++] = *p;
  }
  if (n == 0) return;  // only quotes: no name
  Playlist.buffer[n] = '\0';
  Playlist.buffer[n + 1] = '\0';
  Playlist.current = 0;
  Playlist.next = Playlist.end = n + 1;
}

bool AcceptDialogResult(std::uint32_t fileOffset) {
  char* b = Playlist.buffer;
  std::uint32_t firstNul = 0;
  while (firstNul < PlaylistBytes && b[firstNul] != '\0') ++firstNul;
  if (firstNul == 0 || firstNul + 1 >= PlaylistBytes || fileOffset >= PlaylistBytes) {
    SetEmpty();
    return false;
  }
  Playlist.current = fileOffset;
  if (firstNul + 1 == fileOffset) {
    // Directory, NUL, bare names: the first name becomes directory\first.
    if (b[fileOffset] == '\0') {
      SetEmpty();
      return false;
    }
    b[firstNul] = '\\';
    Playlist.next = AfterName(fileOffset);
  } else {
    b[firstNul + 1] = '\0';
    Playlist.next = firstNul + 1;
  }
  std::uint32_t e = Playlist.next;
  while (e < PlaylistBytes && b[e] != '\0') e = AfterName(e);
  if (e >= PlaylistBytes) {
    SetEmpty();
    return false;
  }
  Playlist.end = e;
  return true;
}

bool NothingCurrent() {
  return Playlist.buffer[Playlist.current] == '\0';
}

bool AppendName(const char* name, std::uint32_t length) {
  if (length == 0 || std::memchr(name, '\0', length) != nullptr) return false;
  // After the last track the first name is a bare directory that the pending
  // start message will clear; a name appended behind it would be glued to
  // that directory, so the list starts afresh, empty, at the buffer start
  // (empty even when the name then does not fit: cursors at 0 over the old
  // directory would leave no closing empty name at `end`).
  if (Playlist.buffer[Playlist.current] == '\0') SetEmpty();
  std::uint32_t at = Playlist.end;
  if (length + 2 > PlaylistBytes - at) return false;  // name, its NUL, the closing NUL
  std::memcpy(Playlist.buffer + at, name, length);
  Playlist.buffer[at + length] = '\0';
  Playlist.buffer[at + length + 1] = '\0';
  Playlist.end = at + length + 1;
  if (at == 0) LocateFirstName(Playlist.current, Playlist.next);
  return true;
}

bool AppendBlock(const char* block, std::uint32_t size) {
  const void* nul = std::memchr(block, '\0', size);
  if (nul == nullptr) return false;
  return AppendName(block, static_cast<std::uint32_t>(static_cast<const char*>(nul) - block));
}

void EmptyPlaylist() {
  SetEmpty();
}

bool ExpandFirstFolder() {
  char* b = Playlist.buffer;
  std::uint32_t current, next;
  LocateFirstName(current, next);
  if (b[0] == '\0' || next >= PlaylistBytes || Playlist.end < next || !IsFolder(b)) return true;
  // The names after the folder and the closing empty name wait at the top of
  // the buffer while the folder's names are written from its start.
  const std::uint32_t tail = Playlist.end + 1 - next;
  const std::uint32_t top = PlaylistBytes - tail;
  std::memmove(b + top, b + next, tail);
  std::uint32_t used = 0;
  const bool readable = CollectFolder(b, b, top, used);
  if (!readable || used == 0) {
    if (readable) MarkNoPlayableFile();
    // The folder's name is still first: the failure drops it alone.
    std::memmove(b + next, b + top, tail);
    return false;
  }
  std::memmove(b + used, b + top, tail);
  Playlist.end = used + tail - 1;
  LocateFirstName(Playlist.current, Playlist.next);
  return true;
}

void AdvancePlaylist() {
  char* b = Playlist.buffer;
  const std::uint32_t from = Playlist.next;
  if (from >= PlaylistBytes) {
    SetEmpty();
    return;
  }
  bool path = false;
  for (std::uint32_t i = from; i < PlaylistBytes && b[i] != '\0'; ++i)
    if (IsSeparator(b[i])) path = true;
  const std::uint32_t to = path ? 0 : Playlist.current;
  std::memmove(b + to, b + from, PlaylistBytes - from);
  Playlist.end -= from - to;
  Playlist.next = AfterName(to);
  if (path) {
    std::uint32_t ignored;
    LocateFirstName(Playlist.current, ignored);
  }
}

}  // namespace shell
