// MPEG audio inside a WAV, as ffmpeg and rippers write it: a lame-made MP3
// wrapped in RIFF/WAVE (an MPEGLAYER3WAVEFORMAT fmt chunk, a fact chunk, the
// frames as the data chunk, then a LIST chunk and a chunk holding the same
// frames again) must play as the bare MP3 does: the same track values, the
// same samples, the same seeks, and nothing after the data chunk.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/streaming.h"
#include "engine/open_track.h"
#include "engine/seek.h"
#include "engine/track_source.h"
#include "mp3/decoder.h"
#include "scripted_device.h"
#include "tez_decode_runner.h"
#include "wav_file.h"

namespace {

using namespace tezdecode;
using testwav::Bytes;
using testwav::Chunk;
using testwav::Put16;
using testwav::Put32;

struct TablesBuilt : ::testing::Environment {
  void SetUp() override { mp3::BuildTables(); }
};
::testing::Environment* const Tables = ::testing::AddGlobalTestEnvironment(new TablesBuilt);

const fs::path WorkDir = fs::path(TEZ_TEST_WORK_DIR) / "mp3_in_wav";
constexpr std::int32_t Width = 153;

struct Wrapped {
  const char* name;
  std::uint32_t rate;
  const char* lameOptions;
};

void PrintTo(const Wrapped& c, std::ostream* os) { *os << c.name; }

const Wrapped Cases[] = {
    // An Info frame: its count and trim, the seek computed.
    {"cbr_info_44k", 44100, "-b 128"},
    // A Xing count of VBR frames: the seek walks the headers.
    {"vbr_xing_22k", 22050, "-V 4"},
    // No Info frame: the frames are counted and nothing is trimmed, so a
    // frame after the data chunk would be heard.
    {"no_tag_8k", 8000, "-b 16 -t"},
    // VBR without a Xing frame, as ffmpeg copies such a stream into a WAV:
    // counted, and walked.
    {"vbr_no_tag_44k", 44100, "-V 2 -t"},
};

// The 30-byte MPEGLAYER3WAVEFORMAT: WAVEFORMATEX, then wID, fdwFlags,
// nBlockSize, nFramesPerBlock and nCodecDelay, as ffmpeg writes them.
Bytes Mp3Fmt(std::uint32_t rate) {
  Bytes b;
  Put16(b, 0x55);
  Put16(b, 2);
  Put32(b, rate);
  Put32(b, 16000);
  Put16(b, 1);
  Put16(b, 0);
  Put16(b, 12);
  Put16(b, 1);
  Put32(b, 2);
  Put16(b, rate >= 32000 ? 417 : 208);
  Put16(b, 1);
  Put16(b, 1393);
  return b;
}

struct Files {
  fs::path mp3, wav;
  std::uint32_t dataOffset = 0;  // where the MP3 bytes start in the WAV
  std::uint32_t mp3Bytes = 0;
};

::testing::AssertionResult Make(const Wrapped& c, Files& f) {
  fs::create_directories(WorkDir);
  // The tests of one case run side by side: the process id keeps their files apart.
  const fs::path base = WorkDir / (std::to_string(::getpid()) + "-" + c.name), signal = base.string() + ".in.wav", log = base.string() + ".log";
  f.mp3 = base.string() + ".mp3";
  f.wav = base.string() + ".wav";
  char khz[16];
  std::snprintf(khz, sizeof khz, "%g", c.rate / 1000.0);
  if (!Shell("sox -R -n -r " + std::to_string(c.rate) + " -c 2 -b 16 " + Quote(signal) +
                 " synth 3 pluck C3 pluck E4 pinknoise vol 0.5",
             log))
    return ::testing::AssertionFailure() << "sox: " << FirstLine(log);
  if (!Shell(std::string("lame --quiet --resample ") + khz + " " + c.lameOptions + " " + Quote(signal) + " " +
                 Quote(f.mp3),
             log))
    return ::testing::AssertionFailure() << "lame: " << FirstLine(log);
  fs::remove(signal);
  fs::remove(log);
  const Bytes mp3 = ReadAll(f.mp3);
  f.mp3Bytes = static_cast<std::uint32_t>(mp3.size());
  Bytes fact, list = {'I', 'N', 'F', 'O'};
  Put32(fact, 3 * c.rate);
  const Bytes software = Chunk("ISFT", {'L', 'a', 'v', 'f', '5', '9', '.', '2', '7', '\0'});
  list.insert(list.end(), software.begin(), software.end());
  const Bytes fmt = Chunk("fmt ", Mp3Fmt(c.rate));
  f.dataOffset = 12 + static_cast<std::uint32_t>(fmt.size()) + 12 + 8;
  const Bytes file = testwav::Riff({fmt, Chunk("fact", fact), Chunk("data", mp3), Chunk("LIST", list), Chunk("junk", mp3)});
  std::FILE* out = std::fopen(f.wav.c_str(), "wb");
  const bool written = out && std::fwrite(file.data(), 1, file.size(), out) == file.size();
  if (out) std::fclose(out);
  if (!written) return ::testing::AssertionFailure() << "cannot write " << f.wav;
  return ::testing::AssertionSuccess();
}

// The track values the player shows and seeks by.
struct Values {
  engine::OutputFormatRecord format;
  std::uint32_t halfBytes, mediaLength, dataStart, frameCount;
  std::int32_t totalSeconds, bitRate;
  bool mp3, constantBitRate;
  std::uint64_t trimStart, trimEnd;
};

Values Open(const fs::path& path, bool mp3Name) {
  scripted::Reset();
  engine::InitRing();
  EXPECT_TRUE(engine::LoadTrack(path.c_str(), mp3Name)) << path;
  const engine::TrackSource& s = engine::Heard();
  return {s.format,   s.halfBytes, s.mediaLength, s.dataStart,       s.frameCount, s.totalSeconds,
          s.bitRate, s.mp3,       s.constantBitRate, s.trimStart, s.trimEnd};
}

Bytes PlayOn() {
  Bytes pcm;
  engine::ProduceTrack([&](const std::uint8_t* bytes, std::uint32_t n) {
    pcm.insert(pcm.end(), bytes, bytes + n);
    return true;
  });
  return pcm;
}

Bytes Half() {
  const std::uint8_t* at = engine::Playback.ring.writePos;
  engine::ProduceHalf();
  return Bytes(at, at + engine::Playback.halfBytes);
}

class Mp3InWav : public ::testing::TestWithParam<Wrapped> {
 protected:
  void SetUp() override { ASSERT_TRUE(Make(GetParam(), files)); }
  void TearDown() override {
    engine::CloseTrack();
    fs::remove(files.mp3);
    fs::remove(files.wav);
  }
  Files files;
};

TEST_P(Mp3InWav, PlaysAsTheBareMp3) {
  const Values bare = Open(files.mp3, true);
  const Bytes expected = PlayOn();
  engine::CloseTrack();
  const Values wrapped = Open(files.wav, false);
  const Bytes heard = PlayOn();

  EXPECT_TRUE(wrapped.mp3);
  EXPECT_EQ(std::memcmp(&wrapped.format, &bare.format, sizeof bare.format), 0);
  EXPECT_EQ(wrapped.format.nSamplesPerSec, GetParam().rate);
  EXPECT_EQ(wrapped.halfBytes, bare.halfBytes);
  EXPECT_EQ(wrapped.frameCount, bare.frameCount);
  EXPECT_EQ(wrapped.totalSeconds, 3);
  EXPECT_EQ(wrapped.totalSeconds, bare.totalSeconds);
  EXPECT_EQ(wrapped.bitRate, bare.bitRate);
  EXPECT_EQ(wrapped.constantBitRate, bare.constantBitRate);
  EXPECT_EQ(wrapped.trimStart, bare.trimStart);
  EXPECT_EQ(wrapped.trimEnd, bare.trimEnd);
  // The stream's offsets are the file's: the MP3's moved by the chunks before the data.
  EXPECT_EQ(wrapped.dataStart, bare.dataStart + files.dataOffset);
  EXPECT_EQ(wrapped.mediaLength, files.dataOffset + files.mp3Bytes);
  EXPECT_EQ(bare.mediaLength, files.mp3Bytes);

  ASSERT_GT(expected.size(), 4u * GetParam().rate * 5 / 2);
  ASSERT_EQ(heard.size(), expected.size()) << "the frames after the data chunk were played, or some of the data's were not";
  EXPECT_TRUE(heard == expected) << "not the bare MP3's samples";
}

// Seeks land on the same frame of the stream, the offset moved by the data
// chunk's start, and play goes on with the same samples to the end.
TEST_P(Mp3InWav, SeeksAsTheBareMp3) {
  for (const std::uint32_t x : {40u, 100u, 153u}) {
    const std::string what = std::string(GetParam().name) + " x " + std::to_string(x);
    Open(files.mp3, true);
    Half();
    Half();
    ASSERT_TRUE(engine::SeekToClick(x, Width)) << what;
    const engine::Resume bare = engine::Placed;
    const Bytes expected = PlayOn();
    engine::CloseTrack();

    Open(files.wav, false);
    Half();
    Half();
    ASSERT_TRUE(engine::SeekToClick(x, Width)) << what;
    EXPECT_EQ(engine::Placed.at, bare.at + files.dataOffset) << what;
    EXPECT_EQ(engine::Placed.frame, bare.frame) << what;
    const Bytes heard = PlayOn();
    engine::CloseTrack();
    ASSERT_EQ(heard.size(), expected.size()) << what;
    EXPECT_TRUE(heard == expected) << what;
  }
}

// A count larger than the frames (a long file's count is an estimate): a
// click at the end walks to the stream's end and the track ends, as in the
// bare MP3, rather than meeting the chunks after the data and giving up.
TEST_P(Mp3InWav, AWalkPastTheLastFrameEndsAtTheDataEnd) {
  Open(files.mp3, true);
  engine::Heard().frameCount += 100;
  engine::Heard().constantBitRate = false;
  ASSERT_TRUE(engine::SeekToClick(Width, Width));
  const engine::Resume bare = engine::Placed;
  EXPECT_EQ(bare.at, files.mp3Bytes);
  engine::CloseTrack();

  Open(files.wav, false);
  engine::Heard().frameCount += 100;
  engine::Heard().constantBitRate = false;
  ASSERT_TRUE(engine::SeekToClick(Width, Width));
  EXPECT_EQ(engine::Placed.at, bare.at + files.dataOffset);
  EXPECT_TRUE(PlayOn().empty());
}

INSTANTIATE_TEST_SUITE_P(Lame, Mp3InWav, ::testing::ValuesIn(Cases),
                         [](const ::testing::TestParamInfo<Wrapped>& i) { return std::string(i.param.name); });

}  // namespace
