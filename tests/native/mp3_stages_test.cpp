// The decoder's stages on small hand-made inputs: the numbers the design
// states, and the transforms against their defining sums.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <random>
#include <sstream>
#include <vector>

#include "mp3/huffman_tables.h"
#include "mp3/tables.h"
#include "mp3_decoder_helpers.h"

namespace {

using namespace mp3;

DecoderState& state = mp3test::State();

const double Pi = std::acos(-1.0);

// Puts `bits` (a string of 0 and 1) at the start of the window, zeros after.
void SetBits(const std::string& bits) {
  mp3test::BuildTablesOnce();
  std::memset(state.window.data, 0, sizeof state.window.data);
  for (std::size_t i = 0; i < bits.size(); ++i)
    if (bits[i] == '1') state.window.data[i / 8] |= std::uint8_t(0x80 >> (i % 8));
  state.window.cursor = 0;
  state.window.fill = WindowBytes;
}

void SetAllOnes(std::size_t bytes) {
  mp3test::BuildTablesOnce();
  std::memset(state.window.data, 0, sizeof state.window.data);
  std::memset(state.window.data, 0xFF, bytes);
  state.window.cursor = 0;
}

// A frame of the given kind, granule 0, both records cleared.
void SetFrame(int id, int sf, int mode, int modeExtension) {
  mp3test::FreshDecoder();
  state.header = FrameHeader{};
  state.header.ID = std::uint8_t(id);
  state.header.version = std::uint8_t(id + 2);
  state.header.sampling_frequency = std::uint8_t(sf);
  state.header.mode = std::uint8_t(mode);
  state.header.mode_extension = std::uint8_t(modeExtension);
  state.frame = FrameState{};
  state.frame.channels = mode == 3 ? 1 : 2;
  state.frame.longBandEnds = LongBandEnds[3 * (id + 2) + sf];
  state.frame.shortBandEnds = ShortBandEnds[3 * (id + 2) + sf];
  state.frame.record = &state.frame.sideInfo[0][0];
  std::memset(state.quantisedSpectrum, 0, sizeof state.quantisedSpectrum);
  std::memset(state.intensityLimits, 0, sizeof state.intensityLimits);
  state.intensityScale = 0;
}

// ---------------------------------------------------------------- header

TEST(FrameHeader, FrameLengths) {
  struct Case {
    std::uint8_t version, bitrate, sf, padding;
    std::uint32_t length;
  } cases[] = {
      {3, 9, 0, 0, 417}, {3, 9, 0, 1, 418},   // 128 kbit/s, 44.1 kHz
      {2, 8, 0, 0, 208},                      // 64 kbit/s, 22.05 kHz
      {3, 14, 2, 1, 1441},                    // 320 kbit/s, 32 kHz, the largest
      {2, 1, 2, 0, 36},                       // 8 kbit/s, 16 kHz
      {0, 14, 2, 1, 1441},                    // MPEG-2.5: 160 kbit/s, 8 kHz, as large
      {0, 1, 0, 0, 52},                       // 8 kbit/s, 11.025 kHz, the smallest
      {0, 8, 1, 1, 385},                      // 64 kbit/s, 12 kHz
      {0, 2, 2, 0, 144},                      // 16 kbit/s, 8 kHz
  };
  for (const auto& c : cases) {
    FrameHeader h{};
    h.version = c.version, h.ID = c.version & 1;
    h.bitrate_index = c.bitrate, h.sampling_frequency = c.sf, h.padding_bit = c.padding;
    EXPECT_EQ(FrameLength(h), c.length) << int(c.version) << " " << int(c.bitrate) << " " << int(c.sf);
  }
}

TEST(FrameHeader, FieldsInHeaderOrder) {
  const std::uint8_t bytes[4] = {0xFF, 0xFA, 0x92, 0x64};  // MPEG-1, CRC, 128k, 44.1k, pad 1, joint, ext 2
  FrameHeader h{};
  DecodeHeader(bytes, h);
  EXPECT_EQ(h.version, 3);
  EXPECT_EQ(h.ID, 1);
  EXPECT_EQ(h.layer, 1);
  EXPECT_EQ(h.protection_bit, 0);
  EXPECT_EQ(h.bitrate_index, 9);
  EXPECT_EQ(h.sampling_frequency, 0);
  EXPECT_EQ(h.padding_bit, 1);
  EXPECT_EQ(h.mode, 1);
  EXPECT_EQ(h.mode_extension, 2);
  EXPECT_EQ(h.emphasis, 0);
  const std::uint8_t stereo[4] = {0xFF, 0xFB, 0x90, 0x30};  // mode 0 with extension bits 3
  DecodeHeader(stereo, h);
  EXPECT_EQ(h.mode, 0);
  EXPECT_EQ(h.mode_extension, 0);
  const std::uint8_t low[4] = {0xFF, 0xE3, 0x28, 0xC0};  // MPEG-2.5, no CRC, 16k, 8 kHz, mono
  DecodeHeader(low, h);
  EXPECT_EQ(h.version, 0);
  EXPECT_EQ(h.ID, 0);
  EXPECT_EQ(h.layer, 1);
  EXPECT_EQ(h.protection_bit, 1);
  EXPECT_EQ(h.bitrate_index, 2);
  EXPECT_EQ(h.sampling_frequency, 2);
  EXPECT_EQ(h.mode, 3);
  EXPECT_EQ(SamplingFrequencies[h.version][h.sampling_frequency], 8000);
  const std::uint8_t mpeg2[4] = {0xFF, 0xF3, 0x28, 0xC0};
  DecodeHeader(mpeg2, h);
  EXPECT_EQ(h.version, 2);
  EXPECT_EQ(SamplingFrequencies[h.version][h.sampling_frequency], 16000);
}

TEST(FrameHeader, CandidatesAreLayerThreeOfAKnownVersion) {
  struct Case {
    std::uint8_t second;
    bool candidate;
  } cases[] = {
      {0xFB, true}, {0xFA, true}, {0xF3, true}, {0xE3, true}, {0xE2, true},  // MPEG-1, MPEG-2, MPEG-2.5
      {0xEB, false}, {0xEA, false},                                          // the reserved version
      {0xFD, false}, {0xE5, false}, {0xE1, false}, {0xC3, false},            // Layer II, I, reserved; no sync
  };
  for (const auto& c : cases) {
    const std::uint8_t b[4] = {0xFF, c.second, 0x90, 0x00};
    EXPECT_EQ(IsHeaderCandidate(b), c.candidate) << std::hex << int(c.second);
  }
}

// ---------------------------------------------------------------- scale factors

TEST(ScaleFactors, Mpeg1CompressZeroReadsNothing) {
  SetFrame(1, 0, 3, 0);
  SetAllOnes(64);
  state.frame.sideInfo[0][0].scalefac_compress = 0;
  EXPECT_EQ(ReadScaleFactors(state), 0u);
  EXPECT_EQ(state.window.cursor, 0u);
  for (int b = 0; b < 22; ++b) EXPECT_EQ(state.frame.sideInfo[0][0].scalefac_l[b], 0);
}

TEST(ScaleFactors, Mpeg1SecondGranuleCopiesAllGroups) {
  SetFrame(1, 0, 3, 0);
  SetAllOnes(64);
  for (int b = 0; b < 22; ++b) state.frame.sideInfo[0][0].scalefac_l[b] = std::uint8_t(b + 1);
  std::memset(state.frame.scfsi, 1, sizeof state.frame.scfsi);
  state.frame.granule = 1;
  state.frame.record = &state.frame.sideInfo[1][0];
  state.frame.sideInfo[1][0].scalefac_compress = 15;  // slen 4 and 3: would read 45 bits
  EXPECT_EQ(ReadScaleFactors(state), 0u);
  for (int b = 0; b < 21; ++b) EXPECT_EQ(state.frame.sideInfo[1][0].scalefac_l[b], b + 1);
  EXPECT_EQ(state.frame.sideInfo[1][0].scalefac_l[21], 0);
}

TEST(ScaleFactors, Mpeg1MixedBlock) {
  SetFrame(1, 0, 3, 0);
  SetAllOnes(64);
  SideInfoRecord& r = state.frame.sideInfo[0][0];
  r.window_switching_flag = 1, r.block_type = 2, r.mixed_block_flag = 1;
  r.scalefac_compress = 11;  // slen1 3, slen2 1
  EXPECT_EQ(ReadScaleFactors(state), 17u * 3 + 18u * 1);
  for (int b = 0; b < 8; ++b) EXPECT_EQ(r.scalefac_l[b], 7);
  for (int b = 3; b < 6; ++b)
    for (int w = 0; w < 3; ++w) EXPECT_EQ(r.scalefac_s[b][w], 7);
  for (int b = 6; b < 12; ++b)
    for (int w = 0; w < 3; ++w) EXPECT_EQ(r.scalefac_s[b][w], 1);
  for (int w = 0; w < 3; ++w) EXPECT_EQ(r.scalefac_s[12][w], 0);
}

TEST(ScaleFactors, Mpeg2Partitions) {
  struct Case {
    const char* what;
    int channel, modeExtension;
    std::uint16_t compress;
    std::uint8_t blockType, mixed;
    std::uint32_t bits;
    std::uint8_t preflag;
  } cases[] = {
      // sc 500 + 3 x 2 + 1: slen 2, 1, 0, 0; row 2 long 11 10 0 0; preflag
      {"preflag row", 0, 0, 507, 0, 0, 11 * 2 + 10 * 1, 1},
      // sc 5 x 16 x... : slen (sc/16)/5, (sc/16)%5, (sc%16)/4, sc%4 = 1, 2, 3, 1; row 0 long 6 5 5 5
      {"row 0 long", 0, 0, 7 * 16 + 13, 0, 0, 6 * 1 + 5 * 2 + 5 * 3 + 5 * 1, 0},
      // mixed row 0 (6 9 9 9): 6 long values, 0 more of partition 0, then 9, 9, 9 short
      {"row 0 mixed", 0, 0, 7 * 16 + 13, 2, 1, 6 * 1 + 9 * 2 + 9 * 3 + 9 * 1, 0},
      // intensity right channel, isc = 244 + 3 x 2 + 1 = 251: slen 2, 1, 0, 0; row 5 long 8 8 5 0
      {"intensity row 5", 1, 1, 251 * 2 + 1, 0, 0, 8 * 2 + 8 * 1, 0},
  };
  for (const auto& c : cases) {
    SetFrame(0, 0, 1, c.modeExtension);
    SetAllOnes(64);
    state.frame.channel = c.channel;
    state.frame.record = &state.frame.sideInfo[0][c.channel];
    SideInfoRecord& r = *state.frame.record;
    r.scalefac_compress = c.compress;
    r.window_switching_flag = c.blockType == 2, r.block_type = c.blockType, r.mixed_block_flag = c.mixed;
    r.preflag = 9;
    EXPECT_EQ(ReadScaleFactors(state), c.bits) << c.what;
    EXPECT_EQ(r.preflag, c.preflag) << c.what;
  }
  // The last case left the intensity limits and scale of the right channel.
  const std::uint8_t limits[21] = {3, 3, 3, 3, 3, 3, 3, 3, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0};
  for (int b = 0; b < 21; ++b) EXPECT_EQ(state.intensityLimits[b], limits[b]) << b;
  EXPECT_EQ(state.intensityScale, 1);
}

TEST(ScaleFactors, Mpeg2MixedLimitsFollowShortBands) {
  SetFrame(0, 0, 1, 1);
  SetAllOnes(64);
  state.frame.channel = 1;
  state.frame.record = &state.frame.sideInfo[0][1];
  SideInfoRecord& r = *state.frame.record;
  r.window_switching_flag = 1, r.block_type = 2, r.mixed_block_flag = 1;
  r.scalefac_compress = 2 * (36 * 1 + 6 * 2 + 3);  // isc < 180: slen 1, 2, 3; row 3 mixed 6 15 12 0
  EXPECT_EQ(ReadScaleFactors(state), 6u * 1 + 15 * 2 + 12 * 3);
  for (int b = 0; b < 6; ++b) EXPECT_EQ(state.intensityLimits[b], 1) << b;     // long bands 0..5
  for (int b = 3; b < 8; ++b) EXPECT_EQ(state.intensityLimits[6 + b], 3) << b;  // short bands 3..7
  for (int b = 8; b < 12; ++b) EXPECT_EQ(state.intensityLimits[6 + b], 7) << b;
}

// ---------------------------------------------------------------- requantisation

TEST(Requantisation, PowerTable) {
  mp3test::FreshDecoder();
  EXPECT_EQ(PowerTable[0], 0.0f);
  EXPECT_EQ(PowerTable[1], 1.0f);
  EXPECT_EQ(PowerTable[8], 16.0f);
  EXPECT_EQ(PowerTable[8206], static_cast<float>(std::pow(8206.0L, 4.0L / 3.0L)));
  EXPECT_NEAR(PowerTable[8206], 165516.78f, 0.01f);
  for (int i = 1; i < 8207; ++i) {
    const float expected = static_cast<float>(std::cbrt(static_cast<long double>(i)) * i);
    ASSERT_LE(std::fabs(PowerTable[i] - expected), std::nextafter(expected, 1e30f) - expected) << i;
  }
}

// The x87 instructions give the table that the maths library's log2 and exp2
// of long double gave, entry for entry.
TEST(Requantisation, PowerTableAsFromTheMathsLibrary) {
  for (std::int32_t i = 1; i < 8207; ++i) {
    long double y = (static_cast<long double>(4.0f) / static_cast<long double>(3.0f)) *
                    std::log2(static_cast<long double>(i));
    int n = 0;
    for (; y >= 1; ++n) y /= 2;
    long double r = std::exp2(y);
    while (n-- > 0) r *= r;
    ASSERT_EQ(static_cast<float>(PowerOfFourThirds(i)), static_cast<float>(r)) << i;
  }
}

TEST(Requantisation, GainScale) {
  struct Case {
    int e;
    double value;
  } cases[] = {
      {-210, 0.0}, {-130, 0.0}, {-128, 0.0},
      {-127, 0.5946036 / 2147483648.0}, {-126, 0.7071068 / 2147483648.0},
      {-125, 0.8408964 / 2147483648.0}, {-124, 1.0 / 2147483648.0},
      {-1, 0.8408964}, {0, 1.0}, {1, 1.1892071}, {45, 2048.0 * 1.1892071},
  };
  for (const auto& c : cases) {
    if (c.value == 0) {
      EXPECT_EQ(GainScale(c.e), 0.0f) << c.e;
    } else {
      EXPECT_NEAR(GainScale(c.e) / c.value, 1.0, 1e-6) << c.e;
    }
  }
  EXPECT_GT(GainScale(-127), 0.0f);
}

TEST(Requantisation, LongLinesAtUnitGain) {
  SetFrame(1, 0, 3, 0);
  state.frame.sideInfo[0][0].global_gain = 210;
  state.quantisedSpectrum[0][0] = 1, state.quantisedSpectrum[0][1] = 8, state.quantisedSpectrum[0][2] = -2;
  state.frequencyLines[0][3] = 99.0f;
  state.decodedLineCount[0] = 3;
  RequantiseAndStereo(state);
  EXPECT_EQ(state.frequencyLines[0][0], 1.0f);
  EXPECT_EQ(state.frequencyLines[0][1], 16.0f);
  EXPECT_NEAR(state.frequencyLines[0][2], -2.5198421f, 1e-6f);
  for (int n = 3; n < 576; ++n) ASSERT_EQ(state.frequencyLines[0][n], 0.0f) << n;
}

TEST(Requantisation, PreEmphasisOnlyInBands11To20) {
  SetFrame(1, 0, 3, 0);
  SideInfoRecord& r = state.frame.sideInfo[0][0];
  r.global_gain = 210, r.preflag = 1;
  for (int n = 0; n < 576; ++n) state.quantisedSpectrum[0][n] = 1;
  state.decodedLineCount[0] = 576;
  RequantiseAndStereo(state);
  const std::uint8_t pretab[22] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 3, 3, 3, 2, 0};
  for (int b = 0; b < 22; ++b) {
    const std::uint32_t first = b ? LongBandEnds[9][b - 1] + 1 : 0;
    EXPECT_NEAR(state.frequencyLines[0][first], std::pow(2.0, -0.5 * pretab[b]), 1e-6) << b;
  }
}

