// The seek on real files: the WAV byte position, the MP3 frame walk over a
// hand-made frame sequence (its edge cases and its failures), the walk kept
// apart from a production, and the resync on a stream lame encoded.
#include <gtest/gtest.h>

#include <atomic>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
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
#include "engine/seek.h"
#include "engine/streaming.h"
#include "mp3/frame.h"
#include "scripted_device.h"

namespace {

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
    std::uint8_t sf = 0;  // 44100 / 22050
    s.bytes.push_back(0xFF);
    s.bytes.push_back(static_cast<std::uint8_t>(0xF2 | (f.id << 3) | 1));
    s.bytes.push_back(static_cast<std::uint8_t>((f.bitrateIndex << 4) | (sf << 2) | (f.padding << 1)));
    s.bytes.push_back(0xC4);
    std::uint32_t len = FrameLength(f, rate);
    for (std::uint32_t i = 4; i < len; ++i) s.bytes.push_back(static_cast<std::uint8_t>(i * 7 % 0xF0));
  }
  s.bytes.insert(s.bytes.end(), tail.begin(), tail.end());
  return s;
}

// The state a probe leaves for an MP3 track whose decoder last saw header `id`.
void PrepareMp3(const std::string& path, std::uint32_t rate, std::uint32_t dataStart, std::uint32_t frameCount,
                std::uint8_t id) {
  engine::CloseMedia();
  ASSERT_TRUE(engine::OpenMedia(path.c_str()));
  engine::PlayerFlags = 0;
  engine::SetFlag(engine::IsMp3);
  engine::MediaLength = engine::MediaSize();
  engine::DataStart = dataStart;
  engine::FrameCount = frameCount;
  engine::OutputFormat = {1, 2, rate, 4 * rate, 4, 16, 0};
  mp3::Header.ID = id;
  engine::ResyncSkip = 0xDEAD;
  engine::PlayedBytes = 12345;
}

std::vector<Frame> Cbr(std::size_t n, std::uint8_t id, std::uint8_t index) {
  std::vector<Frame> frames;
  for (std::size_t i = 0; i < n; ++i) frames.push_back({id, index, static_cast<std::uint8_t>(i % 3 == 1)});
  return frames;
}

struct WalkCase {
  const char* what;
  std::uint8_t id;
  std::uint32_t rate;
  std::uint32_t frames;
  std::uint32_t x;
  std::uint32_t target;  // frame whose header the walk stops after
  std::int32_t played;
};

class SeekWalk : public ::testing::TestWithParam<WalkCase> {};

TEST_P(SeekWalk, StopsAfterTheHeaderOfFrameNMinusOne) {
  const WalkCase& c = GetParam();
  const std::uint32_t lead = 300;
  std::uint8_t index = c.id == 1 ? 9 : 8;  // 128 kbit/s, 64 kbit/s
  Stream s = MakeStream(c.rate, lead, Cbr(c.frames, c.id, index));
  PrepareMp3(Write(std::string("walk_") + std::to_string(c.x) + "_" + std::to_string(c.id) + ".mp3", s.bytes), c.rate,
             lead, c.frames, c.id);
  engine::SeekFrom(5000);

  ASSERT_TRUE(engine::SeekToClick(c.x, Width)) << c.what;
  EXPECT_EQ(engine::SeekBy(0), static_cast<std::int32_t>(s.starts[c.target] + 4)) << c.what;
  Frame f{c.id, index, static_cast<std::uint8_t>(c.target % 3 == 1)};
  EXPECT_EQ(engine::ResyncSkip, FrameLength(f, c.rate) - 4) << c.what;
  EXPECT_EQ(engine::PlayedBytes.load(), c.played) << c.what;
  EXPECT_TRUE(engine::HasFlag(engine::ResyncPending)) << c.what;
  engine::CloseMedia();
}

