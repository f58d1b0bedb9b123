// The Huffman-coded spectrum after the scale factors. Codes are found by a direct look-up of
// the next 9 bits for the commonest ones, otherwise by a 19-bit look-ahead and a binary
// search of the sorted code tables.
#include <bit>
#include <cstring>

#include "mp3/bit_reader.h"
#include "mp3/huffman_tables.h"
#include "mp3/stages.h"

namespace mp3 {

std::uint32_t HuffmanCodes[HuffmanEntryCount]{};

namespace {

constexpr std::uint8_t HuffmanTableMap[32] = {0,  1,  2,  3,  4,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 13,
                                              14, 14, 14, 14, 14, 14, 14, 14, 15, 15, 15, 15, 15, 15, 15, 15};
constexpr std::uint8_t LinbitsTable[32] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  0,  0, 0, 0, 0,
                                           1, 2, 3, 4, 6, 8, 10, 13, 4, 5, 6, 7, 8, 9, 11, 13};

// Where the search for a key starts, by the key's first byte: every key with
// first byte k has its code among `count` entries from `first` (one entry for
// codes of up to 8 bits), packed as first << 8 | (count - 1).
struct SearchRanges {
  std::uint16_t range[18][256];
};

[[gnu::cold]] std::uint32_t LastBelow(const std::uint32_t* e, std::uint32_t n, std::uint32_t key) {
  std::uint32_t lo = 0;
  while (n > 1) {
    const std::uint32_t half = n / 2;
    if (e[lo + half] < key) lo += half;
    n -= half;
  }
  return lo;
}

SearchRanges SearchStart{};

// The direct look-up of the commonest codes: the next DirectBits bits index
// an entry that holds the values with their signs already applied and the
// bits they take (code and sign bits), or 0 when the code, its escapes or its
// signs do not fit in those bits and the search decides.
constexpr std::uint32_t DirectBits = 9;
// Pairs: bits taken in 4..0, x and y as signed bytes in 15..8 and 23..16.
// Quadruples: bits taken in 4..0, v w x y plus one in 2-bit fields from bit 8.
struct DirectTables {
  std::uint32_t entry[18][1u << DirectBits];
};
DirectTables Direct{};

[[gnu::cold]] void BuildDirect(std::uint32_t t) {
  const bool quad = t >= 16, escapes = t == 14 || t == 15;
  for (std::uint32_t i = 0; i <= HuffmanLastEntry[t]; ++i) {
    const std::uint32_t e = HuffmanTable(t)[i], length = (e >> 8) & 31;
    std::int32_t v[4];
    std::uint32_t count;
    if (quad) {
      for (std::uint32_t k = 0; k < 4; ++k) v[k] = static_cast<std::int32_t>((e >> (7 - k)) & 1);
      count = 4;
    } else {
      v[0] = static_cast<std::int32_t>((e >> 4) & 15), v[1] = static_cast<std::int32_t>(e & 15);
      count = 2;
      if (escapes && (v[0] == 15 || v[1] == 15)) continue;
    }
    std::uint32_t signs = 0;
    for (std::uint32_t k = 0; k < count; ++k) signs += v[k] != 0;
    const std::uint32_t taken = length + signs;
    if (taken > DirectBits) continue;
    const std::uint32_t code = e >> (32 - length);
    for (std::uint32_t pattern = 0; pattern < (1u << signs); ++pattern) {
      // The sign bits follow the code in value order, 1 for negative.
      std::uint32_t packed = taken, bit = signs;
      for (std::uint32_t k = 0; k < count; ++k) {
        std::int32_t value = v[k];
        if (value != 0 && ((pattern >> --bit) & 1)) value = -value;
        packed |= quad ? static_cast<std::uint32_t>(value + 1) << (8 + 2 * k)
                       : (static_cast<std::uint32_t>(value) & 0xFF) << (8 + 8 * k);
      }
      const std::uint32_t first = ((code << signs) | pattern) << (DirectBits - taken);
      for (std::uint32_t fill = 0; fill < (1u << (DirectBits - taken)); ++fill) Direct.entry[t][first | fill] = packed;
    }
  }
}

}  // namespace

