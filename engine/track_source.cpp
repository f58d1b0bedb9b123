#include "engine/track_source.h"

#include <cstring>

#include "engine/media_file.h"
#include "engine/mp3_probe.h"
#include "engine/player_state.h"
#include "engine/seek.h"
#include "engine/streaming.h"
#include "engine/wav_probe.h"

namespace engine {

NameKind KindOfName(const char* name) {
  const std::size_t n = std::strlen(name);
  if (n < 4 || name[n - 4] != '.') return NameKind::Other;
  // The three letters after the dot, folded to lower case (the digit is unchanged).
  const auto* e = reinterpret_cast<const unsigned char*>(name + n - 3);
  const std::uint32_t key = (e[0] | 0x20u) << 16 | (e[1] | 0x20u) << 8 | (e[2] | 0x20u);
  if (key == ('w' << 16 | 'a' << 8 | 'v')) return NameKind::Wav;
  if (key == ('m' << 16 | 'p' << 8 | '3')) return NameKind::Mp3;
  return NameKind::Other;
}

bool OpenSource(const char* name, bool mp3) {
  ClearFlag(IsMp3);
  ClearFlag(WindowEof);
  ClearFrameIndex();
  // The end of the last track's data.
  ClearFlag(EndPending);
  EndCountdown = EndCountdownStart;
  EmptyHalves = 0;
  JoinState = Join::None;
  CloseMedia();
  if (!OpenMedia(name)) return false;
  MediaLength = MediaSize();
  ClearSystemError();
  if (!(mp3 ? Mp3Probe() : WavProbe())) {
    MarkBadFormat();
    return false;
  }
  // Any sound at all is shown as at least a second: 0:00 is the idle title.
  if (TotalSeconds == 0) TotalSeconds = 1;
  halfBytes = BufferBytes / 2;
  Ring.midPos = Ring.base + halfBytes;
  Ring.writePos = Ring.base;
  return true;
}

}  // namespace engine
