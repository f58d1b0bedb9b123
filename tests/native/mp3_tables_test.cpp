// The stored tables against the standard's tables in the shared folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "mp3/huffman_tables.h"
#include "mp3/tables.h"
#include "mp3_decoder_helpers.h"

namespace {

// Keeps each line that is neither empty nor a # remark. A file that does not open gives an empty
// list instead of an error, so the callers check counts, look keys up or report a missing row.
std::vector<std::string> Lines(const char* name) {
  std::ifstream f(mp3test::SharedPath(std::string("tables/") + name));
  std::vector<std::string> out;
  for (std::string line; std::getline(f, line);)
    if (!line.empty() && line[0] != '#') out.push_back(line);
  return out;
}

// Code tables as the shared file gives them, built into sorted entries.
std::map<std::string, std::vector<std::uint32_t>> SharedHuffman() {
  std::map<std::string, std::vector<std::uint32_t>> tables;
  std::string current;
  for (const auto& line : Lines("huffman.txt")) {
    std::istringstream in(line);
    std::string first;
    in >> first;
    if (first == "table") {
      in >> current;
      continue;
    }
    // Tables A and B code four one-bit values at a time; the others code a pair, so only two
    // numbers precede the length and the code.
    const bool quad = current == "A" || current == "B";
    std::uint32_t v[4] = {std::uint32_t(std::stoul(first)), 0, 0, 0};
    for (int i = 1; i < (quad ? 4 : 2); ++i) in >> v[i];
    std::uint32_t length;
    std::string code;
    in >> length >> code;
    EXPECT_EQ(code.size(), length) << line;
    // The value takes the low byte: a pair as two nibbles, so (1, 0) gives 0x10, and a quadruple
    // in the high nibble, so 1, 0, 1, 1 gives 0xB0.
    const std::uint32_t value = quad ? (v[0] << 3 | v[1] << 2 | v[2] << 1 | v[3]) << 4 : (v[0] << 4 | v[1]);
    // The code is left-aligned in 32 bits, with its length from bit 8. Code 001 of length 3 for
    // the pair (0, 1) becomes 0x20000000 | 0x300 | 0x01 = 0x20000301.
    tables[current].push_back((std::uint32_t(std::stoul(code, nullptr, 2)) << (32 - length)) | (length << 8) | value);
  }
  // With the code in the top bits, a plain integer sort puts the entries in code order, whatever
  // order the file lists them in.
  for (auto& [name, entries] : tables) std::sort(entries.begin(), entries.end());
  return tables;
}

// The codes are derived at start-up from the stored lengths and values.
TEST(Tables, HuffmanTablesEqualTheStandardsCodes) {
  mp3test::BuildTablesOnce();
  const auto shared = SharedHuffman();
  // Position is the internal table number, the string the standard's. Internal 0 and 1 both stand
  // for table 1, and the quadruple tables A and B come last, as 16 and 17.
  const char* names[18] = {"1", "1", "2", "3", "5", "6", "7", "8", "9", "10", "11", "12", "13", "15", "16", "24", "A", "B"};
  for (int t = 0; t < 18; ++t) {
    const auto& expected = shared.at(names[t]);
    // HuffmanLastEntry holds the index of the last entry, hence the + 1. The ASSERT ends the test
    // on a mismatch, before the loop could read past a shorter table.
    ASSERT_EQ(mp3::HuffmanLastEntry[t] + 1u, expected.size()) << "internal table " << t;
    for (std::size_t i = 0; i < expected.size(); ++i)
      EXPECT_EQ(mp3::HuffmanTable(t)[i], expected[i]) << "internal table " << t << " entry " << i;
  }
}

TEST(Tables, HuffmanExamples) {
  mp3test::BuildTablesOnce();
  // In entry order: code 000 for (1, 1), 001 for (0, 1), 01 for (1, 0) and the single bit 1 for
  // (0, 0).
  const std::uint32_t table1[4] = {0x00000311, 0x20000301, 0x40000210, 0x80000100};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(mp3::HuffmanTable(1)[i], table1[i]);
  const std::uint32_t* count1B = mp3::HuffmanTable(17);
  // Code 1111, length 4, all four values zero. Table B has 16 entries, so the search covers the
  // whole table.
  EXPECT_NE(std::find(count1B, count1B + 16, 0xF0000400u), count1B + 16);
  // Compares addresses, not contents: internal tables 0 and 1 must share one storage.
  EXPECT_EQ(mp3::HuffmanTable(0), mp3::HuffmanTable(1));
}

// By row, 3 x version + sampling_frequency; 0 for the reserved version.
constexpr int Rates[12] = {11025, 12000, 8000, 0, 0, 0, 22050, 24000, 16000, 44100, 48000, 32000};

// MPEG-2.5's bands, which the standard's tables do not hold: 11.025 and
// 12 kHz have the 16 kHz bands; these are 8 kHz's.
const std::vector<std::uint32_t> Long8000 = {0,   12,  24,  36,  48,  60,  72,  88,  108, 132, 160, 192,
                                             232, 280, 336, 400, 476, 566, 568, 570, 572, 574, 576};
const std::vector<std::uint32_t> Short8000 = {0, 8, 16, 24, 36, 52, 72, 96, 124, 160, 162, 164, 166, 192};

std::vector<std::uint32_t> SharedBands(const std::string& kind, int rate) {
  if (rate == 8000) return kind == "long" ? Long8000 : Short8000;
  if (rate == 11025 || rate == 12000) rate = 16000;
  for (const auto& line : Lines("scalefactor-bands.txt")) {
    std::istringstream in(line);
    std::string k, r;
    in >> k >> r;
    // The rate in the file carries a colon, as in 44100:, so it is compared as text with the colon
    // added.
    if (k != kind || r != std::to_string(rate) + ":") continue;
    std::vector<std::uint32_t> v;
    for (std::uint32_t x; in >> x;) v.push_back(x);
    return v;
  }
  ADD_FAILURE() << kind << " " << rate << " missing";
  return {};
}

TEST(Tables, BandEndsAreTheLastLineOfEveryBand) {
  mp3::BuildTables();  // adds the band widths up
  for (int row = 0; row < 12; ++row) {
    if (Rates[row] == 0) continue;
    const auto longs = SharedBands("long", Rates[row]), shorts = SharedBands("short", Rates[row]);
    ASSERT_EQ(longs.size(), 23u);
    ASSERT_EQ(shorts.size(), 14u);
    // The shared lists hold band starts closed by the total, so 23 numbers make 22 long bands and
    // 14 make 13 short ones. Starts 0 and 4 give the first band's last line, 3.
    for (int b = 0; b < 22; ++b) EXPECT_EQ(mp3::LongBandEnds[row][b], longs[b + 1] - 1) << row << " " << b;
    for (int b = 0; b < 13; ++b) EXPECT_EQ(mp3::ShortBandEnds[row][b], shorts[b + 1] - 1) << row << " " << b;
  }
  const std::uint32_t head[4] = {3, 7, 11, 15};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(mp3::LongBandEnds[9][i], head[i]);
  EXPECT_EQ(mp3::LongBandEnds[9][20], 417u);
}

TEST(Tables, ShortReorderFollowsTheBands) {
  mp3::BuildTables();
  for (int row = 0; row < 12; ++row) {
    if (Rates[row] == 0) continue;
    const auto shorts = SharedBands("short", Rates[row]);
    std::vector<int> expected;
    // Coded order is band, then window, then frequency line; the target interleaves six lines of
    // each window in every 18. At 44.1 kHz band 0 takes 3 x 4 places, so n = 20 is window 2, f =
    // 4, and goes to 0 + 12 + 4 = 16.
    for (int b = 0; b < 13; ++b)
      for (int w = 0; w < 3; ++w)
        for (std::uint32_t f = shorts[b]; f < shorts[b + 1]; ++f) expected.push_back(18 * (f / 6) + 6 * w + f % 6);
    ASSERT_EQ(expected.size(), 576u);
    for (int n = 0; n < 576; ++n) EXPECT_EQ(mp3::ShortReorderTable[row][n], expected[n]) << row << " " << n;
  }
  EXPECT_EQ(mp3::ShortReorderTable[9][20], 16);  // 44.1 kHz: band 1, window 2, first line
}

TEST(Tables, PartitionsEqualTheStandards) {
  const auto lines = Lines("mpeg2-partitions.txt");
  ASSERT_EQ(lines.size(), 6u);
  for (int row = 0; row < 6; ++row) {
    std::string text = lines[row].substr(lines[row].find(':') + 1);
    // The bars only part the groups; as blanks they let the stream read a label and four numbers
    // three times. The label serves the failure message and is not compared.
    std::replace(text.begin(), text.end(), '|', ' ');
    std::istringstream in(text);
    for (int kind = 0; kind < 3; ++kind) {
      std::string label;
      in >> label;
      for (int i = 0; i < 4; ++i) {
        int v;
        in >> v;
        EXPECT_EQ(mp3::PartitionSizes[row][kind][i], v) << row << " " << label << " " << i;
      }
    }
  }
}

// The long-block windows, built at start-up, against their definitions: the
// normal one, the start window (normal rise, flat, short fall, zero) and the
// stop window (zero, short rise, flat, normal fall).
TEST(Tables, ImdctWindowsByBlockType) {
  mp3test::BuildTablesOnce();
  const double pi = std::acos(-1.0);
  for (int i = 0; i < 36; ++i) {
    const float normal = float(std::sin((i + 0.5) * pi / 36));
    // The fall is the second half of a 12-point sine: i = 24 to 29 use its points 6 to 11. The
    // stop window's rise uses points 0 to 5.
    const float start = i < 18 ? normal : i < 24 ? 1.0f : i < 30 ? float(std::sin((i - 18 + 0.5) * pi / 12)) : 0.0f;
    const float stop = i < 6 ? 0.0f : i < 12 ? float(std::sin((i - 6 + 0.5) * pi / 12)) : i < 18 ? 1.0f : normal;
    EXPECT_EQ(mp3::ImdctWindows[0][i], normal) << i;
    EXPECT_EQ(mp3::ImdctWindows[1][i], start) << i;
    EXPECT_EQ(mp3::ImdctWindows[3][i], stop) << i;
  }
}

TEST(Tables, SynthesisWindowIsTheScaledStandardWindow) {
  std::vector<long> d(512, 0);  // 65536 x D[i]
  int count = 0;
  for (const auto& line : Lines("synthesis-window.txt")) {
    std::istringstream in(line);
    int i;
    long v;
    in >> i >> v;
    d.at(i) = v;
    ++count;
  }
  ASSERT_EQ(count, 512);
  mp3test::BuildTablesOnce();
  // Columns 16 to 31 repeat 0 to 15, and row 17 is all zero. The file holds 65536 x D, so a
  // quarter of it is 16384 x D: -29 is stored as -7.25.
  for (int r = 0; r < 18; ++r)
    for (int k = 0; k < 32; ++k)
      EXPECT_EQ(mp3::WindowColumns.w[k][r], r < 17 ? d[32 * (k & 15) + r] / 4.0 : 0.0) << r << " " << k;
  // The rows not stored are reached through D[512 - i] = -D[i].
  for (int r = 17; r < 32; ++r)
    for (int k = 0; k < 16; ++k) EXPECT_EQ(d[32 * k + r], -d[512 - 32 * k - r]) << r << " " << k;
  // Row 0 does not follow the negation throughout: columns 2 and 14 both hold 53.25, while 1 and
  // 15 differ in sign.
  const double row0[16] = {0, -7.25, 53.25, -114.75, 509.25, -1288.25, 1643.5, -9372.25,
                           18759.5, 9372.25, 1643.5, 1288.25, 509.25, 114.75, 53.25, 7.25};
  for (int k = 0; k < 16; ++k) EXPECT_EQ(mp3::WindowColumns.w[k][0], row0[k]);
}

}  // namespace
