// Folders handed to the player: each is replaced by the WAV and MP3 files
// under it, in name order without regard to case, a folder's own files before
// its subfolders, each subfolder in name order, depth first.
#pragma once
#include <cstdint>

namespace shell {

// Listing a folder (folder_listing.cpp: Win32, or POSIX for the native tests).
// Paths are joined with backslashes as on Windows.

// Whether `path` names a folder.
bool IsFolder(const char* path);

// Whether `path` names a file or a folder that is there.
bool Exists(const char* path);

// Calls take(context, name, isFolder) for every entry of the folder `path`
// except "." and ".."; false, with the system's error code, when the folder
// cannot be read. Links to folders are passed over: they can lead back up.
using TakeEntry = void (*)(void* context, const char* name, bool isFolder);
bool ListFolder(const char* path, TakeEntry take, void* context);

// Sets the system's error code to "file not found": a folder with nothing to play.
void MarkNoPlayableFile();

// Name order: character by character (UTF-8 sequences as code points, any
// other byte as its Latin-1 character), letters of the Latin, Greek and
// Cyrillic alphabets folded to lower case; names that differ only in case
// in byte order. Negative, zero or positive as for strcmp.
int CompareNames(const char* a, const char* b);

// Writes the full names of the playable files under `folder` (engine's
// KindOfName), in play order, each with its NUL, into `out`: as many whole
// names as fit into `room` bytes; `used` is the bytes written. `folder` may
// lie in `out`. Each folder is listed once and its entries sorted once. False,
// with the system's error code, when the folder itself cannot be read; a
// subfolder that cannot be read is passed over.
bool CollectFolder(const char* folder, char* out, std::uint32_t room, std::uint32_t& used);

}  // namespace shell
