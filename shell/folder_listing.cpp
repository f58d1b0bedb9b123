/*
 * Answers whether a path exists or is a folder, and passes a folder's entries one by one to a
 * callback, once through Win32 and once through POSIX calls. Order and choice of files are left to
 * the caller. The buffers are static, so listings must not overlap: a callback that listed another
 * folder would overwrite them, which is why the walk descends only after ListFolder has returned.
 */
#include <cstring>

#include "shell/folder.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#include <dirent.h>
#include <sys/stat.h>
#endif

namespace shell {

namespace {
constexpr std::size_t PatternBytes = 1100;  // a folder as long as the walk looks through, and the rest
}

#ifdef _WIN32

bool IsFolder(const char* path) {
  // The failure value has all bits set, the directory bit too, so it must be ruled out first.
  const DWORD attributes = GetFileAttributesA(path);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool Exists(const char* path) { return GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES; }

// Listed through the wide calls: an entry's name may take up to three UTF-8
// bytes a character, more than the 260 bytes of WIN32_FIND_DATAA's name.
bool ListFolder(const char* path, TakeEntry take, void* context) {
  static char pattern[PatternBytes];
  static wchar_t widePattern[PatternBytes];
  static char name[3 * MAX_PATH];
  const std::size_t n = std::strlen(path);
  if (n + 3 > sizeof pattern) {
    SetLastError(ERROR_FILENAME_EXCED_RANGE);
    return false;
  }
  std::memcpy(pattern, path, n);
  const char last = n > 0 ? path[n - 1] : '\\';
  std::memcpy(pattern + n, last == '\\' || last == '/' || last == ':' ? "*" : "\\*", 3);
  if (!MultiByteToWideChar(CP_ACP, 0, pattern, -1, widePattern, PatternBytes)) return false;
  WIN32_FIND_DATAW found;
  // Without the short names, and in large batches: one round trip for many entries.
  HANDLE search =
      FindFirstFileExW(widePattern, FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
  // A drive's root has no "." entry, so an empty one matches nothing: that counts as success
  // without a single call of take.
  if (search == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_FILE_NOT_FOUND;  // an empty drive
  do {
    const wchar_t* wide = found.cFileName;
    if (wide[0] == '.' && (wide[1] == '\0' || (wide[1] == '.' && wide[2] == '\0'))) continue;
    const DWORD attributes = found.dwFileAttributes;
    const bool folder = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    if (folder && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) continue;
    // A name of 259 UTF-16 units needs at most 777 UTF-8 bytes and a NUL, which fits the 780 here.
    if (WideCharToMultiByte(CP_ACP, 0, wide, -1, name, sizeof name, nullptr, nullptr) == 0) continue;
    take(context, name, folder);
  } while (FindNextFileW(search, &found));
  FindClose(search);
  return true;
}

void MarkNoPlayableFile() { SetLastError(ERROR_FILE_NOT_FOUND); }

#else

namespace {

// Holds the longest case exactly: 1099 bytes of path, a slash, then an entry of 255 bytes with its
// NUL make 1356.
char Native[PatternBytes + 256];

// The path with slashes for backslashes; false when it is too long.
bool ToNative(const char* path) {
  const std::size_t n = std::strlen(path);
  if (n + 1 > PatternBytes) {
    errno = ENAMETOOLONG;
    return false;
  }
  for (std::size_t i = 0; i <= n; ++i) Native[i] = path[i] == '\\' ? '/' : path[i];
  return true;
}

}  // namespace

bool IsFolder(const char* path) {
  struct stat st{};
  return ToNative(path) && ::stat(Native, &st) == 0 && S_ISDIR(st.st_mode);
}

bool Exists(const char* path) {
  struct stat st{};
  return ToNative(path) && ::stat(Native, &st) == 0;
}

bool ListFolder(const char* path, TakeEntry take, void* context) {
  if (!ToNative(path)) return false;
  DIR* folder = ::opendir(Native);
  if (folder == nullptr) return false;
  std::size_t n = std::strlen(Native);
  // The slash replaces the NUL; each entry is then written at the same n, over the one before.
  if (n > 0 && Native[n - 1] != '/') Native[n++] = '/';
  while (const dirent* entry = ::readdir(folder)) {
    const char* name = entry->d_name;
    if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
    const std::size_t length = std::strlen(name);
    if (n + length + 1 > sizeof Native) continue;
    std::memcpy(Native + n, name, length + 1);
    struct stat st{};
    if (::lstat(Native, &st) != 0) continue;
    // lstat describes the link itself; stat then refills st from its target, so a link to a file
    // passes the next test as a regular file, while a dangling one is dropped.
    if (S_ISLNK(st.st_mode) && (::stat(Native, &st) != 0 || S_ISDIR(st.st_mode))) continue;
    if (S_ISDIR(st.st_mode) || S_ISREG(st.st_mode)) take(context, name, S_ISDIR(st.st_mode));
  }
  ::closedir(folder);
  return true;
}

void MarkNoPlayableFile() { errno = ENOENT; }

#endif

}  // namespace shell
