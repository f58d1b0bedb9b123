// The frame header: its fields, the tables its indices select, and the
// stateless checks on it that the decoder, the probe and the seek walk share.
#pragma once
#include <cstdint>

namespace mp3 {

constexpr std::uint32_t WindowBytes = 4096;
// Zero bytes after the window: the bit reader fetches four bytes at a time and
// the header and Xing/VBRI scans look a little past their start.
constexpr std::uint32_t WindowGuard = 64;

// The fields after the sync word, in header order; version takes in the
// sync word's last bit, which MPEG-2.5 clears.
struct FrameHeader {
  // The last sync bit and ID together: 3 = MPEG-1, 2 = MPEG-2, 0 = MPEG-2.5
  // (the lower sampling frequencies of lame's and Fraunhofer's extension,
  // which reads as MPEG-2 in everything else); 1 is reserved.
  std::uint8_t version;
  std::uint8_t ID;  // 1 = MPEG-1, 0 = MPEG-2 and MPEG-2.5
  std::uint8_t layer;
  std::uint8_t protection_bit;
  std::uint8_t bitrate_index;
  std::uint8_t sampling_frequency;
  std::uint8_t padding_bit;
  std::uint8_t private_bit;
  std::uint8_t mode;
  std::uint8_t mode_extension;
  std::uint8_t rights_flag;
  std::uint8_t home_flag;
  std::uint8_t emphasis;
};

// kbit/s by [ID][bitrate_index]; Hz by [version][sampling_frequency].
constexpr std::uint16_t BitRates[2][16] = {
    {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},
    {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0},
};
constexpr std::uint16_t SamplingFrequencies[4][4] = {
    {11025, 12000, 8000, 0},
    {},
    {22050, 24000, 16000, 0},
    {44100, 48000, 32000, 0},
};

// True when b[0..1] hold the sync word and a Layer III code (MPEG-1, MPEG-2 or
// MPEG-2.5: not the reserved version).
inline bool IsHeaderCandidate(const std::uint8_t* b) {
  return b[0] == 0xFF && (b[1] & 0xE6) == 0xE2 && (b[1] & 0x18) != 0x08;
}

// Decodes the four header bytes at b into h (mode_extension forced to 0 for mode 0).
void DecodeHeader(const std::uint8_t* b, FrameHeader& h);

// A candidate the decoder accepts: bitrate_index 1 to 14, sampling_frequency 0 to 2.
inline bool HeaderAcceptable(const FrameHeader& h) {
  return h.bitrate_index != 0 && h.bitrate_index != 15 && h.sampling_frequency != 3;
}

// The length of the frame at b when its header is accepted and the next
// header follows where that length says, within `room` bytes of b, with the
// same version and sampling frequency (the frame's sync is confirmed); else 0.
std::uint32_t ConfirmedLength(const std::uint8_t* b, std::uint32_t room);

// The longest frame (320 kbit/s at 32 kHz, 160 at 8 kHz, padded) and the
// next header after it: what a confirmation reads from a header on.
constexpr std::uint32_t ConfirmReach = 1441 + 4;

// Frame length in bytes of an accepted header.
std::uint32_t FrameLength(const FrameHeader& h);
// The same at the sample rate `rate` instead of the header's own (the seek
// walk measures every frame at the track's rate); 0 < rate.
std::uint32_t FrameLength(const FrameHeader& h, std::uint32_t rate);

}  // namespace mp3
