// The MP3 probe on files made here: frame counts, lengths and bit rates from
// the first header and a Xing or VBRI count, ID3v2 tags, short files, and
// first headers the decoder would refuse.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/media_file.h"
#include "engine/mp3_probe.h"
#include "engine/player_state.h"
#include "engine/streaming.h"
#include "engine/track_source.h"
#include "mp3/decoder.h"


// The source the probes fill: the player's first.
engine::TrackSource& S = engine::Sources[0];

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// A file of `size` bytes: a byte pattern that never looks like a frame
// header up to `patternEnd`, zeros after it; runs of frame headers, each
// header where the frame before it ends (bodies are left as they are), and
// `pieces` placed on top.
struct Piece {
  std::uint32_t offset;
  Bytes bytes;
};
struct FrameRun {
  std::uint32_t offset;
  std::uint32_t count;
  std::vector<Bytes> headers;  // frame i has headers[i % n]
  std::uint32_t spacing = 0;   // 0: the length the header gives
};

std::uint8_t PatternByte(std::uint32_t i) { return static_cast<std::uint8_t>((i * 37 + 11) % 0xF0); }

std::uint32_t LengthOf(const Bytes& header) {
  mp3::FrameHeader h{};
  mp3::DecodeHeader(header.data(), h);
  return mp3::FrameLength(h);
}

fs::path MakeFile(const std::string& name, std::uint32_t size, std::uint32_t patternEnd,
                  const std::vector<Piece>& pieces, const std::vector<FrameRun>& runs = {}) {
  // In the build tree, one file per case: the cases run side by side.
  fs::path dir = fs::path(TEZ_TEST_WORK_DIR) / "probe";
  fs::create_directories(dir);
  fs::path path = dir / (name + ".mp3");
  Bytes head(std::min(size, patternEnd));
  for (std::uint32_t i = 0; i < head.size(); ++i) head[i] = PatternByte(i);
  std::vector<Piece> all;
  for (const FrameRun& r : runs)
    for (std::uint32_t i = 0, at = r.offset; i < r.count; ++i) {
      const Bytes& h = r.headers[i % r.headers.size()];
      all.push_back({at, h});
      at += r.spacing ? r.spacing : LengthOf(h);
    }
  all.insert(all.end(), pieces.begin(), pieces.end());
  std::uint32_t end = static_cast<std::uint32_t>(head.size());
  for (const Piece& p : all) end = std::max<std::uint32_t>(end, p.offset + static_cast<std::uint32_t>(p.bytes.size()));
  head.resize(end);
  for (const Piece& p : all) std::memcpy(head.data() + p.offset, p.bytes.data(), p.bytes.size());
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(head.data()), static_cast<std::streamsize>(std::min<std::size_t>(head.size(), size)));
  }
  fs::resize_file(path, size);  // zeros, without writing megabytes
  return path;
}

Bytes BigEndian(std::uint32_t v) {
  return {static_cast<std::uint8_t>(v >> 24), static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 8),
          static_cast<std::uint8_t>(v)};
}

Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

Bytes Text(const char* s) { return Bytes(s, s + std::strlen(s)); }

// An ID3v2 tag header announcing a tag of `total` bytes in all (a footer of
// 10 bytes included when `footer`, which version 4 has).
Bytes Id3Header(std::uint32_t total, bool footer = false) {
  std::uint32_t s = total - 10 - (footer ? 10 : 0);
  return {'I', 'D', '3', static_cast<std::uint8_t>(footer ? 4 : 3), 0, static_cast<std::uint8_t>(footer ? 0x10 : 0),
          static_cast<std::uint8_t>((s >> 21) & 0x7F), static_cast<std::uint8_t>((s >> 14) & 0x7F),
          static_cast<std::uint8_t>((s >> 7) & 0x7F), static_cast<std::uint8_t>(s & 0x7F)};
}

