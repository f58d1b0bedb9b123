// Streams made here with lame from sox-generated music-like signals (two
// tones, pink noise and gated noise bursts whose attacks force short blocks),
// decoded by tez-decode and by mpg123 as the oracle. Every sample must agree
// within 1, and --info must give the track values the probe defines.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "mp3/header.h"
#include "tez_decode_runner.h"

namespace {

using namespace tezdecode;

const fs::path WorkDir = fs::path(TEZ_TEST_WORK_DIR) / "lame";

struct LameCase {
  const char* name;
  std::uint32_t rate;
  const char* lameOptions;
  std::uint32_t kbps;       // constant bit rate; 0 for VBR with a Xing count
  bool mono;
  std::uint32_t ownTag;     // bytes of an ID3v2 tag put in front of lame's output; 0: none
  bool crc;                 // CRC-protected frames behind lame's own ID3v2 tag
};

void PrintTo(const LameCase& c, std::ostream* os) { *os << c.name; }

const LameCase LameCases[] = {
    {"js128_44k", 44100, "-m j -b 128", 128, false, 0, false},
    {"js320_44k", 44100, "-m j -b 320", 320, false, 0, false},
    {"stereo_48k", 48000, "-m s -b 192", 192, false, 0, false},
    {"stereo_32k", 32000, "-m s -b 96", 96, false, 0, false},
    {"mpeg2_mono_16k", 16000, "-m m -b 32", 32, true, 0, false},
    {"mpeg2_js_16k", 16000, "-m j -b 48", 48, false, 0, false},
    {"mpeg2_mono_22k", 22050, "-m m -b 40", 40, true, 0, false},
    {"mpeg2_js_22k", 22050, "-m j -b 64", 64, false, 0, false},
    {"mpeg2_mono_24k", 24000, "-m m -b 56", 56, true, 0, false},
    {"mpeg2_js_24k", 24000, "-m j -b 96", 96, false, 0, false},
    // MPEG-2.5: lame takes it by itself below 16 kHz.
    {"mpeg25_mono_8k", 8000, "-m m -b 16", 16, true, 0, false},
    {"mpeg25_js_8k", 8000, "-m j -b 24", 24, false, 0, false},
    {"mpeg25_mono_11k", 11025, "-m m -b 24", 24, true, 0, false},
    {"mpeg25_stereo_11k", 11025, "-m s -b 40", 40, false, 0, false},
    {"mpeg25_mono_12k", 12000, "-m m -b 32", 32, true, 0, false},
    {"mpeg25_js_12k", 12000, "-m j -b 48", 48, false, 0, false},
    {"vbr_xing_mpeg25_8k", 8000, "-m j -V 6", 0, false, 0, false},
    {"vbr_xing_44k", 44100, "-m j -V 2", 0, false, 0, false},
    {"vbr_xing_mpeg2_22k", 22050, "-m j -V 4", 0, false, 0, false},
    {"id3_tag_over_window", 44100, "-m j -b 128", 128, false, 6000, false},
    {"id3_tag_and_crc", 44100, "-m j -b 160 -p --add-id3v2 --tt tez --ta tez --pad-id3v2-size 300", 160, false, 0, true},
};

std::string Khz(std::uint32_t rate) {
  char t[16];
  std::snprintf(t, sizeof t, "%g", rate / 1000.0);
  return t;
}

// Four seconds of two tones, pink noise and bursts of white noise gated at 3 Hz.
std::string SignalCommand(std::uint32_t rate, const fs::path& out) {
  std::string r = std::to_string(rate);
  std::string part = "\"|sox -R -n -r " + r + " -c 2 -p synth 4 ";
  return "sox -R -m " + part + "sine 330 sine 495 gain -10\" " + part + "pinknoise gain -24\" " + part +
         "whitenoise synth 4 square amod 3 gain -8\" -b 16 " + Quote(out);
}

void PrependTag(const fs::path& mp3, std::uint32_t total) {
  std::vector<std::uint8_t> body = ReadAll(mp3);
  std::uint32_t s = total - 10;
  std::vector<std::uint8_t> tag(total, 0);
  const std::uint8_t head[10] = {'I', 'D', '3', 3, 0, 0, static_cast<std::uint8_t>((s >> 21) & 0x7F),
                                 static_cast<std::uint8_t>((s >> 14) & 0x7F), static_cast<std::uint8_t>((s >> 7) & 0x7F),
                                 static_cast<std::uint8_t>(s & 0x7F)};
  std::memcpy(tag.data(), head, sizeof head);
  std::ofstream out(mp3, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(tag.data()), static_cast<std::streamsize>(tag.size()));
  out.write(reinterpret_cast<const char*>(body.data()), static_cast<std::streamsize>(body.size()));
}

std::uint32_t Id3Bytes(const std::vector<std::uint8_t>& f) {
  if (f.size() < 10 || std::memcmp(f.data(), "ID3", 3) != 0) return 0;
  return ((f[6] & 0x7F) << 21 | (f[7] & 0x7F) << 14 | (f[8] & 0x7F) << 7 | (f[9] & 0x7F)) + 10;
}

class LameTest : public ::testing::TestWithParam<LameCase> {};

TEST_P(LameTest, MatchesMpg123AndProbeValues) {
  const LameCase& c = GetParam();
  fs::create_directories(WorkDir);
  const fs::path base = WorkDir / c.name;
  const fs::path signal = base.string() + ".in.wav", mp3 = base.string() + ".mp3", oracle = base.string() + ".mpg123.raw",
                 wav = base.string() + ".tez.wav", info = base.string() + ".info", log = base.string() + ".log";

  ASSERT_TRUE(Shell(SignalCommand(c.rate, signal), log)) << "sox: " << FirstLine(log);
  ASSERT_TRUE(Shell("lame --quiet --resample " + Khz(c.rate) + " " + c.lameOptions + " " + Quote(signal) + " " + Quote(mp3), log))
      << "lame: " << FirstLine(log);
  if (c.ownTag) PrependTag(mp3, c.ownTag);
  // mpg123 by default cuts the delay and padding the LAME/Info tag gives, as tez does.
  ASSERT_TRUE(Shell("mpg123 -q -s " + Quote(mp3), log, oracle)) << "mpg123: " << FirstLine(log);
  ASSERT_TRUE(Shell(Quote(TEZ_DECODE) + " --info " + Quote(mp3), info)) << FirstLine(info);
  ASSERT_TRUE(Shell(Quote(TEZ_DECODE) + " " + Quote(mp3) + " " + Quote(wav), log)) << FirstLine(log);

  const std::vector<std::uint8_t> file = ReadAll(mp3);
  const std::uint32_t tag = Id3Bytes(file);
  if (c.ownTag) {
    ASSERT_EQ(tag, c.ownTag);
  } else if (c.crc) {
    ASSERT_GT(tag, 0u) << "lame wrote no ID3v2 tag";
  }
  ASSERT_GT(file.size(), tag + 4u);
  ASSERT_EQ(file[tag + 1] & 1, c.crc ? 0 : 1) << "protection_bit of the first frame";
  const bool mpeg1 = c.rate >= 32000;
  const std::uint32_t samplesPerFrame = mpeg1 ? 1152 : 576;

  // lame puts its Info (CBR) or Xing (VBR) frame first, with the count of
  // the audio frames after it and the LAME tag, when the frame has room for
  // them; without it every frame is audio and every sample is kept.
  const auto first = file.begin() + tag, firstEnd = file.begin() + std::min<std::size_t>(file.size(), tag + 64);
  auto text = std::search(first, firstEnd, c.kbps ? "Info" : "Xing", (c.kbps ? "Info" : "Xing") + 4);
  const bool infoFrame = text != firstEnd;
  if (c.kbps == 0) {
    ASSERT_TRUE(infoFrame) << "VBR stream without a Xing frame";
  }
  mp3::FrameHeader infoHeader{};
  mp3::DecodeHeader(&file[tag], infoHeader);
  ASSERT_EQ(infoHeader.version, mpeg1 ? 3 : c.rate >= 16000 ? 2 : 0);

  Pcm reference = RawPcm(oracle, c.mono ? 1 : 2);
  ASSERT_GT(reference.Frames() / samplesPerFrame, 50u);

  // The track values from the count (without one, from the frames counted);
  // the length is that of the audio after the Info frame.
  std::uint32_t frames = static_cast<std::uint32_t>(reference.Frames() / samplesPerFrame);
  if (infoFrame) {
    ASSERT_TRUE(text[7] & 1) << "no frame count";
    frames = static_cast<std::uint32_t>(text[8] << 24 | text[9] << 16 | text[10] << 8 | text[11]);
  }
  const double length = static_cast<double>(file.size() - tag - (infoFrame ? mp3::FrameLength(infoHeader) : 0));
  const double exact = static_cast<double>(frames) * samplesPerFrame / c.rate;
  // A stream of constant bit rate (Info, or no count over frames of one
  // rate) shows its frames' rate; a VBR one the mean over its length.
  const long seconds = std::lrint(exact), bitRate = c.kbps != 0 ? c.kbps * 1000 : std::lrint(8.0 * length / exact);
  if (c.kbps != 0) {
    EXPECT_NEAR(static_cast<double>(frames), length / (c.kbps * (mpeg1 ? 144000.0 : 72000.0) / c.rate), 1.0);
  }
  char expected[96];
  std::snprintf(expected, sizeof expected, "rate=%u frames=%u seconds=%ld bitrate=%ld", static_cast<unsigned>(c.rate),
                static_cast<unsigned>(frames), seconds, bitRate);
  EXPECT_EQ(FirstLine(info), expected);

  Pcm ours;
  ASSERT_TRUE(ReadTezWav(wav, c.rate, ours));
  // The Info/Xing frame is not played, and every sample of both agrees.
  Difference d = Compare(ours, 0, reference);
  std::printf("%-22s decoded %zu, mpg123 %zu frames; %s\n", c.name, ours.Frames(), reference.Frames(), Describe(d).c_str());
  EXPECT_EQ(ours.Frames(), reference.Frames());
  EXPECT_EQ(d.framesOver, 0u) << Describe(d);
  EXPECT_EQ(d.rightUnequal, 0) << "single-channel stream: right differs from left";
}

INSTANTIATE_TEST_SUITE_P(Streams, LameTest, ::testing::ValuesIn(LameCases),
                         [](const ::testing::TestParamInfo<LameCase>& i) { return std::string(i.param.name); });

}  // namespace

