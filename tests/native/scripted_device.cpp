#include "scripted_device.h"

#include <cstring>

#include "engine/sound_device.h"
#include "engine/streaming.h"

namespace scripted {

Device D;

void Reset() { D = Device{}; }

void PlayOut(int maxHalves) {
  for (int i = 0; i < maxHalves && D.playing; ++i) {
    int h = D.cursor;
    ++D.events;
    engine::HandleEvent(h);
    if (!D.playing) break;
    const std::uint8_t* p = D.buffer.data() + h * D.half;
    D.heard.insert(D.heard.end(), p, p + D.half);
    D.cursor = h ^ 1;
  }
  if (!D.playing) engine::HandleEvent(2);
}

}  // namespace scripted

namespace engine::device {

using scripted::D;

bool Open(void*) {
  D.open = true;
  return true;
}

bool CreateBuffer(const OutputFormatRecord& format, std::uint32_t halfBytes) {
  if (D.failCreate) {
    LastFailure = {D.failCreate, 0x88780032};
    D.buffer.clear();
    return false;
  }
  D.buffer.assign(2 * halfBytes, 0xAA);
  D.half = halfBytes;
  D.format = format;
  ++D.buffersCreated;
  return true;
}

bool HasBuffer() { return !D.buffer.empty(); }

bool Lock(std::uint32_t offset, std::uint32_t bytes, void** region, std::uint32_t* length) {
  ++D.locks;
  if (D.buffer.empty()) return false;  // as a device without a buffer
  if (D.failLocks > 0) {
    --D.failLocks;
    return false;
  }
  *region = D.buffer.data() + offset;
  *length = bytes;
  return true;
}

void Unlock(void*, std::uint32_t) {}
void Rewind() { D.cursor = 0; }
void Play() {
  D.playing = true;
  ++D.plays;
}
void Stop() {
  D.playing = false;
  ++D.stops;
}
bool IsPlaying() { return D.playing; }
void RaiseStop() { ++D.raisedStops; }
void SetVolume(std::int32_t v) { D.volume = v; }
int WaitEvent() { return 2; }
void Close() { D.buffer.clear(); }

}  // namespace engine::device
