// The producer: refills one ring half from the file, as WAV bytes or as
// decoded MP3 frames. No device is involved, so tools run it as it is.
#include <algorithm>
#include <cstring>

#include "engine/media_file.h"
#include "engine/mp3_probe.h"
#include "engine/player_state.h"
#include "engine/streaming.h"
#include "mp3/frame.h"

namespace engine {

namespace {

// The ring's block, zero at start-up and fixed for the run.
alignas(16) std::uint8_t RingBlock[RingBytes];

// A frame that would not fit before the target is decoded here and cut to fit,
// so a stream that switches to MPEG-1 in mid-half never writes past its half.
alignas(16) std::uint8_t FrameScratch[MaxFrameBytes];

// MP3: decodes frames at Ring.writePos until it reaches target; false when
// the data ended first (writePos then stands after the last decoded granule).
bool DecodeUntil(std::uint8_t* target) {
  while (Ring.writePos < target) {
    bool decoded;
    auto room = static_cast<std::uint32_t>(target - Ring.writePos);
    if (room >= MaxFrameBytes) {
      decoded = mp3::DecodeFrame(Ring.writePos);
    } else {
      std::uint8_t* out = FrameScratch;
      decoded = mp3::DecodeFrame(out);
      auto made = std::min(static_cast<std::uint32_t>(out - FrameScratch), room);
      std::memcpy(Ring.writePos, FrameScratch, made);
      Ring.writePos += made;
    }
    if (!decoded) return false;
    RefillWindow();
  }
  return true;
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
  std::uint8_t* target = start + halfBytes;
  std::uint32_t made;
  if (!HasFlag(IsMp3)) {
    // Only the data chunk is played: what follows it (LIST, id3, ...) is not sound.
    std::int64_t left = std::int64_t{DataStart} + MediaLength - SeekBy(0);
    auto want = static_cast<std::uint32_t>(std::clamp<std::int64_t>(left, 0, halfBytes));
    made = want != 0 ? ReadBytes(start, want) : 0;
  } else {
    DecodeUntil(target);
    made = static_cast<std::uint32_t>(Ring.writePos - start);
  }
  // The end of the data is a zero half. The end is declared at the second
  // half in a row that got nothing, so that the countdown stops play one zero
  // half after the last sample has been heard: a device with output latency
  // (Wine's mixer) drops what it has not yet played when it is stopped.
  // Unsigned 8-bit PCM is silent at 0x80; a zero byte there is full negative
  // excursion, heard as a click after the last sample.
  const int silence = !HasFlag(IsMp3) && OutputFormat.wBitsPerSample == 8 ? 0x80 : 0;
  if (made < halfBytes) std::memset(start + made, silence, halfBytes - made);
  EmptyHalves = made == 0 ? std::min(EmptyHalves + 1, 2) : 0;
  if (EmptyHalves == 2) SetFlag(EndPending);
  Ring.writePos = target == Ring.midPos ? target : Ring.base;
  return made;
}

}  // namespace engine
