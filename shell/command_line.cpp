#include "shell/command_line.h"

namespace shell {

const char* ArgumentOf(const char* text) {
  const char* p = text;
  const char stop = *p == '"' ? '"' : ' ';
  if (stop == '"') ++p;
  int looked = 0;
  while (*p != '\0' && *p != stop) {
    // A program name longer than the bound yields no argument rather than
    // handing its tail over as a file name.
    if (++looked >= ProgramNameBound) return nullptr;
    ++p;
  }
  if (*p == '\0') return nullptr;
  ++p;  // the closing quote or the first blank
  while (*p == ' ') ++p;
  return *p != '\0' ? p : nullptr;
}

// CommandLineToArgvW's rules, written here rather than called: shell32's is
// wide only, hands back a block to LocalFree, and each name would be made
// UTF-8 again. One of its rules is left out on purpose: a backslash before a
// double quote does not escape it, since no file name holds a quote and
// "M:\" and "D:\Music\" (a drive, a folder) must keep their backslash.
std::uint32_t NamesOf(const char* argument, bool split, char* out, std::uint32_t room) {
  bool quoted = false;
  // Blanks and tabs separate; so do the other control characters, which no
  // name holds (one comparison for all).
  const unsigned char separator = split ? ' ' : '\0';
  std::uint32_t n = 0, end = 0;
  for (const char* p = argument;; ++p) {
    const auto c = static_cast<unsigned char>(*p);
    if (c == '"') {
      quoted = !quoted;
      continue;
    }
    if (quoted ? c != '\0' : c > separator) {
      // The name, its NUL and the closing empty name must all fit.
      if (n + 2 >= room) {
        end = 0;
        break;
      }
      out[n++] = static_cast<char>(c);
      continue;
    }
    // A name ends here, unless nothing came since the last one (blanks
    // between names, or only quotes).
    if (n != end) {
      out[n++] = '\0';
      end = n;
    }
    if (c == '\0') break;
  }
  out[end] = '\0';
  return end;
}

}  // namespace shell
