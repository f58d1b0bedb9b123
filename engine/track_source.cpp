#include "engine/track_source.h"

#include <cstring>

#include "engine/codec.h"
#include "engine/mp3_probe.h"
#include "engine/wav_probe.h"

namespace engine {

TrackSource Sources[2]{};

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

void CloseSource(TrackSource& s) {
  CloseMedia(s.file);
  codec::Close(s.codec);
  s.codec = nullptr;
}

bool OpenSource(TrackSource& s, const char* name, bool mp3) {
  CloseSource(s);
  s.mp3 = false;
  s.windowEof = false;
  std::memset(s.frameIndex, 0, sizeof s.frameIndex);
  if (!OpenMedia(s.file, name)) return false;
  s.mediaLength = MediaSize(s.file);
  ClearSystemError();
  if (!(mp3 ? Mp3Probe(s) : WavProbe(s))) {
    MarkBadFormat();
    return false;
  }
  // Any sound at all is shown as at least a second: 0:00 is the idle title.
  if (s.totalSeconds == 0) s.totalSeconds = 1;
  return true;
}

}  // namespace engine
