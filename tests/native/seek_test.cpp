// The seek on real files: the WAV byte position; the MP3 frame placed by
// computation (constant bit rate) or by a walk over the headers bounded by
// the frame index, with their edge cases and failures and the bytes they
// read; the restart kept apart from a production; and play going on from the
// target in a stream lame encoded.
#include <gtest/gtest.h>

#include <atomic>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/media_file.h"
#include "engine/mp3_probe.h"
#include "engine/open_track.h"
#include "engine/player_state.h"
#include "engine/track_source.h"
#include "engine/seek.h"
#include "engine/streaming.h"
#include "mp3/decoder.h"
#include "scripted_device.h"

// The counting file seam: the link wraps engine::ReadBytesAt, the walk's only
// way to the file.
namespace {
std::atomic<std::uint64_t> WalkBytes{0};
}
extern "C" std::uint32_t __real__ZN6engine11ReadBytesAtERNS_9MediaFileEjPvj(engine::MediaFile&, std::uint32_t, void*, std::uint32_t);
extern "C" std::uint32_t __wrap__ZN6engine11ReadBytesAtERNS_9MediaFileEjPvj(engine::MediaFile& f, std::uint32_t offset, void* to, std::uint32_t n) {
  const std::uint32_t got = __real__ZN6engine11ReadBytesAtERNS_9MediaFileEjPvj(f, offset, to, n);
  WalkBytes += got;
  return got;
}