Bytes Xing(std::uint32_t flags, std::uint32_t count, const char* text = "Xing") {
  return Concat({Text(text), BigEndian(flags), BigEndian(count)});
}
Bytes Vbri(std::uint32_t count) {
  // "VBRI", version, delay, quality, bytes, then the frame count at +14.
  return Concat({Text("VBRI"), {0, 1, 0, 0, 0, 50}, BigEndian(1000000), BigEndian(count)});
}

// Headers: MPEG-1 128 kbit/s at 44.1 (417 bytes), 48 (384) and 32 kHz (576),
// MPEG-1 320 kbit/s 44.1 kHz (1044); MPEG-2 64 kbit/s 22.05 kHz single
// channel (208) and 24 kHz stereo (192); none padded.
const Bytes M1_128_44{0xFF, 0xFB, 0x90, 0x00};
const Bytes M1_128_48{0xFF, 0xFB, 0x94, 0x00};
const Bytes M1_128_32{0xFF, 0xFB, 0x98, 0x00};
const Bytes M1_320_44{0xFF, 0xFB, 0xE0, 0x00};
const Bytes M2_64_22{0xFF, 0xF3, 0x80, 0xC0};
const Bytes M2_64_24{0xFF, 0xF3, 0x84, 0x00};
// MPEG-2.5: 16 kbit/s 8 kHz single channel (144), 32 kbit/s 12 kHz stereo (192).
const Bytes M25_16_8{0xFF, 0xE3, 0x28, 0xC0};
const Bytes M25_32_12{0xFF, 0xE3, 0x44, 0x00};
// Side information after a stereo MPEG-1 header is 32 bytes: Xing sits at +36.
constexpr std::uint32_t XingAfterStereoM1 = 36;

struct ProbeCase {
  const char* name;
  std::uint32_t size;
  std::uint32_t patternEnd;
  std::vector<Piece> pieces;
  std::vector<FrameRun> runs;
  bool ok;
  std::uint32_t rate;
  std::uint32_t frames;
  std::int32_t seconds;
  std::int32_t bitRate;
  std::uint32_t dataStart;
};

void PrintTo(const ProbeCase& c, std::ostream* os) { *os << c.name; }