namespace {

// A gapless set: one signal cut into three parts and encoded with lame
// --nogap. Each part decodes within 1 of mpg123's gapless decode of it, and
// the three parts one after the other within 1 of mpg123's decode of the set.
TEST(LameGapless, ThreePartNogapSetMatchesMpg123PartByPartAndJoined) {
  fs::create_directories(WorkDir);
  const fs::path base = WorkDir / "nogap", log = base.string() + ".log";
  const fs::path whole = base.string() + ".in.wav";
  ASSERT_TRUE(Shell(SignalCommand(44100, whole), log)) << "sox: " << FirstLine(log);
  std::string parts, mp3s;
  for (int i = 0; i < 3; ++i) {
    const fs::path part = base.string() + "." + std::to_string(i) + ".wav";
    // Cuts that fall inside frames: 1.3 s, 1.1 s, then the rest.
    const char* trim[] = {"0 1.3", "1.3 1.1", "2.4"};
    ASSERT_TRUE(Shell("sox " + Quote(whole) + " " + Quote(part) + " trim " + trim[i], log)) << FirstLine(log);
    parts += " " + Quote(part);
    mp3s += " " + Quote(base.string() + "." + std::to_string(i) + ".mp3");
  }
  ASSERT_TRUE(Shell("cd " + Quote(WorkDir) + " && lame --quiet --nogap -m j -b 128" + parts, log)) << FirstLine(log);
  const fs::path joinedOracle = base.string() + ".set.raw";
  ASSERT_TRUE(Shell("mpg123 -q -s" + mp3s, log, joinedOracle)) << FirstLine(log);

  Pcm joined;
  joined.channels = 2;
  for (int i = 0; i < 3; ++i) {
    const std::string stem = base.string() + "." + std::to_string(i);
    ASSERT_TRUE(Shell("mpg123 -q -s " + Quote(stem + ".mp3"), log, stem + ".mpg123.raw")) << FirstLine(log);
    ASSERT_TRUE(Shell(Quote(TEZ_DECODE) + " " + Quote(stem + ".mp3") + " " + Quote(stem + ".tez.wav"), log)) << FirstLine(log);
    Pcm ours, reference = RawPcm(stem + ".mpg123.raw", 2);
    ASSERT_TRUE(ReadTezWav(stem + ".tez.wav", 44100, ours));
    Difference d = Compare(ours, 0, reference);
    std::printf("part %d: decoded %zu, mpg123 %zu frames; %s\n", i, ours.Frames(), reference.Frames(), Describe(d).c_str());
    EXPECT_EQ(ours.Frames(), reference.Frames()) << "part " << i;
    EXPECT_EQ(d.framesOver, 0u) << "part " << i << ": " << Describe(d);
    joined.samples.insert(joined.samples.end(), ours.samples.begin(), ours.samples.end());
  }
  Pcm set = RawPcm(joinedOracle, 2);
  Difference d = Compare(joined, 0, set);
  std::printf("set: decoded %zu, mpg123 %zu frames; %s\n", joined.Frames(), set.Frames(), Describe(d).c_str());
  EXPECT_EQ(joined.Frames(), set.Frames());
  EXPECT_EQ(d.framesOver, 0u) << Describe(d);
}

}  // namespace

