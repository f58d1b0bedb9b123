// Part 3: the Huffman-coded spectrum. Codes are found by a 19-bit look-ahead
// and a binary search of the sorted code tables.
#include "mp3/bit_reader.h"
#include "mp3/huffman_tables.h"
#include "mp3/stages.h"

namespace mp3 {

namespace {

constexpr std::uint8_t HuffmanTableMap[32] = {0,  1,  2,  3,  4,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 13,
                                              14, 14, 14, 14, 14, 14, 14, 14, 15, 15, 15, 15, 15, 15, 15, 15};
constexpr std::uint8_t LinbitsTable[32] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  0,  0, 0, 0, 0,
                                           1, 2, 3, 4, 6, 8, 10, 13, 4, 5, 6, 7, 8, 9, 11, 13};

}  // namespace

std::uint32_t HuffmanLookup(std::uint32_t table) {
  const std::uint32_t key = (ReadBits(19) << 13) | 0x1FFF;
  // In a complete prefix code the entry whose code prefixes the key is the
  // largest entry below the key (the low 13 key bits are all ones, and every
  // longer code compares higher), so the search needs no match test: halve
  // the range keeping its first entry below the key, without branches.
  const std::uint32_t* e = HuffmanTables[table];
  std::uint32_t n = HuffmanLastEntry[table] + 1u;
  while (n > 1) {
    const std::uint32_t half = n / 2;
    e = e[half] < key ? e + half : e;
    n -= half;
  }
  Window.cursor -= 19 - ((*e >> 8) & 31);
  return *e & 0xFF;
}

void DecodeHuffman(std::uint32_t part2Bits) {
  const SideInfoRecord& r = *Frame.record;
  std::int32_t* q = QuantisedSpectrum[Frame.channel];
  const std::uint32_t end = Window.cursor + r.part2_3_length - part2Bits;

  // Region ends in lines; a boundary past the last band is the end of the
  // spectrum, which the clamp to 2 x big_values then limits.
  const std::uint32_t bv2 = 2u * r.big_values;
  const std::uint32_t* longEnds = Frame.longBandEnds;
  std::uint32_t regionEnd[3];
  if (!r.window_switching_flag && r.block_type == 0) {
    const std::uint32_t b0 = r.region0_count, b1 = r.region0_count + r.region1_count + 1u;
    regionEnd[0] = b0 < 22 ? longEnds[b0] + 1 : 576;
    if (regionEnd[0] > bv2) {
      regionEnd[0] = regionEnd[1] = bv2;
    } else {
      regionEnd[1] = b1 < 22 ? longEnds[b1] + 1 : 576;
      if (regionEnd[1] > bv2) regionEnd[1] = bv2;
    }
  } else {
    regionEnd[0] = (r.block_type == 2 && !r.mixed_block_flag) ? 3 * (Frame.shortBandEnds[2] + 1) : longEnds[7] + 1;
    if (regionEnd[0] > bv2) regionEnd[0] = bv2;
    regionEnd[1] = bv2;
  }
  regionEnd[2] = bv2;

  std::uint32_t n = 0;
  for (int region = 0; region < 3; ++region) {
    const std::uint32_t select = r.table_select[region];
    const std::uint32_t table = HuffmanTableMap[select];
    const std::uint32_t stop = regionEnd[region];
    if (table == 0) {
      for (; n < stop; n += 2)
        if (n < 576) q[n] = q[n + 1] = 0;
      continue;
    }
    const std::uint32_t linbits = LinbitsTable[select];
    for (; n < stop; n += 2) {
      const std::uint32_t xy = HuffmanLookup(table);
      std::int32_t x = static_cast<std::int32_t>(xy >> 4), y = static_cast<std::int32_t>(xy & 15);
      if (x == 15 && linbits) x += static_cast<std::int32_t>(ReadBits(linbits));
      if (x && ReadBit()) x = -x;
      if (y == 15 && linbits) y += static_cast<std::int32_t>(ReadBits(linbits));
      if (y && ReadBit()) y = -y;
      if (n < 576) q[n] = x, q[n + 1] = y;
    }
  }

  const std::uint32_t count1 = 16 + r.count1table_select;
  while (Window.cursor < end && n < 576) {
    const std::uint32_t vwxy = HuffmanLookup(count1) >> 4;
    for (int bit = 3; bit >= 0; --bit, ++n) {
      std::int32_t v = 0;
      if (vwxy >> bit & 1) v = ReadBit() ? -1 : 1;
      q[n] = v;
    }
  }
  Window.cursor = end;

  const std::uint32_t written = n < 576 ? n : 576;
  DecodedLineCount[Frame.channel] = static_cast<std::int32_t>(written);
  for (std::uint32_t i = written; i < 576; ++i) q[i] = 0;
}

}  // namespace mp3
