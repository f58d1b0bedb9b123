// The decoder's state: everything one stream leaves behind between frames and
// hands on between stages, in one record. It is zero at start-up (it lies in
// the zeroed section) and the engine touches it only through frame.h's
// functions. The stages work on its parts by the names below, as on globals.
#pragma once
#include <cstdint>

#include "mp3/frame.h"

namespace mp3 {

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

struct DecoderState {
  StreamWindow window;
  FrameHeader header;
  FrameState frame;
  // Huffman output per channel: lines 0..575 plus two spare entries that take
  // the overhanging half of a count1 quadruple starting at line 574 (never
  // read).
  std::int32_t quantisedSpectrum[2][578];
  std::int32_t decodedLineCount[2];
  // Requantised (and stereo-processed) lines, then changed in place by the
  // alias butterflies and the IMDCT.
  float frequencyLines[2][576];
  std::uint32_t subbandLimit[2];  // subbands 0..limit-1 carry lines
  // MPEG-2 right channel: the illegal intensity position of every band (long
  // band b at b, short band b at 6 + b) and the intensity scale bit.
  std::uint8_t intensityLimits[21];
  std::uint8_t intensityScale;
  std::uint32_t mixedBlockFlag;
  // Second halves of the previous granule's IMDCT, per channel and subband.
  float overlapStore[2][32][18];
  // The IMDCT output of one channel, subband-major: 18 * subband + time slot.
  float subbandSamples[576];
  SynthesisState synthesis[2];
};
extern DecoderState Decoder;

inline constexpr StreamWindow& Window = Decoder.window;
inline constexpr FrameHeader& Header = Decoder.header;
inline constexpr FrameState& Frame = Decoder.frame;
inline constexpr std::int32_t (&QuantisedSpectrum)[2][578] = Decoder.quantisedSpectrum;
inline constexpr std::int32_t (&DecodedLineCount)[2] = Decoder.decodedLineCount;
inline constexpr float (&FrequencyLines)[2][576] = Decoder.frequencyLines;
inline constexpr std::uint32_t (&SubbandLimit)[2] = Decoder.subbandLimit;
inline constexpr std::uint8_t (&IntensityLimits)[21] = Decoder.intensityLimits;
inline constexpr std::uint8_t& IntensityScale = Decoder.intensityScale;
inline constexpr std::uint32_t& MixedBlockFlag = Decoder.mixedBlockFlag;
inline constexpr float (&OverlapStore)[2][32][18] = Decoder.overlapStore;
inline constexpr float (&SubbandSamples)[576] = Decoder.subbandSamples;
inline constexpr SynthesisState (&Synthesis)[2] = Decoder.synthesis;

}  // namespace mp3
