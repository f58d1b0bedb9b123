#include "engine/streaming.h"

#include <cstring>

#include "engine/player_state.h"
#include "engine/sound_device.h"

namespace engine {

namespace {

// Stereo PCM: the right channel is every second sample. Halves start on
// whole frames, so the offset within the half tells the channel.
void CopyInverted(std::uint8_t* to, const std::uint8_t* from, std::uint32_t n) {
  if (OutputFormat.wBitsPerSample == 8) {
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

}  // namespace

void StreamingThread() {
  for (;;) HandleEvent(device::WaitEvent());
}

void HandleEvent(int r) {
  if (r == 0 || r == 1) {
    std::int64_t played = PlayedBytes.fetch_add(halfBytes) + halfBytes;
    if (played != PreviousCount) {
      PreviousCount = played;
      if (Hooks.positionChanged) Hooks.positionChanged();
    }
    FillHalf(r ^ 1);
    if (HasFlag(EndPending)) {
      // Once at 0 the buffer has been stopped (or "Next" has stopped it): a
      // late half event must not wrap the count.
      std::uint8_t left = EndCountdown.load();
      while (left != 0 && !EndCountdown.compare_exchange_weak(left, static_cast<std::uint8_t>(left - 1))) {
      }
      if (left == 1) device::Stop();
    }
    return;
  }
  ClearFlag(Playing);
  // A resume that came before this stop was seen: the buffer plays again.
  if (device::IsPlaying()) SetFlag(Playing);
  if (HasFlag(EndPending) && EndCountdown.load() == 0) {
    // Set before EndPending is cleared, so that the controls see the track
    // ending throughout.
    HandingOver = true;
    ClearFlag(EndPending);
    ClearFlag(WindowEof);
    EndCountdown = EndCountdownStart;
    if (Hooks.trackEnded) Hooks.trackEnded();
  }
}

void FillHalf(int h) {
  void* region = nullptr;
  std::uint32_t n = 0;
  if (!device::Lock(static_cast<std::uint32_t>(h) * halfBytes, halfBytes, &region, &n)) return;
  auto* to = static_cast<std::uint8_t*>(region);
  if (InvertRight.load(std::memory_order_relaxed) != 0 && OutputFormat.nChannels == 2)
    CopyInverted(to, Ring.readPos, n);
  else
    std::memcpy(to, Ring.readPos, n);
  device::Unlock(region, n);
  Ring.readPos += n;
  if (Ring.readPos != Ring.midPos) Ring.readPos = Ring.base;
  ProduceHalf();
}

}  // namespace engine