namespace {

// The seeks decode frames: the tables the program builds at start-up first.
struct TablesBuilt : ::testing::Environment {
  void SetUp() override { mp3::BuildTables(); }
};
::testing::Environment* const Tables = ::testing::AddGlobalTestEnvironment(new TablesBuilt);

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

constexpr std::int32_t Width = 153;

fs::path WorkDir() {
  fs::path dir = fs::path(TEZ_TEST_WORK_DIR) / "seek";
  fs::create_directories(dir);
  return dir;
}

std::string Write(const std::string& name, const Bytes& b) {
  fs::path path = WorkDir() / name;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
  return path.string();
}

// One frame: its header and a body that holds no sync byte.
struct Frame {
  std::uint8_t id;        // 1 MPEG-1, 0 MPEG-2
  std::uint8_t bitrateIndex;
  std::uint8_t padding;
};

// sampling_frequency codes by rate.
std::uint8_t RateCode(std::uint32_t rate) { return rate == 48000 || rate == 24000 ? 1 : rate == 32000 || rate == 16000 ? 2 : 0; }

// Length the walk gives a frame at the output rate.
std::uint32_t FrameLength(const Frame& f, std::uint32_t rate) {
  std::uint32_t len = mp3::BitRates[f.id][f.bitrateIndex] * 144000u / rate;
  if (f.id == 0) len /= 2;
  return len + f.padding;
}

struct Stream {
  Bytes bytes;
  std::vector<std::uint32_t> starts;  // offset of each frame's header
};

// `lead` bytes before the first frame (the audio data starts after them), the
// frames, then `tail`.
Stream MakeStream(std::uint32_t rate, std::uint32_t lead, const std::vector<Frame>& frames, const Bytes& tail = {}) {
  Stream s;
  s.bytes.assign(lead, 0x11);
  for (const Frame& f : frames) {
    s.starts.push_back(static_cast<std::uint32_t>(s.bytes.size()));
    s.bytes.push_back(0xFF);
    s.bytes.push_back(static_cast<std::uint8_t>(0xF2 | (f.id << 3) | 1));
    s.bytes.push_back(static_cast<std::uint8_t>((f.bitrateIndex << 4) | (RateCode(rate) << 2) | (f.padding << 1)));
    s.bytes.push_back(0xC4);
    std::uint32_t len = FrameLength(f, rate);
    for (std::uint32_t i = 4; i < len; ++i) s.bytes.push_back(static_cast<std::uint8_t>(i * 7 % 0xF0));
  }
  s.bytes.insert(s.bytes.end(), tail.begin(), tail.end());
  return s;
}

// The state a probe leaves for an MP3 track in the heard source, made the
// stream's as a track start makes it; the values a case needs are its own.
void PrepareMp3(const std::string& path, std::uint32_t rate, std::uint32_t dataStart, std::uint32_t frameCount,
                bool cbr = false, std::int32_t bitRate = 128000) {
  engine::InitRing();
  engine::CloseTrack();
  engine::TrackSource& t = engine::Heard();
  ASSERT_TRUE(engine::OpenMedia(t.file, path.c_str()));
  t.mp3 = true;
  t.mediaLength = engine::MediaSize(t.file);
  t.dataStart = dataStart;
  t.frameCount = frameCount;
  t.constantBitRate = cbr;
  t.bitRate = bitRate;
  t.format = {1, 2, rate, 4 * rate, 4, 16, 0};
  t.halfBytes = engine::Mp3HalfBytes;
  std::memset(t.frameIndex, 0, sizeof t.frameIndex);
  engine::BeginStream();
  scripted::Reset();
  engine::Placed.at = 0xDEAD;
  WalkBytes = 0;
}

std::vector<Frame> Cbr(std::size_t n, std::uint8_t id, std::uint8_t index) {
  std::vector<Frame> frames;
  for (std::size_t i = 0; i < n; ++i) frames.push_back({id, index, static_cast<std::uint8_t>(i % 3 == 1)});
  return frames;
}

// Frames of one bit rate padded as an encoder pads them: frame i starts at
// floor(i x the mean length + phase), so the padding bits vary as they must.
std::vector<Frame> Padded(std::size_t n, std::uint8_t id, std::uint8_t index, std::uint32_t rate, double phase) {
  const double mean = (id ? 144000.0 : 72000.0) * mp3::BitRates[id][index] / rate;
  const auto base = static_cast<std::uint32_t>(mean);
  std::vector<Frame> frames;
  for (std::size_t i = 0; i < n; ++i) {
    const auto a = static_cast<std::uint64_t>(std::floor(static_cast<double>(i) * mean + phase));
    const auto b = static_cast<std::uint64_t>(std::floor(static_cast<double>(i + 1) * mean + phase));
    frames.push_back({id, index, static_cast<std::uint8_t>(b - a - base)});
  }
  return frames;
}

// Where play must resume for target frame r: its header, or the end of the
// file past the last frame.
std::uint32_t ResumeFor(const Stream& s, std::uint32_t r) {
  return r < s.starts.size() ? s.starts[r] : static_cast<std::uint32_t>(s.bytes.size());
}

struct WalkCase {
  const char* what;
  std::uint8_t id;
  std::uint32_t rate;
  std::uint32_t frames;
  std::uint32_t x;
  std::uint32_t resumed;  // the frame play resumes with
  std::int32_t played;
};

class SeekWalk : public ::testing::TestWithParam<WalkCase> {};

// By the walk (no constant bit rate), and by computation over frames padded
// as an encoder pads them: the same frame.
TEST_P(SeekWalk, ResumesWithFrameNAndCountsFromFrameNMinusOne) {
  const WalkCase& c = GetParam();
  const std::uint32_t lead = 300;
  std::uint8_t index = c.id == 1 ? 9 : 8;  // 128 kbit/s, 64 kbit/s
  for (bool cbr : {false, true}) {
    Stream s = MakeStream(c.rate, lead, cbr ? Padded(c.frames, c.id, index, c.rate, 0.7) : Cbr(c.frames, c.id, index));
    PrepareMp3(Write(std::string("walk_") + std::to_string(c.x) + "_" + std::to_string(c.id) + ".mp3", s.bytes),
               c.rate, lead, c.frames, cbr, c.id == 1 ? 128000 : 64000);
    const std::string what = std::string(c.what) + (cbr ? ", computed" : ", walked");
    ASSERT_TRUE(engine::SeekToClick(c.x, Width)) << what;
    EXPECT_EQ(engine::Placed.at, ResumeFor(s, c.resumed)) << what;
    EXPECT_EQ(engine::Playback.playedFrames.load(), c.played) << what;
    if (cbr) {
      EXPECT_LT(WalkBytes.load(), 4096u) << what;
    }
    engine::CloseTrack();
  }
}

// 200 frames: x = 76 gives n = round(76 / 153 x 200) = round(99.35) = 99.
INSTANTIATE_TEST_SUITE_P(
    Mp3, SeekWalk,
    ::testing::Values(WalkCase{"x 0, MPEG-1", 1, 44100, 200, 0, 1, -1152},
                      WalkCase{"x 0, MPEG-2", 0, 22050, 200, 0, 1, -576},
                      WalkCase{"x 1: n = 1", 1, 44100, 200, 1, 1, 0},
                      WalkCase{"x 2: n = 3", 1, 44100, 200, 2, 3, 2 * 1152},
                      WalkCase{"x 76, MPEG-1", 1, 44100, 200, 76, 99, 98 * 1152},
                      WalkCase{"x 76, MPEG-2", 0, 22050, 200, 76, 99, 98 * 576},
                      WalkCase{"x 153: past the last frame", 1, 44100, 200, 153, 200, 199 * 1152},
                      WalkCase{"x past the strip counts as its end", 1, 44100, 200, 400, 200, 199 * 1152}));

// Constant bit rate at every rate and phase of the padding: every target frame
// is found exactly, reading a few kilobytes, whatever the file's length.
TEST(SeekComputed, EveryFrameExactlyWhateverThePadding) {
  struct Case {
    std::uint8_t id, index;
    std::uint32_t rate;
    double phase;
  };
  const Case cases[] = {{1, 9, 44100, 0.0}, {1, 9, 44100, 0.99}, {1, 14, 44100, 0.5}, {1, 1, 48000, 0.0},
                        {1, 5, 32000, 0.3}, {0, 8, 22050, 0.8},  {0, 1, 24000, 0.0},  {0, 14, 16000, 0.1}};
  for (const Case& c : cases) {
    const std::uint32_t frames = 3000;
    Stream s = MakeStream(c.rate, 417, Padded(frames, c.id, c.index, c.rate, c.phase));
    const std::string path = Write("computed.mp3", s.bytes);
    const std::string what = std::to_string(c.rate) + " Hz, index " + std::to_string(c.index) + ", phase " +
                             std::to_string(c.phase);
    for (std::uint32_t n = 0; n <= frames; n += 7) {
      PrepareMp3(path, c.rate, 417, frames, true, mp3::BitRates[c.id][c.index] * 1000);
      ASSERT_TRUE(engine::SeekToClick(n, static_cast<std::int32_t>(frames))) << what << ", n " << n;
      ASSERT_EQ(engine::Placed.at, ResumeFor(s, std::max(n, 1u))) << what << ", n " << n;
      ASSERT_LT(WalkBytes.load(), 4096u) << what << ", n " << n;
    }
  }
  engine::CloseTrack();
}

// Copies of one stream joined: the stream drifts from the mean by a part of a
// byte at each join. A frame within half a frame of the computed offset is
// taken; a stream of another bit rate there (a VBR stream with no frame
// count) sends the seek to the walk.
TEST(SeekComputed, ADriftedStreamGivesAFrameNearTheOffsetAnotherRateTheWalk) {
  std::vector<Frame> copy = Padded(77, 1, 9, 44100, 0.0);
  std::vector<Frame> frames;
  for (int i = 0; i < 40; ++i) frames.insert(frames.end(), copy.begin(), copy.end());
  Stream s = MakeStream(44100, 0, frames);
  const std::string path = Write("drifted.mp3", s.bytes);
  const double mean = 144000.0 * 128 / 44100;
  for (std::uint32_t n : {1u, 500u, 1999u, 3079u}) {
    PrepareMp3(path, 44100, 0, 3080, true, 128000);
    ASSERT_TRUE(engine::SeekToClick(n, 3080));
    EXPECT_NE(std::find(s.starts.begin(), s.starts.end(), engine::Placed.at), s.starts.end()) << "n " << n;
    EXPECT_LE(std::abs(engine::Placed.at - n * mean), mean / 2 + 1) << "n " << n;
    EXPECT_LT(WalkBytes.load(), 4096u);
  }
  // The probe took 160 kbit/s for the stream's rate: no frame of it is near.
  PrepareMp3(path, 44100, 0, 3080, true, 160000);
  ASSERT_TRUE(engine::SeekToClick(1999, 3080));
  EXPECT_EQ(engine::Placed.at, s.starts[1999]);
  EXPECT_GT(WalkBytes.load(), s.starts[1998]) << "not walked from the start";
  engine::CloseTrack();
}

// A long VBR stream: the first walk goes from the start and notes the
// offsets it passes; every later walk starts from the nearest noted frame,
// and lands where a walk from the start lands.
TEST(SeekIndex, BoundsEveryWalkAfterTheFirst) {
  constexpr std::uint8_t Mix[] = {1, 3, 2, 5, 1, 4, 2};  // 32 to 64 kbit/s
  std::vector<Frame> frames;
  const std::uint32_t count = 200000;  // 16 frames an entry
  for (std::uint32_t i = 0; i < count; ++i) frames.push_back({1, Mix[i % 7], static_cast<std::uint8_t>(i % 5 == 2)});
  Stream s = MakeStream(44100, 1000, frames);
  const std::string path = Write("index.mp3", s.bytes);
  PrepareMp3(path, 44100, 1000, count);
  const auto size = static_cast<std::uint64_t>(s.bytes.size());
  struct Click {
    std::uint32_t x;
    std::uint64_t most;  // bytes the walk may read
  };
  const Click clicks[] = {{138, size},  // the first: from the start to 90 %
                          {15, 2 * engine::WalkReadBytes},
                          {138, 2 * engine::WalkReadBytes},
                          {100, 2 * engine::WalkReadBytes},
                          {145, size / 20}};  // beyond the furthest walk: from there
  for (const Click& c : clicks) {
    WalkBytes = 0;
    ASSERT_TRUE(engine::SeekToClick(c.x, Width)) << "x " << c.x;
    const auto n = static_cast<std::uint32_t>(std::nearbyint(c.x * double{count} / Width));
    EXPECT_EQ(engine::Placed.at, s.starts[n]) << "x " << c.x;
    EXPECT_LE(WalkBytes.load(), c.most) << "x " << c.x;
    EXPECT_GT(WalkBytes.load(), 0u);
  }
  // A new track forgets the offsets.
  std::memset(engine::Heard().frameIndex, 0, sizeof engine::Heard().frameIndex);
  WalkBytes = 0;
  ASSERT_TRUE(engine::SeekToClick(15, Width));
  EXPECT_GT(WalkBytes.load(), s.starts[19000]);
  engine::CloseTrack();
}

// Xing frames count the frames of a VBR stream; the probe then leaves the
// placing to the walk. lame's and ffmpeg's Info frame counts those of a
// stream of constant bit rate, which is placed by computation at the audio's
// rate (the Info frame may have another), and so is a stream without a count
// over frames of one bit rate.
TEST(SeekIndex, TheProbeTellsTheWalkFromTheComputation) {
  // 0: a Xing count; 1: no count over frames of three bit rates; 2: no count
  // over frames of one; 3: an Info count in a frame of a higher bit rate.
  for (int kind : {0, 1, 2, 3}) {
    const bool tagged = kind == 0 || kind == 3;
    std::vector<Frame> frames = {{1, static_cast<std::uint8_t>(kind == 3 ? 11 : 9), 0}};
    for (int i = 0; i < 400; ++i) frames.push_back({1, static_cast<std::uint8_t>(kind == 1 ? 9 + i % 3 : 9), 0});
    Stream s = MakeStream(44100, 0, frames);
    if (kind == 0) std::copy_n("Xing\0\0\0\x01\0\0\x01\x91", 12, s.bytes.begin() + 36);  // 401 frames
    if (kind == 3) std::copy_n("Info\0\0\0\x01\0\0\x01\x90", 12, s.bytes.begin() + 36);  // 400 frames
    const std::string path = Write("xing.mp3", s.bytes);
    engine::InitRing();
    engine::CloseTrack();
    ASSERT_TRUE(engine::OpenMedia(engine::Heard().file, path.c_str()));
    engine::Heard().mediaLength = engine::MediaSize(engine::Heard().file);
    ASSERT_TRUE(engine::Mp3Probe(engine::Heard()));
    EXPECT_EQ(engine::Heard().constantBitRate, kind >= 2) << kind;
    if (!tagged) continue;
    if (kind == 3) {
      EXPECT_EQ(engine::Heard().bitRate, 128000) << "the audio's rate, not the Info frame's";
    }
    EXPECT_EQ(engine::Heard().frameCount, kind == 0 ? 401u : 400u);
    engine::InitRing();
    engine::BeginStream();
    std::memset(engine::Heard().frameIndex, 0, sizeof engine::Heard().frameIndex);
    WalkBytes = 0;
    ASSERT_TRUE(engine::SeekToClick(76, Width));
    // round(76 / 153 x 401) = round(76 / 153 x 400) = 199, counted from the
    // frame after the tag frame.
    EXPECT_EQ(engine::Placed.at, s.starts[200]) << kind;
    // The computation reads about a frame; the walk to frame 199 all of them.
    if (kind == 3) {
      EXPECT_LT(WalkBytes.load(), 1000u);
    } else {
      EXPECT_GT(WalkBytes.load(), s.starts[200]);
    }
  }
  engine::CloseTrack();
}

// Each failure leaves the position alone and play as it was.
struct AbandonCase {
  const char* what;
  Stream stream;
  std::uint32_t frameCount;
};

class SeekAbandoned : public ::testing::TestWithParam<int> {};

AbandonCase MakeAbandonCase(int which) {
  switch (which) {
    case 0: {
      // A frame count beyond the real one, with an ID3v1 tag after the frames.
      Bytes tag(128, 0x20);
      tag[0] = 'T', tag[1] = 'A', tag[2] = 'G';
      return {"ID3v1 after the last frame", MakeStream(44100, 0, Cbr(50, 1, 9), tag), 80};
    }
    case 1: {
      Stream s = MakeStream(44100, 0, Cbr(50, 1, 9));
      s.bytes[s.starts[20] + 1] = 0xE2;  // damaged sync
      return {"damaged header in the walk", s, 50};
    }
    case 2: {
      auto frames = Cbr(50, 1, 9);
      frames[10].bitrateIndex = 0;  // free format: no length in the header
      return {"bitrate_index 0", MakeStream(44100, 0, frames), 50};
    }
    default: {
      auto frames = Cbr(50, 1, 9);
      frames[10] = {1, 15, 1};
      return {"bitrate_index 15 with padding", MakeStream(44100, 0, frames), 50};
    }
  }
}

TEST_P(SeekAbandoned, ChangesNothing) {
  AbandonCase c = MakeAbandonCase(GetParam());
  PrepareMp3(Write("abandon_" + std::to_string(GetParam()) + ".mp3", c.stream.bytes), 44100, 0, c.frameCount);
  scripted::D.playing = true;
  engine::SeekFrom(engine::Heard().file, 3333);
  EXPECT_FALSE(engine::SeekToClick(Width, Width)) << c.what;
  EXPECT_EQ(engine::SeekBy(engine::Heard().file, 0), 3333) << c.what;
  EXPECT_EQ(engine::Playback.playedFrames.load(), 0) << c.what;
  EXPECT_EQ(engine::Placed.at, 0xDEADu) << c.what;
  EXPECT_EQ(scripted::D.stops, 0) << c.what;
  EXPECT_TRUE(scripted::D.playing) << c.what;
  engine::CloseTrack();
}

INSTANTIATE_TEST_SUITE_P(Mp3, SeekAbandoned, ::testing::Range(0, 4));

TEST(SeekWalk, FrameCountFarBeyondTheFileEndsAtTheEndOfTheFile) {
  // Counting the last header again at the end of the file would walk a
  // thousand million times; the walk stops at the end instead.
  Stream s = MakeStream(44100, 0, Cbr(40, 1, 9));
  PrepareMp3(Write("beyond.mp3", s.bytes), 44100, 0, 1000000000);
  auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(engine::SeekToClick(Width, Width));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
  EXPECT_GE(engine::Placed.at, s.bytes.size());
  engine::CloseTrack();
}

TEST(SeekWalk, ReadsFromDataStartWhateverTheFilePosition) {
  // The lead holds a header-like pattern: a walk that started anywhere but
  // DataStart would count it.
  Stream s = MakeStream(44100, 417, Cbr(30, 1, 9));
  std::copy(s.bytes.begin() + 417, s.bytes.begin() + 834, s.bytes.begin());
  PrepareMp3(Write("lead.mp3", s.bytes), 44100, 417, 30);
  engine::SeekFrom(engine::Heard().file, 0);
  ASSERT_TRUE(engine::SeekToClick(0, Width));
  EXPECT_EQ(engine::Placed.at, s.starts[1]);
  engine::CloseTrack();
}

// WAV: a byte position, a multiple of 4, counted from the data chunk and cut
// to a whole frame of the file; the count is of the output's bytes.
struct WavCase {
  std::uint32_t mediaLength;
  std::uint32_t x, width;
  std::int32_t position;
  std::uint16_t fileAlign = 4, outputAlign = 4;
  std::int32_t played = -1;  // -1: the position
  std::uint16_t bits = 16;
};

TEST(SeekWav, BytePositionRoundedThenCutToAFrame) {
  const WavCase cases[] = {
      {2000000, 625001, 1250000, 1000000},  // f = 0.5000008: 1,000,001.6 -> 1,000,002 -> 1,000,000
      {2000000, 0, 153, 0},
      {2000000, 153, 153, 2000000},
      {1999999, 153, 153, 1999996},
      {529200, 76, 153, 262868},  // 262,870.6 -> 262,871 -> 262,868
      // 24-bit stereo played as 16-bit: frame 43,811 of 6 bytes, 4 bytes each played.
      {529200, 76, 153, 262866, 6, 4, 175244, 24},
      // 64-bit float mono: frame 32,858 of 8 bytes, played as 2.
      {529200, 76, 153, 262864, 8, 2, 65716, 64},
      // 16-bit 5.1 played as stereo: frame 21,905 of 12 bytes.
      {529200, 76, 153, 262860, 12, 4, 87620},
      // 8 channels of 64-bit float: frame 4,107 of 64 bytes.
      {529200, 76, 153, 262848, 64, 4, 16428, 64},
  };
  Bytes file(64, 0);
  std::string path = Write("seek.wav", file);
  for (const WavCase& c : cases) {
    PrepareMp3(path, 44100, 44, 1);
    engine::Heard().mp3 = false;
    engine::Heard().mediaLength = c.mediaLength;
    engine::Heard().dataStart = 44;
    engine::Heard().sourceBlockAlign = c.fileAlign;
    engine::Heard().samplesPerBlock = 1;  // PCM
    engine::Heard().sourceBits = c.bits;
    engine::Heard().sourceChannels = static_cast<std::uint16_t>(8 * c.fileAlign / c.bits);
    engine::Heard().format.nBlockAlign = c.outputAlign;
    engine::BeginStream();
    ASSERT_TRUE(engine::SeekToClick(c.x, static_cast<std::int32_t>(c.width)));
    EXPECT_EQ(engine::Playback.playedFrames.load(), c.position / c.fileAlign) << c.x << "/" << c.width;
    EXPECT_EQ(engine::Placed.at, 44u + c.position) << c.x << "/" << c.width;
  }
  engine::CloseTrack();
}

// The restart waits for the production under way before it places the file.
TEST(SeekToClick, TheRestartWaitsForTheProductionUnderWay) {
  for (bool mp3 : {false, true}) {
    Stream s = MakeStream(44100, 0, Cbr(200, 1, 9));
    PrepareMp3(Write("wait.mp3", s.bytes), 44100, 0, 200);
    if (!mp3) engine::Heard().mp3 = false;
    engine::Heard().sourceBlockAlign = 4;  // as 16-bit stereo WAV
    engine::Heard().samplesPerBlock = 1;
    engine::Heard().sourceBits = 16;
    engine::SeekFrom(engine::Heard().file, 1000);
    std::future<bool> seek;
    {
      // The streaming thread holds StreamUse for a production; the window's
      // seek takes it as the shell does.
      std::lock_guard producing(engine::StreamUse);
      seek = std::async(std::launch::async, [] {
        engine::LockGuard use(engine::StreamUse);
        return engine::SeekToClick(76, Width);
      });
      EXPECT_EQ(seek.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout);
      EXPECT_EQ(engine::SeekBy(engine::Heard().file, 0), 1000) << "the seek moved the file during a production";
    }
    EXPECT_TRUE(seek.get());
    const auto wav = static_cast<std::uint32_t>(std::nearbyint(76.0 / Width * static_cast<double>(s.bytes.size()))) & ~3u;
    EXPECT_EQ(engine::Placed.at, mp3 ? s.starts[99] : wav);
    engine::CloseTrack();
  }
}

// The walk as it was first written: four bytes read and the file pointer
// moved once per frame. The walk in blocks must reach what this reaches: the
// header of frame max(n, 1), or the end of the file.
struct WalkResult {
  bool moved;
  std::int64_t resumeAt;
};

WalkResult ReferenceWalk(const Bytes& file, std::uint32_t dataStart, std::int64_t n, std::uint32_t rate) {
  std::int64_t pos = dataStart;
  for (std::int64_t frame = 0; frame < std::max<std::int64_t>(n, 1); ++frame) {
    if (pos + 4 > static_cast<std::int64_t>(file.size())) break;
    const std::uint8_t* h = file.data() + pos;
    if (h[0] != 0xFF || (h[1] & 0xF6) != 0xF2) return {false, 0};
    std::uint32_t id = (h[1] >> 3) & 1, kbps = mp3::BitRates[id][h[2] >> 4];
    if (kbps == 0) return {false, 0};
    std::uint32_t len = kbps * 144000 / rate;
    if (id == 0) len /= 2;
    pos += len + ((h[2] >> 1) & 1);
  }
  return {true, pos};
}

// MPEG-1 frames at 44.1 kHz whose headers begin at the given offsets (each
// at least 12,100 bytes after the one before), then `tail` more bytes of
// frames (at least 12,100); the stream starts at `lead`.
Stream StreamWithHeadersAt(std::uint32_t lead, const std::vector<std::uint32_t>& offsets, std::uint32_t tail) {
  std::vector<Frame> frames;
  std::uint32_t size = lead;
  auto add = [&](Frame f) {
    frames.push_back(f);
    size += FrameLength(f, 44100);
  };
  auto reach = [&](std::uint32_t to) {
    // Mixed bit rates while far, then 104- and 105-byte frames to land exactly.
    constexpr std::uint8_t Mix[] = {9, 14, 5, 11, 9, 3};
    for (std::size_t i = 0; to - size > 12100; ++i) add({1, Mix[i % 6], static_cast<std::uint8_t>(i % 4 == 1)});
    std::uint32_t r = to - size, m = (r + 104) / 105;
    for (std::uint32_t i = 0; i < m; ++i) add({1, 1, static_cast<std::uint8_t>(i < r - 104 * m)});
  };
  for (std::uint32_t at : offsets) reach(at);
  reach(size + tail);
  Stream s = MakeStream(44100, lead, frames);
  for (std::uint32_t at : offsets)
    EXPECT_NE(std::find(s.starts.begin(), s.starts.end(), at), s.starts.end()) << "no header at " << at;
  return s;
}

// Headers that cross the end of a block, or begin right at it or right before
// it, and files that end inside a header or at the end of a block: every
// target around them is reached as the four-byte walk reached it.
TEST(SeekWalk, BlockEndsAndFileEndsGiveTheSameFrame) {
  constexpr std::uint32_t W = engine::WalkReadBytes, Lead = 300;
  // Each block starts at the header the walk stood on when it read it.
  const std::uint32_t h1 = Lead + W - 2;  // crosses the end of the first block
  const std::uint32_t h2 = h1 + W;        // begins where the second block ends
  const std::uint32_t h3 = h2 + W - 4;    // the last four bytes of the third block
  struct FileCase {
    const char* what;
    Stream stream;
  };
  Stream base = StreamWithHeadersAt(Lead, {h1, h2, h3}, 20000);
  Stream cut = base;  // ends two bytes into a header
  cut.bytes.push_back(0xFF);
  cut.bytes.push_back(0xFB);
  Stream crossing = StreamWithHeadersAt(Lead, {h1, h2, h3, h3 + W - 1}, 20000);
  crossing.bytes.resize(h3 + W + 1);  // ends inside the header that crosses the block end
  Stream exact = StreamWithHeadersAt(Lead, {h1, h2}, W);  // the last block read is whole, and nothing follows
  Stream damaged = base;
  damaged.bytes[h1 + 2] |= 0xF0;  // bitrate_index 15 in the part of the header in the next block
  const FileCase files[] = {{"whole frames", base},
                            {"ends in a header", cut},
                            {"ends in a header across a block end", crossing},
                            {"ends at a block end", exact},
                            {"damaged across a block end", damaged}};
  for (const FileCase& c : files) {
    const auto& starts = c.stream.starts;
    const auto frames = static_cast<std::uint32_t>(starts.size());
    const std::uint32_t count = frames + 3;  // beyond the real count: the end-of-file rules
    std::vector<std::uint32_t> targets = {0, 1, 2};
    for (std::uint32_t h : {h1, h2, h3, h3 + W - 1}) {
      auto at = static_cast<std::uint32_t>(std::find(starts.begin(), starts.end(), h) - starts.begin());
      for (std::uint32_t k = at > 3 ? at - 3 : 0; k < std::min(at + 4, frames); ++k) targets.push_back(k + 1);
    }
    for (std::uint32_t n = frames - 3; n <= count; ++n) targets.push_back(n);
    const std::string path = Write("blocks.mp3", c.stream.bytes);
    for (std::uint32_t n : targets) {
      PrepareMp3(path, 44100, Lead, count);
      WalkResult want = ReferenceWalk(c.stream.bytes, Lead, n, 44100);
      const std::string where = std::string(c.what) + ", n " + std::to_string(n);
      ASSERT_EQ(engine::SeekToClick(n, static_cast<std::int32_t>(count)), want.moved) << where;
      if (want.moved) {
        EXPECT_EQ(engine::Placed.at, want.resumeAt) << where;
        EXPECT_EQ(engine::Playback.playedFrames.load(), (std::int64_t{n} - 1) * 1152) << where;
      } else {
        EXPECT_EQ(engine::Placed.at, 0xDEADu) << where;
      }
      engine::CloseTrack();
    }
  }
}

// The producer reads on while the walk runs: the walk neither waits for the
// file lock nor moves the producer's file position.
TEST(SeekToClick, TheWalkLeavesTheProducersFileAlone) {
  Stream s = MakeStream(44100, 0, Cbr(20000, 1, 9));  // 8 MB, then a damaged header
  s.bytes.push_back(0xFF);
  s.bytes.push_back(0x00);
  s.bytes.push_back(0x00);
  s.bytes.push_back(0x00);
  PrepareMp3(Write("producer.mp3", s.bytes), 44100, 0, 30000);
  engine::SeekFrom(engine::Heard().file, 0);
  auto walk = std::async(std::launch::async, [] { return engine::SeekToClick(Width, Width); });
  std::size_t at = 0, reads = 0;
  std::uint8_t chunk[4096];
  while (walk.wait_for(std::chrono::seconds(0)) != std::future_status::ready && reads < 1000000) {
    std::uint32_t got = engine::ReadBytes(engine::Heard().file, chunk, sizeof chunk);
    ASSERT_TRUE(std::equal(chunk, chunk + got, s.bytes.begin() + static_cast<std::ptrdiff_t>(at)))
        << "the producer read other bytes at " << at;
    at += got;
    ++reads;
    if (at == s.bytes.size()) at = static_cast<std::size_t>(engine::SeekFrom(engine::Heard().file, 0));
  }
  const bool walked = walk.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
  const std::int32_t position = engine::SeekBy(engine::Heard().file, 0);
  ASSERT_TRUE(walked) << "the walk did not end";
  EXPECT_FALSE(walk.get());
  EXPECT_EQ(position, static_cast<std::int32_t>(at));
  engine::CloseTrack();
}

// The old position is not played out: play stops, and the stream is primed
// at the new point, also when the producer had met the end of the data.
// (The frames here hold no sound: what the priming decodes is not looked at.)
TEST(SeekToClick, PrimesTheStreamAtTheNewPoint) {
  Stream s = MakeStream(44100, 0, Cbr(200, 1, 9));
  const std::string path = Write("restart.mp3", s.bytes);
  for (int ending = 0; ending < 2; ++ending) {
    PrepareMp3(path, 44100, 0, 200);
    scripted::D.playing = true;
    while (ending && !engine::Playback.endPending) engine::ProduceHalf();
    ASSERT_TRUE(engine::SeekToClick(76, Width));
    EXPECT_FALSE(scripted::D.playing) << "the old position played on";
    EXPECT_EQ(scripted::D.plays, 0) << "the caller starts the sound";
    EXPECT_EQ(engine::Playback.playedFrames.load(), 98 * 1152);
  }
  engine::CloseTrack();
}

TEST(SeekToClick, NoScaleNoSeek) {
  EXPECT_FALSE(engine::SeekToClick(10, 0));
}

}  // namespace

