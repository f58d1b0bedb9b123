// The side information: reservoir offset, scale-factor reuse flags and one
// parameter block per granule and channel.
#include <cstddef>

#include "mp3/bit_reader.h"
#include "mp3/stages.h"

namespace mp3 {

namespace {
// (main_data_begin width, private bits) by 2 x (two channels) + ID.
constexpr std::uint8_t SideInfoSizes[4][2] = {{8, 1}, {9, 5}, {8, 2}, {9, 3}};

// Bits of window_switching_flag (read first: its value picks the row) and of
// the one-byte fields after it up to region1_count: block_type,
// mixed_block_flag, table_select, subblock_gain, region0_count and
// region1_count. One loop over a row reads them in a fraction of the code a
// call per field takes.
constexpr std::uint8_t FieldBits[2][11] = {{1, 0, 0, 5, 5, 5, 0, 0, 0, 4, 3}, {1, 2, 1, 5, 5, 0, 3, 3, 3, 0, 0}};
static_assert(offsetof(SideInfoRecord, count1table_select) - offsetof(SideInfoRecord, window_switching_flag) == 13 &&
              offsetof(SideInfoRecord, table_select) - offsetof(SideInfoRecord, window_switching_flag) == 3 &&
              offsetof(SideInfoRecord, region0_count) - offsetof(SideInfoRecord, window_switching_flag) == 9,
              "the one-byte fields lie back to back");
}  // namespace

// CRC-16 (x^16 + x^15 + x^2 + 1, from all ones) of header bytes 2 and 3 and
// the side information, against the word after the header.
bool CrcMatches(const std::uint8_t* f, std::uint32_t sideEnd) {
  std::uint32_t crc = 0xFFFF;
  for (std::uint32_t i = 2; i < sideEnd; i = i == 3 ? 6 : i + 1) {
    crc ^= std::uint32_t{f[i]} << 8;
    for (int k = 0; k < 8; ++k) crc = crc << 1 ^ ((crc & 0x8000) ? 0x8005 : 0);
  }
  return (crc & 0xFFFF) == (std::uint32_t{f[4]} << 8 | f[5]);
}

// Side information that cannot be (more than 576 lines, region boundaries
// past the last band, more bits than the frame's main data hold) is damage.
bool SideInfoPossible(const FrameState& f, std::uint32_t granules, std::uint32_t bits) {
  for (std::uint32_t gr = 0; gr < granules; ++gr)
    for (std::uint32_t ch = 0; ch < f.channels; ++ch) {
      const SideInfoRecord& r = f.sideInfo[gr][ch];
      // (Window-switching granules store their region counts as 0.)
      if (r.part2_3_length > bits || r.big_values > 288 || r.region0_count + r.region1_count > 20)
        return false;
      bits -= r.part2_3_length;
    }
  return true;
}

void ReadSideInfo(DecoderState& d) {
  StreamWindow& w = d.window;
  FrameState& f = d.frame;
  const std::uint32_t channels = f.channels;
  const std::uint32_t mpeg1 = d.header.ID;
  const std::uint8_t* size = SideInfoSizes[2 * (channels - 1) + mpeg1];
  f.main_data_begin = static_cast<std::uint16_t>(ReadBits(w, size[0]));
  ReadBits(w, size[1]);
  if (mpeg1)
    for (std::uint32_t ch = 0; ch < channels; ++ch)
      for (int band = 0; band < 4; ++band) f.scfsi[ch][band] = static_cast<std::uint8_t>(ReadBits(w, 1));

  const std::uint32_t granules = mpeg1 ? 2 : 1;
  for (std::uint32_t gr = 0; gr < granules; ++gr) {
    for (std::uint32_t ch = 0; ch < channels; ++ch) {
      SideInfoRecord& r = f.sideInfo[gr][ch];
      r.part2_3_length = static_cast<std::uint16_t>(ReadBits(w, 12));
      r.big_values = static_cast<std::uint16_t>(ReadBits(w, 9));
      r.global_gain = static_cast<std::uint8_t>(ReadBits(w, 8));
      r.scalefac_compress = static_cast<std::uint16_t>(ReadBits(w, mpeg1 ? 4 : 9));
      // The one-byte fields from window_switching_flag on, in bitstream
      // order; a field of no bits is not in the stream and is 0.
      std::uint8_t* field = reinterpret_cast<std::uint8_t*>(&r) + offsetof(SideInfoRecord, window_switching_flag);
      field[0] = static_cast<std::uint8_t>(ReadBits(w, 1));
      const std::uint8_t* bits = FieldBits[field[0]];
      for (int i = 1; i < 11; ++i) field[i] = static_cast<std::uint8_t>(ReadBits(w, bits[i]));
      field[11] = static_cast<std::uint8_t>(ReadBits(w, mpeg1));  // preflag
      field[12] = static_cast<std::uint8_t>(ReadBits(w, 1));
      field[13] = static_cast<std::uint8_t>(ReadBits(w, 1));
    }
  }
}

}  // namespace mp3
