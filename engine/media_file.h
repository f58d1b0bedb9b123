// The open media file: one at a time, opened by name, read sequentially and
// positioned from the start or from the current position. Win32 and POSIX
// behind the same few calls, so the probes and the producer run natively too.
#pragma once
#include <cstdint>

namespace engine {

// Opens `name` for reading; false when it cannot be opened. The previous file,
// if any, must have been closed with CloseMedia.
bool OpenMedia(const char* name);
void CloseMedia();

// Size of the open file (low 32 bits).
std::uint32_t MediaSize();

// Reads up to n bytes at the current position; returns how many arrived
// (fewer at the end of the file, 0 after a failure).
std::uint32_t ReadBytes(void* destination, std::uint32_t n);

// Reads up to n bytes at `offset` and leaves the file position that ReadBytes
// and the seeks move where it is (Windows: through a second handle of the
// file), so that the seek walk can read ahead on the user-interface thread
// while the producer reads on the streaming thread. Returns how many arrived,
// as ReadBytes. One thread at a time.
std::uint32_t ReadBytesAt(std::uint32_t offset, void* destination, std::uint32_t n);

// Reads four bytes, first byte least significant; false when fewer arrived.
bool ReadDword(std::uint32_t& value);

// Position from the start, or moved by delta from the current one; both
// return the new position.
std::int32_t SeekFrom(std::int32_t offset);
std::int32_t SeekBy(std::int32_t delta);

// The system's last error code, for the "File" report after a failed open or
// probe (GetLastError on Windows, errno elsewhere).
std::uint32_t LastSystemError();

// Around a probe: the code is cleared before it, and after a failed probe the
// file's contents take the blame (ERROR_BAD_FORMAT on Windows, ENOEXEC
// elsewhere) unless a read or a move failed and left a code of its own.
void ClearSystemError();
void MarkBadFormat();

}  // namespace engine
