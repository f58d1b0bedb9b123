#include "shell/playlist.h"

#include <cstring>

#include "shell/command_line.h"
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

// Where the name at `from` stands once it is first: a bare name after the
// first name's directory, a name with a path at the start.
std::uint32_t PlaceOfName(std::uint32_t from) {
  for (std::uint32_t i = from; i < PlaylistBytes && Playlist.buffer[i] != '\0'; ++i)
    if (IsSeparator(Playlist.buffer[i])) return 0;
  return Playlist.current;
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

bool CopyNextName(char* destination, std::uint32_t room) {
  const std::uint32_t from = Playlist.next;
  if (from >= Playlist.end) return false;
  const std::uint32_t to = PlaceOfName(from), bytes = AfterName(from) - from;  // with its NUL
  if (to + bytes > room) return false;
  std::memcpy(destination, Playlist.buffer, to);
  std::memcpy(destination + to, Playlist.buffer + from, bytes);
  return true;
}

void FillFromArgument(const char* argument) {
  SetEmpty();
  if (argument == nullptr) return;
  // First the whole line: one name that is there, blanks and all, as a
  // script or a shortcut may pass it unquoted, stays whole.
  std::uint32_t end;
  for (bool split = false;; split = true) {
    end = NamesOf(argument, split, Playlist.buffer, PlaylistBytes);
    if (split || Exists(Playlist.buffer)) break;
  }
  Playlist.end = end;
  if (end != 0) Playlist.next = AfterName(0);
}

bool AcceptDialogResult(const char* result, std::uint32_t fileOffset) {
  const std::uint32_t folder = static_cast<std::uint32_t>(std::strlen(result));
  if (folder == 0) return false;
  if (folder + 1 != fileOffset) return AppendName(result, folder);
  // A multiple selection: the folder, a NUL, the bare names, an empty name.
  static char joined[2 * NameBytes];
  const char* bare = result + fileOffset;
  std::uint32_t n = static_cast<std::uint32_t>(std::strlen(bare));
  if (n == 0 || folder + 1 + n > sizeof joined) return false;
  std::memcpy(joined, result, folder);
  joined[folder] = '\\';
  std::memcpy(joined + folder + 1, bare, n);
  if (!AppendName(joined, folder + 1 + n)) return false;
  for (bare += n + 1; *bare != '\0'; bare += n + 1) {
    n = static_cast<std::uint32_t>(std::strlen(bare));
    if (!AppendName(bare, n)) break;
  }
  return true;
}

bool NothingCurrent() {
  return Playlist.buffer[0] == '\0';
}

bool AppendName(const char* name, std::uint32_t length) {
  if (length == 0 || std::memchr(name, '\0', length) != nullptr) return false;
  std::uint32_t at = Playlist.end;
  if (length + 2 > PlaylistBytes - at) return false;  // name, its NUL, the closing NUL
  std::memcpy(Playlist.buffer + at, name, length);
  Playlist.buffer[at + length] = '\0';
  Playlist.buffer[at + length + 1] = '\0';
  Playlist.end = at + length + 1;
  if (at == 0) LocateFirstName(Playlist.current, Playlist.next);
  return true;
}

void AppendBlock(const char* block, std::uint32_t size) {
  for (std::uint32_t at = 0; at < size && block[at] != '\0';) {
    const void* nul = std::memchr(block + at, '\0', size - at);
    if (nul == nullptr) return;
    const auto n = static_cast<std::uint32_t>(static_cast<const char*>(nul) - (block + at));
    if (!AppendName(block + at, n)) return;
    at += n + 1;
  }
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
  // After the last name (a folder's name that ends in a backslash leaves no
  // file-name part, so emptiness is not told by that).
  if (from >= Playlist.end) {
    SetEmpty();
    return;
  }
  const std::uint32_t to = PlaceOfName(from);
  std::memmove(b + to, b + from, Playlist.end + 1 - from);
  Playlist.end -= from - to;
  Playlist.next = AfterName(to);
  if (to == 0) {
    std::uint32_t ignored;
    LocateFirstName(Playlist.current, ignored);
  }
}

}  // namespace shell
