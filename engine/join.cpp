#include "engine/join.h"

#include <cstring>

#include "engine/streaming.h"
#include "engine/track_source.h"

namespace engine {

void MarkDataEnded(std::uint8_t* start, std::uint32_t made) {
  Stream& p = Playback;
  if (p.join != Join::None) return;
  p.join = Join::Due;
  p.joinAt = p.producedFrames + OutputFrames(made);
  p.joinWrite = start + made;
  if (Hooks.tell) Hooks.tell(DataEnded, Epoch.load(std::memory_order_relaxed));
}

bool JoinPassed(std::int64_t before, std::int64_t after) {
  const Stream& p = Playback;
  return p.join == Join::Queued && after > p.joinAt && before <= p.joinAt;
}

namespace {

// The end is due and the half that holds it is the last produced and not yet
// entered by play: a next track handed over now is heard without a gap.
bool JoinTimely() {
  const Stream& p = Playback;
  if (p.join != Join::Due) return false;
  const std::uint8_t* half = p.joinWrite < p.ring.midPos ? p.ring.base : p.ring.midPos;
  const std::int64_t halfStart = p.joinAt - OutputFrames(static_cast<std::uint32_t>(p.joinWrite - half));
  return p.producedFrames == halfStart + OutputFrames(p.halfBytes) && p.playedFrames <= halfStart;
}

}  // namespace

bool JoinTrack(const char* name) {
  Stream& p = Playback;
  if (!JoinTimely()) return false;
  TrackSource& next = p.heard == &Sources[0] ? Sources[1] : Sources[0];
  if (!OpenSource(next, name, IsMp3Name(name)) || std::memcmp(&next.format, &p.format, sizeof p.format) != 0) {
    CloseSource(next);
    p.join = Join::Refused;
    return false;
  }
  p.source = &next;
  p.join = Join::Queued;
  p.ring.writePos = p.joinWrite;
  p.producedFrames = p.joinAt;
  ProduceHalf();
  // Ahead of the play cursor: the half is heard only once play enters it.
  const auto offset = static_cast<std::uint32_t>(p.joinWrite - p.ring.base);
  CopyOut(offset, (offset < p.halfBytes ? p.halfBytes : 2 * p.halfBytes) - offset);
  return true;
}

bool TakeJoin() {
  Stream& p = Playback;
  if (p.join != Join::Queued || p.playedFrames <= p.joinAt) return false;
  p.join = Join::None;
  p.playedFrames -= p.joinAt;
  p.producedFrames -= p.joinAt;
  CloseSource(*p.heard);
  p.heard = p.source;
  return true;
}

void DropJoin() {
  Stream& p = Playback;
  if (p.source != p.heard) CloseSource(*p.source);
  p.source = p.heard;
  p.join = Join::None;
}

}  // namespace engine
