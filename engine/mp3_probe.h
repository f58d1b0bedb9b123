// The MP3 probe and the stream window refill.
#pragma once
#include <cstdint>

namespace engine {

struct TrackSource;

// Fills the source's decoder window from the start of the audio data, finds
// the first frame and sets the source's format, dataStart, frameCount,
// constantBitRate, totalSeconds, bitRate, trim and halfBytes. The stream
// lies from file offset `from` (a WAV's data chunk; 0 for an MP3 file) to
// mediaLength, which the caller sets.
bool Mp3Probe(TrackSource& s, std::uint32_t from = 0);

// Tops the window up to 4096 bytes from the file, or with zeros once the
// stream has ended at mediaLength (windowEof); its fill then stays at the end
// of the stream's data.
void RefillWindow(TrackSource& s);

// The 28-bit size of an ID3v2 tag from its four size bytes.
std::uint32_t SyncsafeSize(const std::uint8_t* b);

}  // namespace engine