TEST(Requantisation, ShortLinesLandThroughTheReorderTable) {
  SetFrame(1, 0, 3, 0);
  SideInfoRecord& r = state.frame.sideInfo[0][0];
  r.global_gain = 210, r.window_switching_flag = 1, r.block_type = 2;
  state.quantisedSpectrum[0][20] = 1;  // band 1, window 2, first line
  state.decodedLineCount[0] = 21;
  RequantiseAndStereo(state);
  for (int i = 0; i < 576; ++i) ASSERT_EQ(state.frequencyLines[0][i], i == 16 ? 1.0f : 0.0f) << i;
}

// ---------------------------------------------------------------- Huffman

// One channel's part 3 from `bits`; the record describes a long-block granule at 44.1 kHz.
void Decode(const std::string& bits, SideInfoRecord r) {
  SetBits(bits);
  state.frame.sideInfo[0][0] = r;
  state.frame.record = &state.frame.sideInfo[0][0];
  state.frame.channel = 0;
  state.frame.longBandEnds = LongBandEnds[9];
  state.frame.shortBandEnds = ShortBandEnds[9];
  for (auto& v : state.quantisedSpectrum[0]) v = 77;
  DecodeHuffman(state, 0);
}

// One pair of big values from `code` (table_select `select`), its escape and
// sign bits after it as given.
void DecodePair(const std::string& bits, std::uint32_t select) {
  SideInfoRecord r{};
  r.big_values = 1;
  r.table_select[0] = static_cast<std::uint8_t>(select);
  r.part2_3_length = static_cast<std::uint16_t>(bits.size());
  // Whatever follows the granule's bits must not matter.
  Decode(bits + "1111111111111111111", r);
}

