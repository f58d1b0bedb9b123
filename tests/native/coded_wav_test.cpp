// Compressed WAVs on the portable path, with a codec of the test's own in
// place of the system's: the probe's counts from the blocks and the fact
// chunk, the production in halves that do not end on a block, the end cut at
// the count, and the seek to a block's start with the codec started afresh.
//
// The test's format (tag 0x7E57): blocks of nBlockAlign bytes, each starting
// with its number k (32 bits); it decodes to wSamplesPerBlock frames (after
// cbSize; 1 without), frame i of block k holding (k * samplesPerBlock + i)
// modulo 32,768 on the left and its negation on the right, so that every
// frame tells where it came from.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "engine/codec.h"
#include "engine/join.h"
#include "engine/media_file.h"
#include "engine/open_track.h"
#include "engine/seek.h"
#include "engine/streaming.h"
#include "engine/track_source.h"
#include "wav_file.h"

using namespace testwav;

namespace {

constexpr std::uint16_t TestTag = 0x7E57;

struct TestCodec {
  std::uint32_t channels, samplesPerBlock, blockAlign;
  std::uint16_t cbSize;  // as the codec was given it
};
TestCodec Opened[2];
int OpenCount = 0;
int LiveStreams = 0;  // opened and not closed

// Each conversion: the number of its first block and whether it started afresh.
struct Conversion {
  std::uint32_t firstBlock;
  bool fresh;
};
std::vector<Conversion> Conversions;

}  // namespace

namespace engine::codec {

void* Open(const void* coded, const OutputFormatRecord& pcm, std::uint32_t& blockOutput) {
  OutputFormatRecord f;
  std::memcpy(&f, coded, sizeof f);
  if (f.wFormatTag != TestTag || pcm.nChannels != f.nChannels || pcm.nSamplesPerSec != f.nSamplesPerSec ||
      pcm.wBitsPerSample != 16)
    return nullptr;
  // 16 bits of it after a cbSize of 2, 32 after one of 4 (blocks larger than any ADPCM's).
  std::uint32_t perBlock = 1;
  if (f.cbSize >= 2) std::memcpy(&perBlock, static_cast<const std::uint8_t*>(coded) + 18, f.cbSize >= 4 ? 4 : 2);
  TestCodec& c = Opened[OpenCount++ % 2];
  ++LiveStreams;
  c = {f.nChannels, perBlock, f.nBlockAlign, f.cbSize};
  blockOutput = 2u * perBlock * f.nChannels;
  return &c;
}

std::uint32_t Decode(void* stream, const std::uint8_t* in, std::uint32_t n, std::uint8_t* out, std::uint32_t room,
                     bool fresh) {
  const TestCodec& c = *static_cast<TestCodec*>(stream);
  std::uint32_t made = 0;
  for (std::uint32_t at = 0; at + c.blockAlign <= n && made + 2u * c.samplesPerBlock * c.channels <= room;
       at += c.blockAlign) {
    std::uint32_t k;
    std::memcpy(&k, in + at, 4);
    if (at == 0) Conversions.push_back({k, fresh});
    for (std::uint32_t i = 0; i < c.samplesPerBlock; ++i)
      for (std::uint32_t ch = 0; ch < c.channels; ++ch, made += 2) {
        const auto v = static_cast<std::int16_t>((k * c.samplesPerBlock + i) % 32768);
        const auto w = static_cast<std::int16_t>(ch ? -v : v);
        std::memcpy(out + made, &w, 2);
      }
  }
  return made;
}

void Close(void* stream) {
  if (stream) --LiveStreams;
}

}  // namespace engine::codec

