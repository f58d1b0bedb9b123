// A track as a source of PCM for the ring: the one way from a name to sound,
// taken by the player (OpenTrack), tez-decode, the fuzz harnesses and the tests.
//
//   OpenSource(name, IsMp3Name(name))   open, probe, lay out the ring
//   ProduceHalf()                       one ring half, until EndPending
#pragma once
#include <cstdint>

#include "engine/player_state.h"
#include "engine/streaming.h"

namespace engine {

// What a name is by its real end: ".wav" or ".mp3" in any letter case, or
// neither. The open and the folder walk both go by it.
enum class NameKind : std::uint8_t { Other, Wav, Mp3 };
NameKind KindOfName(const char* name);

inline bool IsMp3Name(const char* name) { return KindOfName(name) == NameKind::Mp3; }

// Closes the previous file, opens `name` and probes it as MP3 or as WAV: the
// track values, OutputFormat and halfBytes are set, the ring (InitRing's
// block) is laid out in two halves of halfBytes with both positions at its
// start, and the state a track ended with (flags, end countdown) is fresh.
// False when the file cannot be opened or holds no track of that kind;
// LastSystemError then has the system's part.
bool OpenSource(const char* name, bool mp3);

// For the tools and tests that want a whole track: produces the opened track
// half after half until it ends, as the streaming thread would, and hands
// `take` (const std::uint8_t* bytes, std::uint32_t n) everything the player
// would play but the silence after the last sound; the rest of a short half
// is handed over only when sound follows it. False when `take` returns false.
template <class Take>
bool ProduceTrack(Take take) {
  static constexpr std::uint8_t Zeros[4096] = {};
  std::uint64_t silence = 0;
  while (!HasFlag(EndPending)) {
    const std::uint8_t* start = Ring.writePos;
    const std::uint32_t n = ProduceHalf();
    for (; n != 0 && silence != 0; silence -= silence < sizeof Zeros ? silence : sizeof Zeros)
      if (!take(Zeros, static_cast<std::uint32_t>(silence < sizeof Zeros ? silence : sizeof Zeros))) return false;
    if (n != 0 && !take(start, n)) return false;
    silence += halfBytes - n;
  }
  return true;
}

}  // namespace engine
