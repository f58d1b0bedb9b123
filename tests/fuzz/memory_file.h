// The fuzz input as a file the engine opens by name: one memfd for the whole
// run, rewritten for every input and reopened through /proc, so each input
// gets a fresh file position and no disk is touched.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include <sys/mman.h>
#include <unistd.h>

namespace fuzz {

class MemoryFile {
 public:
  MemoryFile() {
    fd_ = memfd_create("tez-fuzz", 0);
    if (fd_ < 0) std::abort();
    std::snprintf(name_, sizeof name_, "/proc/self/fd/%d", fd_);
  }
  // Replaces the contents with `size` bytes; returns the name to open.
  const char* Hold(const std::uint8_t* data, std::size_t size) {
    if (ftruncate(fd_, 0) != 0) std::abort();
    for (std::size_t done = 0; done < size;) {
      ssize_t n = pwrite(fd_, data + done, size - done, static_cast<off_t>(done));
      if (n <= 0) std::abort();
      done += static_cast<std::size_t>(n);
    }
    return name_;
  }

 private:
  int fd_;
  char name_[32];
};

}  // namespace fuzz