// Frames of one bit rate without a count: that bit rate. Otherwise 8 x the
// audio bytes / (frames x samples per frame / rate).
const ProbeCase ProbeCases[] = {
    {"cbr_128k_44k", 3990690, 0, {}, {{0, 9570, {M1_128_44}}}, true, 44100, 9570, 250, 128000, 0},
    {"mpeg2_64k_22k", 995280, 0, {}, {{0, 4785, {M2_64_22}}}, true, 22050, 4785, 125, 64000, 0},
    // No count: the frames are counted, whatever the first one's bit rate.
    {"vbr_without_count", 73050, 0, {}, {{0, 100, {M1_128_44, M1_320_44}}}, true, 44100, 100, 3, 223716, 0},
    {"xing_10000_after_tag", 43117, 0, {{0, Id3Header(1000)}, {1000 + XingAfterStereoM1, Xing(0x0F, 10000)}},
     {{1000, 101, {M1_128_44}}}, true, 44100, 10000, 261, 1277, 1417},
    // MPEG-2 frames hold 576 samples: 5000 frames at 24 kHz are 120 s.
    // MPEG-2.5 frames hold 576 samples too: 1000 at 8 kHz are 72 s, 5000 at 12 kHz 240 s.
    {"mpeg25_16k_8k", 144000, 0, {}, {{0, 1000, {M25_16_8}}}, true, 8000, 1000, 72, 16000, 0},
    {"xing_mpeg25_12k", 19392, 0, {{21, Xing(1, 5000)}}, {{0, 101, {M25_32_12}}}, true, 12000, 5000, 240, 640, 192},
    {"vbri_mpeg2", 19392, 0, {{36, Vbri(5000)}}, {{0, 101, {M2_64_24}}}, true, 24000, 5000, 120, 1280, 192},
    {"xing_count_zero_is_no_count", 42117, 0, {{XingAfterStereoM1, Xing(0x0F, 0)}}, {{0, 101, {M1_128_44}}}, true,
     44100, 100, 3, 128000, 417},
    {"xing_without_count_flag", 42117, 0, {{XingAfterStereoM1, Xing(0x0E, 1234)}}, {{0, 101, {M1_128_44}}}, true,
     44100, 100, 3, 128000, 417},
    // A byte count past the end of the file: a download cut short, whose
    // count is not what it holds; the frames there are counted. One that
    // the file holds keeps its count.
    {"xing_bytes_past_the_end", 42117, 0, {{XingAfterStereoM1, Concat({Xing(3, 1000), BigEndian(42118)})}},
     {{0, 101, {M1_128_44}}}, true, 44100, 100, 3, 128000, 417},
    {"xing_bytes_in_the_file", 42117, 0, {{XingAfterStereoM1, Concat({Xing(3, 1000), BigEndian(42117)})}},
     {{0, 101, {M1_128_44}}}, true, 44100, 1000, 26, 12771, 417},
    {"info_bytes_past_the_end", 42117, 0, {{XingAfterStereoM1, Concat({Xing(3, 1000, "Info"), BigEndian(417000)})}},
     {{0, 101, {M1_128_44}}}, true, 44100, 100, 3, 128000, 417},
    // Bytes that end where another stream's frame stands: files joined, the
    // count only the first part's; the frames of the whole are counted. Ended
    // by an ID3v1 tag instead, the count stays.
    {"info_bytes_end_at_a_joined_stream", 42117, 0,
     {{XingAfterStereoM1, Concat({Xing(3, 50, "Info"), BigEndian(51 * 417)})}}, {{0, 101, {M1_128_44}}}, true, 44100,
     100, 3, 128000, 417},
    {"info_bytes_end_at_an_id3v1_tag", 21395, 0,
     {{XingAfterStereoM1, Concat({Xing(3, 50, "Info"), BigEndian(51 * 417)})}, {51 * 417, Concat({Text("TAG"), Bytes(125, 0xFF)})}},
     {{0, 51, {M1_128_44}}}, true, 44100, 50, 1, 128000, 417},
    // Info counts as Xing does, and marks a stream of constant bit rate: the
    // bit rate is its frames', not the mean over a count that disagrees.
    {"info_counts_as_xing", 42117, 0, {{XingAfterStereoM1, Xing(1, 77, "Info")}}, {{0, 101, {M1_128_44}}}, true,
     44100, 77, 2, 128000, 417},
    // One frame over 8 MB: a bit rate past int32, held at its largest value.
    {"xing_count_one", 8000000, 0, {{XingAfterStereoM1, Xing(1, 1)}}, {{0, 2, {M1_128_44}}}, true, 44100, 1, 0,
     2147483647, 417},
    // 125 frames at 32 kHz are 4.5 s: ties go to the even neighbour.
    {"seconds_tie_to_even", 6336, 0, {{XingAfterStereoM1, Xing(1, 125)}}, {{0, 11, {M1_128_32}}}, true, 32000, 125, 4,
     10240, 576},
    {"tag_1000", 99829, 1000, {{0, Id3Header(1000)}}, {{1000, 237, {M1_128_44}}}, true, 44100, 237, 6, 128000, 1000},
    {"tag_4096", 99589, 4096, {{0, Id3Header(4096)}}, {{4096, 229, {M1_128_44}}}, true, 44100, 229, 6, 128000, 4096},
    {"tag_6000", 99825, 6000, {{0, Id3Header(6000)}}, {{6000, 225, {M1_128_44}}}, true, 44100, 225, 6, 128000, 6000},
    {"two_tags", 50892, 9192, {{0, Id3Header(1000)}, {1000, Id3Header(8192)}}, {{9192, 100, {M1_128_44}}}, true, 44100,
     100, 3, 128000, 9192},
    {"tag_with_footer", 42710, 1010, {{0, Id3Header(1010, true)}}, {{1010, 100, {M1_128_44}}}, true, 44100, 100, 3,
     128000, 1010},
    // A tag of a later major version than 4 is not taken as a tag: junk.
    {"id3_version_5_is_junk", 41710, 10, {{0, {'I', 'D', '3', 5, 0, 0, 0, 0, 0x07, 0x5E}}}, {{10, 100, {M1_128_44}}},
     true, 44100, 100, 3, 128000, 10},
    {"tag_past_end_of_file", 20000, 20000, {{0, Id3Header(1000000)}}, {{1000, 40, {M1_128_44}}}, false, 0, 0, 0, 0, 0},
    {"shorter_than_window", 2919, 0, {}, {{0, 7, {M1_128_44}}}, true, 44100, 7, 0, 128000, 0},
    {"junk_before_header", 44200, 2500, {}, {{2500, 100, {M1_128_44}}}, true, 44100, 100, 3, 128000, 2500},
    {"header_after_first_window", 45796, 4096, {}, {{4096, 100, {M1_128_44}}}, true, 44100, 100, 3, 128000, 4096},
    {"junk_of_65_kb", 108236, 66536, {}, {{66536, 100, {M1_128_44}}}, true, 44100, 100, 3, 128000, 66536},
    {"junk_past_the_limit", 341700, 300000, {}, {{300000, 100, {M1_128_44}}}, false, 0, 0, 0, 0, 0},
    // A 24 kHz header in the junk is no frame: nothing follows where it says.
    {"false_header_in_junk", 42700, 1000, {{100, M2_64_24}}, {{1000, 100, {M1_128_44}}}, true, 44100, 100, 3, 128000,
     1000},
    // Free format, bitrate_index 15 and sampling_frequency 3 come first; the
    // 48 kHz frames after them are the stream.
    {"refused_headers_skipped", 38700, 300,
     {{0, {0xFF, 0xFB, 0x00, 0x00}}, {100, {0xFF, 0xFB, 0xF0, 0x00}}, {200, {0xFF, 0xFB, 0x9C, 0x00}}},
     {{300, 100, {M1_128_48}}}, true, 48000, 100, 2, 128000, 300},
    {"only_refused_headers", 384000, 10000,
     {{0, {0xFF, 0xFB, 0x00, 0x00}}, {100, {0xFF, 0xFB, 0xF0, 0x00}}, {200, {0xFF, 0xFB, 0x9C, 0x00}}}, {}, false, 0, 0,
     0, 0, 0},
    {"lone_header", 100000, 100000, {{0, M1_128_44}}, {}, false, 0, 0, 0, 0, 0},
    {"layer_two_stream", 41700, 0, {}, {{0, 100, {{0xFF, 0xFD, 0x90, 0x00}}}}, false, 0, 0, 0, 0, 0},
    {"reserved_version_stream", 41700, 0, {}, {{0, 100, {{0xFF, 0xEB, 0x90, 0x00}}, 417}}, false, 0, 0, 0, 0, 0},
    {"free_format_stream", 41700, 0, {}, {{0, 100, {{0xFF, 0xFB, 0x00, 0x00}}, 417}}, false, 0, 0, 0, 0, 0},
    {"candidate_cut_by_window_end", 100000, 100000, {{4094, {0xFF, 0xFB, 0x90, 0x00}}}, {}, false, 0, 0, 0, 0, 0},
    {"no_header", 100000, 100000, {}, {}, false, 0, 0, 0, 0, 0},
    {"empty_file", 0, 0, {}, {}, false, 0, 0, 0, 0, 0},
};

