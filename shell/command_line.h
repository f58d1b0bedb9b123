// Splitting the command line into the program's name and its one argument.
#pragma once

namespace shell {

// Longest program name looked through for its end: MAX_PATH characters of up
// to three UTF-8 bytes each, and its quotes.
constexpr int ProgramNameBound = 3 * 260 + 2;

// The start of the argument inside `text` (a pointer into it), or null when
// there is none. Everything after the program name and the blanks that follow
// it is the argument; its double quotes are left in (the Playlist fill reads
// them).
const char* ArgumentOf(const char* text);

}  // namespace shell
