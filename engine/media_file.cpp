/*
 * Reads a file in order through a small read-ahead buffer, or at a given offset without moving
 * that sequential place, over Win32 handles or POSIX descriptors. The bytes from aheadAt to
 * aheadFill are read but not yet taken, so the system's file position runs ahead of the caller's
 * by that many. Opening, closing and seeking empty the buffer; SeekBy subtracts the untaken bytes
 * to find the caller's place. Positioned reads bypass the buffer.
 */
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

#ifdef _WIN32

namespace {
// Others may go on writing, renaming or deleting the file while it plays: it
// plays on from the open handle, and ends where its data ends if it shrinks.
HANDLE OpenForReading(const char* name) {
  HANDLE h = CreateFileA(name, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_ARCHIVE | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  // Null stands for "not open", so the later tests and Close need no second sentinel.
  return h == INVALID_HANDLE_VALUE ? nullptr : h;
}

void Close(void*& file) {
  if (file) CloseHandle(file);
  file = nullptr;
}

std::uint32_t ReadDirect(MediaFile& f, void* destination, std::uint32_t n) {
  DWORD got = 0;
  if (!ReadFile(f.handle, destination, n, &got, nullptr)) return 0;
  return got;
}

std::int32_t MoveTo(MediaFile& f, std::int32_t offset) {
  // A failed move comes back as -1, as lseek's does.
  return static_cast<std::int32_t>(SetFilePointer(f.handle, offset, nullptr, FILE_BEGIN));
}

std::int32_t FilePosition(MediaFile& f) {
  return static_cast<std::int32_t>(SetFilePointer(f.handle, 0, nullptr, FILE_CURRENT));
}
}  // namespace

bool OpenMedia(MediaFile& f, const char* name) {
  f.aheadAt = f.aheadFill = 0;
  f.handle = OpenForReading(name);
  if (!f.handle) return false;
  // ReadFile with an OVERLAPPED offset still moves a synchronous handle's pointer, so positioned
  // reads get a handle of their own. If this second open fails, the file still opens and
  // ReadBytesAt returns 0.
  f.aheadHandle = OpenForReading(name);
  return true;
}

void CloseMedia(MediaFile& f) {
  f.aheadAt = f.aheadFill = 0;
  Close(f.aheadHandle);
  Close(f.handle);
}

std::uint32_t MediaSize(MediaFile& f) { return GetFileSize(f.handle, nullptr); }

std::uint32_t ReadBytesAt(MediaFile& f, std::uint32_t offset, void* destination, std::uint32_t n) {
  OVERLAPPED at{};
  at.Offset = offset;
  DWORD got = 0;
  if (!f.aheadHandle || !ReadFile(f.aheadHandle, destination, n, &got, &at)) return 0;
  return got;
}

std::uint32_t LastSystemError() { return GetLastError(); }

void ClearSystemError() { SetLastError(ERROR_SUCCESS); }

void MarkBadFormat() {
  if (GetLastError() == ERROR_SUCCESS) SetLastError(ERROR_BAD_FORMAT);
}

#else

namespace {
// Stored one higher, so that 0 means closed while descriptor 0 stays usable.
int Descriptor(const MediaFile& f) { return f.descriptorPlusOne - 1; }

std::uint32_t ReadDirect(MediaFile& f, void* destination, std::uint32_t n) {
  auto* out = static_cast<unsigned char*>(destination);
  std::uint32_t got = 0;
  // read may return fewer bytes than asked before the end; an error keeps what has already
  // arrived.
  while (got < n) {
    ssize_t r = ::read(Descriptor(f), out + got, n - got);
    if (r <= 0) break;
    got += static_cast<std::uint32_t>(r);
  }
  return got;
}

std::int32_t MoveTo(MediaFile& f, std::int32_t offset) {
  return static_cast<std::int32_t>(::lseek(Descriptor(f), offset, SEEK_SET));
}

std::int32_t FilePosition(MediaFile& f) { return static_cast<std::int32_t>(::lseek(Descriptor(f), 0, SEEK_CUR)); }
}  // namespace

bool OpenMedia(MediaFile& f, const char* name) {
  f.aheadAt = f.aheadFill = 0;
  const int d = ::open(name, O_RDONLY);
  if (d < 0) return false;
  struct stat st{};
  // A directory opens on POSIX but not with CreateFileA: refuse it the same way.
  if (::fstat(d, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(d);
    // Set after close, which may change errno itself.
    errno = EISDIR;
    return false;
  }
  f.descriptorPlusOne = d + 1;
  return true;
}

void CloseMedia(MediaFile& f) {
  f.aheadAt = f.aheadFill = 0;
  if (f.descriptorPlusOne != 0) ::close(Descriptor(f));
  f.descriptorPlusOne = 0;
}

std::uint32_t MediaSize(MediaFile& f) {
  struct stat st{};
  if (::fstat(Descriptor(f), &st) != 0) return 0;
  return static_cast<std::uint32_t>(st.st_size);
}

std::uint32_t ReadBytesAt(MediaFile& f, std::uint32_t offset, void* destination, std::uint32_t n) {
  auto* out = static_cast<unsigned char*>(destination);
  std::uint32_t got = 0;
  while (got < n) {
    // Widened before the addition, so the sum does not wrap at 32 bits.
    ssize_t r = ::pread(Descriptor(f), out + got, n - got, static_cast<off_t>(offset) + got);
    if (r <= 0) break;
    got += static_cast<std::uint32_t>(r);
  }
  return got;
}

std::uint32_t LastSystemError() { return static_cast<std::uint32_t>(errno); }

void ClearSystemError() { errno = 0; }

void MarkBadFormat() {
  // An earlier system error is kept; this one fills in only when none is recorded.
  if (errno == 0) errno = ENOEXEC;
}

#endif

namespace {
std::uint32_t TakeAhead(MediaFile& f, std::uint8_t* to, std::uint32_t n) {
  if (n > f.aheadFill - f.aheadAt) n = f.aheadFill - f.aheadAt;
  std::memcpy(to, f.ahead + f.aheadAt, n);
  f.aheadAt += n;
  return n;
}
}  // namespace

std::uint32_t ReadBytes(MediaFile& f, void* destination, std::uint32_t n) {
  auto* out = static_cast<std::uint8_t*>(destination);
  std::uint32_t got = TakeAhead(f, out, n);
  if (got == n) return got;
  // The buffer is drained here, so a large remainder goes straight to the destination, sparing a
  // copy.
  if (n - got >= AheadBytes) return got + ReadDirect(f, out + got, n - got);
  f.aheadFill = ReadDirect(f, f.ahead, AheadBytes);
  f.aheadAt = 0;
  // Comes up short when the refill did, at the end of the file.
  return got + TakeAhead(f, out + got, n - got);
}

std::int32_t SeekFrom(MediaFile& f, std::int32_t offset) {
  f.aheadAt = f.aheadFill = 0;
  return MoveTo(f, offset);
}

std::int32_t SeekBy(MediaFile& f, std::int32_t delta) {
  // With 4096 bytes buffered from offset 0 and 100 taken, the system stands at 4096 and the caller
  // at 4096 - 3996 = 100.
  const std::int32_t at = FilePosition(f) - static_cast<std::int32_t>(f.aheadFill - f.aheadAt);
  // A delta of 0 just asks for the place and keeps the buffer.
  return delta == 0 ? at : SeekFrom(f, at + delta);
}

bool ReadDword(MediaFile& f, std::uint32_t& value) {
  unsigned char b[4];
  if (ReadBytes(f, b, 4) != 4) return false;
  // Little-endian: 01 02 00 00 gives 513. The top byte is cast first because 0x80 or more shifted
  // by 24 does not fit an int.
  value = b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<std::uint32_t>(b[3]) << 24);
  return true;
}

}  // namespace engine
