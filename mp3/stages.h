// The per-granule stages behind DecodeFrame and the buffers they hand on.
// Every buffer is static; each stage works on Frame.granule / Frame.channel.
#pragma once
#include <bit>
#include <cstdint>

#include "mp3/frame.h"
#include "mp3/wide_kernels.h"

namespace mp3 {

// The stages' buffers are defined in the file of the stage that writes them
// (not inline: zeroed variables then stay in the zeroed section on every
// platform).

// Huffman output per channel: lines 0..575 plus two spare entries that take the
// overhanging half of a count1 quadruple starting at line 574 (never read).
extern std::int32_t QuantisedSpectrum[2][578];
extern std::int32_t DecodedLineCount[2];

// Requantised (and stereo-processed) lines, then changed in place by the
// alias butterflies and the IMDCT.
extern float FrequencyLines[2][576];
extern std::uint32_t SubbandLimit[2];  // subbands 0..limit-1 carry lines

// MPEG-2 right channel: the illegal intensity position of every band (long
// band b at b, short band b at 6 + b) and the intensity scale bit.
extern std::uint8_t IntensityLimits[21];
extern std::uint8_t IntensityScale;

// IMDCT windows by block type (row 2 unused: short blocks carry their own).
extern float ImdctWindows[4][36];
// Second halves of the previous granule's IMDCT, per channel and subband.
extern float OverlapStore[2][32][18];
// The IMDCT output of one channel, subband-major: 18 * subband + time slot.
extern float SubbandSamples[576];
extern std::uint32_t MixedBlockFlag;

// The polyphase filterbank's memory of one channel: its last 16 slots, in
// two arrays by slot parity. Each slot writes one column (`offset`) of 17
// values (16 in the array of its own parity). Columns are stored contiguously
// (history[parity][column][row], row 17 a zero pad) so that the window sums
// run down whole columns. The values are the DCT's results rounded to single
// precision, held in double so that the window sums need no conversions.
struct SynthesisState {
  alignas(16) double history[2][16][18];
  std::uint32_t offset;
};
extern SynthesisState Synthesis[2];

extern float PowerTable[8207];
// Bitstream position of a short-block value -> its index in FrequencyLines
// (subband-major, then window, then line), by sampling-frequency row.
extern std::int16_t ShortReorderTable[6][576];

// The look-up tables BuildPowerTable derives at start-up besides the power
// table, each filled by the stage that reads it. They run once, so they are
// compiled for size (cold) even where their stage is compiled for speed.
[[gnu::cold]] void BuildShortReorder();
[[gnu::cold]] void BuildSearchRanges();
[[gnu::cold]] void BuildWindowColumns();
[[gnu::cold]] void BuildImdctWindows();

// Reads the side information of the frame whose header ends at Window.cursor.
void ReadSideInfo();
// The frame at f, its header, CRC word and side information `sideEnd` bytes
// long: whether its CRC matches.
bool CrcMatches(const std::uint8_t* f, std::uint32_t sideEnd);
// Whether the side information read can be, its main data `bits` long.
bool SideInfoPossible(std::uint32_t granules, std::uint32_t bits);
// Reads the current record's scale factors; returns the bits read (part 2).
std::uint32_t ReadScaleFactors();
void DecodeHuffman(std::uint32_t part2Bits);

long double PowerOfFourThirds(std::int32_t i);
float GainScale(std::int32_t e);
// Gain scales of a long band (with pre-emphasis when `preemphasis`) and of a
// short band's window, from the record's gains and scale factors.
float LongGain(const SideInfoRecord& r, std::uint32_t band, bool preemphasis);
float ShortGain(const SideInfoRecord& r, std::uint32_t band, std::uint32_t window);
// One requantised line, v x scale x |v|^(1/3), in double.
// The sign goes onto the table value as a bit: signs are random, a branch on
// them would mispredict half the time.
inline double Requantise(std::int32_t v, float scale) {
  const std::uint32_t sign = static_cast<std::uint32_t>(v) & 0x80000000u;
  const std::uint32_t magnitude = (static_cast<std::uint32_t>(v) ^ (0u - (sign >> 31))) + (sign >> 31);
  const float p = std::bit_cast<float>(std::bit_cast<std::uint32_t>(PowerTable[magnitude]) ^ sign);
  return static_cast<double>(scale) * p;
}
void RequantiseAndStereo();
// The subbands holding the first `count` lines of a granule laid out as `r`,
// including the one above into which the alias butterflies spill.
std::uint32_t SubbandsInUse(std::int32_t count, const SideInfoRecord& r);
void JointStereo();

void AliasReduce();
void InverseMdct(std::uint32_t blockType);
// Writes the current channel's 576 samples at writePos, 4 bytes apart, and
// advances it by 2304 bytes.
void Synthesize(std::uint8_t*& writePos);

}  // namespace mp3
