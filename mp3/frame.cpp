// The frame driver: header search, the cut-out of header and side information
// that keeps main data back to back (the bit reservoir), the per-granule
// stages, and the discard of consumed input.
#include "mp3/frame.h"

#include <bit>
#include <cstring>

#include "mp3/stages.h"
#include "mp3/tables.h"

namespace mp3 {

DecoderState Decoder{};

std::uint16_t LongBandEnds[6][22]{};
std::uint16_t ShortBandEnds[6][13]{};

void BuildBandEnds() {
  const auto addUp = [](const std::uint8_t* widths, std::uint16_t* ends, int bands) {
    std::uint32_t end = ~0u;
    for (int b = 0; b < bands; ++b) ends[b] = static_cast<std::uint16_t>(end += widths[b]);
  };
  for (int row = 0; row < 6; ++row) {
    addUp(LongBandWidths[row], LongBandEnds[row], 22);
    addUp(ShortBandWidths[row], ShortBandEnds[row], 13);
  }
}

namespace {

// The header's 12 fields in order: rotate the 32-bit header left by the count
// (cumulatively; the first passes the sync bits) and mask the low byte.
constexpr std::uint8_t HeaderRotates[12] = {13, 2, 1, 4, 2, 1, 1, 2, 2, 1, 1, 2};
constexpr std::uint8_t HeaderMasks[12] = {1, 3, 1, 15, 3, 1, 1, 3, 3, 1, 1, 3};
constexpr std::uint8_t FrameHeader::*HeaderFields[12] = {
    &FrameHeader::ID,          &FrameHeader::layer,              &FrameHeader::protection_bit,
    &FrameHeader::bitrate_index, &FrameHeader::sampling_frequency, &FrameHeader::padding_bit,
    &FrameHeader::private_bit, &FrameHeader::mode,               &FrameHeader::mode_extension,
    &FrameHeader::rights_flag, &FrameHeader::home_flag,          &FrameHeader::emphasis,
};

// Side information bytes by 2 x (two channels) + ID.
constexpr std::uint32_t SideInfoBytes[4] = {9, 17, 17, 32};

bool NotFound() {
  Window.cursor = 8 * WindowBytes;
  return false;
}

// Drops `from - to` bytes at `to`; only bytes inside the window move, so the
// guard stays zero.
void CutOut(std::uint32_t to, std::uint32_t from) {
  std::memmove(Window.data + to, Window.data + from, WindowBytes - from);
}

void DecodeGranule(std::uint8_t*& writePos) {
  const std::uint32_t channels = Frame.channels;
  for (std::uint32_t ch = 0; ch < channels; ++ch) {
    Frame.channel = ch;
    Frame.record = &Frame.sideInfo[Frame.granule][ch];
    DecodeHuffman(ReadScaleFactors());
  }
  Frame.jointLineCount = DecodedLineCount[0];
  if (channels == 2 && DecodedLineCount[1] > Frame.jointLineCount) Frame.jointLineCount = DecodedLineCount[1];
  RequantiseAndStereo();
  for (std::uint32_t ch = 0; ch < channels; ++ch) {
    Frame.channel = ch;
    Frame.record = &Frame.sideInfo[Frame.granule][ch];
    const SideInfoRecord& r = *Frame.record;
    MixedBlockFlag = (r.window_switching_flag && r.mixed_block_flag) ? 1 : 0;
    // Mixed blocks: the two lowest subbands are long, with the normal window,
    // whatever the block type (a short one aliases only their boundary).
    if (r.block_type != 2 || MixedBlockFlag) AliasReduce();
    InverseMdct(r.window_switching_flag ? r.block_type : 0);
    Synthesize(writePos);
    // Synthesize writes one channel's 576 samples 4 bytes apart and moves on by
    // 2304: back 2302 puts channel 1 on the right word of the same frames,
    // back 2 after it leaves the position at the end of the granule.
    if (channels == 2) writePos -= ch == 0 ? 2302 : 2;
  }
}

}  // namespace

void DecodeHeader(const std::uint8_t* b, FrameHeader& h) {
  std::uint32_t v = (std::uint32_t{b[0]} << 24) | (std::uint32_t{b[1]} << 16) | (std::uint32_t{b[2]} << 8) | b[3];
  for (int i = 0; i < 12; ++i) {
    v = std::rotl(v, HeaderRotates[i]);
    h.*HeaderFields[i] = static_cast<std::uint8_t>(v & HeaderMasks[i]);
  }
  if (h.mode == 0) h.mode_extension = 0;
}

std::uint32_t FrameLength(const FrameHeader& h) {
  return FrameLength(h, SamplingFrequencies[h.ID][h.sampling_frequency]);
}

std::uint32_t FrameLength(const FrameHeader& h, std::uint32_t rate) {
  std::uint32_t len = 144000u * BitRates[h.ID][h.bitrate_index] / rate;
  if (h.ID == 0) len /= 2;
  return len + h.padding_bit;
}

// Cold: it runs only out of step (a track's start, a seek, lost sync) and in the probe.
[[gnu::cold]] std::uint32_t ConfirmedLength(const std::uint8_t* b, std::uint32_t room) {
  FrameHeader h, next;
  if (room < 4 || !IsHeaderCandidate(b)) return 0;
  DecodeHeader(b, h);
  if (!HeaderAcceptable(h)) return 0;
  const std::uint32_t len = FrameLength(h);
  if (len + 4 > room || !IsHeaderCandidate(b + len)) return 0;
  DecodeHeader(b + len, next);
  return HeaderAcceptable(next) && next.ID == h.ID && next.sampling_frequency == h.sampling_frequency ? len : 0;
}

void Reset() {
  Resync(0);
  std::memset(OverlapStore, 0, sizeof OverlapStore);
  std::memset(Synthesis, 0, sizeof Synthesis);
}

void Refill(ReadFunction read) {
  std::uint8_t* at = Window.data + Window.fill;
  const std::uint32_t n = WindowBytes - Window.fill;
  const std::uint32_t got = read(at, n);
  std::memset(at + got, 0, n - got);
  // At the end of the data `fill` marks where it ends, so that a frame cut
  // short is known.
  Window.fill = got < n ? Window.fill + got : WindowBytes;
}

void Resync(std::uint32_t skip) {
  Window.fill = 0;
  Window.cursor = 8 * skip;
  Frame.reservoirEmpty = true;
}

bool ReservoirEmpty() { return Frame.reservoirEmpty; }

const std::uint8_t* Input() { return Window.data; }

std::uint32_t InputFill() { return Window.fill; }

std::uint32_t GranulesPerFrame() { return Header.ID ? 2 : 1; }

bool DecodeFrame(std::uint8_t*& writePos) {
  Window.cursor &= ~7u;
  std::uint32_t p = Window.cursor >> 3;
  // In step: the frame stands where the previous one said. Otherwise (the
  // start, a seek, lost sync) a false sync in damaged or trailing data would
  // play noise: the next header must confirm it. Either way a frame cut off
  // by the end of the data is not played.
  const std::uint32_t expected = Frame.reservoirEmpty ? ~0u : p;
  std::uint32_t length;
  for (;; ++p, Window.cursor += 8) {
    if (p >= WindowBytes) return NotFound();
    const std::uint8_t* b = Window.data + p;
    if (!IsHeaderCandidate(b)) continue;
    DecodeHeader(b, Header);
    if (!HeaderAcceptable(Header) || p + (length = FrameLength(Header)) > Window.fill) continue;
    if (p == expected || ConfirmedLength(b, Window.fill - p) != 0) break;
  }
  // The first frame of a track starts with an empty reservoir: whatever lies
  // in front of its header (leading junk, tag padding) is not main data.
  if (Frame.reservoirEmpty && p > 0) {
    CutOut(0, p);
    Window.fill -= p;
    p = 0;
  }
  Frame.reservoirEmpty = false;
  Frame.channels = Header.mode == 3 ? 1 : 2;

  // The frame lies whole in the window, its side information too (every
  // frame is longer than its header and side information).
  const std::uint32_t h = p + 4 + (Header.protection_bit ? 0 : 2) + SideInfoBytes[2 * (Frame.channels - 1) + Header.ID];
  Window.cursor = 8 * (h - SideInfoBytes[2 * (Frame.channels - 1) + Header.ID]);
  ReadSideInfo();

  const std::uint32_t k = h - p;
  const std::uint32_t granules = GranulesPerFrame();
  Frame.nextFrame = p + length - k;
  // A frame whose CRC is present and wrong, or whose side information cannot
  // be, is damaged: it is not played, never heard as noise.
  const bool reservoirReady = Frame.main_data_begin <= p && (Header.protection_bit || CrcMatches(Window.data + p, k)) &&
                              SideInfoPossible(granules, 8 * (Frame.nextFrame - (p - Frame.main_data_begin)));
  Window.fill -= k;
  CutOut(p, h);

  if (reservoirReady) {
    Window.cursor = 8 * (p - Frame.main_data_begin);
    const std::uint32_t row = 3 * Header.ID + Header.sampling_frequency;
    Frame.longBandEnds = LongBandEnds[row];
    Frame.shortBandEnds = ShortBandEnds[row];
    for (Frame.granule = 0; Frame.granule < granules; ++Frame.granule) DecodeGranule(writePos);

    // The main data end before the next header, as the side information said.
    const std::uint32_t d = Window.cursor >> 3;
    CutOut(0, d);
    Window.fill -= d;
    Frame.nextFrame -= d;
  }
  Window.cursor = 8 * Frame.nextFrame;
  return true;
}

}  // namespace mp3
