// The producer: refills one ring half from the file, as WAV bytes or as
// decoded MP3 frames. No device is involved, so tools run it as it is.
#include <emmintrin.h>

#include <algorithm>
#include <cstring>

#include "engine/media_file.h"
#include "engine/mp3_probe.h"
#include "engine/player_state.h"
#include "engine/streaming.h"
#include "mp3/decoder.h"

namespace engine {

namespace {

// The ring's block, zero at start-up and fixed for the run.
alignas(16) std::uint8_t RingBlock[RingBytes];

// Each frame is decoded here and then copied to the ring: what does not fit
// before the target (halves need not end on a frame once the delay is cut)
// waits for the next half, from PendingFrom on.
alignas(16) std::uint8_t FrameScratch[MaxFrameBytes];
std::uint32_t PendingFrom = 0;

// Wide WAV samples are read here for a whole half and converted into it: a
// half of 64-bit samples is four times its 16-bit output. Zero-initialised
// static storage, as the ring.
std::uint8_t WideSamples[RingBytes / 2 * 4];

// One sample of SourceBits (24 or 32-bit PCM, 32 or 64-bit float) as 16-bit
// PCM, rounded to nearest (ties to even) and saturated; floats are scaled by
// 32,768 and clipped at full scale.
std::int16_t ToPcm16(const std::uint8_t* b) {
  double v;
  if (SourceFloat) {
    float f;
    std::memcpy(&f, b, 4);
    v = f;
    if (SourceBits == 64) std::memcpy(&v, b, 8);
    v *= 32768.0;
  } else {
    // Left-justified in 32 bits, then 1/65,536 of it is the 16-bit value.
    std::uint32_t s = 0;
    for (std::uint32_t i = 0; i < SourceBits / 8u; ++i) s = s >> 8 | std::uint32_t{b[i]} << 24;
    v = static_cast<std::int32_t>(s) / 65536.0;
  }
  const __m128d x = _mm_min_sd(_mm_max_sd(_mm_set_sd(v), _mm_set_sd(-32768.0)), _mm_set_sd(32767.0));
  return static_cast<std::int16_t>(_mm_cvtsd_si32(x));
}

// Reads `want` bytes of wide samples and writes them as 16-bit PCM at `out`;
// returns the bytes written.
std::uint32_t ReadWide(std::uint8_t* out, std::uint32_t want) {
  const std::uint32_t width = SourceBits / 8u, got = ReadBytes(WideSamples, want);
  for (std::uint32_t i = 0; i + width <= got; i += width, out += 2) {
    const std::int16_t v = ToPcm16(WideSamples + i);
    std::memcpy(out, &v, 2);
  }
  return got / width * 2;
}

// Of a frame's output `made` bytes at FrameScratch, the part that is sound.
void Trim(std::uint32_t made) {
  const std::uint64_t at = FramePosition;
  FramePosition += mp3::GranulesPerFrame(TrackDecoder) * GranuleBytes;
  const std::uint64_t from = std::clamp<std::uint64_t>(TrimStart, at, at + made);
  PendingFrom = static_cast<std::uint32_t>(from - at);
  PendingBytes = static_cast<std::uint32_t>(std::clamp<std::uint64_t>(TrimEnd, from, at + made) - from);
}

// MP3: decodes frames at Ring.writePos until it reaches target; false when
// the data ended first (writePos then stands after the last decoded sample).
bool DecodeUntil(std::uint8_t* target) {
  for (;;) {
    const auto n = std::min(PendingBytes, static_cast<std::uint32_t>(target - Ring.writePos));
    std::memcpy(Ring.writePos, FrameScratch + PendingFrom, n);
    Ring.writePos += n;
    PendingFrom += n;
    PendingBytes -= n;
    if (Ring.writePos == target) return true;
    std::uint8_t* out = FrameScratch;
    if (!mp3::DecodeFrame(TrackDecoder, out)) return false;
    Trim(static_cast<std::uint32_t>(out - FrameScratch));
    RefillWindow();
  }
}

}  // namespace

void InitRing() {
  Ring.base = RingBlock;
  Ring.midPos = RingBlock + RingBytes / 2;
  Ring.writePos = RingBlock;
}

std::uint32_t ProduceHalf() {
  LockGuard lock(FileUse);
  std::uint8_t* start = Ring.writePos;
  // To the end of the half: at a join the next track goes on from where the
  // last one ended.
  std::uint8_t* target = (start < Ring.midPos ? Ring.base : Ring.midPos) + halfBytes;
  const auto room = static_cast<std::uint32_t>(target - start);
  std::uint32_t made = 0;
  if (JoinState == Join::Refused) {
    // The file open is not the track heard: nothing of it is played.
  } else if (!HasFlag(IsMp3)) {
    // Only the data chunk is played: what follows it (LIST, id3, ...) is not sound.
    std::int64_t left = std::int64_t{DataStart} + MediaLength - SeekBy(0);
    // Wide samples: the file bytes of a half of 16-bit output.
    const bool wide = SourceBits > 16;
    auto want = static_cast<std::uint32_t>(std::clamp<std::int64_t>(left, 0, wide ? room * SourceBits / 16 : room));
    made = want == 0 ? 0 : wide ? ReadWide(start, want) : ReadBytes(start, want);
  } else {
    DecodeUntil(target);
    made = static_cast<std::uint32_t>(Ring.writePos - start);
  }
  // The end of the data is a zero half. The end is declared at the second
  // half in a row that got nothing, so that the countdown stops play one zero
  // half after the last sample has been heard: a device with output latency
  // (Wine's mixer) drops what it has not yet played when it is stopped.
  // Unsigned 8-bit PCM is silent at 0x80; a zero byte there is full negative
  // excursion, heard as a click after the last sample. (MP3 output is 16-bit.)
  if (made < room) {
    std::memset(start + made, OutputFormat.wBitsPerSample == 8 ? 0x80 : 0, room - made);
    // A next track may go on from here; one queued and not yet heard is
    // played out instead, should it end so soon.
    if (JoinState == Join::None) {
      JoinState = Join::Due;
      JoinAt = ProducedBytes + made;
      JoinWrite = start + made;
      if (Hooks.tell) Hooks.tell(DataEnded, Epoch.load(std::memory_order_relaxed));
    }
  }
  ProducedBytes += room;
  EmptyHalves = made == 0 ? std::min(EmptyHalves + 1, 2) : 0;
  if (EmptyHalves == 2) SetFlag(EndPending);
  Ring.writePos = target == Ring.midPos ? target : Ring.base;
  return made;
}

}  // namespace engine