namespace {

struct Coded {
  std::uint16_t channels = 2;
  std::uint32_t rate = 8000;
  std::uint16_t blockAlign = 64;
  std::uint32_t samplesPerBlock = 100;
  std::uint32_t blocks = 10;
  std::int64_t fact = -1;  // -1: no fact chunk
  std::uint32_t partialBlockBytes = 0;  // a block cut short after the last whole one
  bool withCbSize = true;
  bool secondFormat = false;  // a PCM format chunk after the first
  std::uint32_t firstBlock = 0;  // the number the blocks count from
};

Bytes File(const Coded& c) {
  Bytes fmt = FmtBody(Format{TestTag, c.channels, c.rate, 4, c.rate * c.blockAlign / c.samplesPerBlock, c.blockAlign});
  if (c.withCbSize && c.samplesPerBlock > 0xFFFF) {
    Put16(fmt, 4);
    Put32(fmt, c.samplesPerBlock);
  } else if (c.withCbSize) {
    Put16(fmt, 2);
    Put16(fmt, static_cast<std::uint16_t>(c.samplesPerBlock));
  }
  Bytes data;
  for (std::uint32_t k = 0; k < c.blocks; ++k) {
    Put32(data, c.firstBlock + k);
    data.resize(data.size() + c.blockAlign - 4, 0xA5);
  }
  data.resize(data.size() + c.partialBlockBytes, 0x5A);
  std::vector<Bytes> chunks{Chunk("fmt ", fmt)};
  if (c.fact >= 0) {
    Bytes f;
    Put32(f, static_cast<std::uint32_t>(c.fact));
    chunks.push_back(Chunk("fact", f));
  }
  if (c.secondFormat) chunks.push_back(Chunk("fmt ", FmtBody(Format{1, 1, 44100, 16})));
  chunks.push_back(Chunk("data", data));
  return Riff(chunks);
}

// The frames the test's codec makes from `from` on, `count` of them.
Bytes Frames(const Coded& c, std::uint32_t from, std::uint32_t count) {
  Bytes b;
  for (std::uint32_t i = from; i < from + count; ++i)
    for (std::uint32_t ch = 0; ch < c.channels; ++ch) {
      const auto v = static_cast<std::int16_t>(i % 32768);
      Put16(b, static_cast<std::uint16_t>(ch ? -v : v));
    }
  return b;
}

Bytes PlayOut() {
  Bytes made;
  EXPECT_TRUE(engine::ProduceTrack([&](const std::uint8_t* b, std::uint32_t n) {
    made.insert(made.end(), b, b + n);
    return true;
  }));
  return made;
}

class CodedWav : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::InitRing();
    Conversions.clear();
  }
  void TearDown() override { engine::CloseTrack(); }
  bool Load(const Coded& c, const char* name = "coded.wav") {
    return engine::LoadTrack(Write(name, File(c)).c_str(), false);
  }
};

struct Counted {
  const char* what;
  Coded file;
  std::int64_t frames;
  std::int32_t totalSeconds;
};

void PrintTo(const Counted& c, std::ostream* os) { *os << c.what; }

class CodedWavCounts : public CodedWav, public ::testing::WithParamInterface<Counted> {};

