#include "engine/media_file.h"

#include <cstring>

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace engine {

namespace {
// Read-ahead: a frame of MP3 is a few hundred bytes, and each ReadFile is a
// system call (under Wine a costly one). Reads come out of this block; what
// a read wants beyond it, a block or more, goes straight to the file (the WAV
// halves).
// It is small, so that a file cut short while it plays still ends near where
// its data end.
constexpr std::uint32_t AheadBytes = 16 * 1024;
std::uint8_t Ahead[AheadBytes];
std::uint32_t AheadAt = 0, AheadFill = 0;
}  // namespace

#ifdef _WIN32

namespace {
HANDLE MediaFile = INVALID_HANDLE_VALUE;
// ReadBytesAt's own handle: a read at an offset moves the pointer of the
// handle it goes through. Without it (a failed second open) every such read
// gets nothing, and a seek walk is abandoned.
HANDLE AheadFile = INVALID_HANDLE_VALUE;

// Others may go on writing, renaming or deleting the file while it plays: it
// plays on from the open handle, and ends where its data ends if it shrinks.
HANDLE OpenForReading(const char* name) {
  return CreateFileA(name, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                     FILE_ATTRIBUTE_ARCHIVE | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
}

void Close(HANDLE& file) {
  if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
  file = INVALID_HANDLE_VALUE;
}
}  // namespace

bool OpenMedia(const char* name) {
  MediaFile = OpenForReading(name);
  if (MediaFile == INVALID_HANDLE_VALUE) return false;
  AheadFile = OpenForReading(name);
  return true;
}

void CloseMedia() {
  AheadAt = AheadFill = 0;
  Close(AheadFile);
  Close(MediaFile);
}

std::uint32_t MediaSize() { return GetFileSize(MediaFile, nullptr); }

namespace {
std::uint32_t ReadDirect(void* destination, std::uint32_t n) {
  DWORD got = 0;
  if (!ReadFile(MediaFile, destination, n, &got, nullptr)) return 0;
  return got;
}

std::int32_t MoveTo(std::int32_t offset) {
  return static_cast<std::int32_t>(SetFilePointer(MediaFile, offset, nullptr, FILE_BEGIN));
}

std::int32_t FilePosition() { return static_cast<std::int32_t>(SetFilePointer(MediaFile, 0, nullptr, FILE_CURRENT)); }
}  // namespace

std::uint32_t ReadBytesAt(std::uint32_t offset, void* destination, std::uint32_t n) {
  OVERLAPPED at{};
  at.Offset = offset;
  DWORD got = 0;
  if (!ReadFile(AheadFile, destination, n, &got, &at)) return 0;
  return got;
}

std::uint32_t LastSystemError() { return GetLastError(); }

void ClearSystemError() { SetLastError(ERROR_SUCCESS); }

void MarkBadFormat() {
  if (GetLastError() == ERROR_SUCCESS) SetLastError(ERROR_BAD_FORMAT);
}

#else

namespace {
int MediaFile = -1;
}

bool OpenMedia(const char* name) {
  MediaFile = ::open(name, O_RDONLY);
  if (MediaFile < 0) return false;
  struct stat st{};
  // A directory opens on POSIX but not with CreateFileA: refuse it the same way.
  if (::fstat(MediaFile, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(MediaFile);
    MediaFile = -1;
    errno = EISDIR;
    return false;
  }
  return true;
}

void CloseMedia() {
  AheadAt = AheadFill = 0;
  if (MediaFile >= 0) ::close(MediaFile);
  MediaFile = -1;
}

std::uint32_t MediaSize() {
  struct stat st{};
  if (::fstat(MediaFile, &st) != 0) return 0;
  return static_cast<std::uint32_t>(st.st_size);
}

namespace {
std::uint32_t ReadDirect(void* destination, std::uint32_t n) {
  auto* out = static_cast<unsigned char*>(destination);
  std::uint32_t got = 0;
  while (got < n) {
    ssize_t r = ::read(MediaFile, out + got, n - got);
    if (r <= 0) break;
    got += static_cast<std::uint32_t>(r);
  }
  return got;
}

std::int32_t MoveTo(std::int32_t offset) { return static_cast<std::int32_t>(::lseek(MediaFile, offset, SEEK_SET)); }

std::int32_t FilePosition() { return static_cast<std::int32_t>(::lseek(MediaFile, 0, SEEK_CUR)); }
}  // namespace

std::uint32_t ReadBytesAt(std::uint32_t offset, void* destination, std::uint32_t n) {
  auto* out = static_cast<unsigned char*>(destination);
  std::uint32_t got = 0;
  while (got < n) {
    ssize_t r = ::pread(MediaFile, out + got, n - got, static_cast<off_t>(offset) + got);
    if (r <= 0) break;
    got += static_cast<std::uint32_t>(r);
  }
  return got;
}

std::uint32_t LastSystemError() { return static_cast<std::uint32_t>(errno); }

void ClearSystemError() { errno = 0; }

void MarkBadFormat() {
  if (errno == 0) errno = ENOEXEC;
}

#endif

namespace {
std::uint32_t TakeAhead(std::uint8_t* to, std::uint32_t n) {
  if (n > AheadFill - AheadAt) n = AheadFill - AheadAt;
  std::memcpy(to, Ahead + AheadAt, n);
  AheadAt += n;
  return n;
}
}  // namespace

std::uint32_t ReadBytes(void* destination, std::uint32_t n) {
  auto* out = static_cast<std::uint8_t*>(destination);
  std::uint32_t got = TakeAhead(out, n);
  if (got == n) return got;
  if (n - got >= AheadBytes) return got + ReadDirect(out + got, n - got);
  AheadFill = ReadDirect(Ahead, AheadBytes);
  AheadAt = 0;
  return got + TakeAhead(out + got, n - got);
}

std::int32_t SeekFrom(std::int32_t offset) {
  AheadAt = AheadFill = 0;
  return MoveTo(offset);
}

std::int32_t SeekBy(std::int32_t delta) {
  const std::int32_t at = FilePosition() - static_cast<std::int32_t>(AheadFill - AheadAt);
  return delta == 0 ? at : SeekFrom(at + delta);
}

bool ReadDword(std::uint32_t& value) {
  unsigned char b[4];
  if (ReadBytes(b, 4) != 4) return false;
  value = b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<std::uint32_t>(b[3]) << 24);
  return true;
}

}  // namespace engine