TEST(Huffman, Table1Pairs) {
  struct Case {
    const char* bits;  // code word, then a sign bit after each value that is not 0
    std::int32_t x, y;
  } cases[] = {{"1", 0, 0}, {"001" "0", 0, 1}, {"01" "1", -1, 0}, {"000" "1" "0", -1, 1}};
  for (const auto& c : cases) {
    DecodePair(c.bits, 1);
    EXPECT_EQ(state.quantisedSpectrum[0][0], c.x) << c.bits;
    EXPECT_EQ(state.quantisedSpectrum[0][1], c.y) << c.bits;
    EXPECT_EQ(state.decodedLineCount[0], 2) << c.bits;
  }
}

// Every code of every table in one spectrum, each with its escape and sign
// bits: the decoded values are those of the code tables, whichever way the
// decoder finds a code.
TEST(Huffman, EveryCodeWithItsEscapesAndSignsThroughTheSpectrum) {
  mp3test::BuildTablesOnce();
  auto append = [](std::string& bits, std::uint32_t value, std::uint32_t count) {
    for (std::uint32_t b = count; b-- > 0;) bits += (value >> b) & 1 ? '1' : '0';
  };
  const std::uint8_t linbits[32] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                    1, 2, 3, 4, 6, 8, 10, 13, 4, 5, 6, 7, 8, 9, 11, 13};
  const std::uint32_t internal[32] = {0, 1, 2, 3, 4, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 13,
                                      14, 14, 14, 14, 14, 14, 14, 14, 15, 15, 15, 15, 15, 15, 15, 15};
  for (std::uint32_t select : {1, 2, 3, 5, 6, 7, 8, 9, 10, 11, 12, 13, 15, 16, 21, 23, 24, 28, 31}) {
    const std::uint32_t t = internal[select], lin = linbits[select];
    std::string bits;
    std::vector<std::int32_t> expected;
    for (std::uint32_t i = 0; i <= HuffmanLastEntry[t]; ++i) {
      const std::uint32_t e = HuffmanTable(t)[i];
      append(bits, e >> (32 - ((e >> 8) & 31)), (e >> 8) & 31);
      for (std::uint32_t k = 0; k < 2; ++k) {
        std::int32_t v = static_cast<std::int32_t>(k == 0 ? (e >> 4) & 15 : e & 15);
        if (lin && v == 15) {
          const std::uint32_t escape = (i * 7919u + k) & ((1u << lin) - 1);
          append(bits, escape, lin);
          v += static_cast<std::int32_t>(escape);
        }
        if (v != 0) {
          const bool negative = (i + k) % 3 == 0;
          bits += negative ? '1' : '0';
          if (negative) v = -v;
        }
        expected.push_back(v);
      }
    }
    SideInfoRecord r{};
    r.big_values = std::uint16_t(HuffmanLastEntry[t] + 1u);
    r.region0_count = 21;  // one region over all the pairs
    r.table_select[0] = std::uint8_t(select);
    r.part2_3_length = std::uint16_t(bits.size());
    Decode(bits, r);
    ASSERT_EQ(state.decodedLineCount[0], std::int32_t(expected.size())) << select;
    for (std::size_t n = 0; n < expected.size(); ++n) ASSERT_EQ(state.quantisedSpectrum[0][n], expected[n]) << select << " " << n;
    EXPECT_EQ(state.window.cursor, bits.size()) << select;
  }
  for (std::uint32_t select : {0u, 1u}) {
    const std::uint32_t t = 16 + select;
    std::string bits;
    std::vector<std::int32_t> expected;
    for (std::uint32_t i = 0; i <= HuffmanLastEntry[t]; ++i) {
      const std::uint32_t e = HuffmanTable(t)[i];
      append(bits, e >> (32 - ((e >> 8) & 31)), (e >> 8) & 31);
      for (std::uint32_t k = 0; k < 4; ++k) {
        std::int32_t v = static_cast<std::int32_t>((e >> (7 - k)) & 1);
        if (v != 0) {
          const bool negative = (i + k) % 2 == 0;
          bits += negative ? '1' : '0';
          if (negative) v = -v;
        }
        expected.push_back(v);
      }
    }
    SideInfoRecord r{};
    r.count1table_select = std::uint8_t(select);
    r.part2_3_length = std::uint16_t(bits.size());
    Decode(bits, r);
    ASSERT_EQ(state.decodedLineCount[0], std::int32_t(expected.size())) << select;
    for (std::size_t n = 0; n < expected.size(); ++n) ASSERT_EQ(state.quantisedSpectrum[0][n], expected[n]) << select << " " << n;
  }
}

