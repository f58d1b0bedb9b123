// The bit reader over a decoder's window: bits numbered from the most
// significant bit of each byte, w.cursor the next one.
#pragma once
#include <cstdint>

#include "mp3/state.h"

namespace mp3 {

// The next n bits (0 to 25), first bit most significant. A cursor past the
// window reads the zero guard, so damaged lengths can never reach beyond it.
inline std::uint32_t ReadBits(StreamWindow& w, std::uint32_t n) {
  if (n == 0) return 0;
  std::uint32_t byte = w.cursor >> 3;
  if (byte > WindowBytes) byte = WindowBytes;
  const std::uint8_t* p = w.data + byte;
  std::uint32_t v = (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
  v <<= w.cursor & 7;
  w.cursor += n;
  return v >> (32 - n);
}

}  // namespace mp3
