#include "engine/coded_wav.h"

#include <algorithm>
#include <cstring>

#include "engine/codec.h"
#include "engine/track_source.h"

namespace engine {

namespace {

// A format chunk is given to the codec whole, with the bytes of its own after
// cbSize (ADPCM's coefficients, GSM's samples per block): the largest cbSize
// stays inside, and a longer chunk is refused. Only the window thread probes.
alignas(4) std::uint8_t FormatChunk[18 + 65536];

// Blocks are read into Coded and decoded into Decoded, whose rest waits there
// for the next half (pendingFrom, pendingBytes). Only one production runs at
// a time, and a source's rest is used up before another source produces (at
// a join the track heard has ended; a seek drops the rest), so the sources
// share them. One block of the largest, 65,535 bytes of 4-bit stereo ADPCM,
// decodes to 262,112 bytes.
constexpr std::uint32_t DecodedBytes = 1u << 18;
std::uint8_t Coded[DecodedBytes];
alignas(16) std::uint8_t Decoded[DecodedBytes];

}  // namespace

bool OpenCoded(TrackSource& s, std::uint32_t size) {
  // A 16-byte chunk has no cbSize: 0.
  FormatChunk[16] = FormatChunk[17] = 0;
  if (size > sizeof FormatChunk || ReadBytesAt(s.file, SeekBy(s.file, 0) - 16, FormatChunk, size) != size) return false;
  std::uint32_t blockOutput = 0;
  s.codec = codec::Open(FormatChunk, s.format, blockOutput);
  s.samplesPerBlock = blockOutput / s.format.nBlockAlign;
  s.framePosition = 0;
  s.pendingBytes = 0;
  // A block decodes to at least a frame and to no fewer bytes than its own,
  // so that the blocks whose output Decoded holds fit Coded too.
  const std::uint32_t decoded = s.samplesPerBlock * s.format.nBlockAlign;
  return s.codec && s.sourceBlockAlign - 1u < decoded && decoded <= DecodedBytes;
}

std::uint32_t ProduceCoded(TrackSource& s, std::uint8_t* to, std::uint32_t room, std::uint32_t left) {
  const std::uint32_t frameBytes = s.format.nBlockAlign;
  // Whole blocks of the data chunk, as many as Decoded holds decoded; a part
  // of a block at its end is not decoded.
  const std::uint32_t most = DecodedBytes / (s.samplesPerBlock * frameBytes) * s.sourceBlockAlign;
  std::uint32_t made = 0;
  for (;;) {
    const std::uint32_t n = std::min(s.pendingBytes, room - made);
    std::memcpy(to + made, Decoded + s.pendingFrom, n);
    made += n;
    s.pendingFrom += n;
    s.pendingBytes -= n;
    if (made == room) return made;
    const std::uint32_t got = ReadBytes(s.file, Coded, std::min(left, most));
    left -= got;
    const std::uint32_t out = codec::Decode(s.codec, Coded, got, Decoded, DecodedBytes, s.codecFresh) / frameBytes;
    s.codecFresh = false;
    // The sound ends at trimEnd, inside the last block when the fact chunk
    // says so (a seek to the end may pass it).
    const auto frames = static_cast<std::uint32_t>(
        std::clamp<std::int64_t>(static_cast<std::int64_t>(s.trimEnd - s.framePosition), 0, out));
    s.framePosition += frames;
    s.pendingFrom = 0;
    s.pendingBytes = frames * frameBytes;
    if (frames == 0) return made;
  }
}

}  // namespace engine
