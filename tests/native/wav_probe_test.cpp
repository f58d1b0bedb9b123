#include <gtest/gtest.h>

#include "engine/media_file.h"
#include "engine/player_state.h"
#include "engine/track_source.h"
#include "engine/wav_probe.h"
#include "wav_file.h"

using namespace testwav;


// The source the probes fill: the player's first.
engine::TrackSource& S = engine::Sources[0];

namespace {

struct Probed {
  bool ok;
  std::uint32_t position;
};

Probed ProbeBytes(const Bytes& file) {
  std::string path = Write("probe.wav", file);
  EXPECT_TRUE(engine::OpenMedia(S.file, path.c_str()));
  bool ok = engine::WavProbe(S);
  Probed r{ok, static_cast<std::uint32_t>(engine::SeekBy(S.file, 0))};
  engine::CloseMedia(S.file);
  return r;
}

Bytes Data(std::size_t n) { return Chunk("data", Noise(n)); }
Bytes Fmt(const Format& f = {}) { return Chunk("fmt ", FmtBody(f)); }

Bytes ExtensibleFmt(bool pcm, Format f = {}, std::uint32_t mask = 3) {
  f.tag = 0xFFFE;
  Bytes b = FmtBody(f);
  Put16(b, 22);        // cbSize
  Put16(b, 16);        // valid bits
  Put32(b, mask);      // channel mask
  Put32(b, pcm ? 1 : 3);  // PCM or IEEE float sub-format
  const std::uint8_t rest[12] = {0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
  b.insert(b.end(), rest, rest + 12);
  return Chunk("fmt ", b);
}

// Overwrites four characters in a copy and leaves the sizes alone; `at` + 4 must lie within the
// file. Offset 0 holds the RIFF id and 8 the WAVE id.
Bytes Renamed(Bytes b, std::size_t at, const char* id) {
  std::copy(id, id + 4, b.begin() + static_cast<long>(at));
  return b;
}

// An RF64 (or BW64) file: ds64 first with the RIFF size, the data size and
// the sample count, 64 bits each, and no table; the data chunk's own size
// 0xFFFFFFFF; then `after`.
Bytes Rf64(const char* id, std::uint32_t dataBytes, const Bytes& after = {}) {
  Bytes ds64;
  for (std::uint64_t v : {std::uint64_t{0xFFFFFFFF}, std::uint64_t{dataBytes}, std::uint64_t{dataBytes / 4}}) {
    Put32(ds64, static_cast<std::uint32_t>(v));
    Put32(ds64, static_cast<std::uint32_t>(v >> 32));
  }
  Put32(ds64, 0);
  Bytes b = Riff({Chunk("ds64", ds64), Fmt(), Chunk("data", Noise(dataBytes), 0xFFFFFFFF), after});
  return Renamed(b, 0, id);
}

struct Accepted {
  const char* what;
  Bytes file;
  std::uint32_t dataStart;
  std::uint32_t mediaLength;
  std::int32_t totalSeconds;
  std::uint32_t bufferBytes;
  // More than two: played as 16-bit stereo.
  std::uint16_t fileChannels = 0;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of its
// type. Without it a failing case would be printed as raw bytes.
void PrintTo(const Accepted& c, std::ostream* os) { *os << c.what; }

class WavProbeAccepts : public ::testing::TestWithParam<Accepted> {};

TEST_P(WavProbeAccepts, SetsTrackValues) {
  const Accepted& c = GetParam();
  Probed r = ProbeBytes(c.file);
  ASSERT_TRUE(r.ok) << c.what;
  EXPECT_EQ(S.dataStart, c.dataStart) << c.what;
  EXPECT_EQ(r.position, c.dataStart) << c.what;
  EXPECT_EQ(S.mediaLength, c.mediaLength) << c.what;
  EXPECT_EQ(S.totalSeconds, c.totalSeconds) << c.what;
  EXPECT_EQ((2 * S.halfBytes), c.bufferBytes) << c.what;
  EXPECT_EQ(S.format.wFormatTag, 1) << c.what;
  EXPECT_EQ(S.format.cbSize, 0) << c.what;
  // The device is given the byte rate the rest of the format makes, whatever the file said.
  EXPECT_EQ(S.format.nAvgBytesPerSec, S.format.nSamplesPerSec * S.format.nBlockAlign) << c.what;
  // The bit rate is the file's, whatever the output's sample width.
  EXPECT_EQ(S.bitRate, static_cast<std::int32_t>(8 * S.format.nSamplesPerSec * S.sourceBlockAlign))
      << c.what;
  if (c.fileChannels != 0) {
    EXPECT_EQ(S.sourceChannels, c.fileChannels) << c.what;
    EXPECT_EQ(S.format.nChannels, 2) << c.what;
    EXPECT_EQ(S.format.wBitsPerSample, 16) << c.what;
    EXPECT_EQ(S.format.nBlockAlign, 4) << c.what;
  }
}

Format Mono8k8() { return Format{1, 1, 8000, 8}; }
Format Stereo96k() { return Format{1, 2, 96000, 16}; }

INSTANTIATE_TEST_SUITE_P(
    Cases, WavProbeAccepts,
    ::testing::Values(
        // 3/8 s of 176,400 bytes/s is 66,150: down to a multiple of 8 so both halves start on a frame.
        Accepted{"plain 44.1 kHz 16-bit stereo", Riff({Fmt(), Data(176400)}), 44, 176400, 1, 66144},
        Accepted{"18-byte format chunk", Riff({Chunk("fmt ", FmtBody({}, 2)), Data(1000)}), 46, 1000, 0, 66144},
        Accepted{"fact, LIST and JUNK before data",
                 Riff({Fmt(), Chunk("fact", Bytes(4)), Chunk("LIST", Bytes(26)), Chunk("JUNK", Bytes(8)), Data(400)}),
                 44 + 12 + 34 + 16, 400, 0, 66144},
        Accepted{"odd chunk with its pad byte", Riff({Fmt(), Chunk("note", Bytes(3)), Data(400)}), 44 + 12, 400, 0,
                 66144},
        Accepted{"chunk before the format", Riff({Chunk("bext", Bytes(10)), Fmt(), Data(400)}), 44 + 18, 400, 0,
                 66144},
        Accepted{"extensible PCM", Riff({ExtensibleFmt(true), Data(400)}), 12 + 48 + 8, 400, 0, 66144},
        Accepted{"data size 0 runs to the end", Riff({Fmt(), Chunk("data", Noise(3000), 0)}), 44, 3000, 0, 66144},
        Accepted{"data size past the end runs to the end", Riff({Fmt(), Chunk("data", Noise(3000), 1u << 30)}), 44,
                 3000, 0, 66144},
        Accepted{"trailing LIST is not data", Riff({Fmt(), Data(400), Chunk("LIST", Bytes(40))}), 44, 400, 0, 66144},
        Accepted{"8 kHz 8-bit mono", Riff({Fmt(Mono8k8()), Data(8000 * 5 / 2)}), 44, 20000, 2, 3000},  // 2.5 s: to even
        // 3/8 s at every rate: the ring holds that much of 192 kHz 16-bit stereo.
        Accepted{"96 kHz 16-bit stereo", Riff({Fmt(Stereo96k()), Data(3 * 384000)}), 44, 1152000, 3, 144000},
        Accepted{"192 kHz 16-bit stereo", Riff({Fmt(Format{1, 2, 192000, 16}), Data(768000)}), 44, 768000, 1, 288000},
        // Time counts the file's bytes; the buffer is 3/8 s of 16-bit output.
        Accepted{"48 kHz 24-bit stereo", Riff({Fmt(Format{1, 2, 48000, 24}), Data(3 * 288000)}), 44, 864000, 3, 72000},
        Accepted{"44.1 kHz 32-bit mono", Riff({Fmt(Format{1, 1, 44100, 32}), Data(176400)}), 44, 176400, 1, 33072},
        Accepted{"44.1 kHz float stereo", Riff({Fmt(Format{3, 2, 44100, 32}), Data(2 * 352800)}), 44, 705600, 2, 66144},
        Accepted{"44.1 kHz 64-bit float mono", Riff({Fmt(Format{3, 1, 44100, 64}), Data(352800)}), 44, 352800, 1, 33072},
        Accepted{"extensible float", Riff({ExtensibleFmt(false, Format{1, 2, 44100, 32}), Data(400)}), 12 + 48 + 8, 400,
                 0, 66144},
        Accepted{"extensible 24-bit", Riff({ExtensibleFmt(true, Format{1, 2, 44100, 24}), Data(600)}), 12 + 48 + 8, 600,
                 0, 66144},
        Accepted{"0.4 s", Riff({Fmt(), Data(70560)}), 44, 70560, 0, 66144},
        // Writers' slips that other readers pass over.
        Accepted{"byte rate that does not match", Riff({Fmt(Format{1, 2, 44100, 16, 176399}), Data(400)}), 44, 400, 0,
                 66144},
        Accepted{"byte rate of 1", Riff({Fmt(Format{1, 1, 8000, 8, 1, 0}), Data(400)}), 44, 400, 0, 3000},
        Accepted{"odd chunk without its pad byte", Riff({Fmt(), Chunk("note", Bytes(3), ~0u, false), Data(400)}),
                 44 + 11, 400, 0, 66144},
        Accepted{"odd chunk without its pad byte before the format",
                 Riff({Chunk("LIST", Bytes(5, 'x'), ~0u, false), Fmt(), Data(400)}), 44 + 13, 400, 0, 66144},
        Accepted{"data before the format", Riff({Data(400), Fmt()}), 20, 400, 0, 66144},
        Accepted{"odd data before the format, then its pad", Riff({Data(401), Chunk("LIST", Bytes(6)), Fmt(Mono8k8())}),
                 20, 401, 0, 3000},
        // 64-bit sizes: the data size from ds64, so that a chunk after the data is not played.
        Accepted{"RF64", Rf64("RF64", 4000, Chunk("axml", Bytes(40))), 12 + 36 + 24 + 8, 4000, 0, 66144},
        Accepted{"BW64", Rf64("BW64", 4000, Chunk("chna", Bytes(40))), 12 + 36 + 24 + 8, 4000, 0, 66144},
        Accepted{"RF64 data size from its chunk", Renamed(Riff({Chunk("ds64", Bytes(28)), Fmt(), Data(400)}), 0, "RF64"),
                 12 + 36 + 24 + 8, 400, 0, 66144},
        // Not RF64: the size 0xFFFFFFFF is no reference to a ds64 chunk.
        Accepted{"RIFF data size 0xFFFFFFFF runs to the end", Riff({Fmt(), Chunk("data", Noise(3000), 0xFFFFFFFF)}), 44,
                 3000, 0, 66144},
        Accepted{"data before the format and after it", Riff({Data(400), Fmt(), Data(200)}), 20, 400, 0, 66144},
        // Three to eight channels, with and without a channel mask: time and
        // bit rate count the file's frames, the buffer 3/8 s of 16-bit stereo.
        Accepted{"24-bit in 3 channels", Riff({Fmt(Format{1, 3, 44100, 24}), Data(396900)}), 44, 396900, 1, 66144, 3},
        Accepted{"8-bit in 4 channels", Riff({Fmt(Format{1, 4, 8000, 8}), Data(80000)}), 44, 80000, 2, 12000, 4},
        Accepted{"extensible quad, mask 0", Riff({ExtensibleFmt(true, Format{1, 4, 44100, 16}, 0), Data(705600)}),
                 12 + 48 + 8, 705600, 2, 66144, 4},
        Accepted{"5 channels of 32-bit float", Riff({Fmt(Format{3, 5, 96000, 32}), Data(1920000)}), 44, 1920000, 1,
                 144000, 5},
        Accepted{"extensible 5.1", Riff({ExtensibleFmt(true, Format{1, 6, 48000, 16}, 0x3F), Data(1728000)}),
                 12 + 48 + 8, 1728000, 3, 72000, 6},
        Accepted{"6 channels", Riff({Fmt(Format{1, 6, 48000, 16}), Data(576000)}), 44, 576000, 1, 72000, 6},
        Accepted{"extensible 6.1 of 24-bit", Riff({ExtensibleFmt(true, Format{1, 7, 48000, 24}, 0x70F), Data(2100)}),
                 12 + 48 + 8, 2100, 0, 72000, 7},
        Accepted{"extensible 7.1 of float at 192 kHz",
                 Riff({ExtensibleFmt(false, Format{1, 8, 192000, 32}, 0x63F), Data(61440)}), 12 + 48 + 8, 61440, 0,
                 288000, 8},
        // 98,304,000 bit/s: the largest frame at the highest rate.
        Accepted{"8 channels of 64-bit float at 192 kHz", Riff({Fmt(Format{3, 8, 192000, 64}), Data(6400)}), 44, 6400, 0,
                 288000, 8}));

struct Refused {
  const char* what;
  Bytes file;
};

void PrintTo(const Refused& c, std::ostream* os) { *os << c.what; }

class WavProbeRefuses : public ::testing::TestWithParam<Refused> {};

TEST_P(WavProbeRefuses, Fails) {
  const Refused& c = GetParam();
  EXPECT_FALSE(ProbeBytes(c.file).ok) << c.what;
}

// Format 0x55 (MP3) as ffmpeg writes its fmt chunk, 30 bytes.
Bytes Mp3Fmt() {
  Bytes b = FmtBody(Format{0x55, 2, 44100, 0, 16000, 1});
  for (std::uint32_t v : {12u, 1u}) Put16(b, v);
  Put32(b, 2);
  for (std::uint32_t v : {417u, 1u, 1393u}) Put16(b, v);
  return Chunk("fmt ", b);
}

// `n` frame headers 417 bytes apart (the length of an MPEG-1 128 kbit/s
// 44.1 kHz frame), their bodies zeros.
Bytes Frames(std::uint8_t second, std::size_t n) {
  Bytes b(n * 417);
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint8_t h[4] = {0xFF, second, 0x90, 0x00};
    std::copy(h, h + 4, b.begin() + static_cast<long>(i * 417));
  }
  return b;
}

// The size fields keep their old values, so they promise more than the file holds. Cutting at 30
// leaves 10 of the 16 format bytes; cutting at 40 leaves the data chunk's id without its size.
Bytes Truncated(Bytes b, std::size_t n) {
  b.resize(n);
  return b;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WavProbeRefuses,
    ::testing::Values(
        Refused{"empty file", {}}, Refused{"not RIFF", Renamed(Riff({Fmt(), Data(10)}), 0, "RIFX")},
        Refused{"not WAVE", Renamed(Riff({Fmt(), Data(10)}), 8, "AVI ")},
        Refused{"data without a format", Riff({Data(10)})},
        Refused{"data before the format, its size past the end", Riff({Chunk("data", Noise(100), 1u << 30), Fmt()})},
        Refused{"format chunk shorter than 16", Riff({Chunk("fmt ", Bytes(14)), Data(10)})},
        Refused{"16-bit float", Riff({Fmt(Format{3, 2, 44100, 16}), Data(16)})},
        Refused{"ADPCM with no codec (none natively)", Riff({Fmt(Format{2, 2, 44100, 4}), Data(16)})},
        Refused{"extensible 16-bit float", Riff({ExtensibleFmt(false), Data(16)})},
        Refused{"12-bit", Riff({Fmt(Format{1, 2, 44100, 12, 0, 4}), Data(12)})},
        Refused{"64-bit PCM", Riff({Fmt(Format{1, 2, 44100, 64}), Data(32)})},
        Refused{"24-bit in 9 channels", Riff({Fmt(Format{1, 9, 44100, 24}), Data(54)})},
        Refused{"no channels", Riff({Fmt(Format{1, 0, 44100, 16, 0, 2}), Data(12)})},
        Refused{"9 channels", Riff({Fmt(Format{1, 9, 44100, 16}), Data(18)})},
        Refused{"extensible 9 channels", Riff({ExtensibleFmt(true, Format{1, 9, 48000, 16}), Data(18)})},
        Refused{"zero block align", Riff({Fmt(Format{1, 2, 44100, 16, 0, 0xFFFF}), Data(16)})},
        Refused{"rate below 1 kHz", Riff({Fmt(Format{1, 1, 999, 8}), Data(16)})},
        Refused{"rate above 192 kHz", Riff({Fmt(Format{1, 1, 192001, 8}), Data(16)})},
        Refused{"chunk id that is not text", Riff({Fmt(), Chunk("\x01\x02xy", Bytes(4)), Data(10)})},
        Refused{"chunk size past the end", Riff({Fmt(), Chunk("LIST", Bytes(4), 0xFFFFFFF0u, false)})},
        Refused{"no data chunk", Riff({Fmt(), Chunk("LIST", Bytes(4))})},
        Refused{"truncated in the format", Truncated(Riff({Fmt(), Data(10)}), 30)},
        Refused{"truncated chunk header", Truncated(Riff({Fmt(), Data(10)}), 40)},
        // MP3 in a WAV plays only when its data chunk holds Layer III frames.
        Refused{"MP3 format, no frames in the data", Riff({Mp3Fmt(), Data(20000)})},
        Refused{"MP3 format, Layer II frames", Riff({Mp3Fmt(), Chunk("data", Frames(0xFD, 40))})},
        Refused{"MP3 format, its frames after the data chunk",
                Riff({Mp3Fmt(), Data(2000), Chunk("junk", Frames(0xFB, 40))})}));

}  // namespace