class Mp3ProbeTest : public ::testing::TestWithParam<ProbeCase> {
 protected:
  void TearDown() override { engine::CloseMedia(S.file); }

  // What OpenTrack does before the probe.
  static bool Open(const fs::path& path) {
    if (!engine::OpenMedia(S.file, path.string().c_str())) return false;
    S.mediaLength = engine::MediaSize(S.file);
    return true;
  }
};

TEST_P(Mp3ProbeTest, TrackValues) {
  const ProbeCase& c = GetParam();
  fs::path path = MakeFile(c.name, c.size, c.patternEnd, c.pieces, c.runs);
  ASSERT_TRUE(Open(path));
  // Leftovers of an earlier track must not leak into this one: a search
  // that would start 1543 bytes into the window.
  mp3::Decoder& d = S.decoder;
  mp3::Resync(d, 1543);
  S.frameCount = 99;

  ASSERT_EQ(engine::Mp3Probe(S), c.ok);
  EXPECT_TRUE(S.mp3);
  for (std::uint32_t i = mp3::WindowBytes; i < mp3::WindowBytes + mp3::WindowGuard; ++i)
    ASSERT_EQ(mp3::Input(d)[i], 0) << "guard byte " << i;
  if (!c.ok) return;

  EXPECT_EQ(S.format.wFormatTag, 1);
  EXPECT_EQ(S.format.nChannels, 2);
  EXPECT_EQ(S.format.nSamplesPerSec, c.rate);
  EXPECT_EQ(S.format.nAvgBytesPerSec, 4 * c.rate);
  EXPECT_EQ(S.format.nBlockAlign, 4);
  EXPECT_EQ(S.format.wBitsPerSample, 16);
  EXPECT_EQ(S.format.cbSize, 0);
  EXPECT_EQ(S.frameCount, c.frames);
  EXPECT_EQ(S.totalSeconds, c.seconds);
  EXPECT_EQ(S.bitRate, c.bitRate);
  EXPECT_EQ(S.dataStart, c.dataStart);
  // Ten frames of MPEG-1 or MPEG-2, five of MPEG-2.5 a half: about a quarter
  // of a second.
  EXPECT_EQ(S.halfBytes, c.rate >= 32000 ? 46080u : c.rate >= 16000 ? 23040u : 11520u);
  // The window holds the audio data from its first frame; at the end of the
  // file `fill` stops at the end of the data.
  EXPECT_EQ(mp3::InputFill(d), std::min(mp3::WindowBytes, c.size - c.dataStart));
  ASSERT_TRUE(mp3::IsHeaderCandidate(mp3::Input(d)));
  EXPECT_TRUE(mp3::ReservoirEmpty(d));
  // The next frame taken is the one at the window's start (when the header
  // after it confirms it): the search starts there, so no more than that
  // frame's bytes leave the window.
  mp3::BuildTables();
  mp3::FrameHeader first{};
  mp3::DecodeHeader(mp3::Input(d), first);
  const std::uint32_t fill = mp3::InputFill(d);
  const bool confirmed = mp3::ConfirmedLength(mp3::Input(d), fill) != 0;
  std::vector<std::uint8_t> pcm(2 * 2304);
  std::uint8_t* out = pcm.data();
  ASSERT_EQ(mp3::DecodeFrame(d, out), confirmed);
  EXPECT_LE(fill - mp3::InputFill(d), mp3::FrameLength(first));
}