// 200 frames: x = 76 gives n = round(76 / 153 x 200) = round(99.35) = 99.
INSTANTIATE_TEST_SUITE_P(
    Mp3, SeekWalk,
    ::testing::Values(WalkCase{"x 0, MPEG-1", 1, 44100, 200, 0, 0, -4608},
                      WalkCase{"x 0, MPEG-2", 0, 22050, 200, 0, 0, -2304},
                      WalkCase{"x 1: n = 1", 1, 44100, 200, 1, 0, 0},
                      WalkCase{"x 2: n = 3", 1, 44100, 200, 2, 2, 2 * 4608},
                      WalkCase{"x 76, MPEG-1", 1, 44100, 200, 76, 98, 98 * 4608},
                      WalkCase{"x 76, MPEG-2", 0, 22050, 200, 76, 98, 98 * 2304},
                      WalkCase{"x 153: the last frame", 1, 44100, 200, 153, 199, 199 * 4608},
                      WalkCase{"x past the strip counts as its end", 1, 44100, 200, 400, 199, 199 * 4608}));

// Each failure leaves the file where the producer had it and changes nothing else.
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

TEST_P(SeekAbandoned, RestoresThePositionAndChangesNothing) {
  AbandonCase c = MakeAbandonCase(GetParam());
  PrepareMp3(Write("abandon_" + std::to_string(GetParam()) + ".mp3", c.stream.bytes), 44100, 0, c.frameCount, 1);
  engine::SeekFrom(3333);
  EXPECT_FALSE(engine::SeekToClick(Width, Width)) << c.what;
  EXPECT_EQ(engine::SeekBy(0), 3333) << c.what;
  EXPECT_EQ(engine::PlayedBytes.load(), 12345) << c.what;
  EXPECT_EQ(engine::ResyncSkip, 0xDEADu) << c.what;
  EXPECT_FALSE(engine::HasFlag(engine::ResyncPending)) << c.what;
  engine::CloseMedia();
}

INSTANTIATE_TEST_SUITE_P(Mp3, SeekAbandoned, ::testing::Range(0, 4));

TEST(SeekWalk, FrameCountFarBeyondTheFileEndsAtTheEndOfTheFile) {
  // Counting the last header again at the end of the file would walk a
  // thousand million times; the walk stops at the end instead.
  Stream s = MakeStream(44100, 0, Cbr(40, 1, 9));
  PrepareMp3(Write("beyond.mp3", s.bytes), 44100, 0, 1000000000, 1);
  auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(engine::SeekToClick(Width, Width));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
  EXPECT_GE(engine::SeekBy(0), static_cast<std::int32_t>(s.bytes.size()));
  EXPECT_TRUE(engine::HasFlag(engine::ResyncPending));
  engine::CloseMedia();
}

TEST(SeekWalk, ReadsFromDataStartWhateverTheFilePosition) {
  // The lead holds a header-like pattern: a walk that started anywhere but
  // DataStart would count it.
  Stream s = MakeStream(44100, 417, Cbr(30, 1, 9));
  std::copy(s.bytes.begin() + 417, s.bytes.begin() + 834, s.bytes.begin());
  PrepareMp3(Write("lead.mp3", s.bytes), 44100, 417, 30, 1);
  engine::SeekFrom(0);
  ASSERT_TRUE(engine::SeekToClick(0, Width));
  EXPECT_EQ(engine::SeekBy(0), 417 + 4);
  engine::CloseMedia();
}

// WAV: a byte position, a multiple of 4, counted from the data chunk.
struct WavCase {
  std::uint32_t mediaLength;
  std::uint32_t x, width;
  std::int32_t position;
};