// The clock and the end count the decoded frames: the fact chunk's where it
// is shorter than the blocks, else every frame of the whole blocks; the bit
// rate is the file's own bytes per second.
TEST_P(CodedWavCounts, FramesFromTheBlocksAndTheFactChunk) {
  const Counted& c = GetParam();
  ASSERT_TRUE(Load(c.file));
  const engine::TrackSource& s = engine::Heard();
  EXPECT_EQ(s.samplesPerBlock, c.file.samplesPerBlock);
  EXPECT_EQ(s.format.wFormatTag, 1);
  EXPECT_EQ(s.format.wBitsPerSample, 16);
  EXPECT_EQ(s.format.nBlockAlign, 2 * c.file.channels);
  EXPECT_EQ(s.totalSeconds, c.totalSeconds);
  EXPECT_EQ(s.bitRate, static_cast<std::int32_t>(8ull * c.file.rate * c.file.blockAlign / c.file.samplesPerBlock));
  const Bytes made = PlayOut();
  EXPECT_EQ(made.size(), c.frames * 2 * c.file.channels);
  EXPECT_TRUE(made == Frames(c.file, 0, static_cast<std::uint32_t>(c.frames)));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CodedWavCounts,
    ::testing::Values(
        // 10 blocks of 100 frames at 8 kHz: 0.125 s.
        Counted{"no fact chunk: every frame of the blocks", Coded{}, 1000, 1},
        Counted{"the fact chunk ends the last block short", Coded{.fact = 950}, 950, 1},
        Counted{"a fact chunk of 0 says nothing", Coded{.fact = 0}, 1000, 1},
        Counted{"a fact chunk past the blocks: a file cut short", Coded{.fact = 5000}, 1000, 1},
        Counted{"a part of a block after the last is not played", Coded{.partialBlockBytes = 40}, 1000, 1},
        Counted{"a second format chunk is passed over", Coded{.secondFormat = true}, 1000, 1},
        // 2.5 s of mono, 40 blocks of 505 frames at 8,080 Hz: rounded to even.
        Counted{"IMA-like mono", Coded{1, 8080, 256, 505, 40, 20200}, 20200, 2},
        // 3.5 s: 77 blocks of 2,041 frames at 44.1 kHz stereo, the fact at 154,350.
        Counted{"long blocks, halves that end inside them", Coded{2, 44100, 2048, 2041, 76, 154350}, 154350, 4},
        Counted{"one frame per block, as G.711", Coded{2, 22050, 2, 1, 30000, -1, 0, false}, 30000, 1}));

// A format the codec does not take, or blocks too large for the buffers, or
// a block of no bytes, is refused as a bad format.
TEST_F(CodedWav, RefusesWhatTheCodecCannotDecode) {
  struct Refused {
    const char* what;
    Bytes file;
  } cases[] = {
      {"a tag no codec takes", [] {
         Bytes b = File(Coded{});
         b[20] = 0x58;  // the format tag's low byte
         return b;
       }()},
      // 65,537 stereo frames: 262,148 bytes.
      {"blocks that decode to more than the buffer holds", File(Coded{2, 44100, 0xFFFF, 0x10001, 2})},
      {"blocks of no bytes", [] {
         Bytes b = File(Coded{});
         b[32] = b[33] = 0;  // nBlockAlign
         return b;
       }()},
      {"3 channels", File(Coded{.channels = 3})},
  };
  for (const Refused& c : cases) {
    EXPECT_FALSE(engine::LoadTrack(Write("refused.wav", c.file).c_str(), false)) << c.what;
    EXPECT_EQ(engine::LastSystemError(), static_cast<std::uint32_t>(ENOEXEC)) << c.what;
  }
  engine::CloseTrack();
  EXPECT_EQ(LiveStreams, 0) << "a codec opened for a refused file stays open";
}

// A format chunk of 16 bytes has no cbSize: the codec is given 0, whatever
// the chunk before it held.
TEST_F(CodedWav, AShortFormatChunkGivesNoExtraBytes) {
  ASSERT_TRUE(Load(Coded{.samplesPerBlock = 300}));
  ASSERT_TRUE(Load(Coded{.blockAlign = 4, .samplesPerBlock = 1, .withCbSize = false}));
  EXPECT_EQ(Opened[(OpenCount - 1) % 2].cbSize, 0);
  EXPECT_EQ(engine::Heard().samplesPerBlock, 1u);
}