INSTANTIATE_TEST_SUITE_P(Files, Mp3ProbeTest, ::testing::ValuesIn(ProbeCases),
                         [](const ::testing::TestParamInfo<ProbeCase>& i) { return std::string(i.param.name); });

// The window after the probe holds the file from the end of the tag on, and
// the file stands right after the bytes the window holds.
struct WindowCase {
  const char* name;
  std::uint32_t size;
  std::uint32_t tag;  // 0: no tag
  bool eof;
};

void PrintTo(const WindowCase& c, std::ostream* os) { *os << c.name; }

class Mp3ProbeWindowTest : public ::testing::TestWithParam<WindowCase> {
 protected:
  void TearDown() override { engine::CloseMedia(S.file); }
};

TEST_P(Mp3ProbeWindowTest, HoldsTheAudioData) {
  const WindowCase& c = GetParam();
  std::vector<Piece> pieces;
  if (c.tag) pieces.push_back({0, Id3Header(c.tag)});
  fs::path path = MakeFile(c.name, c.size, c.size, pieces, {{c.tag, (c.size - c.tag) / 417, {M1_128_44}}});
  std::ifstream in(path, std::ios::binary);
  Bytes file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());

  ASSERT_TRUE(engine::OpenMedia(S.file, path.string().c_str()));
  S.mediaLength = engine::MediaSize(S.file);
  ASSERT_TRUE(engine::Mp3Probe(S));
  EXPECT_EQ(S.windowEof, c.eof);
  for (std::uint32_t i = 0; i < mp3::WindowBytes; ++i) {
    std::uint32_t at = c.tag + i;
    std::uint8_t want = at < file.size() ? file[at] : 0;
    ASSERT_EQ(mp3::Input(S.decoder)[i], want) << "window byte " << i;
  }
  std::uint32_t position = std::min<std::uint32_t>(c.size, c.tag + mp3::WindowBytes);
  EXPECT_EQ(static_cast<std::uint32_t>(engine::SeekBy(S.file, 0)), position);
}

