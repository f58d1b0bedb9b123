// The frame driver: header search, the cut-out of header and side information
// that keeps main data back to back (the bit reservoir), the per-granule
// stages, and the discard of consumed input.
#include <bit>
#include <cstring>

#include "mp3/decoder.h"
#include "mp3/header.h"
#include "mp3/stages.h"
#include "mp3/tables.h"

namespace mp3 {

std::uint16_t LongBandEnds[12][22]{};
std::uint16_t ShortBandEnds[12][13]{};

void BuildBandEnds() {
  const auto addUp = [](const std::uint8_t* widths, std::uint16_t* ends, int bands) {
    std::uint32_t end = ~0u;
    for (int b = 0; b < bands; ++b) ends[b] = static_cast<std::uint16_t>(end += widths[b]);
  };
  for (int row = 0; row < 12; ++row) {
    addUp(LongBandWidths[BandWidthRows[row]], LongBandEnds[row], 22);
    addUp(ShortBandWidths[BandWidthRows[row]], ShortBandEnds[row], 13);
  }
}

namespace {

// The header's fields in order: rotate the 32-bit header left by the count
// (cumulatively; the first passes the sync bits) and mask the low byte. The
// version's low bit is ID, read again by itself.
constexpr std::uint8_t HeaderRotates[13] = {13, 0, 2, 1, 4, 2, 1, 1, 2, 2, 1, 1, 2};
constexpr std::uint8_t HeaderMasks[13] = {3, 1, 3, 1, 15, 3, 1, 1, 3, 3, 1, 1, 3};
constexpr std::uint8_t FrameHeader::*HeaderFields[13] = {
    &FrameHeader::version,     &FrameHeader::ID,
    &FrameHeader::layer,       &FrameHeader::protection_bit,
    &FrameHeader::bitrate_index, &FrameHeader::sampling_frequency, &FrameHeader::padding_bit,
    &FrameHeader::private_bit, &FrameHeader::mode,               &FrameHeader::mode_extension,
    &FrameHeader::rights_flag, &FrameHeader::home_flag,          &FrameHeader::emphasis,
};

// Side information bytes by 2 x (two channels) + ID.
constexpr std::uint32_t SideInfoBytes[4] = {9, 17, 17, 32};

bool NotFound(StreamWindow& w) {
  w.cursor = 8 * WindowBytes;
  return false;
}

// Drops `from - to` bytes at `to`; only bytes inside the window move, so the
// guard stays zero.
void CutOut(StreamWindow& w, std::uint32_t to, std::uint32_t from) {
  std::memmove(w.data + to, w.data + from, WindowBytes - from);
}

void DecodeGranule(DecoderState& d, std::uint8_t*& writePos) {
  FrameState& f = d.frame;
  const std::uint32_t channels = f.channels;
  for (std::uint32_t ch = 0; ch < channels; ++ch) {
    f.channel = ch;
    f.record = &f.sideInfo[f.granule][ch];
    DecodeHuffman(d, ReadScaleFactors(d));
  }
  f.jointLineCount = d.decodedLineCount[0];
  if (channels == 2 && d.decodedLineCount[1] > f.jointLineCount) f.jointLineCount = d.decodedLineCount[1];
  RequantiseAndStereo(d);
  for (std::uint32_t ch = 0; ch < channels; ++ch) {
    f.channel = ch;
    f.record = &f.sideInfo[f.granule][ch];
    const SideInfoRecord& r = *f.record;
    d.mixedBlockFlag = (r.window_switching_flag && r.mixed_block_flag) ? 1 : 0;
    // Mixed blocks: the two lowest subbands are long, with the normal window,
    // whatever the block type (a short one aliases only their boundary).
    if (r.block_type != 2 || d.mixedBlockFlag) AliasReduce(d);
    InverseMdct(d, r.window_switching_flag ? r.block_type : 0);
    Synthesize(d, writePos);
    // Synthesize writes one channel's 576 samples 4 bytes apart and moves on by
    // 2304: back 2302 puts channel 1 on the right word of the same frames,
    // back 2 after it leaves the position at the end of the granule.
    if (channels == 2) writePos -= ch == 0 ? 2302 : 2;
  }
}

}  // namespace

void DecodeHeader(const std::uint8_t* b, FrameHeader& h) {
  std::uint32_t v = (std::uint32_t{b[0]} << 24) | (std::uint32_t{b[1]} << 16) | (std::uint32_t{b[2]} << 8) | b[3];
  for (int i = 0; i < 13; ++i) {
    v = std::rotl(v, HeaderRotates[i]);
    h.*HeaderFields[i] = static_cast<std::uint8_t>(v & HeaderMasks[i]);
  }
  if (h.mode == 0) h.mode_extension = 0;
}

std::uint32_t FrameLength(const FrameHeader& h) {
  return FrameLength(h, SamplingFrequencies[h.version][h.sampling_frequency]);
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
  return HeaderAcceptable(next) && next.version == h.version && next.sampling_frequency == h.sampling_frequency ? len : 0;
}

void Reset(Decoder& decoder) {
  Resync(decoder, 0);
  DecoderState& d = State(decoder);
  std::memset(d.overlapStore, 0, sizeof d.overlapStore);
  std::memset(d.synthesis, 0, sizeof d.synthesis);
}

void Refill(Decoder& decoder, ReadFunction read, void* context) {
  StreamWindow& w = State(decoder).window;
  std::uint8_t* at = w.data + w.fill;
  const std::uint32_t n = WindowBytes - w.fill;
  const std::uint32_t got = read(context, at, n);
  std::memset(at + got, 0, n - got);
  // At the end of the data `fill` marks where it ends, so that a frame cut
  // short is known.
  w.fill = got < n ? w.fill + got : WindowBytes;
}

void Resync(Decoder& decoder, std::uint32_t skip) {
  DecoderState& d = State(decoder);
  d.window.fill = 0;
  d.window.cursor = 8 * skip;
  d.frame.reservoirEmpty = true;
}

void PassOver(Decoder& decoder) {
  DecoderState& d = State(decoder);
  StreamWindow& w = d.window;
  FrameState& f = d.frame;
  // The reservoir as far back as main_data_begin reaches, a zero byte
  // where the next header was expected (so that none is taken there
  // unconfirmed), then the bytes whose header could still have its frame
  // and the next header beyond the window.
  const std::uint32_t kept = f.reservoirEmpty ? 0 : f.nextFrame < 511 ? f.nextFrame : 511;
  std::memmove(w.data, w.data + f.nextFrame - kept, kept);
  w.data[kept] = 0;
  std::memmove(w.data + kept + 1, w.data + WindowBytes - ConfirmReach, ConfirmReach);
  f.nextFrame = kept;
  w.fill = kept + 1 + ConfirmReach;
  w.cursor = 8 * kept;
}

bool ReservoirEmpty(const Decoder& d) { return State(d).frame.reservoirEmpty; }

const std::uint8_t* Input(const Decoder& d) { return State(d).window.data; }

std::uint32_t InputFill(const Decoder& d) { return State(d).window.fill; }

std::uint32_t GranulesPerFrame(const Decoder& d) { return State(d).header.ID ? 2 : 1; }

std::uint32_t SampleRate(const Decoder& d) {
  const FrameHeader& h = State(d).header;
  return SamplingFrequencies[h.version][h.sampling_frequency];
}

bool DecodeFrame(Decoder& decoder, std::uint8_t*& writePos) {
  DecoderState& d = State(decoder);
  StreamWindow& w = d.window;
  FrameState& f = d.frame;
  FrameHeader& header = d.header;
  w.cursor &= ~7u;
  std::uint32_t p = w.cursor >> 3;
  // In step: the frame stands where the previous one said. Otherwise (the
  // start, a seek, lost sync) a false sync in damaged or trailing data would
  // play noise: the next header must confirm it. Either way a frame cut off
  // by the end of the data is not played.
  const std::uint32_t start = p, expected = f.reservoirEmpty ? ~0u : p;
  std::uint32_t length;
  for (;; ++p, w.cursor += 8) {
    if (p >= WindowBytes) return NotFound(w);
    const std::uint8_t* b = w.data + p;
    if (!IsHeaderCandidate(b)) continue;
    DecodeHeader(b, header);
    if (!HeaderAcceptable(header) || p + (length = FrameLength(header)) > w.fill) continue;
    if (p == expected || ConfirmedLength(b, w.fill - p) != 0) break;
  }
  // What lies between where the frame was looked for and its header is not
  // main data: the junk or tag padding in front of a track's first frame,
  // which starts with an empty reservoir, or a damaged region after lost
  // sync, behind which the reservoir the frames before it left stays (what
  // mpg123 decodes from).
  const std::uint32_t kept = f.reservoirEmpty ? 0 : start;
  if (p > kept) {
    CutOut(w, kept, p);
    w.fill -= p - kept;
    p = kept;
  }
  f.reservoirEmpty = false;
  f.channels = header.mode == 3 ? 1 : 2;

  // The frame lies whole in the window, its side information too (every
  // frame is longer than its header and side information).
  const std::uint32_t h = p + 4 + (header.protection_bit ? 0 : 2) + SideInfoBytes[2 * (f.channels - 1) + header.ID];
  w.cursor = 8 * (h - SideInfoBytes[2 * (f.channels - 1) + header.ID]);
  ReadSideInfo(d);

  const std::uint32_t k = h - p;
  const std::uint32_t granules = header.ID ? 2 : 1;
  f.nextFrame = p + length - k;
  // A frame whose CRC is present and wrong, or whose side information cannot
  // be, is damaged: it is not played, never heard as noise.
  const bool reservoirReady = f.main_data_begin <= p && (header.protection_bit || CrcMatches(w.data + p, k)) &&
                              SideInfoPossible(f, granules, 8 * (f.nextFrame - (p - f.main_data_begin)));
  w.fill -= k;
  CutOut(w, p, h);

  if (reservoirReady) {
    w.cursor = 8 * (p - f.main_data_begin);
    const std::uint32_t row = 3 * header.version + header.sampling_frequency;
    f.longBandEnds = LongBandEnds[row];
    f.shortBandEnds = ShortBandEnds[row];
    for (f.granule = 0; f.granule < granules; ++f.granule) DecodeGranule(d, writePos);

    // The main data end before the next header, as the side information said.
    const std::uint32_t used = w.cursor >> 3;
    CutOut(w, 0, used);
    w.fill -= used;
    f.nextFrame -= used;
  }
  w.cursor = 8 * f.nextFrame;
  return true;
}

}  // namespace mp3