TEST(SeekWav, BytePositionRoundedThenCutToAFrame) {
  const WavCase cases[] = {
      {2000000, 625001, 1250000, 1000000},  // f = 0.5000008: 1,000,001.6 -> 1,000,002 -> 1,000,000
      {2000000, 0, 153, 0},
      {2000000, 153, 153, 2000000},
      {1999999, 153, 153, 1999996},
      {529200, 76, 153, 262868},  // 262,870.6 -> 262,871 -> 262,868
  };
  Bytes file(64, 0);
  std::string path = Write("seek.wav", file);
  for (const WavCase& c : cases) {
    engine::CloseMedia();
    ASSERT_TRUE(engine::OpenMedia(path.c_str()));
    engine::PlayerFlags = 0;
    engine::MediaLength = c.mediaLength;
    engine::DataStart = 44;
    ASSERT_TRUE(engine::SeekToClick(c.x, static_cast<std::int32_t>(c.width)));
    EXPECT_EQ(engine::PlayedBytes.load(), c.position) << c.x << "/" << c.width;
    EXPECT_EQ(engine::SeekBy(0), 44 + c.position) << c.x << "/" << c.width;
    EXPECT_FALSE(engine::HasFlag(engine::ResyncPending));
  }
  engine::CloseMedia();
}

