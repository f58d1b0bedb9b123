#include "shell/folder.h"

#include <cstdlib>
#include <cstring>

#include "engine/track_source.h"

namespace shell {

namespace {

constexpr std::uint32_t PathBytes = 1024;     // the folder being looked through
constexpr std::uint32_t EntryBytes = 1 << 21;  // the listings of the folders being walked, one per level
constexpr std::uint32_t MostEntries = 1 << 16;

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

// The folder being looked through.
char Path[PathBytes];
std::uint32_t RootLength;
std::uint32_t RootChildStart;  // where a name joined to the root folder begins

// The entries taken from the listings of the folders on the way down, each a
// kind byte (1 for a folder) and the name with its NUL; Index holds where
// each begins, a listing's entries side by side and sorted by name. What does
// not fit (a folder of tens of thousands of entries) is left out.
char Entries[EntryBytes];
std::uint32_t EntryTop;
std::uint32_t Index[MostEntries];
std::uint32_t IndexTop;

void Take(void*, const char* name, bool isFolder) {
  if (!isFolder && engine::KindOfName(name) == engine::NameKind::Other) return;
  const std::uint32_t n = static_cast<std::uint32_t>(std::strlen(name));
  if (IndexTop == MostEntries || n + 2 > EntryBytes - EntryTop) return;
  Index[IndexTop++] = EntryTop;
  Entries[EntryTop] = isFolder;
  std::memcpy(Entries + EntryTop + 1, name, n + 1);
  EntryTop += n + 2;
}

int ByName(const void* a, const void* b) {
  return CompareNames(Entries + *static_cast<const std::uint32_t*>(a) + 1,
                      Entries + *static_cast<const std::uint32_t*>(b) + 1);
}

struct Output {
  char* out;
  std::uint32_t room;
  std::uint32_t used;
  bool full;
};

// The folder Path[0, at): its playable files in name order, then each of its
// subfolders the same way. False when it cannot be read.
bool Walk(std::uint32_t at, Output& o) {
  const std::uint32_t entryBase = EntryTop;
  const std::uint32_t first = IndexTop;
  Path[at] = '\0';
  if (!ListFolder(Path, Take, nullptr)) return false;
  const std::uint32_t last = IndexTop;
  std::qsort(Index + first, last - first, sizeof *Index, ByName);
  // After a backslash, unless the root folder given ends in a separator of its own.
  const std::uint32_t start = at == RootLength ? RootChildStart : at + 1;
  for (char folders = 0; folders < 2; ++folders)
    for (std::uint32_t i = first; i < last && !o.full; ++i) {
      const char* entry = Entries + Index[i];
      if (*entry != folders) continue;
      const char* name = entry + 1;
      const std::uint32_t n = static_cast<std::uint32_t>(std::strlen(name));
      if (folders) {
        if (start + n + 1 > PathBytes) continue;  // too deep to name: passed over
        if (start > at) Path[at] = '\\';
        std::memcpy(Path + start, name, n + 1);
        Walk(start + n, o);
        continue;
      }
      if (start + n + 1 > o.room - o.used) {
        o.full = true;
        break;
      }
      char* to = o.out + o.used;
      std::memmove(to, Path, at);
      if (start > at) to[at] = '\\';
      std::memcpy(to + start, name, n + 1);
      o.used += start + n + 1;
    }
  EntryTop = entryBase;
  IndexTop = first;
  return true;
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

  Output o{out, room, 0, false};
  if (!Walk(RootLength, o)) return false;
  used = o.used;
  return true;
}

}  // namespace shell
