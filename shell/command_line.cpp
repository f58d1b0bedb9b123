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

}  // namespace shell