TEST(Huffman, Count1FromLineZeroWhenNoBigValues) {
  SideInfoRecord r{};
  r.part2_3_length = 5;
  r.count1table_select = 1;  // table B: 1111 is all zero, 1110 is v w x = 0, y = 1
  Decode("1110" "1", r);       // y = -1
  EXPECT_EQ(state.decodedLineCount[0], 4);
  EXPECT_EQ(state.quantisedSpectrum[0][3], -1);
  for (int n = 0; n < 576; ++n) {
    if (n != 3) {
      ASSERT_EQ(state.quantisedSpectrum[0][n], 0) << n;
    }
  }
  EXPECT_EQ(state.window.cursor, 5u);
}

TEST(Huffman, LargestEscapeAndSign) {
  mp3test::BuildTablesOnce();
  SideInfoRecord r{};
  r.big_values = 1;
  r.table_select[0] = 23;  // linbits 13
  // Table 16's code for x = 15, y = 0, then 13 escape bits of 1, then the sign.
  std::string code;
  for (std::uint32_t i = 0; i <= HuffmanLastEntry[14]; ++i) {
    const std::uint32_t e = HuffmanTable(14)[i];
    if ((e & 0xFF) == 0xF0)
      for (std::uint32_t b = 0; b < ((e >> 8) & 31); ++b) code += (e >> (31 - b)) & 1 ? '1' : '0';
  }
  ASSERT_FALSE(code.empty());
  const std::string bits = code + "1111111111111" + "1";
  r.part2_3_length = std::uint16_t(bits.size());
  Decode(bits, r);
  EXPECT_EQ(state.quantisedSpectrum[0][0], -8206);
  EXPECT_EQ(state.quantisedSpectrum[0][1], 0);
  EXPECT_EQ(state.decodedLineCount[0], 2);
}

TEST(Huffman, QuadrupleAtLine574EndsTheSpectrum) {
  SideInfoRecord r{};
  r.big_values = 287;  // 574 lines, all table 0 (no bits)
  r.region0_count = 15, r.region1_count = 7;
  r.count1table_select = 1;
  r.part2_3_length = 8;
  Decode("0000" "0100", r);  // table B 0000: v w x y all 1; signs + - + +
  EXPECT_EQ(state.decodedLineCount[0], 576);
  EXPECT_EQ(state.quantisedSpectrum[0][574], 1);
  EXPECT_EQ(state.quantisedSpectrum[0][575], -1);
  EXPECT_EQ(state.window.cursor, 8u);
}

// A quadruple whose code or signs end past the granule's bits is not part of
// it: dropped, and the cursor stands at the end.
TEST(Huffman, QuadrupleEndingPastTheGranuleIsDropped) {
  for (std::uint16_t length : {4, 7}) {
    SideInfoRecord r{};
    r.big_values = 0;
    r.count1table_select = 1;
    r.part2_3_length = static_cast<std::uint16_t>(4 + length);
    Decode("1111" "0000" "0100", r);  // 1111: all zero, fits; then v w x y all 1 with four signs
    EXPECT_EQ(state.decodedLineCount[0], 4) << length;
    for (int n = 0; n < 576; ++n) ASSERT_EQ(state.quantisedSpectrum[0][n], 0) << n;
    EXPECT_EQ(state.window.cursor, 4u + length);
  }
}

TEST(Huffman, RegionCountsPastTheLastBandEndAtTheSpectrumEnd) {
  // Table 1 code 01 0 is x = 1 (positive), y = 0; region 2 uses table 0.
  SideInfoRecord r{};
  r.big_values = 200;
  r.region0_count = 15, r.region1_count = 7;  // region 1 would end at band 23
  r.table_select[0] = 1, r.table_select[1] = 1, r.table_select[2] = 0;
  std::string bits;
  for (int i = 0; i < 200; ++i) bits += "010";
  r.part2_3_length = std::uint16_t(bits.size());
  Decode(bits, r);
  for (int n = 0; n < 400; n += 2) ASSERT_EQ(state.quantisedSpectrum[0][n], 1) << n;  // regions 0 and 1 reach 2 x big_values
  EXPECT_EQ(state.decodedLineCount[0], 400);
  EXPECT_EQ(state.window.cursor, bits.size());
}

TEST(Huffman, StuffingAndOverrunEndAtPart23Length) {
  SideInfoRecord r{};
  r.big_values = 1;
  r.table_select[0] = 1;
  r.part2_3_length = 40;  // one pair, then stuffing
  Decode("1" "1111111111111111111111111111111111111111", r);
  EXPECT_EQ(state.window.cursor, 40u);
  r.part2_3_length = 1;  // the pair needs 3 bits: an overrun is taken back
  Decode("000" "1" "1", r);
  EXPECT_EQ(state.quantisedSpectrum[0][0], -1);
  EXPECT_EQ(state.window.cursor, 1u);
}

// ---------------------------------------------------------------- joint stereo

// A joint-stereo granule at unit gain: every line requantises to v^(4/3).
void SetJoint(int id, int sf, int modeExtension, int blockType = 0) {
  SetFrame(id, sf, 1, modeExtension);
  for (auto& r : state.frame.sideInfo[0]) {
    r.global_gain = 210;
    r.window_switching_flag = blockType != 0;
    r.block_type = std::uint8_t(blockType);
  }
}

