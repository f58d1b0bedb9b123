// An open media file: opened by name, read sequentially through a small
// read-ahead and positioned from the start or from the current position.
// Win32 and POSIX behind the same few calls, so the probes and the producer
// run natively too. Each track source owns one.
#pragma once
#include <cstdint>

namespace engine {

// Read-ahead: a frame of MP3 is a few hundred bytes, and each ReadFile is a
// system call (under Wine a costly one). Reads come out of this block; what
// a read wants beyond it, a block or more, goes straight to the file (the WAV
// halves). It is small, so that a file cut short while it plays still ends
// near where its data end.
constexpr std::uint32_t AheadBytes = 16 * 1024;

struct MediaFile {
#ifdef _WIN32
  void* handle;  // null when closed, as in zeroed storage
  // ReadBytesAt's own handle: a read at an offset moves the pointer of the
  // handle it goes through. Without it (a failed second open) every such
  // read gets nothing, and a seek walk is abandoned.
  void* aheadHandle;
#else
  int descriptorPlusOne;  // 0 when closed, as in zeroed storage; pread needs no second one
#endif
  std::uint32_t aheadAt;
  std::uint32_t aheadFill;
  std::uint8_t ahead[AheadBytes];
};

// Opens `name` for reading; false when it cannot be opened. The file must
// have been closed (or never opened).
bool OpenMedia(MediaFile& f, const char* name);
void CloseMedia(MediaFile& f);

// Size of the open file (low 32 bits).
std::uint32_t MediaSize(MediaFile& f);

// Reads up to n bytes at the current position; returns how many arrived
// (fewer at the end of the file, 0 after a failure).
std::uint32_t ReadBytes(MediaFile& f, void* destination, std::uint32_t n);

// Reads up to n bytes at `offset` and leaves the position that ReadBytes and
// the seeks move where it is, so that the seek walk reads without disturbing
// the producer. Returns how many arrived, as ReadBytes.
std::uint32_t ReadBytesAt(MediaFile& f, std::uint32_t offset, void* destination, std::uint32_t n);

// Reads four bytes, first byte least significant; false when fewer arrived.
bool ReadDword(MediaFile& f, std::uint32_t& value);

// Position from the start, or moved by delta from the current one; both
// return the new position.
std::int32_t SeekFrom(MediaFile& f, std::int32_t offset);
std::int32_t SeekBy(MediaFile& f, std::int32_t delta);

// The system's last error code, for the "File" report after a failed open or
// probe (GetLastError on Windows, errno elsewhere).
std::uint32_t LastSystemError();

// Around a probe: the code is cleared before it, and after a failed probe the
// file's contents take the blame (ERROR_BAD_FORMAT on Windows, ENOEXEC
// elsewhere) unless a read or a move failed and left a code of its own.
void ClearSystemError();
void MarkBadFormat();

}  // namespace engine
