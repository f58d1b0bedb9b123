// TEMPORARY adapter until the caller-owned decoder lands: the interface the
// engine is written against, over the one static decoder.
#pragma once
#include <cstdint>

#include "mp3/frame.h"

namespace mp3 {

struct Decoder {
  std::uint8_t unused;
};

namespace adapter {
inline void* Context = nullptr;
inline std::uint32_t (*Read)(void*, std::uint8_t*, std::uint32_t) = nullptr;
inline std::uint32_t Trampoline(std::uint8_t* to, std::uint32_t n) { return Read(Context, to, n); }
}  // namespace adapter

inline void Reset(Decoder&) { Reset(); }
inline void Refill(Decoder&, std::uint32_t (*read)(void*, std::uint8_t*, std::uint32_t), void* context) {
  adapter::Context = context;
  adapter::Read = read;
  Refill(adapter::Trampoline);
}
inline void Resync(Decoder&, std::uint32_t skip) { Resync(skip); }
inline bool ReservoirEmpty(const Decoder&) { return ReservoirEmpty(); }
inline const std::uint8_t* Input(const Decoder&) { return Input(); }
inline std::uint32_t InputFill(const Decoder&) { return InputFill(); }
inline std::uint32_t GranulesPerFrame(const Decoder&) { return GranulesPerFrame(); }
inline bool DecodeFrame(Decoder&, std::uint8_t*& writePos) { return DecodeFrame(writePos); }
inline void BuildTables() { BuildPowerTable(); }

}  // namespace mp3