TEST(SeekToClick, WaitsForTheProductionUnderWay) {
  Bytes file(64, 0);
  ASSERT_TRUE(engine::OpenMedia(Write("wait.wav", file).c_str()));
  engine::PlayerFlags = 0;
  engine::MediaLength = 1000;
  engine::DataStart = 0;
  std::atomic<bool> done{false};
  std::thread seek;
  {
    engine::LockGuard producing(engine::FileUse);
    seek = std::thread([&] {
      engine::SeekToClick(76, Width);
      done = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(done.load()) << "the seek moved the file during a production";
    EXPECT_EQ(engine::SeekBy(0), 0);
  }
  seek.join();
  EXPECT_TRUE(done.load());
  EXPECT_EQ(engine::SeekBy(0), 496);
  engine::CloseMedia();
}

// The walk as it was first written: four bytes read and the file pointer
// moved once per frame, a read at the end of the file keeping the bytes of the
// previous one. The walk in blocks must reach what this reaches.
struct WalkResult {
  bool moved;
  std::int64_t position;  // of the producer's file, after the walk
  std::uint32_t skip;
};

WalkResult ReferenceWalk(const Bytes& file, std::uint32_t dataStart, std::int64_t n, std::uint32_t rate) {
  std::int64_t pos = dataStart, counter = n - 1;
  std::uint8_t h[4] = {0, 0, 0, 0};
  std::uint32_t rest = 0;
  for (;;) {
    std::int64_t got = std::clamp<std::int64_t>(static_cast<std::int64_t>(file.size()) - pos, 0, 4);
    std::copy_n(file.begin() + std::min<std::int64_t>(pos, file.size()), got, h);
    pos += got;
    if (h[0] != 0xFF || (h[1] & 0xF6) != 0xF2) return {false, 0, 0};
    std::uint32_t id = (h[1] >> 3) & 1, kbps = mp3::BitRates[id][h[2] >> 4];
    if (kbps == 0) return {false, 0, 0};
    std::uint32_t len = kbps * 144000 / rate;
    if (id == 0) len /= 2;
    rest = len + ((h[2] >> 1) & 1) - 4;
    if (--counter < 0 || got != 4) break;
    pos += rest;
  }
  return {true, pos, rest};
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
      PrepareMp3(path, 44100, Lead, count, 1);
      engine::SeekFrom(777);
      WalkResult want = ReferenceWalk(c.stream.bytes, Lead, n, 44100);
      const std::string where = std::string(c.what) + ", n " + std::to_string(n);
      ASSERT_EQ(engine::SeekToClick(n, static_cast<std::int32_t>(count)), want.moved) << where;
      if (want.moved) {
        EXPECT_EQ(engine::SeekBy(0), want.position) << where;
        EXPECT_EQ(engine::ResyncSkip, want.skip) << where;
        EXPECT_EQ(engine::PlayedBytes.load(), (std::int64_t{n} - 1) * 4608) << where;
      } else {
        EXPECT_EQ(engine::SeekBy(0), 777) << where;
        EXPECT_EQ(engine::ResyncSkip, 0xDEADu) << where;
      }
      engine::CloseMedia();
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
  PrepareMp3(Write("producer.mp3", s.bytes), 44100, 0, 30000, 1);
  std::unique_lock producing(engine::FileUse);
  engine::SeekFrom(0);
  auto walk = std::async(std::launch::async, [] { return engine::SeekToClick(Width, Width); });
  std::size_t at = 0, reads = 0;
  std::uint8_t chunk[4096];
  while (walk.wait_for(std::chrono::seconds(0)) != std::future_status::ready && reads < 1000000) {
    std::uint32_t got = engine::ReadBytes(chunk, sizeof chunk);
    ASSERT_TRUE(std::equal(chunk, chunk + got, s.bytes.begin() + static_cast<std::ptrdiff_t>(at)))
        << "the producer read other bytes at " << at;
    at += got;
    ++reads;
    if (at == s.bytes.size()) at = static_cast<std::size_t>(engine::SeekFrom(0));
  }
  const bool walked = walk.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
  const std::int32_t position = engine::SeekBy(0);
  producing.unlock();
  ASSERT_TRUE(walked) << "the walk waited for the lock";
  EXPECT_FALSE(walk.get());
  EXPECT_EQ(position, static_cast<std::int32_t>(at));
  EXPECT_FALSE(engine::HasFlag(engine::ResyncPending));
  engine::CloseMedia();
}

// Only placing the file waits for the production under way.
TEST(SeekToClick, AnMp3SeekPlacesTheFileAfterTheProduction) {
  Stream s = MakeStream(44100, 0, Cbr(200, 1, 9));
  PrepareMp3(Write("place.mp3", s.bytes), 44100, 0, 200, 1);
  engine::SeekFrom(1000);
  std::future<bool> seek;
  {
    std::lock_guard producing(engine::FileUse);
    seek = std::async(std::launch::async, [] { return engine::SeekToClick(76, Width); });
    EXPECT_EQ(seek.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout);
    EXPECT_EQ(engine::SeekBy(0), 1000) << "the seek moved the file during a production";
    EXPECT_FALSE(engine::HasFlag(engine::ResyncPending));
  }
  EXPECT_TRUE(seek.get());
  EXPECT_EQ(engine::SeekBy(0), static_cast<std::int32_t>(s.starts[98] + 4));
  EXPECT_TRUE(engine::HasFlag(engine::ResyncPending));
  engine::CloseMedia();
}

TEST(SeekToClick, NoScaleNoSeek) {
  engine::PlayerFlags = 0;
  EXPECT_FALSE(engine::SeekToClick(10, 0));
}

}  // namespace

namespace {

// The resync on a stream lame made: after a seek the producer carries on from
// the frames after the target, and once the reservoir and the filter
// histories have refilled its output is the track's own PCM from there.
class Mp3Resync : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { mp3::BuildPowerTable(); }

  std::string MakeMp3(const char* name, std::uint32_t rate, const char* options) {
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
    std::string cmd = "lame --quiet -r -s " + khz + " --bitwidth 16 --signed --little-endian -t " + options + " '" +
                      in + "' '" + out + "'";
    if (std::system(cmd.c_str()) != 0) return {};
    return out;
  }

  void Open(const std::string& path) {
    engine::PlayerFlags = 0;
    engine::InitRing();
    ASSERT_TRUE(engine::OpenSource(path.c_str(), true));
    engine::PlayedBytes = 0;
  }

  // One ring half, produced as the streaming cycle does.
  Bytes Produce() {
    std::uint8_t* at = engine::Ring.writePos;
    engine::ProduceHalf();
    return Bytes(at, at + engine::halfBytes);
  }

  Bytes DecodeAll(const std::string& path) {
    Open(path);
    Bytes pcm;
    while (!engine::HasFlag(engine::EndPending)) {
      Bytes h = Produce();
      pcm.insert(pcm.end(), h.begin(), h.end());
    }
    return pcm;
  }

  // Byte offset of `piece` in `whole`, searched at whole granules; -1 if absent.
  static std::int64_t Find(const Bytes& whole, const Bytes& piece) {
    for (std::size_t at = 0; at + piece.size() <= whole.size(); at += 2304)
      if (std::equal(piece.begin(), piece.end(), whole.begin() + static_cast<std::ptrdiff_t>(at)))
        return static_cast<std::int64_t>(at);
    return -1;
  }

  void SeekAndCompare(const std::string& path, std::uint32_t bytesPerFrame) {
    Bytes reference = DecodeAll(path);
    ASSERT_FALSE(reference.empty());
    Open(path);
    Produce();
    Produce();
    Produce();
    const std::uint32_t n = static_cast<std::uint32_t>(std::nearbyint(76.0 / Width * engine::FrameCount));
    ASSERT_TRUE(engine::SeekToClick(76, Width));
    EXPECT_EQ(engine::PlayedBytes.load(), static_cast<std::int32_t>((n - 1) * bytesPerFrame));
    Produce();  // one frame of the old window, then the resync
    EXPECT_FALSE(engine::HasFlag(engine::ResyncPending));
    Produce();
    Bytes settled = Produce();
    std::int64_t at = Find(reference, settled);
    ASSERT_GE(at, 0) << "the output after the seek is not the track's PCM";
    // The first halves after the seek start at frame n, less the frame from the
    // old window, plus the frames passed over while the reservoir refills.
    std::int64_t first = at - 2 * static_cast<std::int64_t>(engine::halfBytes);
    EXPECT_GE(first, std::int64_t{n - 1} * bytesPerFrame);
    EXPECT_LE(first, std::int64_t{n + 3} * bytesPerFrame);
    engine::CloseMedia();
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

TEST_F(Mp3Resync, SeekToTheEndEndsTheTrack) {
  std::string path = MakeMp3("resync_end", 44100, "--cbr -b 128");
  ASSERT_FALSE(path.empty()) << "lame failed";
  Open(path);
  Produce();
  Produce();
  ASSERT_TRUE(engine::SeekToClick(Width, Width));
  for (int i = 0; i < 4 && !engine::HasFlag(engine::EndPending); ++i) Produce();
  EXPECT_TRUE(engine::HasFlag(engine::EndPending));
  engine::CloseMedia();
}

}  // namespace

namespace {

// A seek made after the old window has run dry never resyncs that track: the
// end countdown goes on. The next track must start clean all the same, not
// with the old track's resync applied to its first frame.
TEST_F(Mp3Resync, ASeekTooLateForTheTrackLeavesNothingForTheNext) {
  std::string first = MakeMp3("late_first", 44100, "--cbr -b 128");
  std::string second = MakeMp3("late_second", 22050, "--cbr -b 64");
  ASSERT_FALSE(first.empty() || second.empty()) << "lame failed";
  Bytes reference = DecodeAll(second);
  Open(first);
  for (int i = 0; i < 100 && engine::EmptyHalves == 0; ++i) Produce();
  ASSERT_EQ(engine::EmptyHalves, 1) << "the window never ran dry";
  ASSERT_TRUE(engine::SeekToClick(76, Width));
  Produce();
  EXPECT_TRUE(engine::HasFlag(engine::EndPending));

  scripted::Reset();
  engine::Hooks = {nullptr, nullptr};
  ASSERT_TRUE(engine::OpenTrack(second.c_str()));
  EXPECT_FALSE(engine::HasFlag(engine::ResyncPending));
  // OpenTrack produced ring halves 0 and 1, which the buffer is given.
  // The track starts from silence, so it is its own from its first byte.
  const std::uint32_t h = engine::halfBytes;
  ASSERT_GE(reference.size(), 2 * h);
  EXPECT_TRUE(std::equal(engine::Ring.base, engine::Ring.base + h, reference.begin()))
      << "the next track did not start at its start";
  EXPECT_TRUE(std::equal(engine::Ring.midPos, engine::Ring.midPos + h, reference.begin() + h))
      << "the next track's second half is not its own";
  engine::CloseMedia();
}

}  // namespace
