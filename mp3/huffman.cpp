// The Huffman-coded spectrum after the scale factors. Codes are found by
// direct look-up: a table indexed by the first bits of the look-ahead, and
// for the few longer codes a second table indexed by the bits after those.
#include "mp3/bit_reader.h"
#include "mp3/huffman_tables.h"
#include "mp3/stages.h"

namespace mp3 {

namespace {

constexpr std::uint8_t HuffmanTableMap[32] = {0,  1,  2,  3,  4,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 13,
                                              14, 14, 14, 14, 14, 14, 14, 14, 15, 15, 15, 15, 15, 15, 15, 15};
constexpr std::uint8_t LinbitsTable[32] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  0,  0, 0, 0, 0,
                                           1, 2, 3, 4, 6, 8, 10, 13, 4, 5, 6, 7, 8, 9, 11, 13};

// The first-level index is at most this many bits: a code longer than that
// needs a second look-up, which few do.
constexpr std::uint32_t FirstLevelBits = 10;

// A look-up entry: a code's length in bits 12..8 and its value in 7..0 as in
// the code tables; or, with bit 15 set, the second-level table of the codes
// sharing this first-level index: its position from the first entry of the
// code table in bits 14..4 and its index width in bits 3..0.
constexpr std::uint32_t SecondLevel = 0x8000;

constexpr std::uint32_t CodeOf(std::uint32_t e) { return e >> 13; }  // 19 bits, left-aligned
constexpr std::uint32_t LengthOf(std::uint32_t e) { return (e >> 8) & 31; }

constexpr std::uint32_t IndexBits(std::uint32_t t) {
  std::uint32_t longest = 0;
  for (std::uint32_t i = 0; i <= HuffmanLastEntry[t]; ++i)
    if (LengthOf(HuffmanTables[t][i]) > longest) longest = LengthOf(HuffmanTables[t][i]);
  return longest < FirstLevelBits ? longest : FirstLevelBits;
}

// Per first-level index of table t, the index width of its second-level
// table (0: none), from the longest code starting with it.
struct Widths {
  std::uint8_t w[1u << FirstLevelBits];
};
constexpr Widths SecondLevelWidths(std::uint32_t t) {
  Widths s{};
  const std::uint32_t p = IndexBits(t);
  for (std::uint32_t i = 0; i <= HuffmanLastEntry[t]; ++i) {
    const std::uint32_t e = HuffmanTables[t][i], length = LengthOf(e);
    if (length <= p) continue;
    std::uint8_t& w = s.w[CodeOf(e) >> (19 - p)];
    if (length - p > w) w = static_cast<std::uint8_t>(length - p);
  }
  return s;
}

constexpr std::uint32_t TableEntries(std::uint32_t t) {
  const std::uint32_t p = IndexBits(t);
  const Widths s = SecondLevelWidths(t);
  std::uint32_t n = 1u << p;
  for (std::uint32_t k = 0; k < (1u << p); ++k)
    if (s.w[k]) n += 1u << s.w[k];
  return n;
}

constexpr std::uint32_t AllEntries() {
  std::uint32_t n = 0;
  for (std::uint32_t t = 0; t < 18; ++t) n += TableEntries(t);
  return n;
}
// Second-level positions must fit their 11 bits.
constexpr bool PositionsFit() {
  for (std::uint32_t t = 0; t < 18; ++t)
    if (TableEntries(t) > 0x800) return false;
  return true;
}
static_assert(PositionsFit());

struct CodeTables {
  std::uint16_t first[18];  // first entry of each internal table
  std::uint8_t bits[18];    // its first-level index width
  std::uint16_t entry[AllEntries()];
  bool complete;  // every index leads to a code (the code tables are complete)
};

constexpr CodeTables MakeCodeTables() {
  CodeTables c{};
  std::uint32_t at = 0;
  for (std::uint32_t t = 0; t < 18; ++t) {
    const std::uint32_t p = IndexBits(t);
    const Widths s = SecondLevelWidths(t);
    std::uint16_t* table = c.entry + at;
    c.first[t] = static_cast<std::uint16_t>(at);
    c.bits[t] = static_cast<std::uint8_t>(p);
    std::uint32_t next = 1u << p;
    for (std::uint32_t k = 0; k < (1u << p); ++k) {
      if (!s.w[k]) continue;
      table[k] = static_cast<std::uint16_t>(SecondLevel | next << 4 | s.w[k]);
      next += 1u << s.w[k];
    }
    for (std::uint32_t i = 0; i <= HuffmanLastEntry[t]; ++i) {
      const std::uint32_t e = HuffmanTables[t][i], code = CodeOf(e), length = LengthOf(e);
      const auto leaf = static_cast<std::uint16_t>(e & 0x1FFF);
      if (length <= p) {
        for (std::uint32_t k = code >> (19 - p); k < (code >> (19 - p)) + (1u << (p - length)); ++k) table[k] = leaf;
      } else {
        const std::uint32_t w = s.w[code >> (19 - p)];
        std::uint16_t* second = table + ((table[code >> (19 - p)] >> 4) & 0x7FF);
        const std::uint32_t k0 = (code >> (19 - p - w)) & ((1u << w) - 1);
        for (std::uint32_t k = k0; k < k0 + (1u << (p + w - length)); ++k) second[k] = leaf;
      }
    }
    at += TableEntries(t);
  }
  c.complete = true;
  for (std::uint16_t e : c.entry)
    if (e == 0) c.complete = false;
  return c;
}
constexpr CodeTables Codes = MakeCodeTables();
static_assert(Codes.complete);

// The entry of the code at the top of `bits` (32 bits of look-ahead) in the
// look-up table at t with first-level index width p.
inline std::uint32_t FindCode(const std::uint16_t* t, std::uint32_t p, std::uint32_t bits) {
  std::uint32_t e = t[bits >> (32 - p)];
  if (e & SecondLevel) e = t[((e >> 4) & 0x7FF) + ((bits << p) >> (32 - (e & 15)))];
  return e;
}

inline std::uint64_t LoadBigEndian64(const std::uint8_t* p) {
  std::uint64_t v = 0;
  for (int i = 0; i < 8; ++i) v = v << 8 | p[i];
  return v;
}

// The bits from the cursor on, held in a register: the top `count` bits of
// `buf` are the next ones; `next` is the byte after them. Refill tops them up
// to at least 56, more than a pair can need (a code of up to 19 bits, two
// escapes of up to 13 and two sign bits). Bytes past the window read as the
// zero guard.
struct BitStream {
  const std::uint8_t* next;
  std::uint64_t buf;
  std::uint32_t count;  // 0 to 63
  std::uint32_t cursor;