const WindowCase WindowCases[] = {
    {"no_tag", 20000, 0, false},
    {"tag_1000_keeps_window_tail", 20000, 1000, false},
    {"tag_6000_reads_afresh", 20000, 6000, false},
    {"tag_1000_file_ends_in_window", 4500, 1000, true},
    {"short_file_zero_tail", 3000, 0, true},
    {"file_of_exactly_one_window", 4096, 0, false},
};

INSTANTIATE_TEST_SUITE_P(Files, Mp3ProbeWindowTest, ::testing::ValuesIn(WindowCases),
                         [](const ::testing::TestParamInfo<WindowCase>& i) { return std::string(i.param.name); });

// RefillWindow tops up from `fill`; once the file has ended it writes zeros
// and reads nothing, even when the file would have more to give.
TEST(RefillWindow, TopsUpThenZerosAfterEndOfFile) {
  fs::path path = MakeFile("refill", 5000, 5000, {});
  ASSERT_TRUE(engine::OpenMedia(S.file, path.string().c_str()));
  S.mediaLength = engine::MediaSize(S.file);

  mp3::Decoder& d = S.decoder;
  const std::uint8_t* window = mp3::Input(d);
  mp3::Resync(d, 0);
  engine::RefillWindow(S);
  EXPECT_FALSE(S.windowEof);
  EXPECT_EQ(window[4095], PatternByte(4095));

  // A window of `n` bytes of the file's pattern, or of 0x55, that the decoder
  // has kept: the fill from which the engine tops it up.
  struct Kept {
    std::uint32_t n;
    bool pattern;
  };
  const auto keep = [&](Kept k) {
    mp3::Resync(d, 0);
    mp3::Refill(
        d,
        [](void* context, std::uint8_t* to, std::uint32_t) {
          const Kept& k = *static_cast<const Kept*>(context);
          for (std::uint32_t i = 0; i < k.n; ++i) to[i] = k.pattern ? PatternByte(i) : 0x55;
          return k.n;
        },
        &k);
    ASSERT_EQ(mp3::InputFill(d), k.n);
  };
  keep({1000, true});  // 904 bytes are left in the file, 3096 asked for
  engine::RefillWindow(S);
  EXPECT_TRUE(S.windowEof);
  EXPECT_EQ(mp3::InputFill(d), 1904u);  // the end of the file's data
  EXPECT_EQ(window[999], PatternByte(999));
  EXPECT_EQ(window[1000], PatternByte(4096));
  EXPECT_EQ(window[1903], PatternByte(4999));
  for (std::uint32_t i = 1904; i < mp3::WindowBytes; ++i) ASSERT_EQ(window[i], 0) << i;

  engine::SeekFrom(S.file, 0);
  keep({2000, false});
  engine::RefillWindow(S);
  EXPECT_EQ(mp3::InputFill(d), 2000u);
  EXPECT_EQ(window[1999], 0x55);
  for (std::uint32_t i = 2000; i < mp3::WindowBytes; ++i) ASSERT_EQ(window[i], 0) << i;
  EXPECT_EQ(engine::SeekBy(S.file, 0), 0);

  // The stream ends at mediaLength (a WAV's data chunk), however far the file goes on.
  S.mediaLength = 3000;
  S.windowEof = false;
  mp3::Resync(d, 0);
  engine::SeekFrom(S.file, 1000);
  engine::RefillWindow(S);
  EXPECT_TRUE(S.windowEof);
  EXPECT_EQ(mp3::InputFill(d), 2000u);
  EXPECT_EQ(window[1999], PatternByte(2999));
  for (std::uint32_t i = 2000; i < mp3::WindowBytes; ++i) ASSERT_EQ(window[i], 0) << i;
  engine::CloseMedia(S.file);
}

