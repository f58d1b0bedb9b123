// The MP3 probe and the stream window refill.
#pragma once
#include <cstdint>

namespace engine {

struct TrackSource;

// Fills the source's decoder window from the start of the audio data, finds
// the first frame and sets the source's format, dataStart, frameCount,
// constantBitRate, totalSeconds, bitRate, trim and halfBytes. Called with
// the file open at position 0.
bool Mp3Probe(TrackSource& s);

// Tops the window up to 4096 bytes from the file, or with zeros once the file
// has ended (windowEof); its fill then stays at the end of the file's data.
void RefillWindow(TrackSource& s);

// The 28-bit size of an ID3v2 tag from its four size bytes.
std::uint32_t SyncsafeSize(const std::uint8_t* b);

}  // namespace engine
