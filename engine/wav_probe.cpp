#include "engine/wav_probe.h"

#include <algorithm>
#include <cstring>

#include "engine/coded_wav.h"
#include "engine/mp3_probe.h"
#include "engine/rounding.h"
#include "engine/track_source.h"

namespace engine {

namespace {

constexpr std::uint32_t FourCc(const char (&s)[5]) {
  return std::uint32_t(std::uint8_t(s[0])) | std::uint32_t(std::uint8_t(s[1])) << 8 |
         std::uint32_t(std::uint8_t(s[2])) << 16 | std::uint32_t(std::uint8_t(s[3])) << 24;
}

constexpr std::uint16_t FormatPcm = 1;
constexpr std::uint16_t FormatFloat = 3;
constexpr std::uint16_t FormatMpegLayer3 = 0x0055;
constexpr std::uint16_t FormatExtensible = 0xFFFE;
// Chunk ids are four printable ASCII characters; anything else is not RIFF.
bool IsChunkId(std::uint32_t id) {
  for (int i = 0; i < 4; ++i) {
    std::uint8_t c = (id >> (8 * i)) & 0xFF;
    if (c < 0x20 || c > 0x7E) return false;
  }
  return true;
}

// Moves to the end of a chunk of `size` bytes starting at the current
// position, pad byte included; false when that is past the end of the file.
// The pad byte is zero, and no chunk id starts with one: a byte there that is
// not zero begins the next chunk, as from writers that leave the pad out.
bool SkipChunk(MediaFile& file, std::uint32_t size) {
  std::int64_t to = std::int64_t{SeekBy(file, 0)} + size;
  if (to > MediaSize(file)) return false;
  SeekFrom(file, static_cast<std::int32_t>(to));
  std::uint8_t pad = 0;
  if (size & 1) ReadBytes(file, &pad, 1);
  if (pad != 0) SeekBy(file, -1);
  return true;
}

// Reads the format chunk of `size` bytes into the source's format; false for a
// format the device cannot be trusted to play.
bool ReadFormat(TrackSource& s, std::uint32_t size) {
  if (size < 16) return false;
  OutputFormatRecord f{};
  if (ReadBytes(s.file, &f, 16) != 16) return false;
  std::uint32_t used = 16, dwChannelMask = 0;
  if (f.wFormatTag == FormatExtensible) {
    // cbSize, wValidBitsPerSample, dwChannelMask, then the sub-format GUID,
    // whose first two bytes are the plain format tag (the rest of the PCM
    // and IEEE float GUIDs, 0000-0010-8000-00AA00389B71, is not looked at).
    std::uint8_t ext[24];
    if (size < 40 || ReadBytes(s.file, ext, 24) != 24) return false;
    used += 24;
    f.wFormatTag = static_cast<std::uint16_t>(ext[8] | ext[9] << 8);
    std::memcpy(&dwChannelMask, ext + 4, 4);
  }
  // MP3 (ffmpeg's and the rippers' tag): the frames give the format, and the
  // MP3 probe reads them.
  if (f.wFormatTag == FormatMpegLayer3) {
    s.mp3 = true;
    return SkipChunk(s.file, size - used);
  }
  const std::uint16_t bits = f.wBitsPerSample;
  // Any other format is the system codec's to decode (engine/coded_wav.cpp).
  const bool coded = f.wFormatTag != FormatPcm && f.wFormatTag != FormatFloat;
  if (!coded && (f.wFormatTag == FormatFloat ? bits != 32 && bits != 64
                                             : f.wFormatTag != FormatPcm ||
                                                   (bits != 8 && bits != 16 && bits != 24 && bits != 32)))
    return false;
  if (f.nChannels < 1 || f.nChannels > MaxWavChannels || (coded && f.nChannels > 2)) return false;
  if (!coded && f.nBlockAlign != f.nChannels * bits / 8) return false;
  if (f.nSamplesPerSec < 1000 || f.nSamplesPerSec > 192000) return false;
  s.sourceBlockAlign = f.nBlockAlign;
  s.sourceBits = bits;
  s.sourceChannels = f.nChannels;
  s.sourceFloat = f.wFormatTag == FormatFloat;
  s.samplesPerBlock = 1;
  SetDownmix(s, f.nChannels, dwChannelMask);
  // Wider samples, floats and compressed formats are played as 16-bit PCM,
  // more than two channels as 16-bit stereo.
  if (bits > 16 || coded || f.nChannels > 2) {
    f.wFormatTag = FormatPcm;
    f.wBitsPerSample = 16;
    f.nChannels = std::min<std::uint16_t>(f.nChannels, 2);
    f.nBlockAlign = static_cast<std::uint16_t>(2 * f.nChannels);
  }
  // Some writers get nAvgBytesPerSec wrong; it follows from the rest, and the
  // device is given the value that does.
  f.nAvgBytesPerSec = f.nSamplesPerSec * f.nBlockAlign;
  f.cbSize = 0;
  s.format = f;
  // `used` is even, so the rest has the chunk's parity and its pad byte.
  return (!coded || OpenCoded(s, size)) && SkipChunk(s.file, size - used);
}

}  // namespace

bool WavProbe(TrackSource& s) {
  MediaFile& file = s.file;
  std::uint32_t id = 0, size = 0;
  SeekFrom(file, 0);
  // RF64 and BW64 are RIFF with 64-bit sizes in a ds64 chunk.
  if (!ReadDword(file, id) || (id != FourCc("RIFF") && id != FourCc("RF64") && id != FourCc("BW64"))) return false;
  const bool sizesInDs64 = id != FourCc("RIFF");
  SeekBy(file, 4);  // the RIFF size says nothing the chunk walk needs
  if (!ReadDword(file, id) || id != FourCc("WAVE")) return false;

  // Chunks may come in any order and any number. The walk ends at the first
  // data chunk once the format is known; a data chunk ahead of the format is
  // passed over (its size must then be true) and returned to.
  bool haveFormat = false;
  std::uint32_t dataStart = 0, dataSize = 0, fact = 0;
  while (!haveFormat || dataStart == 0) {
    if (!ReadDword(file, id) || !ReadDword(file, size)) return false;
    // The first format chunk is the file's: a codec opened for it stays its.
    if (id == FourCc("fmt ") && !haveFormat) {
      if (!ReadFormat(s, size)) return false;
      haveFormat = true;
    } else if (id == FourCc("fact") && size >= 4) {
      // A compressed format's length in sample frames: the last block may hold fewer.
      if (!ReadDword(file, fact) || !SkipChunk(file, size - 4)) return false;
    } else if (id == FourCc("data") && dataStart == 0) {
      dataStart = static_cast<std::uint32_t>(SeekBy(file, 0));
      dataSize = size;
      if (!haveFormat && !SkipChunk(file, size)) return false;
    } else if (!IsChunkId(id) || !SkipChunk(file, size)) {
      return false;
    }
  }
  // In RF64 and BW64 the data chunk's size is 0xFFFFFFFF and the data size
  // is in ds64, the first chunk: its low half 16 bytes into it (a size past
  // 4 GB would be no 32-bit position anyway).
  if (sizesInDs64 && dataSize == ~0u) {
    SeekFrom(file, 28);
    ReadDword(file, dataSize);
  }
  size = dataSize;
  s.dataStart = static_cast<std::uint32_t>(SeekFrom(file, static_cast<std::int32_t>(dataStart)));
  // Streaming writers leave 0 or a size past the end: then the data runs to the end of the file.
  std::uint32_t inFile = MediaSize(file) - s.dataStart;
  s.mediaLength = size == 0 || size > inFile ? inFile : size;
  // MP3 frames in the data chunk play as an MP3 stream that ends with it.
  if (s.mp3) {
    s.mediaLength += s.dataStart;
    return Mp3Probe(s, s.dataStart);
  }

  // Time counts the sample frames decoded, a block of the file making
  // samplesPerBlock of them, and the bit rate the file's own bytes; the
  // buffer the output's.
  const std::uint32_t rate = s.format.nSamplesPerSec;
  std::int64_t frames = std::int64_t{s.mediaLength / s.sourceBlockAlign} * s.samplesPerBlock;
  if (s.codec && fact != 0 && fact < frames) frames = fact;
  s.trimEnd = frames;
  s.totalSeconds = RoundToNearest(double(frames) / rate);
  s.bitRate = static_cast<std::int32_t>(std::uint64_t{8} * rate * s.sourceBlockAlign / s.samplesPerBlock);
  // A buffer of about 3/8 s of sound at every rate (the ring holds that much
  // of the largest output), in whole multiples of 8 bytes: each half is whole
  // sample frames of the output (its nBlockAlign divides 4).
  s.halfBytes = 3 * s.format.nAvgBytesPerSec / 8 / 8 * 4;
  return true;
}

}  // namespace engine
