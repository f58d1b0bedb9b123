// The MP3 probe and the stream window refill.
#pragma once
#include <cstdint>

namespace engine {

// Fills the decoder's window from the start of the audio data, finds the first
// frame and sets OutputFormat, DataStart, FrameCount, TotalSeconds, BitRate
// and BufferBytes. Called with the file open at position 0.
bool Mp3Probe();

// What of an MP3 track's decoded output is sound: SkipBytes are dropped at
// its start, then KeepBytes are kept and the rest dropped. A LAME/Info tag
// gives the encoder's delay and padding, to which the decoder's own delay of
// 529 samples is added; without one every sample is kept. PendingBytes of the
// last frame decoded wait for the next half.
inline std::uint32_t SkipBytes = 0;
inline std::uint64_t KeepBytes = 0;  // set by every probe
inline std::uint32_t PendingBytes = 0;

// Tops the window up to 4096 bytes from the file, or with zeros once the file
// has ended (WindowEof); `fill` then stays at the end of the file's data.
void RefillWindow();

// The 28-bit size of an ID3v2 tag from its four size bytes.
std::uint32_t SyncsafeSize(const std::uint8_t* b);

}  // namespace engine
