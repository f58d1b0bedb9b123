// The Playlist: the names still to play, in one fixed buffer of NUL-terminated
// ANSI names closed by an empty name. Its first name is the track that plays or
// is about to start. A bare name (no backslash, no colon) takes over the
// directory of the name it replaces.
//
// The user-interface thread alone reads and writes it.
#pragma once
#include <cstdint>


namespace shell {

// Room for more than 10,000 full paths (a music library dropped whole). The
// record is static and zero: it takes no room in the program file, and its
// pages are committed only as names reach them.
constexpr std::uint32_t PlaylistBytes = 1 << 22;

// One name with its NUL: MAX_PATH characters of up to three UTF-8 bytes each.
constexpr std::uint32_t NameBytes = 3 * 260 + 1;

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

// Copies the second name with its NUL into destination as it will stand
// once it is first (a bare name joined to the first name's directory); false
// when there is none or it does not fit into `room` bytes.
bool CopyNextName(char* destination, std::uint32_t room);

// The command-line argument (null for none) becomes the list: one name when,
// double quotes left out, it names a file or folder that is there, blanks and
// all; else the names it holds as Windows parts them (NamesOf), each quoted
// or set off by blanks (Send To, a drop on the program's icon, scripts). An
// argument that does not fit leaves the list empty.
void FillFromArgument(const char* argument);

// Appends the open dialog's result (as GetOpenFileNameA leaves it in its own
// buffer, NUL-closed): one full path, or a directory followed by bare names,
// the first joined to the directory. What fits is appended; false when
// nothing was.
bool AcceptDialogResult(const char* result, std::uint32_t fileOffset);

// Appends one name of `length` bytes (no NUL among them) and the closing empty
// name, whole or not at all: false when it does not fit or is empty.
bool AppendName(const char* name, std::uint32_t length);

// Appends the names of a block of `size` bytes, each with its NUL, closed by
// an empty name or by the block's end (a second start's hand-off): as many
// as fit, in order. A name without its NUL inside the block is left out.
void AppendBlock(const char* block, std::uint32_t size);

// The list is empty: nothing is current.
bool NothingCurrent();

// The buffer part of clearing: the empty list.
void EmptyPlaylist();

// When the first name names a folder, it is replaced by the playable files
// under it (CollectFolder), ahead of the names after it: as many as fit, the
// rest left out. False when none is there (the error code: file not found),
// or the folder cannot be read (the system's code); the list is then empty.
bool ExpandFirstFolder();

// Drops the first name: the second becomes first, a bare one inheriting the
// first name's directory. After the last name the list is empty.
void AdvancePlaylist();

}  // namespace shell