// A seek resumes at the start of the block holding the frame, counts from
// that block's first frame, and starts the codec afresh there (a codec whose
// blocks depend on the ones before forgets them); the next conversion goes
// on.
TEST_F(CodedWav, SeekGoesToTheBlockStartAndStartsTheCodecAfresh) {
  const Coded c{2, 44100, 2048, 2041, 76, 154350};
  ASSERT_TRUE(Load(c));
  const std::uint32_t dataStart = engine::Heard().dataStart;
  struct Target {
    std::int64_t frame, block;
  } targets[] = {{0, 0}, {2040, 0}, {2041, 1}, {100000, 48}, {154349, 75}, {-5, 0}, {1u << 30, 76}};
  for (const Target& t : targets) {
    Conversions.clear();
    ASSERT_TRUE(engine::SeekToFrame(t.frame)) << t.frame;
    EXPECT_EQ(engine::Placed.frame, t.block * 2041) << t.frame;
    EXPECT_EQ(engine::Placed.at, dataStart + t.block * 2048) << t.frame;
    EXPECT_EQ(engine::Playback.playedFrames.load(), t.block * 2041) << t.frame;
    if (t.block == 76) {
      EXPECT_TRUE(PlayOut().empty()) << "past the last block the track ends";
      continue;
    }
    ASSERT_FALSE(Conversions.empty());
    EXPECT_EQ(Conversions[0].firstBlock, t.block);
    EXPECT_TRUE(Conversions[0].fresh) << t.frame;
    for (std::size_t i = 1; i < Conversions.size(); ++i) EXPECT_FALSE(Conversions[i].fresh) << t.frame;
    // The primed halves, then the rest, to the fact chunk's count.
    const std::uint32_t from = static_cast<std::uint32_t>(t.block * 2041);
    const Bytes want = Frames(c, from, 154350 - from);
    const std::uint32_t primed = std::min<std::uint32_t>(2 * engine::Playback.halfBytes, want.size());
    EXPECT_TRUE(std::equal(want.begin(), want.begin() + primed, engine::Playback.ring.base)) << t.frame;
  }
}

// A compressed track of the stream's output format queued behind another
// follows its last sample within the same half, though both decode into the
// one buffer they share: the first is used up when its data ends.
TEST_F(CodedWav, ANextTrackFollowsWithoutAGap) {
  const Coded first{.fact = 950}, second{.blocks = 40, .fact = 3990, .firstBlock = 1000};
  ASSERT_TRUE(Load(first, "first.wav"));
  const std::string next = Write("second.wav", File(second));
  // Half after half, as the streaming thread produces them; the half that
  // met the first track's end is given the second's start as the window
  // joins it.
  Bytes heard;
  for (int halves = 0; !engine::Playback.endPending; ++halves) {
    ASSERT_LT(halves, 20);
    std::uint8_t* start = engine::Playback.ring.writePos;
    engine::ProduceHalf();
    if (engine::Playback.join == engine::Join::Due) ASSERT_TRUE(engine::JoinTrack(next.c_str()));
    heard.insert(heard.end(), start, start + engine::Playback.halfBytes);
  }
  Bytes want = Frames(first, 0, 950);
  const Bytes rest = Frames(second, 1000 * 100, 3990);
  want.insert(want.end(), rest.begin(), rest.end());
  ASSERT_GE(heard.size(), want.size());
  EXPECT_TRUE(std::equal(want.begin(), want.end(), heard.begin()));
  EXPECT_TRUE(std::all_of(heard.begin() + static_cast<std::ptrdiff_t>(want.size()), heard.end(),
                          [](std::uint8_t b) { return b == 0; }));
}

// A click stands for a byte of the data: the block that holds it.
TEST_F(CodedWav, ClickGoesToTheBlockOfItsByte) {
  ASSERT_TRUE(Load(Coded{2, 44100, 2048, 2041, 76, 154350}));
  const std::uint32_t dataStart = engine::Heard().dataStart;
  // 76 x 2,048 bytes: x 76 of 153 is byte 77,312.5 -> 77,312, in block 37.
  ASSERT_TRUE(engine::SeekToClick(76, 153));
  EXPECT_EQ(engine::Placed.at, dataStart + 37 * 2048);
  EXPECT_EQ(engine::Placed.frame, 37 * 2041);
  ASSERT_TRUE(engine::SeekToClick(153, 153));
  EXPECT_EQ(engine::Placed.frame, 76 * 2041);
}

}  // namespace
