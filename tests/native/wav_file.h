// Builds RIFF/WAVE files for tests, chunk by chunk, and writes them to disk.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <unistd.h>

namespace testwav {

using Bytes = std::vector<std::uint8_t>;

inline void Put16(Bytes& b, std::uint32_t v) {
  b.push_back(v & 0xFF);
  b.push_back((v >> 8) & 0xFF);
}
inline void Put32(Bytes& b, std::uint32_t v) {
  Put16(b, v & 0xFFFF);
  Put16(b, v >> 16);
}
inline void PutId(Bytes& b, const char* id) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(id[i]));
}

// A chunk with its header; `declared` overrides the size field when not ~0.
inline Bytes Chunk(const char* id, const Bytes& body, std::uint32_t declared = ~0u, bool pad = true) {
  Bytes b;
  PutId(b, id);
  Put32(b, declared != ~0u ? declared : static_cast<std::uint32_t>(body.size()));
  b.insert(b.end(), body.begin(), body.end());
  if (pad && (body.size() & 1)) b.push_back(0);
  return b;
}

struct Format {
  std::uint16_t tag = 1;
  std::uint16_t channels = 2;
  std::uint32_t rate = 44100;
  std::uint16_t bits = 16;
  std::uint32_t avg = 0;    // 0: rate x block align
  std::uint16_t align = 0;  // 0: channels x bits / 8
};

inline Bytes FmtBody(const Format& f, std::size_t extra = 0) {
  Bytes b;
  std::uint16_t align = f.align ? f.align : static_cast<std::uint16_t>(f.channels * f.bits / 8);
  Put16(b, f.tag);
  Put16(b, f.channels);
  Put32(b, f.rate);
  Put32(b, f.avg ? f.avg : f.rate * align);
  Put16(b, align);
  Put16(b, f.bits);
  b.resize(b.size() + extra, 0);
  return b;
}

inline Bytes Riff(const std::vector<Bytes>& chunks) {
  Bytes b;
  PutId(b, "RIFF");
  std::size_t size = 4;
  for (auto& c : chunks) size += c.size();
  Put32(b, static_cast<std::uint32_t>(size));
  PutId(b, "WAVE");
  for (auto& c : chunks) b.insert(b.end(), c.begin(), c.end());
  return b;
}

// Samples that never repeat a pattern: a slip or a repeat cannot go unseen.
inline Bytes Noise(std::size_t n, std::uint32_t seed = 1) {
  Bytes b(n);
  for (auto& x : b) {
    seed = seed * 1664525u + 1013904223u;
    x = static_cast<std::uint8_t>(seed >> 24);
  }
  return b;
}

// CTest runs every case as its own process, in parallel: the file name carries the process id.
inline std::string Write(const std::string& name, const Bytes& b) {
  std::string path = std::string(TEZ_TEST_TMP) + "/" + std::to_string(::getpid()) + "-" + name;
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!b.empty()) std::fwrite(b.data(), 1, b.size(), f);
  std::fclose(f);
  return path;
}

}  // namespace testwav