void Stereo(std::int32_t count0, std::int32_t count1) {
  state.decodedLineCount[0] = count0, state.decodedLineCount[1] = count1;
  state.frame.jointLineCount = std::max(count0, count1);
  for (auto& c : state.frequencyLines)
    for (auto& v : c) v = 99.0f;
  RequantiseAndStereo(state);
}

std::uint32_t LongStart(std::uint32_t b) { return b ? state.frame.longBandEnds[b - 1] + 1 : 0; }

TEST(JointStereo, MiddleSideOnly) {
  SetJoint(1, 0, 2);
  state.quantisedSpectrum[0][0] = 1, state.quantisedSpectrum[1][0] = 1;
  state.quantisedSpectrum[0][40] = 8, state.quantisedSpectrum[1][40] = -1;
  Stereo(41, 41);
  const double h = std::sqrt(0.5);
  EXPECT_NEAR(state.frequencyLines[0][0], 2 * h, 1e-6);
  EXPECT_NEAR(state.frequencyLines[1][0], 0, 1e-6);
  EXPECT_NEAR(state.frequencyLines[0][40], 15 * h, 1e-5);
  EXPECT_NEAR(state.frequencyLines[1][40], 17 * h, 1e-5);
  for (int n = 41; n < 576; ++n) ASSERT_TRUE(state.frequencyLines[0][n] == 0 && state.frequencyLines[1][n] == 0) << n;
  EXPECT_EQ(state.subbandLimit[0], 3u);  // lines in subband 2, whose top lines spill into subband 3
  EXPECT_EQ(state.subbandLimit[1], 3u);
}

TEST(JointStereo, NothingDecodedGivesSilenceAndOneSubband) {
  for (int ext : {1, 2, 3}) {
    SetJoint(1, 0, ext);
    Stereo(0, 0);
    for (int c = 0; c < 2; ++c)
      for (int n = 0; n < 576; ++n) ASSERT_EQ(state.frequencyLines[c][n], 0.0f) << ext << " " << c << " " << n;
    EXPECT_EQ(state.subbandLimit[0], 1u) << ext;
  }
}

TEST(JointStereo, RightChannelBeyondTheLeftIsTransformed) {
  SetJoint(1, 0, 3);
  state.quantisedSpectrum[0][0] = 1;
  state.quantisedSpectrum[1][200] = 1;  // below the intensity bound: middle/side coded
  Stereo(1, 201);
  EXPECT_GT(state.subbandLimit[0], 200u / 18);
  EXPECT_NEAR(state.frequencyLines[0][200], std::sqrt(0.5), 1e-6);
}

TEST(JointStereo, Mpeg1IntensityPositions) {
  SetJoint(1, 0, 1);  // intensity only, right channel silent: bands 0..21 intensity coded
  SideInfoRecord& right = state.frame.sideInfo[0][1];
  struct Case {
    std::uint32_t band;
    std::uint8_t position;
    double left, right;  // of L
  } cases[] = {
      {1, 0, 0.0, 1.0}, {2, 6, 1.0, 0.0}, {3, 3, 0.5, 0.5}, {4, 1, 1 - 0.7886751, 0.7886751},
      {5, 7, 1.0, 0.0},   // illegal: left/right coded, the right line is 0
      {6, 12, 1.0, 0.0},  // 8 to 15 are illegal too
  };
  for (const auto& c : cases) {
    right.scalefac_l[c.band] = c.position;
    state.quantisedSpectrum[0][LongStart(c.band)] = 1;
  }
  right.scalefac_l[0] = 0;
  state.quantisedSpectrum[0][0] = 1;  // band 0 too, at position 0: all to the right
  Stereo(576, 0);
  EXPECT_EQ(state.frequencyLines[0][0], 0.0f);
  EXPECT_EQ(state.frequencyLines[1][0], 1.0f);
  for (const auto& c : cases) {
    EXPECT_NEAR(state.frequencyLines[0][LongStart(c.band)], c.left, 1e-6) << c.band;
    EXPECT_NEAR(state.frequencyLines[1][LongStart(c.band)], c.right, 1e-6) << c.band;
  }
}

TEST(JointStereo, TopLongBandFollowsTheBandBelow) {
  struct Case {
    int id, ext;
    std::uint8_t band20, limit20;
    double left, right;
  } cases[] = {
      {1, 1, 1, 0, 1 - 0.7886751, 0.7886751},  // band 20 at position 1: band 21 too
      {1, 1, 7, 0, 1.0, 0.0},                  // band 20 illegal: band 21 left/right coded
      {1, 3, 7, 0, 0.7071068, 0.7071068},      // or middle/side coded
      {0, 1, 3, 7, 1.0, 0.5},                  // MPEG-2, scale 0, position 3: left L x 2^-1/2... see below
      {0, 1, 7, 7, 1.0, 0.0},                  // MPEG-2 band 20 illegal: band 21 left/right coded
  };
  for (const auto& c : cases) {
    SetJoint(c.id, 0, c.ext);
    state.frame.sideInfo[0][1].scalefac_l[20] = c.band20;
    state.intensityLimits[20] = c.limit20;
    state.intensityScale = 0;
    state.quantisedSpectrum[0][LongStart(21)] = 1;
    Stereo(576, 0);
    double left = c.left, right = c.right;
    if (c.id == 0 && c.band20 == 3) left = std::pow(2.0, -0.5), right = 1.0;  // odd: left scaled by 2^(-2/4)
    EXPECT_NEAR(state.frequencyLines[0][LongStart(21)], left, 1e-6) << c.id << " " << int(c.band20);
    EXPECT_NEAR(state.frequencyLines[1][LongStart(21)], right, 1e-6) << c.id << " " << int(c.band20);
  }
}

TEST(JointStereo, Mpeg2IntensityScaleOnePositionFive) {
  SetJoint(0, 0, 1);
  state.frame.sideInfo[0][1].scalefac_l[3] = 5;
  state.intensityLimits[3] = 7;
  state.intensityScale = 1;
  state.quantisedSpectrum[0][LongStart(3)] = 1;
  Stereo(576, 0);
  EXPECT_NEAR(state.frequencyLines[0][LongStart(3)], std::pow(2.0, -1.5), 1e-6);
  EXPECT_NEAR(state.frequencyLines[1][LongStart(3)], 1.0, 1e-6);
}

// Bitstream position of line f of window w in short band b.
std::uint32_t ShortPosition(std::uint32_t b, std::uint32_t w, std::uint32_t f) {
  const std::uint32_t start = b ? state.frame.shortBandEnds[b - 1] + 1 : 0, width = state.frame.shortBandEnds[b] + 1 - start;
  return 3 * start + w * width + f;
}