namespace {

// A download cut short: lame's Info/Xing frame gives the whole stream's
// count and bytes, the file holds 60 % of them. The length shown is what the
// file holds (mpg123's decode of it, within a frame), and it plays to its end.
class LameCutTest : public ::testing::TestWithParam<const char*> {};

TEST_P(LameCutTest, LengthIsWhatTheFileHolds) {
  fs::create_directories(WorkDir);
  const bool vbr = GetParam()[1] == 'V';
  const fs::path base = WorkDir / (vbr ? "cut_vbr" : "cut_cbr"), log = base.string() + ".log";
  const fs::path signal = base.string() + ".in.wav", mp3 = base.string() + ".mp3", oracle = base.string() + ".mpg123.raw",
                 info = base.string() + ".info", wav = base.string() + ".tez.wav";
  ASSERT_TRUE(Shell(SignalCommand(44100, signal), log)) << "sox: " << FirstLine(log);
  ASSERT_TRUE(Shell("lame --quiet " + std::string(GetParam()) + " " + Quote(signal) + " " + Quote(mp3), log)) << FirstLine(log);
  const std::uintmax_t whole = fs::file_size(mp3);
  fs::resize_file(mp3, whole * 6 / 10);
  ASSERT_TRUE(Shell("mpg123 -q -s " + Quote(mp3), log, oracle)) << "mpg123: " << FirstLine(log);
  ASSERT_TRUE(Shell(Quote(TEZ_DECODE) + " --info " + Quote(mp3), info)) << FirstLine(info);
  ASSERT_TRUE(Shell(Quote(TEZ_DECODE) + " " + Quote(mp3) + " " + Quote(wav), log)) << FirstLine(log);
  unsigned rate = 0, frames = 0;
  long seconds = -1, bitRate = 0;
  ASSERT_EQ(std::sscanf(FirstLine(info).c_str(), "rate=%u frames=%u seconds=%ld bitrate=%ld", &rate, &frames, &seconds,
                        &bitRate),
            4)
      << FirstLine(info);
  const Pcm reference = RawPcm(oracle, 2);
  // mpg123 leaves out lame's delay, 576 + 529 samples; the frame cut off counts in part.
  EXPECT_NEAR(frames, (reference.Frames() + 1105) / 1152.0, 1.5) << FirstLine(info);
  EXPECT_NEAR(seconds, reference.Frames() / 44100.0, 1.0) << FirstLine(info);
  // The bit rate over what is there stays the stream's.
  EXPECT_NEAR(bitRate, 8.0 * fs::file_size(mp3) / (frames * 1152.0 / 44100), vbr ? 4000 : 1000) << FirstLine(info);
  Pcm ours;
  ASSERT_TRUE(ReadTezWav(wav, 44100, ours));
  EXPECT_NEAR(static_cast<double>(ours.Frames()), static_cast<double>(reference.Frames()), 1152.0);
}

INSTANTIATE_TEST_SUITE_P(Streams, LameCutTest, ::testing::Values("-b 128", "-V 2"),
                         [](const ::testing::TestParamInfo<const char*>& i) { return std::string(i.param[1] == 'V' ? "vbr" : "cbr"); });

}  // namespace

