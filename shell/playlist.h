// The Playlist: the names still to play, in one fixed buffer of NUL-terminated
// ANSI names closed by an empty name. Its first name is the track that plays or
// is about to start. A bare name (no backslash, no colon) takes over the
// directory of the name it replaces.
//
// The user-interface thread alone reads and writes it.
#pragma once
#include <cstdint>


namespace shell {

constexpr std::uint32_t PlaylistBytes = 16384;

struct PlaylistRecord {
  char buffer[PlaylistBytes];
  std::uint32_t current;  // start of the first name's file-name part
  std::uint32_t next;     // start of the second name
  std::uint32_t end;      // the closing empty name, where appends go
};
// Defined in playlist.cpp, not inline: the MinGW build puts zero-filled inline
// variables into the file's data instead of leaving them to the loader.
extern PlaylistRecord Playlist;

// Position of the first name's file-name part and of the byte after its NUL.
void LocateFirstName(std::uint32_t& current, std::uint32_t& next);

// Copies the first name's file-name part with its NUL into destination
// (cut to room - 1 bytes) and returns its length.
std::uint32_t CopyCurrentName(char* destination, std::uint32_t room);

// The command-line argument (null for none), double quotes left out, becomes
// the only name. An argument that does not fit leaves the list empty.
void FillFromArgument(const char* argument);

// Fix-up after the open dialog wrote its result into the buffer: either one
// full path, or a directory followed by bare names. False leaves the list
// empty (nothing usable was written).
bool AcceptDialogResult(std::uint32_t fileOffset);

// Appends one name of `length` bytes (no NUL among them) and the closing empty
// name, whole or not at all: false when it does not fit or is empty.
bool AppendName(const char* name, std::uint32_t length);

// Appends the name a second start left in its shared block of `size` bytes;
// a block without a NUL holds no name.
bool AppendBlock(const char* block, std::uint32_t size);

// The first name has no file-name part: nothing is current.
bool NothingCurrent();

// The buffer part of clearing: the empty list.
void EmptyPlaylist();

// When the first name names a folder, it is replaced by the playable files
// under it (CollectFolder), ahead of the names after it: as many as fit, the
// rest left out. False when none is there (the error code: file not found),
// or the folder cannot be read (the system's code); the list is then empty.
bool ExpandFirstFolder();

// Drops the first name: the second becomes first, a bare one inheriting the
// first name's directory. After the last name the first name is left as a
// bare directory and nothing is current.
void AdvancePlaylist();

}  // namespace shell
