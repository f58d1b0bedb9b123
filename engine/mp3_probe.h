// The MP3 probe and the stream window refill.
#pragma once
#include <cstdint>

namespace engine {

// Fills the decoder's window from the start of the audio data, finds the first
// frame and sets OutputFormat, DataStart, FrameCount, TotalSeconds, BitRate
// and BufferBytes. Called with the file open at position 0.
bool Mp3Probe();

// The part of an MP3 track's decoded output that is sound, in bytes of it:
// from TrimStart to TrimEnd. A LAME/Info tag gives the encoder's delay and
// padding, to which the decoder's own delay of 529 samples is added; without
// one every sample is kept. FramePosition counts the output the frames taken
// so far stand for (a frame passed over too); the producer cuts by it.
inline std::uint32_t TrimStart = 0;
inline std::uint64_t TrimEnd = ~std::uint64_t{0};
inline std::uint64_t FramePosition = 0;

// Tops the window up to 4096 bytes from the file, or with zeros once the file
// has ended (WindowEof); `fill` then stays at the end of the file's data.
void RefillWindow();

// The 28-bit size of an ID3v2 tag from its four size bytes.
std::uint32_t SyncsafeSize(const std::uint8_t* b);

}  // namespace engine
