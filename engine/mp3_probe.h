// The MP3 probe and the stream window refill.
#pragma once
#include <cstdint>

#include "mp3/decoder.h"

namespace engine {

// The decoder of the track being played. Defined in one file, not `inline`:
// an inline zeroed variable is emitted with its contents (docs/small-exe.md).
extern mp3::Decoder TrackDecoder;

// Fills the decoder's window from the start of the audio data, finds the first
// frame and sets OutputFormat, DataStart, FrameCount, TotalSeconds, BitRate
// and BufferBytes. Called with the file open at position 0.
bool Mp3Probe();

// No Xing or VBRI frame count, and the frames counted all of one bit rate:
// the stream is taken for one of constant bit rate (the first frame's, in
// BitRate), and the seek computes the offsets of its frames.
inline bool ConstantBitRate = false;

// What of an MP3 track's decoded output is sound, in bytes of it: from
// TrimStart to TrimEnd. A LAME/Info tag gives the encoder's delay and
// padding, to which the decoder's own delay of 529 samples is added; without
// one every sample is kept. FramePosition is where in that output the next
// frame taken stands (a frame passed over counts too); PendingBytes of the
// last frame decoded wait for the next half.
inline std::uint32_t TrimStart = 0;
inline std::uint64_t TrimEnd = 0;  // set by every probe
inline std::uint64_t FramePosition = 0;
inline std::uint32_t PendingBytes = 0;

// Tops the window up to 4096 bytes from the file, or with zeros once the file
// has ended (WindowEof); `fill` then stays at the end of the file's data.
void RefillWindow();

// The 28-bit size of an ID3v2 tag from its four size bytes.
std::uint32_t SyncsafeSize(const std::uint8_t* b);

}  // namespace engine