struct SyncsafeCase {
  std::uint8_t b[4];
  std::uint32_t value;
};

TEST(SyncsafeSize, SevenBitsPerByteTopBitsOredIn) {
  const SyncsafeCase cases[] = {
      {{0, 0, 0, 0}, 0},
      {{0, 0, 0x07, 0x5E}, 990},
      {{0, 0, 0x2E, 0x66}, 5990},
      {{0x7F, 0x7F, 0x7F, 0x7F}, 0x0FFFFFFF},
      {{0x01, 0x00, 0x00, 0x00}, 1u << 21},
      {{0x80, 0x00, 0x00, 0x00}, 1u << 28},
      {{0x00, 0x00, 0x01, 0xFF}, 0xFF},  // 0x80 of the last byte lands on the 1 below it
  };
  for (const SyncsafeCase& c : cases) EXPECT_EQ(engine::SyncsafeSize(c.b), c.value) << int(c.b[2]) << "," << int(c.b[3]);
}

}  // namespace

namespace {

// A whole stream the player's way: OpenSource, then the producer to the end.
std::vector<std::uint8_t> DecodeTrack(const std::string& path) {
  std::vector<std::uint8_t> pcm;
  engine::InitRing();
  EXPECT_TRUE(engine::LoadTrack(path.c_str(), true)) << path;
  engine::ProduceTrack([&](const std::uint8_t* bytes, std::uint32_t n) {
    pcm.insert(pcm.end(), bytes, bytes + n);
    return true;
  });
  engine::CloseMedia(S.file);
  return pcm;
}

TEST(Mp3Track, StartsFromSilenceWhateverPlayedBefore) {
  mp3::BuildTables();
  const std::string vectors = std::string(TEZ_SHARED_DIR) + "/vectors/";
  const auto first = DecodeTrack(vectors + "l3-hecommon.bit");
  DecodeTrack(vectors + "l3-sin1k0db.bit");  // loud to its last granule
  const auto again = DecodeTrack(vectors + "l3-hecommon.bit");
  ASSERT_EQ(again.size(), first.size());
  EXPECT_TRUE(again == first) << "the previous track's tail is heard in the next one";
}

}  // namespace

namespace {

// A VBR file of 20 MB without a count, its bit rate changing by passages (500
// frames at one rate): the count taken from stretches of it is within 2 %.
TEST(Mp3Probe, LongVbrWithoutCountWithinTwoPercent) {
  const Bytes rates[] = {{0xFF, 0xFB, 0x90, 0x00}, {0xFF, 0xFB, 0xA0, 0x00}, {0xFF, 0xFB, 0xB0, 0x00},
                         {0xFF, 0xFB, 0xC0, 0x00}, {0xFF, 0xFB, 0xD0, 0x00}, {0xFF, 0xFB, 0xE0, 0x00}};
  std::vector<FrameRun> runs;
  std::uint32_t at = 0, frames = 0, seed = 5;
  while (at < 20000000) {
    seed = seed * 1664525u + 1013904223u;
    const Bytes& h = rates[(seed >> 24) % 6];
    runs.push_back({at, 500, {h}});
    at += 500 * LengthOf(h);
    frames += 500;
  }
  fs::path path = MakeFile("long_vbr", at, 0, {}, runs);
  ASSERT_TRUE(engine::OpenMedia(S.file, path.string().c_str()));
  S.mediaLength = engine::MediaSize(S.file);
  ASSERT_TRUE(engine::Mp3Probe(S));
  std::printf("%u frames, counted %u (%+.2f %%)\n", frames, S.frameCount,
              100.0 * (static_cast<double>(S.frameCount) - frames) / frames);
  EXPECT_NEAR(S.frameCount, frames, 0.02 * frames);
  engine::CloseMedia(S.file);
}

}  // namespace
