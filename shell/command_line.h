// The command line: the program's name, its argument, and the names the
// argument holds.
#pragma once
#include <cstdint>

namespace shell {

// Longest program name looked through for its end: MAX_PATH characters of up
// to three UTF-8 bytes each, and its quotes.
constexpr int ProgramNameBound = 3 * 260 + 2;

// The start of the argument inside `text` (a pointer into it), or null when
// there is none. Everything after the program name and the blanks that follow
// it is the argument; its double quotes are left in (the Playlist fill reads
// them).
const char* ArgumentOf(const char* text);

// Writes the names `argument` holds into `out`, each with its NUL, closed by
// an empty name, double quotes left out: the whole argument as one name, or
// (split) the names as Windows parts a command line into arguments, blanks
// and tabs separating them outside double quotes. Gives the bytes of the
// names, 0 when there is none or they and the closing empty name do not fit
// into `room` bytes.
std::uint32_t NamesOf(const char* argument, bool split, char* out, std::uint32_t room);

}  // namespace shell
