// The frame driver: header search, reservoir, and the window's bounds.
#include <gtest/gtest.h>

#include <algorithm>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "mp3_decoder_helpers.h"

namespace {

using namespace mp3;

DecoderState& state = mp3test::State();

std::vector<std::uint8_t> Vector(const char* name) {
  return mp3test::ReadFile(mp3test::SharedPath(std::string("vectors/") + name + ".bit"));
}

bool GuardIsZero() {
  for (std::uint32_t i = WindowBytes; i < WindowBytes + WindowGuard; ++i)
    if (state.window.data[i] != 0) return false;
  return true;
}

// Appends bits MSB first.
struct BitWriter {
  std::vector<std::uint8_t> bytes;
  std::size_t bits = 0;
  void Put(std::uint32_t value, int n) {
    for (int i = n - 1; i >= 0; --i, ++bits) {
      if (bits % 8 == 0) bytes.push_back(0);
      if ((value >> i) & 1) bytes.back() |= std::uint8_t(0x80 >> (bits % 8));
    }
  }
};

// An MPEG-1 single-channel 128 kbit/s 44.1 kHz frame: header, side
// information with the given main_data_begin and part2_3_length, then zeros.
std::vector<std::uint8_t> MonoFrame(std::uint32_t mainDataBegin, std::uint32_t part23) {
  BitWriter w;
  w.Put(0xFFFB90C0, 32);
  w.Put(mainDataBegin, 9);
  w.Put(0, 5);  // private bits
  w.Put(0, 4);  // scfsi
  for (int gr = 0; gr < 2; ++gr) {
    w.Put(part23, 12);
    w.Put(0, 9);    // big_values
    w.Put(210, 8);  // global_gain
    w.Put(0, 4);    // scalefac_compress
    w.Put(0, 1);    // window_switching_flag
    w.Put(0, 15);   // table_select x 3
    w.Put(0, 7);    // region counts
    w.Put(0, 3);    // preflag, scalefac_scale, count1table_select
  }
  EXPECT_EQ(w.bytes.size(), 4u + 17u);
  w.bytes.resize(417, 0);
  return w.bytes;
}

void Load(const std::vector<std::uint8_t>& bytes, std::uint32_t at) {
  Reset(mp3test::S.decoder);
  std::memset(state.window.data, 0, sizeof state.window.data);
  std::memcpy(state.window.data + at, bytes.data(), std::min<std::size_t>(bytes.size(), WindowBytes - at));
  state.window.fill = WindowBytes;
}

// Refill appends what the read gives at the fill, whatever stale bytes lie
// past it (a cut-out leaves them), and zeros the rest; a short read leaves
// the fill at the end of the data.
TEST(Refill, AppendsAtTheFillAndZerosWhatTheReadDoesNotGive) {
  struct Case {
    std::uint32_t given;
    std::uint32_t fill;
  };
  const Case cases[] = {{0, 2000}, {100, 2100}, {WindowBytes - 2000, WindowBytes}};
  for (const Case& c : cases) {
    mp3test::FreshDecoder();
    std::memset(state.window.data, 0x55, WindowBytes);
    state.window.fill = 2000;
    std::uint32_t asked = 0;
    struct Context {
      std::uint32_t* asked;
      std::uint32_t given;
    } context{&asked, c.given};
    Refill(
        mp3test::S.decoder,
        [](void* p, std::uint8_t* to, std::uint32_t n) {
          const Context& k = *static_cast<Context*>(p);
          *k.asked = n;
          std::memset(to, 0xAA, k.given);
          return k.given;
        },
        &context);
    EXPECT_EQ(asked, WindowBytes - 2000) << c.given;
    EXPECT_EQ(state.window.fill, c.fill) << c.given;
    EXPECT_EQ(state.window.data[1999], 0x55) << c.given;
    for (std::uint32_t i = 2000; i < WindowBytes; ++i)
      ASSERT_EQ(state.window.data[i], i < 2000 + c.given ? 0xAA : 0) << c.given << " " << i;
    EXPECT_TRUE(GuardIsZero()) << c.given;
  }
}

TEST(FrameDriver, JunkBeforeTheFirstHeaderIsNoReservoir) {
  // The stream opens with 215 zero bytes and a first frame that reaches 461
  // bytes back: with or without more junk in front, the same PCM.
  const auto original = Vector("l3-sin1k0db");
  std::vector<std::uint8_t> stripped(original.begin() + 215, original.begin() + 60000);
  std::vector<std::uint8_t> junk(1500 + stripped.size(), 0x5A);
  std::copy(stripped.begin(), stripped.end(), junk.begin() + 1500);

  mp3test::FreshDecoder();
  mp3test::Feeder plain(stripped);
  const auto expected = plain.DecodeAll();
  mp3test::FreshDecoder();
  mp3test::Feeder noisy(junk);
  const auto got = noisy.DecodeAll();
  ASSERT_GT(expected.size(), 100000u);
  EXPECT_TRUE(got == expected);
}

TEST(FrameDriver, FramesWithoutReservoirArePassedOver) {
  const auto stream = Vector("l3-sin1k0db");
  mp3test::FreshDecoder();
  mp3test::Feeder feeder(stream);
  std::vector<std::uint8_t> pcm(4608 * 3);
  std::uint8_t* w = pcm.data();
  // Frames 1 and 2 reach 461 bytes back, which the reservoir does not hold yet.
  ASSERT_TRUE(DecodeFrame(mp3test::S.decoder, w));
  EXPECT_EQ(w, pcm.data());
  feeder.Refill();
  ASSERT_TRUE(DecodeFrame(mp3test::S.decoder, w));
  EXPECT_EQ(w, pcm.data());
  feeder.Refill();
  ASSERT_TRUE(DecodeFrame(mp3test::S.decoder, w));
  EXPECT_EQ(w, pcm.data() + 4608);
}

TEST(FrameDriver, AfterASeekTheReservoirStartsEmpty) {
  // A resync lands the cursor on a header with stream bytes in front of it:
  // the ends of earlier frames, their headers and side information not cut
  // out. Those are no reservoir: the frame that reaches back is passed over.
  const auto stream = Vector("l3-sin1k0db");
  std::size_t header = 20000;
  while (!IsHeaderCandidate(stream.data() + header)) ++header;
  for (bool forget : {false, true}) {
    mp3test::FreshDecoder();
    std::vector<std::uint8_t> tail(stream.begin() + static_cast<long>(header) - 600, stream.end());
    mp3test::Feeder feeder(tail);
    // As left by the frames before the seek, or as a seek leaves it: the
    // window read afresh, the search 600 bytes in.
    state.window.cursor = 8 * 600;
    state.frame.reservoirEmpty = false;
    if (forget) {
      Resync(mp3test::S.decoder, 600);
      engine::SeekFrom(mp3test::S.file, 0);
      feeder.Refill();
    }
    EXPECT_EQ(ReservoirEmpty(mp3test::S.decoder), forget);
    std::vector<std::uint8_t> pcm(4608);
    std::uint8_t* w = pcm.data();
    ASSERT_TRUE(DecodeFrame(mp3test::S.decoder, w));
    EXPECT_EQ(w == pcm.data(), forget);
  }
}

TEST(FrameDriver, GuardStaysZeroAndTheEndFailsForGood) {
  for (const char* name : {"l3-sin1k0db", "M2L3_bitrate_22_all", "l3-si_huff"}) {
    const auto stream = Vector(name);
    mp3test::FreshDecoder();
    mp3test::Feeder feeder(stream);
    std::vector<std::uint8_t> pcm(4608);
    std::size_t frames = 0;
    for (;;) {
      std::uint8_t* w = pcm.data();
      if (!DecodeFrame(mp3test::S.decoder, w)) break;
      ASSERT_TRUE(GuardIsZero()) << name << " frame " << frames;
      ASSERT_LE(state.window.fill, WindowBytes);
      feeder.Refill();
      ++frames;
    }
    EXPECT_GT(frames, 20u) << name;
    EXPECT_EQ(state.window.cursor, 8 * WindowBytes) << name;
    std::uint8_t* w = pcm.data();
    EXPECT_FALSE(DecodeFrame(mp3test::S.decoder, w)) << name;
    EXPECT_EQ(w, pcm.data());
    EXPECT_TRUE(GuardIsZero());
  }
}

TEST(FrameDriver, SideInformationPastTheWindowIsNoFrame) {
  // A first frame (its 21 bytes of header and side information are cut out),
  // then silence up to a header whose side information reaches past the window.
  for (std::uint32_t inWindow : {4096u - 4, 4096u - 12}) {
    mp3test::FreshDecoder();
    std::vector<std::uint8_t> stream = MonoFrame(0, 0);
    stream.resize(inWindow + 21, 0);
    const auto second = MonoFrame(0, 0);
    stream.insert(stream.end(), second.begin(), second.end());
    mp3test::Feeder feeder(stream);
    // In step, as after a frame before it: the first frame needs no confirmation.
    state.frame.reservoirEmpty = false;
    std::vector<std::uint8_t> pcm(4608);
    std::uint8_t* w = pcm.data();
    ASSERT_TRUE(DecodeFrame(mp3test::S.decoder, w));
    feeder.Refill();
    ASSERT_EQ(state.window.data[inWindow], 0xFF);
    std::vector<std::uint8_t> before(state.window.data, state.window.data + sizeof state.window.data);
    w = pcm.data();
    EXPECT_FALSE(DecodeFrame(mp3test::S.decoder, w)) << inWindow;
    EXPECT_EQ(w, pcm.data());
    EXPECT_EQ(state.window.cursor, 8 * WindowBytes);
    EXPECT_TRUE(std::memcmp(before.data(), state.window.data, before.size()) == 0) << inWindow;
  }
}

TEST(FrameDriver, MainDataPastTheFrameIsNotPlayed) {
  mp3test::FreshDecoder();
  // Two granules of 4095 bits: 1024 bytes of main data, where the frame has
  // 396 after its side information. Its lengths cannot be: the frame is
  // passed over, nothing of it heard, and what lies past it is not read.
  auto frame = MonoFrame(0, 4095);
  for (std::size_t i = 21; i < frame.size(); ++i) frame[i] = static_cast<std::uint8_t>(i * 37 % 251);
  std::vector<std::uint8_t> pcm(4608, 0x55);
  const auto first = MonoFrame(0, 0);
  std::vector<std::uint8_t> stream(first);
  stream.resize(3000, 0);
  stream.insert(stream.end(), frame.begin(), frame.end());
  stream.insert(stream.end(), first.begin(), first.begin() + 4);  // confirms it
  Load(stream, 0);
  state.frame.reservoirEmpty = false;  // in step: the first frame needs no confirmation
  std::uint8_t* w = pcm.data();
  ASSERT_TRUE(DecodeFrame(mp3test::S.decoder, w));
  w = pcm.data();
  std::fill(pcm.begin(), pcm.end(), 0x55);
  ASSERT_TRUE(DecodeFrame(mp3test::S.decoder, w));
  EXPECT_EQ(w, pcm.data());
  EXPECT_TRUE(std::all_of(pcm.begin(), pcm.end(), [](std::uint8_t x) { return x == 0x55; }));
  EXPECT_TRUE(GuardIsZero());
}

TEST(FrameDriver, UnsupportedHeadersAreNotFrames) {
  mp3test::FreshDecoder();
  struct Case {
    const char* what;
    std::uint8_t header[4];
  } cases[] = {
      {"free format", {0xFF, 0xFB, 0x00, 0xC0}},
      {"bitrate index 15", {0xFF, 0xFB, 0xF0, 0xC0}},
      {"sampling frequency 3", {0xFF, 0xFB, 0x9C, 0xC0}},
      {"reserved version", {0xFF, 0xEB, 0x90, 0xC0}},
      {"Layer II", {0xFF, 0xFD, 0x90, 0xC0}},
  };
  for (const auto& c : cases) {
    std::vector<std::uint8_t> stream;
    for (int i = 0; i < 8; ++i) {
      stream.insert(stream.end(), c.header, c.header + 4);
      stream.resize(stream.size() + 400, 0);
    }
    Load(stream, 0);
    std::vector<std::uint8_t> pcm(4608);
    std::uint8_t* w = pcm.data();
    EXPECT_FALSE(DecodeFrame(mp3test::S.decoder, w)) << c.what;
    EXPECT_EQ(state.window.cursor, 8 * WindowBytes) << c.what;
  }
}

TEST(FrameDriver, MonoGranulesFillBothSlots) {
  mp3test::FreshDecoder();
  const auto stream = Vector("l3-si");
  mp3test::Feeder feeder(stream);
  std::size_t frames = 0;
  const auto pcm = feeder.DecodeAll(&frames);
  EXPECT_EQ(pcm.size(), frames * 4608);
  std::size_t nonZero = 0;
  for (std::size_t i = 0; i < pcm.size() / 4; ++i) {
    ASSERT_EQ(mp3test::Sample(pcm, 2 * i), mp3test::Sample(pcm, 2 * i + 1)) << i;
    nonZero += mp3test::Sample(pcm, 2 * i) != 0;
  }
  EXPECT_GT(nonZero, pcm.size() / 8);
}

TEST(FrameDriver, DamagedStreamsStayInBounds) {
  // Every kind of stream with bytes overwritten at random: whatever the side
  // information claims, each call writes at most one frame of PCM, and the
  // window's guard stays zero (run under the sanitizers, nothing is read or
  // written out of bounds).
  std::mt19937 rng(11);
  for (const char* name : {"l3-sin1k0db", "M2L3_compl24", "l3-si_block", "l3-hecommon"}) {
    auto stream = Vector(name);
    for (int damage = 0; damage < 3; ++damage) {
      auto damaged = stream;
      std::uniform_int_distribution<std::size_t> where(0, damaged.size() - 1);
      for (int i = 0; i < 2000; ++i) damaged[where(rng)] = std::uint8_t(rng());
      mp3test::FreshDecoder();
      mp3test::Feeder feeder(damaged);
      std::vector<std::uint8_t> pcm(4608);
      std::size_t frames = 0;
      for (; frames < 100000; ++frames) {
        std::uint8_t* w = pcm.data();
        if (!DecodeFrame(mp3test::S.decoder, w)) break;
        ASSERT_TRUE(w == pcm.data() || w == pcm.data() + 2304 || w == pcm.data() + 4608) << name;
        ASSERT_TRUE(GuardIsZero()) << name;
        ASSERT_LE(state.window.fill, WindowBytes);
        feeder.Refill();
      }
      EXPECT_LT(frames, 100000u);
    }
  }
}

}  // namespace
