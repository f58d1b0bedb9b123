#include "engine/streaming.h"

#include <cstring>

#include "engine/join.h"
#include "engine/sound_device.h"

namespace engine {

namespace {

// The streaming thread's own record of the stream it serves.
// The first half event of a stream finds both halves filled.
bool SkipFill = false;
bool PlayWanted = false;
bool Told = false;  // the stream's Ended or Trouble has been sent
int Missed = 0;     // waits in a row that timed out while playing
std::uint32_t Seen = 0;  // the Epoch of the stream the events belong to
// Read by the streaming thread before it waits, outside StreamUse.
std::atomic<bool> Running{false};
std::atomic<std::uint32_t> WaitMs{device::Forever};

// Stereo PCM: the right channel is every second sample. Halves start on
// whole frames, so the offset within the half tells the channel.
void CopyInverted(std::uint8_t* to, const std::uint8_t* from, std::uint32_t n) {
  if (Playback.format.wBitsPerSample == 8) {
    // Unsigned 8-bit: negation about 128 is 256 - x (0, full negative, stays).
    for (std::uint32_t i = 0; i < n; ++i) to[i] = static_cast<std::uint8_t>((i & 1) ? 0u - from[i] : from[i]);
    return;
  }
  for (std::uint32_t i = 0; i + 1 < n; i += 2) {
    std::uint16_t w;
    std::memcpy(&w, from + i, 2);
    if ((i & 2) != 0) w = static_cast<std::uint16_t>(0u - w);  // -32768 stays -32768
    std::memcpy(to + i, &w, 2);
  }
  // n is a whole half, a multiple of 4: no byte is left over.
}

void Tell(Note note) {
  Running = false;
  if (Told) return;
  Told = true;
  if (Hooks.tell) Hooks.tell(note, Epoch.load(std::memory_order_relaxed));
}

void HalfEvent(int r) {
  Stream& p = Playback;
  const std::int64_t halfFrames = OutputFrames(p.halfBytes);
  const std::int64_t played = p.playedFrames.fetch_add(halfFrames) + halfFrames;
  if (JoinPassed(played - halfFrames, played) && Hooks.tell)
    Hooks.tell(JoinHeard, Epoch.load(std::memory_order_relaxed));
  if (played != p.previousCount) {
    p.previousCount = played;
    if (Hooks.positionChanged) Hooks.positionChanged();
  }
  if (SkipFill && r == 0) {
    SkipFill = false;
  } else {
    SkipFill = false;
    // The half just played gets the next block.
    const std::uint32_t offset = static_cast<std::uint32_t>(r ^ 1) * p.halfBytes;
    p.ring.writePos = p.ring.base + offset;
    p.producedFrames = played;
    ProduceHalf();
    if (!CopyOut(offset, p.halfBytes)) Tell(Trouble);
  }
  // Once at 0 the buffer has been stopped: a late half event must not wrap the count.
  if (p.endPending && p.endCountdown != 0 && --p.endCountdown == 0) {
    device::Stop();
    Tell(Ended);
  }
}

}  // namespace

// Ring half h is what HalfBuffer h holds.
bool CopyOut(std::uint32_t offset, std::uint32_t bytes) {
  void* region = nullptr;
  std::uint32_t n = 0;
  if (!device::Lock(offset, bytes, &region, &n)) return false;
  auto* to = static_cast<std::uint8_t*>(region);
  if (InvertRight.load(std::memory_order_relaxed) != 0 && Playback.format.nChannels == 2)
    CopyInverted(to, Playback.ring.base + offset, n);
  else
    std::memcpy(to, Playback.ring.base + offset, n);
  device::Unlock(region, n);
  return true;
}

bool LoadTrack(const char* name, bool mp3) {
  DropJoin();
  if (!OpenSource(*Playback.heard, name, mp3)) return false;
  BeginStream();
  return true;
}

void BeginStream() {
  Stream& p = Playback;
  DropJoin();
  p.format = p.heard->format;
  p.halfBytes = p.heard->halfBytes;
  p.ring.midPos = p.ring.base + p.halfBytes;
  p.ring.writePos = p.ring.base;
  p.playedFrames = 0;
  p.producedFrames = 0;
  p.endPending = false;
  p.endCountdown = EndCountdownStart;
  p.emptyHalves = 0;
}

// How long a pause keeps the device. Held open and stopped it still costs:
// Wine's mixer and its PulseAudio client keep waking, about 150 times a
// second, and on Windows an audio stream left open can hold off the
// machine's sleep. Opening it again at the resume takes a few tens of
// milliseconds and replays under half a second (LoseDevice), which after a
// minute away is not missed; a pause of seconds keeps the device and resumes
// at once. A wait with nothing playing wakes once in that time at most.
constexpr std::uint32_t PauseKeepsDeviceMs = 60000;

void StreamingThread() {
  for (;;) {
    const bool running = Running;
    const int r = device::WaitEvent(running ? WaitMs.load() : PauseKeepsDeviceMs);
    TakeEvent(!running && r == device::TimedOut ? device::LongPause : r);
  }
}

void TakeEvent(int r) {
  LockGuard use(StreamUse);
  const std::uint32_t epoch = Epoch.load(std::memory_order_relaxed);
  if (Seen != epoch) {
    // Taken from a wait that began before the stream changed.
    Seen = epoch;
    r = device::Woken;
  }
  if (r <= device::Half1) {
    Missed = 0;
    HalfEvent(r);
  } else if (r == device::TimedOut && Running && ++Missed == 2) {
    Tell(Trouble);
  } else if (r == device::LongPause && !Running && !PlayWanted) {
    device::Close();
  }
  if (PlayWanted) {
    PlayWanted = false;
    Missed = 0;
    if (device::Play())
      Running = true;
    else
      Tell(Trouble);
  }
}

void PrimeStream() {
  DropJoin();
  Playback.ring.writePos = Playback.ring.base;
  Playback.producedFrames = Playback.playedFrames;
  ProduceHalf();
  ProduceHalf();
}

bool StartStream(bool play) {
  Stream& p = Playback;
  if (!CopyOut(0, 2 * p.halfBytes)) return false;
  p.previousCount = p.playedFrames;
  SkipFill = true;
  device::Rewind();
  const std::uint32_t rate = p.format.nAvgBytesPerSec;
  WaitMs = rate != 0 ? static_cast<std::uint32_t>(std::uint64_t{p.halfBytes} * 1000 / rate) + 1 : 1000;
  Told = false;
  PlayWanted = play;
  // Play starts on the streaming thread, once it has seen this stream's
  // Epoch: no event of this stream can then be taken for one of the last.
  device::Wake();
  return true;
}

void StopStream() {
  PauseStream();
  device::ResetEvents();
  Epoch.fetch_add(1, std::memory_order_relaxed);
}

void PauseStream() {
  device::Stop();
  Running = false;
  PlayWanted = false;
}

void ResumeStream() {
  PlayWanted = true;
  device::Wake();
}

}  // namespace engine