void BuildSearchRanges() {
  // Each table's codes add up to the whole 32-bit range, so the running code
  // wraps to zero at the start of the next table.
  std::uint32_t code = 0, i = 0;
  for (const std::uint32_t run : HuffmanLengthRuns) {
    const std::uint32_t length = run >> 3;
    for (std::uint32_t n = 0; n <= (run & 7); ++n, ++i) {
      HuffmanCodes[i] = code | length << 8 | HuffmanValues[i];
      code += 1u << (32 - length);
    }
  }
  SearchRanges& r = SearchStart;
  for (int t = 1; t < 18; ++t) {
    const std::uint32_t n = HuffmanLastEntry[t] + 1u;
    for (std::uint32_t k = 0; k < 256; ++k) {
      const std::uint32_t first = LastBelow(HuffmanTable(t), n, (k << 24) | 0x1FFF);
      const std::uint32_t last = LastBelow(HuffmanTable(t), n, (k << 24) | 0xFFFFFF);
      r.range[t][k] = static_cast<std::uint16_t>(first << 8 | (last - first));
    }
    BuildDirect(static_cast<std::uint32_t>(t));
  }
}

namespace {

// The entry whose code begins `key` (19 bits at the top, the low 13 bits all
// ones). In a complete prefix code it is the largest entry below the key
// (every longer code compares higher), so the search needs no match test:
// halve the range keeping its first entry below the key, without branches.
inline std::uint32_t FindCode(std::uint32_t table, std::uint32_t key) {
  const std::uint32_t range = SearchStart.range[table][key >> 24];
  const std::uint32_t* e = HuffmanTable(table) + (range >> 8);
  std::uint32_t n = (range & 0xFF) + 1u;
  while (n > 1) {
    const std::uint32_t half = n / 2;
    e = e[half] < key ? e + half : e;
    n -= half;
  }
  return *e;
}

// One load and a byte swap.
inline std::uint64_t LoadBigEndian64(const std::uint8_t* p) {
  std::uint64_t v;
  std::memcpy(&v, p, sizeof v);
  return std::endian::native == std::endian::little ? __builtin_bswap64(v) : v;
}

// The bits from the cursor on, held in a register: the top `count` bits of
// `buf` are the next ones, whole bytes are added from `next` when fewer than
// a pair can need are left (a code of up to 19 bits, two escapes of up to 13
// and two sign bits). Bytes past the window read as the zero guard.
struct BitStream {
  const std::uint8_t* next;
  const std::uint8_t* limit;  // the window's end, where the guard starts
  std::uint64_t buf;
  std::uint32_t count;
  std::uint32_t cursor;

  BitStream(const StreamWindow& w, std::uint32_t at) : limit(w.data + WindowBytes), cursor(at) {
    std::uint32_t byte = at >> 3;
    if (byte > WindowBytes) byte = WindowBytes;
    buf = LoadBigEndian64(w.data + byte) << (at & 7);
    count = 64 - (at & 7);
    next = w.data + byte + 8;
  }
  [[gnu::always_inline]] void Refill() {
    if (count < 47) Fill();
  }
  void Fill() {
    // The bits of a partly added byte are exact too: the next refill ORs the
    // same bits in again.
    buf |= LoadBigEndian64(next < limit ? next : limit) >> count;
    const std::uint32_t bytes = (64 - count) >> 3;
    next += bytes;
    count += 8 * bytes;
  }
  std::uint32_t Top19() const { return static_cast<std::uint32_t>(buf >> 45); }
  std::uint32_t Take(std::uint32_t n) {  // n = 1 to 32
    const std::uint32_t v = static_cast<std::uint32_t>(buf >> (64 - n));
    Skip(n);
    return v;
  }
  void Skip(std::uint32_t n) {
    buf <<= n;
    count -= n;
    cursor += n;
  }
  // Applies the sign bit that follows a non-zero value; signs are random, so
  // this is done without a branch.
  std::int32_t Signed(std::int32_t v) {
    const std::uint32_t nonZero = v != 0;
    const std::int32_t negative = static_cast<std::int32_t>((buf >> 63) & nonZero);
    Skip(nonZero);
    return (v ^ -negative) + negative;
  }
};

}  // namespace

