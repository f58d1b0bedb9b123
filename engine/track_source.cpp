#include "engine/track_source.h"

#include "engine/media_file.h"
#include "engine/mp3_probe.h"
#include "engine/player_state.h"
#include "engine/streaming.h"
#include "engine/wav_probe.h"

namespace engine {

bool IsMp3Name(const char* name) {
  // The four characters before the NUL, looked for within the first 256 bytes.
  std::size_t n = 0;
  while (n < 256 && name[n] != '\0') ++n;
  if (n == 256) n = 255;
  if (n < 4) return false;  // too short to hold ".MP3"; never read before the name
  const char* e = name + n - 4;
  return e[0] == '.' && (e[1] & 0x5F) == 'M' && (e[2] & 0x5F) == 'P' && e[3] == '3';
}

bool OpenSource(const char* name, bool mp3) {
  ClearFlag(IsMp3);
  ClearFlag(WindowEof);
  // A seek made after the last track's window had run dry was never resynced.
  ClearFlag(ResyncPending);
  // The end of the last track's data.
  ClearFlag(EndPending);
  EndCountdown = EndCountdownStart;
  EmptyHalves = 0;
  CloseMedia();
  if (!OpenMedia(name)) return false;
  MediaLength = MediaSize();
  ClearSystemError();
  if (!(mp3 ? Mp3Probe() : WavProbe())) {
    MarkBadFormat();
    return false;
  }
  halfBytes = BufferBytes / 2;
  Ring.midPos = Ring.base + halfBytes;
  Ring.writePos = Ring.base;
  return true;
}

}  // namespace engine
