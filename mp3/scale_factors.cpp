// The scale factors that open each granule and channel's main data: MPEG-1 with reuse
// across granules, MPEG-2 in four partitions (and the right channel's
// intensity-position limits).
#include "mp3/bit_reader.h"
#include "mp3/stages.h"
#include "mp3/tables.h"

namespace mp3 {

namespace {

// Scale factors are unpacked from the bit window into the current granule and channel's record,
// whose side information must already have been read. ReadScaleFactors picks the reader by header
// ID; each turns scalefac_compress into field widths, then has ReadLong and ReadShort store the
// values and count their bits. The returned total is the part 2 length that DecodeHuffman takes.
// Granule 0 has to be read before granule 1, which may copy from it.
constexpr std::uint8_t Slen1[16] = {0, 0, 0, 0, 3, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4};
constexpr std::uint8_t Slen2[16] = {0, 1, 2, 3, 0, 1, 2, 3, 1, 2, 3, 1, 2, 3, 2, 3};

// Reads `count` values of `slen` bits into scalefac_s from flat position `pos`
// (band-major: position 3 x band + window).
std::uint32_t ReadShort(StreamWindow& w, SideInfoRecord& r, std::uint32_t pos, std::uint32_t count, std::uint32_t slen) {
  // Position 20, for example, is band 6, window 2. A width of 0 takes nothing from the stream and
  // stores zeros, so old values do not survive.
  for (std::uint32_t i = 0; i < count; ++i, ++pos) r.scalefac_s[pos / 3][pos % 3] = static_cast<std::uint8_t>(ReadBits(w, slen));
  return count * slen;
}

std::uint32_t ReadLong(StreamWindow& w, SideInfoRecord& r, std::uint32_t band, std::uint32_t count, std::uint32_t slen) {
  for (std::uint32_t i = 0; i < count; ++i) r.scalefac_l[band + i] = static_cast<std::uint8_t>(ReadBits(w, slen));
  return count * slen;
}

// The readers fill short bands up to 11 at most, so band 12 is zeroed separately to keep the
// record's rule that it is 0.
void ClearTopShort(SideInfoRecord& r) { r.scalefac_s[12][0] = r.scalefac_s[12][1] = r.scalefac_s[12][2] = 0; }

std::uint32_t ReadMpeg1(DecoderState& d) {
  StreamWindow& w = d.window;
  const FrameState& f = d.frame;
  SideInfoRecord& r = *f.record;
  const std::uint32_t slen1 = Slen1[r.scalefac_compress & 15];
  const std::uint32_t slen2 = Slen2[r.scalefac_compress & 15];
  std::uint32_t bits = 0;
  if (r.window_switching_flag && r.block_type == 2) {
    if (r.mixed_block_flag) {
      // Eight long bands replace short bands 0 to 2, so the short values resume at position 9
      // (band 3). With scalefac_compress 11 the widths are 3 and 1: 17 x 3 + 18 x 1 = 69 bits,
      // against 72 when unmixed.
      bits += ReadLong(w, r, 0, 8, slen1);
      bits += ReadShort(w, r, 9, 9, slen1);
    } else {
      bits += ReadShort(w, r, 0, 18, slen1);
    }
    bits += ReadShort(w, r, 18, 18, slen2);
    ClearTopShort(r);
    return bits;
  }
  constexpr std::uint8_t GroupStart[5] = {0, 6, 11, 16, 21};
  const SideInfoRecord& first = f.sideInfo[0][f.channel];
  for (std::uint32_t g = 0; g < 4; ++g) {
    const std::uint32_t start = GroupStart[g], count = GroupStart[g + 1] - start;
    // A reused group costs no bits and is copied from granule 0 of the same channel, so that
    // record must still be intact.
    if (f.granule == 1 && f.scfsi[f.channel][g]) {
      for (std::uint32_t b = start; b < start + count; ++b) r.scalefac_l[b] = first.scalefac_l[b];
    } else {
      bits += ReadLong(w, r, start, count, g < 2 ? slen1 : slen2);
    }
  }
  // The groups end at band 20; band 21 has no transmitted value.
  r.scalefac_l[21] = 0;
  return bits;
}

std::uint32_t ReadMpeg2(DecoderState& d) {
  StreamWindow& w = d.window;
  SideInfoRecord& r = *d.frame.record;
  const std::uint32_t sc = r.scalefac_compress;
  std::uint32_t slen[4] = {0, 0, 0, 0};
  std::uint32_t row;
  const bool right = d.frame.channel == 1;
  // The intensity coding of scalefac_compress exists only in joint stereo;
  // a dual-channel stream's mode_extension bits mean nothing.
  if (right && d.header.mode == 1 && (d.header.mode_extension & 1)) {
    d.intensityScale = sc & 1;
    // The low bit is the intensity scale, leaving 0 to 255 to split into widths. For example, 100
    // gives 2, 4, 4 and 0.
    const std::uint32_t isc = sc >> 1;
    if (isc < 180) {
      slen[0] = isc / 36, slen[1] = (isc % 36) / 6, slen[2] = (isc % 36) % 6;
      row = 3;
    } else if (isc < 244) {
      const std::uint32_t t = isc - 180;
      slen[0] = (t % 64) / 16, slen[1] = (t % 16) / 4, slen[2] = t % 4;
      row = 4;
    } else {
      const std::uint32_t t = isc - 244;
      slen[0] = t / 3, slen[1] = t % 3;
      row = 5;
    }
    // ReadSideInfo takes no preflag bit for MPEG-2, so each branch sets it here.
    r.preflag = 0;
  } else if (sc < 400) {
    // Mixed-radix digits: 399 gives widths 4, 4, 3 and 3.
    slen[0] = (sc / 16) / 5, slen[1] = (sc / 16) % 5, slen[2] = (sc % 16) / 4, slen[3] = sc % 4;
    row = 0;
    r.preflag = 0;
  } else if (sc < 500) {
    const std::uint32_t t = sc - 400;
    slen[0] = (t / 4) / 5, slen[1] = (t / 4) % 5, slen[2] = t % 4;
    row = 1;
    r.preflag = 0;
  } else {
    const std::uint32_t t = sc - 500;
    slen[0] = t / 3, slen[1] = t % 3;
    row = 2;
    r.preflag = 1;
  }

  const bool shortBlock = r.window_switching_flag && r.block_type == 2;
  const bool mixed = shortBlock && r.mixed_block_flag;
  // The row follows from the range of scalefac_compress, the column from the block layout; the
  // four entries count the values in each partition.
  const std::uint8_t* nr = PartitionSizes[row][mixed ? 2 : shortBlock ? 1 : 0];
  std::uint32_t bits = 0;
  if (!shortBlock) {
    std::uint32_t band = 0;
    for (int i = 0; i < 4; ++i) {
      bits += ReadLong(w, r, band, nr[i], slen[i]);
      // The limit is the largest value the width can hold, 7 for 3 bits, and marks the illegal
      // position. It is stored for every right channel, intensity stereo or not.
      if (right)
        for (std::uint32_t b = band; b < band + nr[i]; ++b) d.intensityLimits[b] = static_cast<std::uint8_t>((1u << slen[i]) - 1);
      band += nr[i];
    }
    r.scalefac_l[21] = 0;
    return bits;
  }
  std::uint32_t pos = 0;  // flat scalefac_s position
  std::uint32_t left0 = nr[0];
  if (mixed) {
    // The first partition's count includes these six long bands, so they are taken off left0
    // before the short values start at band 3.
    bits += ReadLong(w, r, 0, 6, slen[0]);
    if (right)
      for (int b = 0; b < 6; ++b) d.intensityLimits[b] = static_cast<std::uint8_t>((1u << slen[0]) - 1);
    pos = 9;
    left0 -= 6;
  }
  for (int i = 0; i < 4; ++i) {
    const std::uint32_t count = i == 0 ? left0 : nr[i];
    bits += ReadShort(w, r, pos, count, slen[i]);
    // Dividing by 3 yields whole bands only while pos and count are multiples of 3. Position 9
    // with 9 values sets bands 3 to 5, entries 9 to 11.
    if (right)
      for (std::uint32_t b = pos / 3; b < (pos + count) / 3; ++b) d.intensityLimits[6 + b] = static_cast<std::uint8_t>((1u << slen[i]) - 1);
    pos += count;
  }
  ClearTopShort(r);
  return bits;
}

}  // namespace

// The MPEG-1 path leaves intensityLimits and intensityScale untouched.
std::uint32_t ReadScaleFactors(DecoderState& d) { return d.header.ID ? ReadMpeg1(d) : ReadMpeg2(d); }

}  // namespace mp3
