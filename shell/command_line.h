// Splitting the command line into the program's name and its one argument.
#pragma once

namespace shell {

// Longest program name looked through for its end.
constexpr int ProgramNameBound = 256;

// The start of the argument inside `text` (a pointer into it), or null when
// there is none. Everything after the program name and the blanks that follow
// it is the argument; its double quotes are left in (the Playlist fill drops
// them).
const char* ArgumentOf(const char* text);

}  // namespace shell