namespace {

// The resync on a stream lame made: after a seek the producer carries on from
// the frames after the target, and once the reservoir and the filter
// histories have refilled its output is the track's own PCM from there.
class Mp3Resync : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { mp3::BuildTables(); }

  std::string MakeMp3(const char* name, std::uint32_t rate, const char* options, bool tagged = false) {
    // 6 s of a tone that glides, left and right apart, so no stretch repeats.
    std::uint32_t frames = rate * 6;
    Bytes raw(frames * 4);
    double phase = 0;
    for (std::uint32_t i = 0; i < frames; ++i) {
      phase += 2 * 3.14159265358979 * (200.0 + 600.0 * i / frames) / rate;
      auto l = static_cast<std::int16_t>(9000 * std::sin(phase));
      auto r = static_cast<std::int16_t>(7000 * std::sin(1.5 * phase + 0.3));
      raw[4 * i] = l & 0xFF, raw[4 * i + 1] = (l >> 8) & 0xFF;
      raw[4 * i + 2] = r & 0xFF, raw[4 * i + 3] = (r >> 8) & 0xFF;
    }
    std::string in = Write(std::string(name) + ".raw", raw);
    std::string out = (WorkDir() / (std::string(name) + ".mp3")).string();
    std::string khz = rate == 44100 ? "44.1" : "22.05";
    std::string cmd = "lame --quiet -r -s " + khz + " --bitwidth 16 --signed --little-endian " + (tagged ? "" : "-t ") + options + " '" +
                      in + "' '" + out + "'";
    if (std::system(cmd.c_str()) != 0) return {};
    return out;
  }

