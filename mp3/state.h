// The decoder's state record, private to mp3/ (and the decoder's own tests):
// everything one stream leaves behind between frames and hands on between
// stages. A caller holds it as the opaque mp3::Decoder; the calls of
// mp3/decoder.h view those bytes as this record, and the stages take it as
// `DecoderState& d`.
#pragma once
#include <cstdint>
#include <new>
#include <type_traits>

#include "mp3/decoder.h"

namespace mp3 {

// The MP3 input window. The first `fill` bytes are a contiguous piece of the
// stream from which the header and side information of every frame already
// parsed have been cut out, so main data of successive frames lie back to back.
struct StreamWindow {
  std::uint8_t data[WindowBytes + WindowGuard];  // the guard always stays zero
  std::uint32_t fill;    // valid bytes at the start of data
  std::uint32_t cursor;  // bit position from the first bit of data
};

// One granule and channel's side information, and its scale factors once read.
struct SideInfoRecord {
  std::uint16_t part2_3_length;
  std::uint16_t big_values;
  std::uint8_t global_gain;
  std::uint16_t scalefac_compress;
  std::uint8_t window_switching_flag;
  std::uint8_t block_type;
  std::uint8_t mixed_block_flag;
  std::uint8_t table_select[3];
  std::uint8_t subblock_gain[3];
  std::uint8_t region0_count;
  std::uint8_t region1_count;
  std::uint8_t preflag;
  std::uint8_t scalefac_scale;
  std::uint8_t count1table_select;
  std::uint8_t scalefac_l[22];
  std::uint8_t scalefac_s[13][3];  // band-major; band 12 always 0
};

// What the stages of one frame read: where it lies, its side information and
// which granule and channel is being decoded.
struct FrameState {
  std::uint32_t nextFrame;   // byte offset where the next header is expected
  std::uint32_t channels;
  // Nothing in front of the next header is main data: the first frame of a
  // track or after a seek.
  bool reservoirEmpty;
  std::uint16_t main_data_begin;
  std::uint8_t scfsi[2][4];
  SideInfoRecord sideInfo[2][2];  // [granule][channel]
  std::uint32_t granule;
  std::uint32_t channel;
  SideInfoRecord* record;
  const std::uint16_t* longBandEnds;
  const std::uint16_t* shortBandEnds;
  std::int32_t jointLineCount;
};

// The polyphase filterbank's memory of one channel: its last 16 slots, in
// two arrays by slot parity. Each slot writes one column (`offset`) of 17
// values (16 in the array of its own parity), and the same into column
// offset + 16, so that the 16 columns from the newest are one run. Columns
// are stored contiguously (history[parity][column][row], rows 17..19 a zero
// pad) so that the window sums run down whole columns four rows at a time.
struct SynthesisState {
  alignas(16) float history[2][32][20];
  std::uint32_t offset;
};

struct DecoderState {
  StreamWindow window;
  FrameHeader header;
  FrameState frame;
  // Huffman output per channel: lines 0..575 plus two spare entries that take
  // the overhanging half of a count1 quadruple starting at line 574 (read
  // with the last two lines four at a time, never used).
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

// The record lives in a Decoder's bytes without a constructor having run:
// it must be of implicit-lifetime type (an aggregate with a trivial
// destructor), whose zero bytes are a valid record, and fit them.
static_assert(std::is_aggregate_v<DecoderState> && std::is_trivially_destructible_v<DecoderState> &&
              std::is_trivially_copyable_v<DecoderState>);
static_assert(sizeof(DecoderState) == sizeof(Decoder) && alignof(DecoderState) <= alignof(Decoder),
              "DecoderBytes in mp3/decoder.h is sizeof(DecoderState)");

inline DecoderState& State(Decoder& d) { return *std::launder(reinterpret_cast<DecoderState*>(d.bytes)); }
inline const DecoderState& State(const Decoder& d) {
  return *std::launder(reinterpret_cast<const DecoderState*>(d.bytes));
}

}  // namespace mp3
