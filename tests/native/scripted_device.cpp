/*
 * Implements the engine's device calls over one shared record, D, with no thread or clock of its
 * own. CreateBuffer sizes the memory, Lock hands out pointers into it, and PlayOut passes each
 * half's event to the engine on the caller's thread. The failure counters in D are used up one per
 * refused call. Reset comes before a case sets its counters, as it replaces the whole record.
 */
#include "scripted_device.h"

#include <cstring>

#include "engine/open_track.h"
#include "engine/sound_device.h"
#include "engine/streaming.h"

namespace scripted {

Device D;

void Reset() { D = Device{}; }

bool StartTrack(const char* path) {
  engine::LockGuard use(engine::StreamUse);
  engine::CloseTrack();
  return engine::OpenTrack(path) && engine::StartSound(true) == engine::Sound::Started;
}

void PlayOut(int maxHalves) {
  if (D.woken) {
    D.woken = false;
    engine::TakeEvent(engine::device::Woken);
  }
  for (int i = 0; i < maxHalves && D.playing; ++i) {
    int h = D.cursor;
    if (D.silentHalves > 0) {
      // The device has gone: nothing is heard or signalled, and the wait times out.
      --D.silentHalves;
      // A silent half uses up one of maxHalves, but the cursor stays and nothing is added to
      // heard.
      engine::TakeEvent(engine::device::TimedOut);
      continue;
    } else {
      ++D.events;
      engine::TakeEvent(h);
    }
    // TakeEvent may have called Stop or Close; Close empties the buffer, so the copy below must
    // not run then.
    if (!D.playing) break;
    const std::uint8_t* p = D.buffer.data() + h * D.half;
    D.heard.insert(D.heard.end(), p, p + D.half);
    D.heardVolume = D.volume;
    D.cursor = h ^ 1;
  }
}

}  // namespace scripted

namespace engine::device {

using scripted::D;

bool Open(void*) { return true; }

bool Reopen() {
  // Closing first drops the buffer and resets the volume even when the reopening then fails.
  Close();
  ++D.opens;
  if (D.failReopens > 0) {
    --D.failReopens;
    LastFailure = {"DirectSoundCreate", 0x88780078};  // DSERR_NODRIVER
    D.open = false;
    return false;
  }
  D.open = true;
  return true;
}

bool CreateBuffer(const OutputFormatRecord& format, std::uint32_t halfBytes) {
  D.playing = false;
  if (D.failCreate || !D.open) {
    LastFailure = {D.failCreate ? D.failCreate : "CreateSoundBuffer error", 0x88780032};
    D.buffer.clear();
    return false;
  }
  // The nonzero fill makes bytes that were never written differ from zero silence in heard.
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
bool Play() {
  if (D.failPlays > 0) {
    --D.failPlays;
    return false;
  }
  D.playing = true;
  ++D.plays;
  return true;
}
void Stop() {
  // Counts only the calls that end play.
  if (D.playing) ++D.stops;
  D.playing = false;
}
void SetVolume(std::int32_t v) { D.volume = v; }
int WaitEvent(std::uint32_t) { return TimedOut; }
void Wake() { D.woken = true; }
void ResetEvents() {}
// A device opened again knows nothing of the old one's volume.
void Close() {
  D.open = false;
  D.buffer.clear();
  D.playing = false;
  D.volume = 1;
}

}  // namespace engine::device