  void Open(const std::string& path) {
    scripted::Reset();  // no buffer: a restart fills the ring only
    engine::InitRing();
    ASSERT_TRUE(engine::LoadTrack(path.c_str(), true));
  }

  // One ring half, produced as the streaming cycle does.
  Bytes Produce() {
    std::uint8_t* at = engine::Playback.ring.writePos;
    engine::ProduceHalf();
    return Bytes(at, at + engine::Playback.halfBytes);
  }

  Bytes DecodeAll(const std::string& path) {
    Open(path);
    Bytes pcm;
    while (!engine::Playback.endPending) {
      Bytes h = Produce();
      pcm.insert(pcm.end(), h.begin(), h.end());
    }
    return pcm;
  }

  // Byte offset of `piece` in `whole`, searched at whole granules (at every
  // sample frame when `step` is 4: a track whose delay and padding are cut);
  // -1 if absent.
  static std::int64_t Find(const Bytes& whole, const Bytes& piece, std::size_t step = 2304, std::size_t from = 0) {
    for (std::size_t at = from; at + piece.size() <= whole.size(); at += step)
      if (std::equal(piece.begin(), piece.end(), whole.begin() + static_cast<std::ptrdiff_t>(at)))
        return static_cast<std::int64_t>(at);
    return -1;
  }