  explicit BitStream(std::uint32_t at) : cursor(at) {
    std::uint32_t byte = at >> 3;
    if (byte > WindowBytes) byte = WindowBytes;
    buf = LoadBigEndian64(Window.data + byte) << (at & 7);
    // Seven of the eight bytes count, so that count stays below 64.
    count = 56 - (at & 7);
    next = Window.data + byte + 7;
  }
  // Without a branch: the eight bytes from `next` go in below the bits held,
  // and as many whole bytes as fit are counted. The bits of a partly added
  // byte, and the ones added again when the buffer is already full, are the
  // stream's own, so ORing them in changes nothing.
  void Refill() {
    const std::uint8_t* limit = Window.data + WindowBytes;
    buf |= LoadBigEndian64(next < limit ? next : limit) >> count;
    next += (63 - count) >> 3;
    count |= 56;
  }
  std::uint32_t Top32() const { return static_cast<std::uint32_t>(buf >> 32); }
  std::uint32_t Take(std::uint32_t n) {  // n = 0 to 32
    const std::uint32_t v = static_cast<std::uint32_t>((buf >> 1) >> (63 - n));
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

std::uint32_t HuffmanLookup(std::uint32_t table) {
  const std::uint32_t e = FindCode(Codes.entry + Codes.first[table], Codes.bits[table], ReadBits(19) << 13);
  Window.cursor -= 19 - LengthOf(e);
  return e & 0xFF;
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
    const std::uint16_t* codes = Codes.entry + Codes.first[table];
    const std::uint32_t bits = Codes.bits[table];
    BitStream in(Window.cursor);
    for (; n < stop; n += 2) {
      in.Refill();
      const std::uint32_t e = FindCode(codes, bits, in.Top32());
      in.Skip((e >> 8) & 31);
      std::int32_t x = static_cast<std::int32_t>((e >> 4) & 15), y = static_cast<std::int32_t>(e & 15);
      // Escapes are common in the tables that have them: taken without a branch.
      if (linbits) x += static_cast<std::int32_t>(in.Take(x == 15 ? linbits : 0));
      q[n] = in.Signed(x);
      if (linbits) y += static_cast<std::int32_t>(in.Take(y == 15 ? linbits : 0));
      q[n + 1] = in.Signed(y);
    }
    Window.cursor = in.cursor;
  }

  const std::uint32_t count1 = 16 + r.count1table_select;
  const std::uint16_t* codes = Codes.entry + Codes.first[count1];
  const std::uint32_t bits = Codes.bits[count1];
  BitStream in(Window.cursor);
  while (in.cursor < end && n < 576) {
    in.Refill();
    const std::uint32_t e = FindCode(codes, bits, in.Top32());
    in.Skip((e >> 8) & 31);
    const std::int32_t vwxy = static_cast<std::int32_t>((e >> 4) & 15);
    q[n] = in.Signed(vwxy >> 3);
    q[n + 1] = in.Signed((vwxy >> 2) & 1);
    q[n + 2] = in.Signed((vwxy >> 1) & 1);
    q[n + 3] = in.Signed(vwxy & 1);
    n += 4;
  }
  Window.cursor = end;

  const std::uint32_t written = n < 576 ? n : 576;
  DecodedLineCount[Frame.channel] = static_cast<std::int32_t>(written);
  for (std::uint32_t i = written; i < 576; ++i) q[i] = 0;
}

}  // namespace mp3