namespace {

// Files joined with `copy /b` or `cat`: each part lame's own, with its Info
// or Xing frame (unless -t). The joined file plays as mpg123 plays it: the
// first part's delay and padding cut, every later part whole, its tag frame
// a frame of silence. A part at another rate ends the track: what plays is
// the first part, as mpg123 decodes it alone.
struct JoinPart {
  std::uint32_t rate;
  const char* lameOptions;
};

struct JoinCase {
  const char* name;
  JoinPart parts[2];
};

void PrintTo(const JoinCase& c, std::ostream* os) { *os << c.name; }

const JoinCase JoinCases[] = {
    {"cbr_info_44k", {{44100, "-b 128"}, {44100, "-b 128"}}},
    {"cbr_info_two_bit_rates", {{44100, "-b 128"}, {44100, "-b 192"}}},
    {"vbr_xing_44k", {{44100, "-V 2"}, {44100, "-V 5"}}},
    {"mpeg2_info_22k", {{22050, "-b 64"}, {22050, "-b 64"}}},
    {"info_44k_then_22k", {{44100, "-b 128"}, {22050, "-b 64"}}},
    {"untagged_44k_then_22k", {{44100, "-t -b 128"}, {22050, "-t -b 64"}}},
    {"info_48k_then_44k", {{48000, "-b 128"}, {44100, "-b 128"}}},
};

class LameJoinTest : public ::testing::TestWithParam<JoinCase> {};

TEST_P(LameJoinTest, PlaysAsMpg123PlaysTheJoinedFile) {
  const JoinCase& c = GetParam();
  fs::create_directories(WorkDir);
  const fs::path base = WorkDir / (std::string("join_") + c.name), log = base.string() + ".log";
  const fs::path joined = base.string() + ".mp3", oracle = base.string() + ".mpg123.raw", wav = base.string() + ".tez.wav",
                 info = base.string() + ".info";
  std::string mp3s;
  for (int i = 0; i < 2; ++i) {
    const JoinPart& part = c.parts[i];
    const std::string stem = base.string() + "." + std::to_string(i);
    // Two seconds of the signal each, the second part its last two.
    ASSERT_TRUE(Shell(SignalCommand(part.rate, stem + ".4s.wav"), log)) << "sox: " << FirstLine(log);
    ASSERT_TRUE(Shell("sox " + Quote(stem + ".4s.wav") + " " + Quote(stem + ".wav") + " trim " + (i ? "2" : "0 2"), log))
        << FirstLine(log);
    ASSERT_TRUE(Shell("lame --quiet --resample " + Khz(part.rate) + " " + part.lameOptions + " " + Quote(stem + ".wav") + " " +
                          Quote(stem + ".mp3"),
                      log))
        << "lame: " << FirstLine(log);
    mp3s += " " + Quote(stem + ".mp3");
  }
  ASSERT_TRUE(Shell("cat" + mp3s, log, joined)) << FirstLine(log);
  const bool oneRate = c.parts[0].rate == c.parts[1].rate;
  const fs::path played = oneRate ? joined : fs::path(base.string() + ".0.mp3");
  ASSERT_TRUE(Shell("mpg123 -q -s " + Quote(played), log, oracle)) << "mpg123: " << FirstLine(log);
  ASSERT_TRUE(Shell(Quote(TEZ_DECODE) + " " + Quote(joined) + " " + Quote(wav), log)) << FirstLine(log);
  ASSERT_TRUE(Shell(Quote(TEZ_DECODE) + " --info " + Quote(joined), info)) << FirstLine(info);

  const Pcm reference = RawPcm(oracle, 2);
  Pcm ours;
  ASSERT_TRUE(ReadTezWav(wav, c.parts[0].rate, ours));
  const Difference d = Compare(ours, 0, reference);
  std::printf("%-22s decoded %zu, mpg123 %zu frames; %s\n", c.name, ours.Frames(), reference.Frames(), Describe(d).c_str());
  ASSERT_GT(reference.Frames(), c.parts[0].rate * 3 / 2);
  EXPECT_EQ(ours.Frames(), reference.Frames());
  EXPECT_EQ(d.framesOver, 0u) << Describe(d);

  // The total is what the file holds: both parts' frames (at the first
  // part's frame length), not the first part's count.
  unsigned rate = 0, frames = 0;
  long seconds = -1, bitRate = 0;
  ASSERT_EQ(std::sscanf(FirstLine(info).c_str(), "rate=%u frames=%u seconds=%ld bitrate=%ld", &rate, &frames, &seconds, &bitRate), 4)
      << FirstLine(info);
  EXPECT_EQ(rate, c.parts[0].rate);
  const double samplesPerFrame = rate >= 32000 ? 1152.0 : 576.0;
  if (oneRate) {
    EXPECT_NEAR(frames, reference.Frames() / samplesPerFrame, 3.0) << FirstLine(info);
    EXPECT_EQ(seconds, 4) << FirstLine(info);
  } else {
    EXPECT_GE(frames * samplesPerFrame, reference.Frames()) << FirstLine(info);
  }
}

INSTANTIATE_TEST_SUITE_P(Joined, LameJoinTest, ::testing::ValuesIn(JoinCases),
                         [](const ::testing::TestParamInfo<JoinCase>& i) { return std::string(i.param.name); });

}  // namespace