  // `cut`: bytes of the track's output before the target that its tag's
  // delay and padding leave out, at most.
  void SeekAndCompare(const std::string& path, std::uint32_t bytesPerFrame, std::uint32_t x = 76, std::int64_t cut = 0) {
    Bytes reference = DecodeAll(path);
    ASSERT_FALSE(reference.empty());
    Open(path);
    Produce();
    Produce();
    Produce();
    const std::uint32_t n = static_cast<std::uint32_t>(std::nearbyint(x * 1.0 / Width * engine::Heard().frameCount));
    ASSERT_TRUE(engine::SeekToClick(x, Width));
    EXPECT_EQ(engine::Playback.playedFrames.load(), static_cast<std::int32_t>((n - 1) * bytesPerFrame / 4));
    // The restart produced the ring's two halves; the third, once the
    // reservoir and the filter histories have refilled, is the track's own.
    EXPECT_EQ(engine::Playback.ring.writePos, engine::Playback.ring.base);
    Bytes settled = Produce();
    // A joined file's two parts hold the same sound: searched from the
    // earliest place it may stand.
    const std::int64_t earliest = cut == 0 ? 0 : std::int64_t{n} * bytesPerFrame - cut + 2 * engine::Playback.halfBytes;
    std::int64_t at = Find(reference, settled, cut != 0 ? 4 : 2304, static_cast<std::size_t>(earliest));
    ASSERT_GE(at, 0) << "the output after the seek is not the track's PCM";
    // The first half after the seek starts at frame n, plus the frames passed
    // over while the reservoir refills.
    std::int64_t first = at - 2 * static_cast<std::int64_t>(engine::Playback.halfBytes);
    EXPECT_GE(first, std::int64_t{n} * bytesPerFrame - cut);
    EXPECT_LE(first, std::int64_t{n + 3} * bytesPerFrame);
    engine::CloseTrack();
  }
};

