// Placeholder until the decoder lands: no frame is ever found.
#include "mp3/frame.h"

namespace mp3 {

void DecodeHeader(const std::uint8_t* b, FrameHeader& h) {
  std::uint32_t v = (std::uint32_t{b[0]} << 24) | (b[1] << 16) | (b[2] << 8) | b[3];
  h.ID = (v >> 19) & 1;
  h.layer = (v >> 17) & 3;
  h.protection_bit = (v >> 16) & 1;
  h.bitrate_index = (v >> 12) & 15;
  h.sampling_frequency = (v >> 10) & 3;
  h.padding_bit = (v >> 9) & 1;
  h.private_bit = (v >> 8) & 1;
  h.mode = (v >> 6) & 3;
  h.mode_extension = h.mode == 0 ? 0 : (v >> 4) & 3;
  h.rights_flag = (v >> 3) & 1;
  h.home_flag = (v >> 2) & 1;
  h.emphasis = v & 3;
}

std::uint32_t FrameLength(const FrameHeader& h) {
  std::uint32_t len = 144000u * BitRates[h.ID][h.bitrate_index] / SamplingFrequencies[h.ID][h.sampling_frequency];
  if (h.ID == 0) len /= 2;
  return len + h.padding_bit;
}

void ResetForTrack() { Window.cursor = 0; }
bool DecodeFrame(std::uint8_t*&) { return false; }
void BuildPowerTable() {}

}  // namespace mp3
