#include "shell/controls.h"

#include "engine/open_track.h"
#include "engine/player_state.h"
#include "engine/rounding.h"
#include "engine/streaming.h"
#include "ui/layout.h"

namespace shell {

namespace {

constexpr std::int32_t VolumeStep = 100;  // 1 dB
constexpr std::int32_t LowestVolume = -6400;

}  // namespace

void ChangeVolume(std::int32_t volume) {
  if (volume > 0) volume = 0;
  if (volume < LowestVolume) volume = LowestVolume;
  engine::Volume.store(volume, std::memory_order_relaxed);
  // The streaming thread lets the device go after a long pause: the buffer
  // is reached only holding StreamUse.
  engine::LockGuard use(engine::StreamUse);
  engine::ApplyVolume();
}

std::int32_t VolumeAtClick(std::uint32_t x) {
  constexpr std::uint32_t full = ui::GaugeLeft + ui::GaugeSpan;
  // Past the right end the unsigned difference would wrap, so it counts as 0; x = GaugeLeft gives
  // 64 steps, -6400.
  const std::uint32_t n = x > full ? 0 : full - x;
  const std::int32_t v = engine::RoundToNearest(static_cast<double>(n) / ui::GaugeSpan * 64.0);
  return -VolumeStep * v;
}

}  // namespace shell