TEST_F(Mp3Resync, Mpeg1GoesOnFromTheTargetFrame) {
  std::string path = MakeMp3("resync1", 44100, "--cbr -b 128");
  ASSERT_FALSE(path.empty()) << "lame failed";
  SeekAndCompare(path, 4608);
}

TEST_F(Mp3Resync, Mpeg2GoesOnFromTheTargetFrame) {
  std::string path = MakeMp3("resync2", 22050, "--cbr -b 64");
  ASSERT_FALSE(path.empty()) << "lame failed";
  SeekAndCompare(path, 2304);
}

// Two lame files joined, each with its Info frame: the count is of the
// whole, and a click in the second part (computed at constant bit rate,
// walked in VBR) plays on from there.
TEST_F(Mp3Resync, AJoinedFileGoesOnFromATargetInItsSecondPart) {
  for (const char* options : {"--cbr -b 128", "-V 4"}) {
    SCOPED_TRACE(options);
    std::string first = MakeMp3("joined_a", 44100, options, true), second = MakeMp3("joined_b", 44100, options, true);
    ASSERT_FALSE(first.empty() || second.empty()) << "lame failed";
    const std::string path = (WorkDir() / "joined.mp3").string();
    ASSERT_EQ(std::system(("cat '" + first + "' '" + second + "' > '" + path + "'").c_str()), 0);
    Open(path);
    EXPECT_NEAR(engine::Heard().frameCount, 2 * 6 * 44100 / 1152.0, 6.0) << "the count is not the whole file's";
    engine::CloseTrack();
    // The first part's delay (576 + 529) and padding (under a frame) are cut.
    SeekAndCompare(path, 4608, 120, (1105 + 1152) * 4);
  }
}

