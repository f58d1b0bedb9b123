// What the two threads share that belongs to no track: the controls, which
// live only for the run, and the shapes of the ring and of the PCM handed to
// the device.
#pragma once
#include <atomic>
#include <cstdint>

namespace engine {

// Flipped by the I key, read by the streaming thread; applies from the next half copied.
inline std::atomic<std::uint8_t> InvertRight{0};

// Volume in hundredths of a decibel, -6400 to 0.
inline std::atomic<std::int32_t> Volume{0};

// The PCM staging ring: two halves of the stream's halfBytes, which the
// SoundBuffer's halves hold too. Sized for 3/8 s of the largest output,
// 192 kHz 16-bit stereo.
constexpr std::uint32_t RingBytes = 288000;

// Decoded MP3 output: a granule is 576 stereo 16-bit samples; an MPEG-1 frame
// holds two granules, an MPEG-2 frame one.
constexpr std::uint32_t GranuleFrames = 576;
constexpr std::uint32_t GranuleBytes = GranuleFrames * 4;
constexpr std::uint32_t MaxFrameBytes = 2 * GranuleBytes;
// A half of an MP3 track holds ten frames of MPEG-1 (46,080 bytes) or of
// MPEG-2, five of MPEG-2.5: 0.24 to 0.36 s at every rate. The count moves a
// half at a time, so the clock, the point heard and what a lost device plays
// again are as fine at 8 kHz as at 44.1.
constexpr std::uint32_t Mp3HalfBytes = 46080;
static_assert(Mp3HalfBytes % MaxFrameBytes == 0 && 2 * Mp3HalfBytes <= RingBytes);
constexpr std::uint32_t Mp3HalfBytesAt(std::uint32_t rate) {
  return Mp3HalfBytes >> ((rate < 32000) + (rate < 16000));
}

// The PCM format handed to the device, in the WAVEFORMATEX layout.
#pragma pack(push, 1)
struct OutputFormatRecord {
  std::uint16_t wFormatTag;
  std::uint16_t nChannels;
  std::uint32_t nSamplesPerSec;
  std::uint32_t nAvgBytesPerSec;
  std::uint16_t nBlockAlign;
  std::uint16_t wBitsPerSample;
  std::uint16_t cbSize;
};
#pragma pack(pop)
static_assert(sizeof(OutputFormatRecord) == 18);

}  // namespace engine