TEST(JointStereo, Mpeg1ShortWindowsShareTheLargestBound) {
  SetJoint(1, 0, 1, 2);
  // Right-channel values in band 3 of window 0, band 4 of window 1, band 5 of window 2.
  state.quantisedSpectrum[1][ShortPosition(3, 0, 0)] = 1;
  state.quantisedSpectrum[1][ShortPosition(4, 1, 0)] = 1;
  state.quantisedSpectrum[1][ShortPosition(5, 2, 0)] = 1;
  // Left lines in band 4 of window 0 (below 30) and band 6 (above): position 0 sends all right.
  const std::uint32_t below = ShortPosition(4, 0, 0), above = ShortPosition(6, 0, 0);
  state.quantisedSpectrum[0][below] = 1, state.quantisedSpectrum[0][above] = 1;
  Stereo(576, int(ShortPosition(5, 2, 0)) + 1);
  const std::int16_t* reorder = ShortReorderTable[9];
  EXPECT_EQ(state.frequencyLines[0][reorder[below]], 1.0f);  // left/right coded
  EXPECT_EQ(state.frequencyLines[1][reorder[below]], 0.0f);
  EXPECT_EQ(state.frequencyLines[0][reorder[above]], 0.0f);  // intensity, position 0
  EXPECT_EQ(state.frequencyLines[1][reorder[above]], 1.0f);
}

TEST(JointStereo, Mpeg2ShortWindowBoundInBandZero) {
  SetJoint(0, 0, 1, 2);
  for (auto& l : state.intensityLimits) l = 7;
  state.quantisedSpectrum[1][ShortPosition(0, 1, 2)] = 1;  // window 1's only right value, in band 0
  const std::uint32_t band0 = ShortPosition(0, 1, 0), band1 = ShortPosition(1, 1, 0);
  state.quantisedSpectrum[0][band0] = 1, state.quantisedSpectrum[0][band1] = 1;
  state.frame.sideInfo[0][1].scalefac_s[1][1] = 2;  // position 2: right gets L x 2^-1/4
  Stereo(576, int(ShortPosition(0, 1, 2)) + 1);
  const std::int16_t* reorder = ShortReorderTable[6];
  EXPECT_EQ(state.frame.shortBandEnds[0] + 1, 4u);
  EXPECT_EQ(state.frequencyLines[0][reorder[band0]], 1.0f);  // band 0 of window 1 below the bound of 4
  EXPECT_EQ(state.frequencyLines[1][reorder[band0]], 0.0f);
  EXPECT_NEAR(state.frequencyLines[0][reorder[band1]], 1.0, 1e-6);
  EXPECT_NEAR(state.frequencyLines[1][reorder[band1]], std::pow(2.0, -0.25), 1e-6);
}

TEST(JointStereo, MixedBlockBounds) {
  // A silent right channel: the long part is intensity coded from band 0 on.
  // A right value in the short part: the long part is left/right coded.
  for (bool rightInShortPart : {false, true}) {
    SetJoint(0, 0, 1, 2);
    for (auto& r : state.frame.sideInfo[0]) r.mixed_block_flag = 1;
    for (auto& l : state.intensityLimits) l = 7;
    state.frame.sideInfo[0][1].scalefac_l[0] = 1;  // odd position 1: left gets L x 2^-1/4
    state.quantisedSpectrum[0][0] = 1;
    std::int32_t count1 = 0;
    if (rightInShortPart) {
      const std::uint32_t at = ShortPosition(5, 1, 0);
      state.quantisedSpectrum[1][at] = 1;
      count1 = std::int32_t(at) + 1;
    }
    Stereo(576, count1);
    if (rightInShortPart) {
      EXPECT_EQ(state.frequencyLines[0][0], 1.0f);
      EXPECT_EQ(state.frequencyLines[1][0], 0.0f);
    } else {
      EXPECT_NEAR(state.frequencyLines[0][0], std::pow(2.0, -0.25), 1e-6);
      EXPECT_NEAR(state.frequencyLines[1][0], 1.0, 1e-6);
    }
  }
}

// The pair of lines an intensity position gives a left line L = 1, from the
// standard's formulas rather than the decoder's tables.
struct Pan {
  double left, right;
};
Pan IntensityPan(int id, int p, int scale) {
  if (id == 1) {
    const double ratio = std::tan(p * Pi / 12);
    return p == 6 ? Pan{1.0, 0.0} : Pan{ratio / (1 + ratio), 1 / (1 + ratio)};
  }
  const double io = scale ? std::sqrt(0.5) : std::pow(2.0, -0.25);
  return p & 1 ? Pan{std::pow(io, (p + 1) / 2), 1.0} : Pan{1.0, std::pow(io, p / 2)};
}
// L = 1 and R = 0 without intensity.
Pan StereoPan(int ext) { return ext & 2 ? Pan{std::sqrt(0.5), std::sqrt(0.5)} : Pan{1.0, 0.0}; }

// What the standard decodes for one band: `coded` when the band lies in the
// intensity region; the top band (`top`) takes the position and legality of
// the band below when that one is coded (`belowCoded`), else the centre.
struct BandRule {
  int id, ext, scale;
  Pan Of(bool coded, bool top, bool belowCoded, int p, bool legal, int pBelow, bool legalBelow) const {
    if (!coded) return StereoPan(ext);
    if (top) {
      if (!belowCoded) return IntensityPan(id, id == 1 ? 3 : 0, scale);
      p = pBelow, legal = legalBelow;
    }
    return legal ? IntensityPan(id, p, scale) : StereoPan(ext);
  }
};

void ExpectLines(std::uint32_t o, Pan want, const std::string& what) {
  EXPECT_NEAR(state.frequencyLines[0][o], want.left, 1e-6) << what;
  EXPECT_NEAR(state.frequencyLines[1][o], want.right, 1e-6) << what;
}

// Long blocks: a silent right channel makes band 0 intensity coded too; the
// top band follows band 20, an illegal position there included, or sits at
// the centre when band 20 lies below the intensity region.
TEST(JointStereo, LongBlockIntensityRegionAndTopBand) {
  struct Case {
    int id, ext, scale;
    bool rightInBand20;  // else the right channel is silent
    int illegalBand;     // a band given the illegal position, or -1
  } cases[] = {
      {1, 1, 0, false, -1}, {1, 3, 0, false, 20}, {1, 1, 0, false, 20}, {1, 3, 0, true, -1},
      {0, 1, 0, false, -1}, {0, 3, 1, false, 20}, {0, 1, 1, false, 0},  {0, 1, 0, true, -1},
  };
  for (const auto& c : cases) {
    SetJoint(c.id, 0, c.ext);
    state.intensityScale = std::uint8_t(c.scale);
    SideInfoRecord& right = state.frame.sideInfo[0][1];
    int position[21];
    bool legal[21];
    for (int b = 0; b < 21; ++b) {
      position[b] = c.id == 1 ? (b * 5 + 2) % 7 : (b * 3 + 1) % 8;
      state.intensityLimits[b] = 15;
      if (b == c.illegalBand) {
        if (c.id == 1) position[b] = 7;
        state.intensityLimits[b] = std::uint8_t(position[b]);
      }
      legal[b] = b != c.illegalBand;
      right.scalefac_l[b] = std::uint8_t(position[b]);
    }
    for (int b = 0; b < 22; ++b) state.quantisedSpectrum[0][LongStart(b)] = 1;
    std::int32_t count1 = 0;
    if (c.rightInBand20) state.quantisedSpectrum[1][LongStart(20) + 1] = 1, count1 = std::int32_t(LongStart(20)) + 2;
    Stereo(576, count1);
    const int firstCoded = c.rightInBand20 ? 21 : 0;
    const BandRule rule{c.id, c.ext, c.scale};
    for (int b = 0; b < 22; ++b) {
      const Pan want = rule.Of(b >= firstCoded, b == 21, 20 >= firstCoded, b < 21 ? position[b] : 0,
                               b < 21 && legal[b], position[20], legal[20]);
      ExpectLines(LongStart(b), want, "id " + std::to_string(c.id) + " ext " + std::to_string(c.ext) + " band " + std::to_string(b));
    }
  }
}