void DecodeHuffman(DecoderState& d, std::uint32_t part2Bits) {
  StreamWindow& w = d.window;
  const FrameState& f = d.frame;
  const SideInfoRecord& r = *f.record;
  std::int32_t* q = d.quantisedSpectrum[f.channel];
  const std::uint32_t end = w.cursor + r.part2_3_length - part2Bits;

  // Region ends in lines; a boundary past the last band is the end of the
  // spectrum, which the clamp to 2 x big_values then limits.
  const std::uint32_t bv2 = 2u * r.big_values;
  const std::uint16_t* longEnds = f.longBandEnds;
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
    regionEnd[0] = (r.block_type == 2 && !r.mixed_block_flag) ? 3 * (f.shortBandEnds[2] + 1) : longEnds[7] + 1;
    if (regionEnd[0] > bv2) regionEnd[0] = bv2;
    regionEnd[1] = bv2;
  }
  regionEnd[2] = bv2;

  // Pairs past line 575 would be discarded and their bits given back when the
  // cursor is set to the end below, so decoding stops at line 576.
  std::uint32_t n = 0;
  for (int region = 0; region < 3; ++region) {
    const std::uint32_t select = r.table_select[region];
    const std::uint32_t table = HuffmanTableMap[select];
    const std::uint32_t stop = regionEnd[region] < 576 ? regionEnd[region] : 576;
    if (table == 0) {
      for (; n < stop; n += 2) q[n] = q[n + 1] = 0;
      continue;
    }
    const std::uint32_t linbits = LinbitsTable[select];
    BitStream in(w, w.cursor);
    const std::uint32_t* direct = Direct.entry[table];
    for (; n < stop; n += 2) {
      in.Refill();
      const std::uint32_t d = direct[in.Top19() >> (19 - DirectBits)];
      if (d != 0) {
        in.Skip(d & 31);
        q[n] = static_cast<std::int8_t>(d >> 8);
        q[n + 1] = static_cast<std::int8_t>(d >> 16);
        continue;
      }
      const std::uint32_t e = FindCode(table, in.Top19() << 13 | 0x1FFF);
      in.Skip((e >> 8) & 31);
      std::int32_t x = static_cast<std::int32_t>((e >> 4) & 15), y = static_cast<std::int32_t>(e & 15);
      if (linbits && x == 15) x += static_cast<std::int32_t>(in.Take(linbits));
      q[n] = in.Signed(x);
      if (linbits && y == 15) y += static_cast<std::int32_t>(in.Take(linbits));
      q[n + 1] = in.Signed(y);
    }
    w.cursor = in.cursor;
  }

  const std::uint32_t count1 = 16 + r.count1table_select;
  BitStream in(w, w.cursor);
  const std::uint32_t* direct = Direct.entry[count1];
  while (in.cursor < end && n < 576) {
    in.Refill();
    const std::uint32_t d = direct[in.Top19() >> (19 - DirectBits)];
    if (d != 0) {
      in.Skip(d & 31);
      // A quadruple that ends past the granule's bits is not part of it.
      if (in.cursor > end) break;
#pragma GCC unroll 4
      for (std::uint32_t k = 0; k < 4; ++k) q[n + k] = static_cast<std::int32_t>((d >> (8 + 2 * k)) & 3) - 1;
      n += 4;
      continue;
    }
    const std::uint32_t e = FindCode(count1, in.Top19() << 13 | 0x1FFF);
    in.Skip((e >> 8) & 31);
    const std::int32_t vwxy = static_cast<std::int32_t>((e >> 4) & 15);
    q[n] = in.Signed(vwxy >> 3);
    q[n + 1] = in.Signed((vwxy >> 2) & 1);
    q[n + 2] = in.Signed((vwxy >> 1) & 1);
    q[n + 3] = in.Signed(vwxy & 1);
    if (in.cursor > end) break;
    n += 4;
  }
  w.cursor = end;

  const std::uint32_t written = n < 576 ? n : 576;
  d.decodedLineCount[f.channel] = static_cast<std::int32_t>(written);
  for (std::uint32_t i = written; i < 576; ++i) q[i] = 0;
}

}  // namespace mp3
