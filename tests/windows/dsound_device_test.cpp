// The sound device on real DirectSound (Wine's, on the session's silent
// PulseAudio sink): buffer creation per format, the three events in their
// order and timing, Lock/Unlock, waking and reopening, and a refused format
// reported by name.
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

#include "engine/player_state.h"
#include "engine/sound_device.h"

namespace {

using Clock = std::chrono::steady_clock;
namespace device = engine::device;

engine::OutputFormatRecord Pcm(std::uint16_t channels, std::uint32_t rate, std::uint16_t bits) {
  const auto align = static_cast<std::uint16_t>(channels * bits / 8);
  return {1, channels, rate, rate * align, align, bits, 0};
}

// The event within `ms`, or -1 when none came.
int WaitEventWithin(int ms) {
  const int r = device::WaitEvent(static_cast<std::uint32_t>(ms));
  return r == device::TimedOut ? -1 : r;
}

class DirectSound : public ::testing::Test {
 protected:
  void SetUp() override {
    window = CreateWindowExA(0, "STATIC", "tez device test", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    device::LastFailure = {nullptr, 0};
    ASSERT_TRUE(device::Open(window)) << device::LastFailure.what << " " << std::hex << device::LastFailure.code;
    // Open leaves the device to the first track; the tests open it as that does.
    ASSERT_TRUE(device::Reopen()) << device::LastFailure.what << " " << std::hex << device::LastFailure.code;
  }
  void TearDown() override {
    device::Stop();
    device::Close();
    DestroyWindow(window);
  }
  // Fills the whole half at `offset` with `value` through Lock/Unlock.
  void FillHalf(std::uint32_t offset, std::uint32_t half, std::uint8_t value) {
    void* region = nullptr;
    std::uint32_t length = 0;
    ASSERT_TRUE(device::Lock(offset, half, &region, &length));
    ASSERT_NE(region, nullptr);
    ASSERT_EQ(length, half) << "one region of exactly the half";
    std::memset(region, value, length);
    device::Unlock(region, length);
  }
  HWND window = nullptr;
};

struct Shape {
  const char* what;
  engine::OutputFormatRecord format;
  std::uint32_t half;
};

void PrintTo(const Shape& s, std::ostream* os) { *os << s.what; }

class DirectSoundShapes : public DirectSound, public ::testing::WithParamInterface<Shape> {};

TEST_P(DirectSoundShapes, HalfEventsInOrderAtTheHalfsPaceThenStop) {
  const Shape& s = GetParam();
  ASSERT_TRUE(device::CreateBuffer(s.format, s.half)) << device::LastFailure.what;
  EXPECT_TRUE(device::HasBuffer());
  FillHalf(0, s.half, s.format.wBitsPerSample == 8 ? 0x80 : 0);
  FillHalf(s.half, s.half, s.format.wBitsPerSample == 8 ? 0x80 : 0);
  device::Rewind();
  auto started = Clock::now();
  device::Play();
  // Half 0's notification comes as play starts at offset 0: the streaming
  // cycle counts it as the first half heard, both halves being filled.
  ASSERT_EQ(WaitEventWithin(1000), 0);
  auto first = Clock::now();
  EXPECT_LT(first - started, std::chrono::milliseconds(300));
  // Then halves 1, 0, 1, ... at the pace of the sound. Wine's mixer runs
  // ahead at the start to fill its output latency, so the first interval is
  // shorter; the pace is measured over the four after it.
  Clock::time_point at[6];
  at[0] = first;
  for (int i = 1; i < 6; ++i) {
    ASSERT_EQ(WaitEventWithin(3000), i % 2) << "event " << i;
    at[i] = Clock::now();
  }
  const double halfSeconds = double(s.half) / s.format.nAvgBytesPerSec;
  const double four = std::chrono::duration<double>(at[5] - at[1]).count();
  EXPECT_GT(four, 4 * halfSeconds * 0.8) << "the halves came too fast";
  EXPECT_LT(four, 4 * halfSeconds * 1.25 + 0.05) << "the halves came too slowly";
  device::Stop();
  EXPECT_EQ(WaitEventWithin(1000), 2);
  // One stop event per Stop, and nothing more while stopped.
  EXPECT_EQ(WaitEventWithin(2 * static_cast<int>(halfSeconds * 1000) + 200), -1);
}

INSTANTIATE_TEST_SUITE_P(
    Formats, DirectSoundShapes,
    ::testing::Values(Shape{"44k1_16bit_stereo", Pcm(2, 44100, 16), 33072},
                      Shape{"8k_8bit_mono", Pcm(1, 8000, 8), 1496},
                      Shape{"22k05_16bit_mono", Pcm(1, 22050, 16), 16536},
                      Shape{"96k_16bit_stereo_capped", Pcm(2, 96000, 16), 46080}),
    [](const ::testing::TestParamInfo<Shape>& i) { return std::string(i.param.what); });

TEST_F(DirectSound, ResumeAfterStopContinuesWithTheNextHalf) {
  const std::uint32_t half = 33072;
  ASSERT_TRUE(device::CreateBuffer(Pcm(2, 44100, 16), half));
  FillHalf(0, half, 0);
  FillHalf(half, half, 0);
  device::Rewind();
  device::Play();
  ASSERT_EQ(WaitEventWithin(1000), 0);
  device::Stop();
  ASSERT_EQ(WaitEventWithin(1000), 2);
  // Play goes on from where it stopped, inside half 0: the next event is half 1.
  device::Play();
  EXPECT_EQ(WaitEventWithin(2000), 1);
}

TEST_F(DirectSound, ReplacingTheBufferResetsItsEvents) {
  ASSERT_TRUE(device::CreateBuffer(Pcm(2, 44100, 16), 8000));
  FillHalf(0, 8000, 0);
  device::Play();
  ASSERT_EQ(WaitEventWithin(1000), 0);
  device::Stop();
  // The stop event is left unread: the new buffer must not see it.
  ASSERT_TRUE(device::CreateBuffer(Pcm(1, 8000, 8), 1496));
  EXPECT_EQ(WaitEventWithin(400), -1) << "an event from the old buffer";
}

TEST_F(DirectSound, WakeEndsTheWaitAndResetForgetsTheStop) {
  ASSERT_TRUE(device::CreateBuffer(Pcm(2, 44100, 16), 8000));
  FillHalf(0, 8000, 0);
  device::Wake();
  EXPECT_EQ(WaitEventWithin(1000), device::Woken);
  device::Play();
  ASSERT_EQ(WaitEventWithin(1000), 0);
  device::Stop();
  device::ResetEvents();
  EXPECT_EQ(WaitEventWithin(400), -1) << "the stop event was kept";
}

// The device opened again gives buffers that play as before.
TEST_F(DirectSound, ReopenedDevicePlays) {
  ASSERT_TRUE(device::CreateBuffer(Pcm(2, 44100, 16), 8000));
  ASSERT_TRUE(device::Reopen()) << device::LastFailure.what;
  EXPECT_FALSE(device::HasBuffer()) << "the old buffer outlived its device";
  ASSERT_TRUE(device::CreateBuffer(Pcm(2, 44100, 16), 8000));
  FillHalf(0, 8000, 0);
  FillHalf(8000, 8000, 0);
  device::Rewind();
  ASSERT_TRUE(device::Play());
  EXPECT_EQ(WaitEventWithin(1000), 0);
  EXPECT_EQ(WaitEventWithin(1000), 1);
}

struct Refused {
  const char* what;
  engine::OutputFormatRecord format;
};

void PrintTo(const Refused& r, std::ostream* os) { *os << r.what; }

class DirectSoundRefuses : public DirectSound, public ::testing::WithParamInterface<Refused> {};

TEST_P(DirectSoundRefuses, AFormatWithCreateSoundBufferError) {
  const Refused& r = GetParam();
  EXPECT_FALSE(device::CreateBuffer(r.format, 8000));
  ASSERT_NE(device::LastFailure.what, nullptr);
  EXPECT_STREQ(device::LastFailure.what, "CreateSoundBuffer error");
  EXPECT_NE(device::LastFailure.code, 0u);
  EXPECT_TRUE(FAILED(static_cast<HRESULT>(device::LastFailure.code)));
  EXPECT_FALSE(device::HasBuffer());
}

engine::OutputFormatRecord With(engine::OutputFormatRecord f, std::uint16_t tag, std::uint16_t channels) {
  f.wFormatTag = tag;
  f.nChannels = channels;
  return f;
}

INSTANTIATE_TEST_SUITE_P(Formats, DirectSoundRefuses,
                         ::testing::Values(Refused{"adpcm", With(Pcm(2, 44100, 16), 2, 2)},
                                           Refused{"no_channels", With(Pcm(2, 44100, 16), 1, 0)}),
                         [](const ::testing::TestParamInfo<Refused>& i) { return std::string(i.param.what); });

}  // namespace