TEST_F(Mp3Resync, SeekToTheEndEndsTheTrack) {
  std::string path = MakeMp3("resync_end", 44100, "--cbr -b 128");
  ASSERT_FALSE(path.empty()) << "lame failed";
  Open(path);
  Produce();
  Produce();
  ASSERT_TRUE(engine::SeekToClick(Width, Width));
  for (int i = 0; i < 4 && !engine::Playback.endPending; ++i) Produce();
  EXPECT_TRUE(engine::Playback.endPending);
  engine::CloseTrack();
}

}  // namespace

namespace {

// A seek made after the window has run dry, before the end is declared,
// plays on from the target; the next track starts clean all the same.
TEST_F(Mp3Resync, ASeekAsTheWindowRunsDryPlaysOnAndLeavesNothingForTheNext) {
  std::string first = MakeMp3("late_first", 44100, "--cbr -b 128");
  std::string second = MakeMp3("late_second", 22050, "--cbr -b 64");
  ASSERT_FALSE(first.empty() || second.empty()) << "lame failed";
  Bytes reference = DecodeAll(second);
  Open(first);
  for (int i = 0; i < 100 && engine::Playback.emptyHalves == 0; ++i) Produce();
  ASSERT_EQ(engine::Playback.emptyHalves, 1) << "the window never ran dry";
  ASSERT_TRUE(engine::SeekToClick(76, Width));
  EXPECT_FALSE(engine::Playback.endPending);
  EXPECT_EQ(engine::Playback.emptyHalves, 0);
  EXPECT_TRUE(std::any_of(engine::Playback.ring.midPos, engine::Playback.ring.midPos + engine::Playback.halfBytes, [](std::uint8_t b) { return b != 0; }))
      << "nothing after the seek";

  scripted::Reset();
  engine::Hooks = {nullptr, nullptr};
  engine::CloseTrack();
  ASSERT_TRUE(engine::OpenTrack(second.c_str()));
  // OpenTrack produced ring halves 0 and 1, which the buffer is given.
  // The track starts from silence, so it is its own from its first byte.
  const std::uint32_t h = engine::Playback.halfBytes;
  ASSERT_GE(reference.size(), 2 * h);
  EXPECT_TRUE(std::equal(engine::Playback.ring.base, engine::Playback.ring.base + h, reference.begin()))
      << "the next track did not start at its start";
  EXPECT_TRUE(std::equal(engine::Playback.ring.midPos, engine::Playback.ring.midPos + h, reference.begin() + h))
      << "the next track's second half is not its own";
  engine::CloseTrack();
}

}  // namespace
