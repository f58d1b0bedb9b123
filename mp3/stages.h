// The per-granule stages behind DecodeFrame and the tables they share (one
// set for every decoder). Each stage works on d.frame.granule /
// d.frame.channel of the state record it is given. Private to mp3/.
#pragma once
#include <bit>
#include <cstdint>

#include "mp3/state.h"

namespace mp3 {

// IMDCT windows by block type (row 2 unused: short blocks carry their own).
extern float ImdctWindows[4][36];
// The synthesis window by column: w[k][r] = 16384 x D[32 (k mod 16) + r]
// (rows 0..16, rows 17..19 zero), in single precision, twice over so that any 16 consecutive
// columns from 0 to 16 are one full turn; the values are exact multiples of
// 0.25.
struct WindowByColumn {
  alignas(16) float w[32][20];
};
extern WindowByColumn WindowColumns;
extern float PowerTable[8207];
// Bitstream position of a short-block value -> its index in frequencyLines
// (subband-major, then window, then line), by sampling-frequency row.
extern std::int16_t ShortReorderTable[12][576];

// The look-up tables BuildTables derives at start-up besides the power
// table, each filled by the stage that reads it. They run once, so they are
// compiled for size (cold) even where their stage is compiled for speed.
[[gnu::cold]] void BuildBandEnds();
[[gnu::cold]] void BuildShortReorder();
[[gnu::cold]] void BuildSearchRanges();
[[gnu::cold]] void BuildWindowColumns();
[[gnu::cold]] void BuildImdctWindows();

// Reads the side information of the frame whose header ends at d.window.cursor.
void ReadSideInfo(DecoderState& d);
// The frame at f, its header, CRC word and side information `sideEnd` bytes
// long: whether its CRC matches.
bool CrcMatches(const std::uint8_t* f, std::uint32_t sideEnd);
// Whether the side information read can be, its main data `bits` long.
bool SideInfoPossible(const FrameState& f, std::uint32_t granules, std::uint32_t bits);
// Reads the current record's scale factors; returns the bits read (part 2).
std::uint32_t ReadScaleFactors(DecoderState& d);
void DecodeHuffman(DecoderState& d, std::uint32_t part2Bits);

long double PowerOfFourThirds(std::int32_t i);
float GainScale(std::int32_t e);
// Gain scales of a long band (with pre-emphasis when `preemphasis`) and of a
// short band's window, from the record's gains and scale factors.
float LongGain(const SideInfoRecord& r, std::uint32_t band, bool preemphasis);
float ShortGain(const SideInfoRecord& r, std::uint32_t band, std::uint32_t window);
// One requantised line, v x scale x |v|^(1/3), in double.
// The sign goes onto the table value as a bit: signs are random, a branch on
// them would mispredict half the time.
[[gnu::always_inline]] inline double Requantise(std::int32_t v, float scale) {
  const std::uint32_t sign = static_cast<std::uint32_t>(v) & 0x80000000u;
  const std::uint32_t magnitude = (static_cast<std::uint32_t>(v) ^ (0u - (sign >> 31))) + (sign >> 31);
  const float p = std::bit_cast<float>(std::bit_cast<std::uint32_t>(PowerTable[magnitude]) ^ sign);
  return static_cast<double>(scale) * p;
}
void RequantiseAndStereo(DecoderState& d);
// The subbands holding the first `count` lines of a granule laid out as `r`,
// including the one above into which the alias butterflies spill.
std::uint32_t SubbandsInUse(const FrameState& f, std::int32_t count, const SideInfoRecord& r);
void JointStereo(DecoderState& d);

void AliasReduce(DecoderState& d);
void InverseMdct(DecoderState& d, std::uint32_t blockType);
// Writes the current channel's 576 samples at writePos, 4 bytes apart, and
// advances it by 2304 bytes. Channel 1 (the right one) stands 2 bytes into
// its granule and writes whole 32-bit words from there back: the 2 bytes in
// front of each of its samples are read and written back unchanged.
void Synthesize(DecoderState& d, std::uint8_t*& writePos);

}  // namespace mp3
