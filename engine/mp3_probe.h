// The MP3 probe and the stream window refill.
#pragma once
#include <cstdint>

namespace engine {

// Fills the decoder's window from the start of the audio data, finds the first
// frame and sets OutputFormat, DataStart, FrameCount, TotalSeconds, BitRate
// and BufferBytes. Called with the file open at position 0.
bool Mp3Probe();

// No Xing or VBRI frame count: the probe took the stream for one of constant
// bit rate (the first frame's, in BitRate), and the seek computes the offsets
// of its frames.
inline bool ConstantBitRate = false;

// Tops the window up to 4096 bytes from the file, or with zeros once the file
// has ended (WindowEof).
void RefillWindow();

// The 28-bit size of an ID3v2 tag from its four size bytes.
std::uint32_t SyncsafeSize(const std::uint8_t* b);

}  // namespace engine