namespace {

// A damaged or zero-filled region (a partial download, a bad sector) in a
// 10-second lame stream: the track goes on at the next confirmed frame.
// Put between frames, it takes nothing away: every sample is the clean
// stream's, the frames after it drawing on the reservoir in front of it. Put
// over frames, every frame whose header is left is played, as mpg123
// --resync-limit -1 plays it (over zeros; in junk it takes false syncs for
// frames): the samples are the clean stream's but in the frame the region
// cuts and the three after it, whose main data lay in it. Past about a
// megabyte a half is made up with silence while the search goes on: that
// silence stands where the region was.
enum class Fill { Zeros, Junk };

struct HoleCase {
  const char* name;
  Fill fill;
  std::uint32_t bytes;
  bool overFrames;  // from 123 bytes into audio frame 93 on; else in front of audio frame 94
  bool atEnd;       // after the last frame instead
};

void PrintTo(const HoleCase& c, std::ostream* os) { *os << c.name; }

const HoleCase HoleCases[] = {
    {"zeros_5000_between_frames", Fill::Zeros, 5000, false, false},
    {"zeros_64k_between_frames", Fill::Zeros, 65536, false, false},
    {"junk_64k_between_frames", Fill::Junk, 65536, false, false},
    {"zeros_64k_over_frames", Fill::Zeros, 65536, true, false},
    {"junk_20k_over_frames", Fill::Junk, 20000, true, false},
    {"zeros_10mb_between_frames", Fill::Zeros, 10u << 20, false, false},
    {"zeros_2mb_at_the_end", Fill::Zeros, 2u << 20, false, true},
};

// Offsets of the frames of a clean stream, header after header.
std::vector<std::size_t> FrameOffsets(const std::vector<std::uint8_t>& b) {
  std::vector<std::size_t> at;
  for (std::size_t p = 0; p + 4 <= b.size() && mp3::IsHeaderCandidate(&b[p]);) {
    mp3::FrameHeader h{};
    mp3::DecodeHeader(&b[p], h);
    if (!mp3::HeaderAcceptable(h)) break;
    at.push_back(p);
    p += mp3::FrameLength(h);
  }
  return at;
}

void WriteAll(const fs::path& path, const std::vector<std::uint8_t>& b) {
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

// Sample frames of `a` from `from` equal to those of `b` from `bFrom`, `n` of them.
bool SameFrames(const Pcm& a, std::size_t from, const Pcm& b, std::size_t bFrom, std::size_t n) {
  return a.Frames() >= from + n && b.Frames() >= bFrom + n &&
         std::equal(a.samples.begin() + static_cast<std::ptrdiff_t>(2 * from),
                    a.samples.begin() + static_cast<std::ptrdiff_t>(2 * (from + n)),
                    b.samples.begin() + static_cast<std::ptrdiff_t>(2 * bFrom));
}

class LameHoleTest : public ::testing::TestWithParam<HoleCase> {};

TEST_P(LameHoleTest, PlaysOnPastTheRegion) {
  const HoleCase& c = GetParam();
  fs::create_directories(WorkDir);
  const fs::path base = WorkDir / (std::string("hole_") + c.name), log = base.string() + ".log";
  const fs::path signal = base.string() + ".in.wav", clean = base.string() + ".clean.mp3", cleanWav = base.string() + ".clean.wav";
  ASSERT_TRUE(Shell(SignalCommand(44100, signal) + " repeat 2 trim 0 10", log)) << "sox: " << FirstLine(log);
  ASSERT_TRUE(Shell("lame --quiet -b 128 " + Quote(signal) + " " + Quote(clean), log)) << "lame: " << FirstLine(log);
  ASSERT_TRUE(Shell(Quote(TEZ_DECODE) + " " + Quote(clean) + " " + Quote(cleanWav), log)) << FirstLine(log);
  const std::vector<std::uint8_t> stream = ReadAll(clean);
  // Audio frame k is frames[k + 1], after lame's Info frame.
  const std::vector<std::size_t> frames = FrameOffsets(stream);
  ASSERT_GT(frames.size(), 300u);

  const std::size_t at = c.atEnd ? stream.size() : c.overFrames ? frames[94] + 123 : frames[95];
  std::vector<std::uint8_t> region(c.bytes, 0);
  if (c.fill == Fill::Junk) {
    std::uint32_t x = 12345;
    for (auto& v : region) v = static_cast<std::uint8_t>((x = x * 1103515245 + 12345) >> 16);
  }
  const std::size_t resume = std::min(stream.size(), at + (c.overFrames ? c.bytes : 0));
  auto damaged = [&](const std::vector<std::uint8_t>& r) {
    std::vector<std::uint8_t> b(stream.begin(), stream.begin() + static_cast<std::ptrdiff_t>(at));
    b.insert(b.end(), r.begin(), r.end());
    b.insert(b.end(), stream.begin() + static_cast<std::ptrdiff_t>(resume), stream.end());
    return b;
  };
  const fs::path file = base.string() + ".mp3", zerosFile = base.string() + ".zeros.mp3", wav = base.string() + ".tez.wav",
                 oracle = base.string() + ".mpg123.raw";
  WriteAll(file, damaged(region));
  WriteAll(zerosFile, damaged(std::vector<std::uint8_t>(c.bytes, 0)));
  ASSERT_TRUE(Shell(Quote(TEZ_DECODE) + " " + Quote(file) + " " + Quote(wav), log)) << FirstLine(log);
  ASSERT_TRUE(Shell("mpg123 -q -s --resync-limit -1 " + Quote(zerosFile), log, oracle)) << "mpg123: " << FirstLine(log);
  Pcm ours, whole;
  ASSERT_TRUE(ReadTezWav(wav, 44100, ours));
  ASSERT_TRUE(ReadTezWav(cleanWav, 44100, whole));
  const Pcm reference = RawPcm(oracle, 2);

  // Frames lost with their headers, and where the region stands in the
  // output: audio frame k from k x 1152 less lame's delay and the decoder's.
  // A frame cut short is the end of the track's frames, so its padding stays.
  std::size_t lost = 0;
  for (std::size_t f : frames) lost += f >= at && f < resume;
  const std::size_t delay = 1105, cut = c.atEnd ? whole.Frames() : (c.overFrames ? 93 : 94) * 1152 - delay;
  const std::size_t expected = lost == 0 ? whole.Frames() : (frames.size() - 1 - lost) * 1152 - delay;

  // The silence made up while the search went on.
  std::size_t silence = 0;
  while (cut + silence < ours.Frames() && ours.At(cut + silence, 0) == 0 && ours.At(cut + silence, 1) == 0) ++silence;
  if (c.bytes < 400 * 2140) silence = 0;
  // Over frames, the first frame after the region may find its main data
  // gone with it: tez passes it over unplayed, as after a seek (mpg123
  // decodes it from what it holds). Those are `passed` frames.
  const std::size_t touched = c.overFrames ? 4 * 1152 : 0, after = cut + touched;
  std::size_t passed = 0;
  if (!c.atEnd) {
    while (passed < 2 && !SameFrames(ours, after + silence, whole, after + (lost + passed) * 1152,
                                     whole.Frames() - after - (lost + passed + 1) * 1152))
      ++passed;
  }
  std::printf("%-26s decoded %zu (%zu of them made-up silence), mpg123 %zu, clean %zu; %zu frames lost, %zu passed over\n",
              c.name, ours.Frames(), silence, reference.Frames(), whole.Frames(), lost, passed);
  EXPECT_LE(silence, (c.bytes / (400 * 2140) + 1) * 11520) << "more silence than the search's halves";
  EXPECT_TRUE(SameFrames(ours, 0, whole, 0, cut)) << "what came before the region is not the clean stream's";
  EXPECT_LT(passed, 2u) << "what comes after the region is not the clean stream's";
  if (!c.overFrames) {
    EXPECT_EQ(passed, 0u) << "a frame after the region is passed over, though its main data are there";
  }
  EXPECT_EQ(ours.Frames() - silence + passed * 1152, expected) << "not every frame after the region is played";
  if (c.fill == Fill::Zeros) {
    EXPECT_EQ(reference.Frames(), expected) << "mpg123 --resync-limit -1 plays on to another length";
  }
}

INSTANTIATE_TEST_SUITE_P(Holes, LameHoleTest, ::testing::ValuesIn(HoleCases),
                         [](const ::testing::TestParamInfo<HoleCase>& i) { return std::string(i.param.name); });

}  // namespace