// Short and mixed blocks, window by window: band 12 follows band 11 of its
// window (illegal position included) when band 11 is intensity coded.
TEST(JointStereo, ShortBlockIntensityRegionAndTopBand) {
  struct Case {
    int id, ext, scale;
    bool mixed;
    int rightBand[3];    // the band holding window w's right value, or -1: silent
    int illegalWindow;   // the window whose band 11 is given the illegal position, or -1
  } cases[] = {
      {1, 1, 0, false, {-1, -1, -1}, 2},  {1, 3, 0, false, {4, -1, 9}, 0},  {1, 1, 0, false, {-1, 11, -1}, -1},
      {0, 1, 0, false, {-1, -1, -1}, 1},  {0, 3, 1, false, {2, 11, -1}, 2}, {0, 1, 1, false, {0, 6, 10}, 1},
      {1, 3, 0, true, {-1, -1, -1}, 1},   {0, 1, 0, true, {-1, -1, -1}, 0}, {0, 3, 1, true, {-1, 5, -1}, 2},
  };
  for (const auto& c : cases) {
    SetJoint(c.id, 0, c.ext, 2);
    for (auto& r : state.frame.sideInfo[0]) r.mixed_block_flag = std::uint8_t(c.mixed);
    state.intensityScale = std::uint8_t(c.scale);
    for (auto& l : state.intensityLimits) l = 15;
    SideInfoRecord& right = state.frame.sideInfo[0][1];
    int position[12][3];
    bool legal[12][3];
    for (int b = 0; b < 12; ++b)
      for (int w = 0; w < 3; ++w) {
        position[b][w] = c.id == 1 ? (b + 2 * w + 1) % 7 : (b + 3 * w) % 8;
        legal[b][w] = true;
        right.scalefac_s[b][w] = std::uint8_t(position[b][w]);
      }
    if (c.illegalWindow >= 0) {
      // MPEG-2 limits are per band, so the other windows of band 11 are given other positions.
      const int w = c.illegalWindow;
      position[11][w] = c.id == 1 ? 7 : 6;
      for (int v = 0; v < 3; ++v) legal[11][v] = c.id == 1 ? v != w : position[11][v] != 6;
      right.scalefac_s[11][w] = std::uint8_t(position[11][w]);
      if (c.id == 0) state.intensityLimits[6 + 11] = 6;
    }
    const int firstShort = c.mixed ? 3 : 0;
    for (int b = firstShort; b < 13; ++b)
      for (int w = 0; w < 3; ++w) state.quantisedSpectrum[0][ShortPosition(b, w, 0)] = 1;
    if (c.mixed) {
      for (int b = 0; b < 6; ++b) {
        right.scalefac_l[b] = std::uint8_t(c.id == 1 ? b : b + 1);
        state.intensityLimits[b] = 15;
        state.quantisedSpectrum[0][LongStart(b)] = 1;
      }
    }
    std::int32_t count1 = 0;
    for (int w = 0; w < 3; ++w)
      if (c.rightBand[w] >= 0) {
        const std::uint32_t at = ShortPosition(std::uint32_t(c.rightBand[w]), w, 1);
        state.quantisedSpectrum[1][at] = 1;
        count1 = std::max(count1, std::int32_t(at) + 1);
      }
    Stereo(576, count1);

    // Window w is intensity coded above its highest right band; MPEG-1 windows share the highest.
    int above[3];
    for (int w = 0; w < 3; ++w) above[w] = c.rightBand[w];
    if (c.id == 1) above[0] = above[1] = above[2] = std::max({above[0], above[1], above[2]});
    const bool silent = c.rightBand[0] < 0 && c.rightBand[1] < 0 && c.rightBand[2] < 0;
    if (c.mixed)
      for (int& a : above) a = std::max(a, silent ? -1 : 2);  // the short part's scan ends at band 3
    const BandRule rule{c.id, c.ext, c.scale};
    const std::int16_t* reorder = ShortReorderTable[3 * (c.id + 2)];
    for (int w = 0; w < 3; ++w)
      for (int b = firstShort; b < 13; ++b) {
        const Pan want = rule.Of(b > above[w], b == 12, 11 > above[w], b < 12 ? position[b][w] : 0,
                                 b < 12 && legal[b][w], position[11][w], legal[11][w]);
        ExpectLines(std::uint32_t(reorder[ShortPosition(b, w, 0)]), want,
                    "id " + std::to_string(c.id) + " mixed " + std::to_string(c.mixed) + " window " + std::to_string(w) +
                        " band " + std::to_string(b));
      }
    if (c.mixed)  // the long part: intensity coded from band 0 only with a silent right channel
      for (int b = 0; b < 6; ++b)
        ExpectLines(LongStart(b), silent ? IntensityPan(c.id, right.scalefac_l[b], c.scale) : StereoPan(c.ext),
                    "long band " + std::to_string(b));
  }
}

// ---------------------------------------------------------------- IMDCT

// The standard's IMDCT of one subband, windowed, overlapped and inverted.
void ReferenceSubband(const float* x, int type, int s, const float* oldOverlap, double* out, double* overlap) {
  double y[36] = {};
  if (type == 2) {
    for (int w = 0; w < 3; ++w)
      for (int i = 0; i < 12; ++i) {
        double sum = 0;
        for (int k = 0; k < 6; ++k) sum += x[6 * w + k] * std::cos(Pi / 24 * (2 * i + 7) * (2 * k + 1));
        y[6 + 6 * w + i] += sum * std::sin((i + 0.5) * Pi / 12);
      }
  } else {
    for (int i = 0; i < 36; ++i) {
      double sum = 0;
      for (int k = 0; k < 18; ++k) sum += x[k] * std::cos(Pi / 72 * (2 * i + 19) * (2 * k + 1));
      y[i] = sum * ImdctWindows[type][i];
    }
  }
  for (int t = 0; t < 18; ++t) {
    out[t] = y[t] + oldOverlap[t];
    overlap[t] = y[18 + t];
    if ((s & 1) && (t & 1)) out[t] = -out[t];
  }
}

struct ImdctCase {
  int type;
  std::uint32_t mixed, limit;
};

class Imdct : public ::testing::TestWithParam<ImdctCase> {};

