#include "shell/folder.h"

#include <cstring>

namespace shell {

namespace {

constexpr std::uint32_t NameBytes = 260;   // one entry's name with its NUL, as FindFirstFileA gives it
constexpr std::uint32_t PathBytes = 1024;  // the folder being looked through
constexpr int BatchNames = 32;             // files taken in order from one listing

// One character of a name: a UTF-8 sequence as its code point, any other
// byte as itself (which is its Latin-1 character).
std::uint32_t NextCharacter(const unsigned char*& p) {
  const std::uint32_t lead = *p++;
  if (lead < 0xC2 || lead > 0xF4) return lead;
  const int more = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : 1;
  std::uint32_t c = lead & (0x3F >> more);
  for (int i = 0; i < more; ++i) {
    if ((p[i] & 0xC0) != 0x80) return lead;  // stops at the NUL too
    c = c << 6 | (p[i] & 0x3F);
  }
  p += more;
  return c;
}

std::uint32_t LowerCase(std::uint32_t c) {
  if (c >= 'A' && c <= 'Z') return c + 0x20;
  if (c < 0xC0) return c;
  if (c <= 0xDE) return c == 0xD7 ? c : c + 0x20;  // Latin-1, but for the multiplication sign
  if (c >= 0x100 && c <= 0x17F) {
    // Latin Extended-A: capitals and small letters in pairs, with two
    // changes of step; the Turkish dotted and dotless I are left alone.
    if (c == 0x130 || c == 0x131 || c == 0x138 || c == 0x149 || c == 0x17F) return c;
    if (c == 0x178) return 0xFF;
    const bool oddCapitals = (c >= 0x139 && c <= 0x148) || c >= 0x179;
    return oddCapitals ? c + (c & 1) : c | 1;
  }
  if (c >= 0x391 && c <= 0x3AB && c != 0x3A2) return c + 0x20;  // Greek
  if (c >= 0x400 && c <= 0x40F) return c + 0x50;                // Cyrillic
  if (c >= 0x410 && c <= 0x42F) return c + 0x20;
  return c;
}

// The folder being looked through, and below it the path of the subfolder
// last entered from it.
char Path[PathBytes];
std::uint32_t RootLength;
std::uint32_t RootChildStart;  // where a name joined to the root folder begins
char LastChild[NameBytes];
char LastFile[NameBytes];

// The first names of one listing in order: names in fixed slots, Order
// the slots sorted.
char Batch[BatchNames][NameBytes];
std::uint8_t Order[BatchNames];

struct Selection {
  const char* after;  // only names after this one; null for all
  bool folders;       // subfolders, or else playable files
  int capacity;
  int count;
};

void Take(void* context, const char* name, bool isFolder) {
  auto& s = *static_cast<Selection*>(context);
  if (isFolder != s.folders || (!isFolder && !IsPlayableName(name))) return;
  const std::size_t n = std::strlen(name);
  if (n >= NameBytes || (s.after != nullptr && CompareNames(name, s.after) <= 0)) return;
  int at = s.count;
  while (at > 0 && CompareNames(name, Batch[Order[at - 1]]) < 0) --at;
  if (at == s.capacity) return;
  // When full, the last slot's name is the one dropped.
  const std::uint8_t slot = static_cast<std::uint8_t>(s.count < s.capacity ? s.count++ : Order[s.capacity - 1]);
  for (int i = s.count - 1; i > at; --i) Order[i] = Order[i - 1];
  Order[at] = slot;
  std::memcpy(Batch[slot], name, n + 1);
}

// Where a name joined to the folder Path[0, at) begins: after a backslash,
// unless the root folder given ends in a separator of its own.
std::uint32_t ChildStart(std::uint32_t at) { return at == RootLength ? RootChildStart : at + 1; }

enum class Files { Done, Full, Unreadable };

struct Output {
  char* out;
  std::uint32_t room;
  std::uint32_t used;
};

// Writes the playable files of the folder Path[0, at) in name order.
Files AddFiles(std::uint32_t at, Output& o) {
  const std::uint32_t start = ChildStart(at);
  Selection s{nullptr, false, BatchNames, 0};
  for (;;) {
    Path[at] = '\0';
    s.count = 0;
    if (!ListFolder(Path, Take, &s)) return Files::Unreadable;
    for (int i = 0; i < s.count; ++i) {
      const char* name = Batch[Order[i]];
      const std::uint32_t n = static_cast<std::uint32_t>(std::strlen(name));
      char* to = o.out + o.used;
      if (start + n + 1 > o.room - o.used) return Files::Full;
      std::memmove(to, Path, at);
      if (start > at) to[at] = '\\';
      std::memcpy(to + start, name, n + 1);
      o.used += start + n + 1;
    }
    if (s.count < BatchNames) return Files::Done;
    std::memcpy(LastFile, Batch[Order[BatchNames - 1]], NameBytes);
    s.after = LastFile;
  }
}

}  // namespace

int CompareNames(const char* a, const char* b) {
  const auto* p = reinterpret_cast<const unsigned char*>(a);
  const auto* q = reinterpret_cast<const unsigned char*>(b);
  for (;;) {
    const std::uint32_t x = LowerCase(NextCharacter(p));
    const std::uint32_t y = LowerCase(NextCharacter(q));
    if (x != y) return x < y ? -1 : 1;
    if (x == 0) break;
  }
  return std::strcmp(a, b);
}

bool IsPlayableName(const char* name) {
  const std::size_t n = std::strlen(name);
  if (n < 4 || name[n - 4] != '.') return false;
  const char* e = name + n - 3;
  const auto is = [&](const char* lower) {
    for (int i = 0; i < 3; ++i)
      if ((e[i] | 0x20) != lower[i]) return false;
    return true;
  };
  return is("wav") || is("mp3");
}

bool CollectFolder(const char* folder, char* out, std::uint32_t room, std::uint32_t& used) {
  used = 0;
  const std::uint32_t length = static_cast<std::uint32_t>(std::strlen(folder));
  if (length == 0 || length + 2 > PathBytes) {
    MarkNoPlayableFile();
    return false;
  }
  std::memcpy(Path, folder, length + 1);
  RootLength = length;
  const char last = Path[length - 1];
  RootChildStart = last == '\\' || last == '/' || last == ':' ? length : length + 1;

  Output o{out, room, 0};
  std::uint32_t at = RootLength;
  Files files = AddFiles(at, o);
  if (files == Files::Unreadable) return false;
  bool afterChild = false;
  while (files != Files::Full) {
    // The next subfolder of Path[0, at) in name order.
    Path[at] = '\0';
    Selection s{afterChild ? LastChild : nullptr, true, 1, 0};
    if (ListFolder(Path, Take, &s) && s.count == 1) {
      const char* child = Batch[Order[0]];
      const std::uint32_t n = static_cast<std::uint32_t>(std::strlen(child));
      const std::uint32_t start = ChildStart(at);
      afterChild = true;
      if (start + n + 1 > PathBytes) {
        std::memcpy(LastChild, child, n + 1);  // too deep to name: passed over
        continue;
      }
      if (start > at) Path[at] = '\\';
      std::memcpy(Path + start, child, n + 1);
      at = start + n;
      afterChild = false;
      files = AddFiles(at, o);
      continue;
    }
    if (at == RootLength) break;
    // Back up to the parent, which goes on after this subfolder.
    std::uint32_t up = at;
    while (up > RootChildStart && Path[up - 1] != '\\') --up;
    std::memcpy(LastChild, Path + up, at - up);
    LastChild[at - up] = '\0';
    at = up == RootChildStart ? RootLength : up - 1;
    afterChild = true;
  }
  used = o.used;
  return true;
}

}  // namespace shell