TEST_P(Imdct, EqualsTheDefiningSums) {
  const ImdctCase c = GetParam();
  mp3test::FreshDecoder();
  state.frame.channel = 1;
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> d(-1, 1);
  // Lines of the subbands from the limit on are zero, as requantisation
  // leaves them.
  for (std::uint32_t i = 0; i < 576; ++i) state.frequencyLines[1][i] = i < 18 * c.limit ? d(rng) : 0.0f;
  for (auto& s : state.overlapStore[1])
    for (auto& v : s) v = d(rng);
  float lines[576], old[32][18];
  std::memcpy(lines, state.frequencyLines[1], sizeof lines);
  std::memcpy(old, state.overlapStore[1], sizeof old);
  state.subbandLimit[1] = c.limit;
  state.mixedBlockFlag = c.mixed;
  InverseMdct(state, std::uint32_t(c.type));
  for (int s = 0; s < 32; ++s) {
    const int type = (c.mixed && s < 2) ? 0 : c.type;
    float zero[18] = {};
    double out[18], overlap[18];
    ReferenceSubband(s < int(c.limit) ? lines + 18 * s : zero, type, s, old[s], out, overlap);
    for (int t = 0; t < 18; ++t) {
      ASSERT_NEAR(state.subbandSamples[18 * s + t], out[t], 2e-5) << "subband " << s << " slot " << t;
      ASSERT_NEAR(state.overlapStore[1][s][t], overlap[t], 2e-5) << "subband " << s << " slot " << t;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(BlockTypes, Imdct,
                         ::testing::Values(ImdctCase{0, 0, 32}, ImdctCase{1, 0, 32}, ImdctCase{2, 0, 32},
                                           ImdctCase{3, 0, 32}, ImdctCase{2, 1, 32}, ImdctCase{1, 1, 32},
                                           ImdctCase{0, 0, 5}, ImdctCase{2, 0, 1}));

TEST(ImdctExamples, SingleLine) {
  struct Case {
    int type, line;
    std::vector<std::pair<int, float>> out, overlap;
  } cases[] = {
      {0, 0, {{0, 0.0294688f}, {17, -0.6749471f}}, {{0, -0.7365757f}}},
      {0, 18, {{0, 0.0294688f}, {17, 0.6749471f}}, {{0, -0.7365757f}}},
      {2, 0, {{0, 0}, {5, 0}, {6, 0.0794593f}, {7, 0.1464466f}, {13, -0.8535534f}}, {}},
  };
  for (const auto& c : cases) {
    mp3test::FreshDecoder();
    state.frame.channel = 0;
    std::memset(state.frequencyLines, 0, sizeof state.frequencyLines);
    state.frequencyLines[0][c.line] = 1.0f;
    state.subbandLimit[0] = 32;
    state.mixedBlockFlag = 0;
    InverseMdct(state, std::uint32_t(c.type));
    const int s = c.line / 18;
    for (auto [t, v] : c.out) EXPECT_NEAR(state.subbandSamples[18 * s + t], v, 1e-6) << c.type << " " << t;
    for (auto [t, v] : c.overlap) EXPECT_NEAR(state.overlapStore[0][s][t], v, 1e-6) << c.type << " " << t;
    if (c.type == 2) {
      for (int t = 0; t < 18; ++t) EXPECT_EQ(state.overlapStore[0][s][t], 0.0f) << t;
    }
  }
}

TEST(ImdctExamples, StartAndStopWindows) {
  for (int type : {1, 3}) {
    mp3test::FreshDecoder();
    state.frame.channel = 0;
    for (auto& v : state.frequencyLines[0]) v = 0.25f;
    for (int t = 0; t < 18; ++t) state.overlapStore[0][0][t] = float(t);
    state.subbandLimit[0] = 32;
    InverseMdct(state, std::uint32_t(type));
    if (type == 1) {
      for (int t = 12; t < 18; ++t) EXPECT_EQ(state.overlapStore[0][0][t], 0.0f) << t;
    } else {
      for (int t = 0; t < 6; ++t) EXPECT_EQ(state.subbandSamples[t], float(t)) << t;
    }
  }
}

// ---------------------------------------------------------------- synthesis

std::vector<double> SharedWindow() {
  std::ifstream f(mp3test::SharedPath("tables/synthesis-window.txt"));
  std::vector<double> d(512);
  for (std::string line; std::getline(f, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream in(line);
    int i;
    long v;
    in >> i >> v;
    d.at(i) = v / 65536.0;
  }
  return d;
}

TEST(Synthesis, EqualsTheStandardFilterbank) {
  const auto D = SharedWindow();
  mp3test::FreshDecoder();
  state.frame.channels = 2;
  state.frame.channel = 1;
  std::mt19937 rng(3);
  std::uniform_real_distribution<float> d(-0.04f, 0.04f);
  std::vector<double> v(1024, 0.0);  // the standard's shift register, newest first
  std::vector<std::uint8_t> pcm(4 * 576);
  std::size_t compared = 0, equal = 0;
  for (int granule = 0; granule < 4; ++granule) {
    for (auto& x : state.subbandSamples) x = d(rng);
    // The right channel's samples, from the second half of the first word.
    std::uint8_t* w = pcm.data() + 2;
    Synthesize(state, w);
    ASSERT_EQ(w - pcm.data(), 2306);
    for (int t = 0; t < 18; ++t) {
      std::memmove(v.data() + 64, v.data(), 960 * sizeof(double));
      for (int n = 0; n < 64; ++n) {
        double sum = 0;
        for (int k = 0; k < 32; ++k) sum += std::cos((16 + n) * (2 * k + 1) * Pi / 64) * state.subbandSamples[18 * k + t];
        v[n] = sum;
      }
      for (int j = 0; j < 32; ++j) {
        double s = 0;
        for (int i = 0; i < 8; ++i) s += D[64 * i + j] * v[128 * i + j] + D[64 * i + 32 + j] * v[128 * i + 96 + j];
        const double expected = std::nearbyint(std::clamp(32768.0 * s, -32768.0, 32767.0));
        const int got = mp3test::Sample(pcm, 2 * (32 * t + j) + 1);
        ASSERT_NEAR(got, expected, 1.0) << "granule " << granule << " slot " << t << " sample " << j;
        ++compared, equal += got == expected;
      }
    }
  }
  EXPECT_GT(equal, compared * 99 / 100);
}

TEST(Synthesis, SaturatesAndDuplicatesMono) {
  mp3test::FreshDecoder();
  state.frame.channels = 1;
  state.frame.channel = 0;
  std::vector<std::uint8_t> pcm(2304);
  for (int k = 0; k < 32; ++k)
    for (int t = 0; t < 18; ++t) state.subbandSamples[18 * k + t] = (k == 0 ? 1e30f : 0.0f) * ((t & 1) ? -1.0f : 1.0f);
  std::uint8_t* w = pcm.data();
  Synthesize(state, w);
  bool sawHigh = false, sawLow = false;
  for (int i = 0; i < 576; ++i) {
    const int l = mp3test::Sample(pcm, 2 * i), r = mp3test::Sample(pcm, 2 * i + 1);
    ASSERT_EQ(l, r) << i;
    sawHigh |= l == 32767, sawLow |= l == -32768;
  }
  EXPECT_TRUE(sawHigh);
  EXPECT_TRUE(sawLow);
}

}  // namespace
