// The streaming cycle on real threads: the streaming thread's loop runs on a
// std::thread over a blocking event queue, a "sound card" thread plays the
// looping buffer half by half, and the test's main thread acts as the
// user-interface thread: it opens tracks, and while they play it flips the
// right-channel inversion, sets the volume, seeks, pauses and resumes, and
// asks for the next track. Built with -fsanitize=thread (tsan.cmake says how)
// it shows the two threads share nothing without an order between them.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <random>
#include <thread>

#include "engine/media_file.h"
#include "engine/mp3_probe.h"
#include "engine/open_track.h"
#include "engine/player_state.h"
#include "engine/seek.h"
#include "engine/sound_device.h"
#include "engine/streaming.h"
#include "mp3/frame.h"
#include "wav_file.h"

namespace {

using namespace std::chrono_literals;

constexpr int QuitEvent = -1;

// The looping buffer and its play cursor. The card moves on to the next half
// only once the streaming thread waits again, so that a slow (instrumented)
// build hears the same as a fast one.
struct Card {
  std::mutex m;
  std::condition_variable cv;
  std::mutex bufferUse;  // held from Lock to Unlock, and while a half is played
  std::vector<std::uint8_t> buffer;
  std::uint32_t half = 0;
  bool playing = false;
  bool waiting = false;  // the streaming thread waits for an event
  bool quit = false;
  int cursor = 0;
  std::deque<int> events;
  std::vector<std::uint8_t> heard;
  std::chrono::microseconds period{2000};
  std::atomic<std::int32_t> volume{1};
  int stops = 0;
};
Card C;

void CardThread() {
  for (;;) {
    std::unique_lock<std::mutex> l(C.m);
    C.cv.wait(l, [] { return C.quit || (C.playing && C.waiting && C.events.empty()); });
    if (C.quit) return;
    {
      std::lock_guard<std::mutex> b(C.bufferUse);
      const std::uint8_t* p = C.buffer.data() + C.cursor * C.half;
      C.heard.insert(C.heard.end(), p, p + C.half);
    }
    C.events.push_back(C.cursor);
    C.cursor ^= 1;
    C.cv.notify_all();
    l.unlock();
    std::this_thread::sleep_for(C.period);
  }
}

void Post(int event) {
  C.events.push_back(event);
  C.cv.notify_all();
}

}  // namespace

namespace engine::device {

bool Open(void*) { return true; }
bool CreateBuffer(const OutputFormatRecord&, std::uint32_t halfBytes) {
  std::lock_guard<std::mutex> l(C.m);
  std::lock_guard<std::mutex> b(C.bufferUse);
  C.buffer.assign(2 * halfBytes, 0xAA);
  C.half = halfBytes;
  return true;
}
bool HasBuffer() {
  std::lock_guard<std::mutex> l(C.m);
  return !C.buffer.empty();
}
bool Lock(std::uint32_t offset, std::uint32_t bytes, void** region, std::uint32_t* length) {
  C.bufferUse.lock();
  *region = C.buffer.data() + offset;
  *length = bytes;
  return true;
}
void Unlock(void*, std::uint32_t) { C.bufferUse.unlock(); }
void Rewind() {
  std::lock_guard<std::mutex> l(C.m);
  C.cursor = 0;
}
void Play() {
  std::lock_guard<std::mutex> l(C.m);
  C.playing = true;
  C.cv.notify_all();
}
// Stopping a stopped buffer signals nothing.
void Stop() {
  std::lock_guard<std::mutex> l(C.m);
  if (!C.playing) return;
  C.playing = false;
  ++C.stops;
  Post(2);
}
void SetVolume(std::int32_t v) { C.volume.store(v); }
int WaitEvent() {
  std::unique_lock<std::mutex> l(C.m);
  C.waiting = true;
  C.cv.notify_all();
  C.cv.wait(l, [] { return !C.events.empty(); });
  C.waiting = false;
  int r = C.events.front();
  C.events.pop_front();
  return r;
}
void Close() {}

}  // namespace engine::device

namespace {

namespace fs = std::filesystem;
using testwav::Bytes;

std::mutex EndUse;
std::condition_variable EndSeen;
int TrackEnds = 0;
std::atomic<int> PositionReads{0};

class ThreadedStreaming : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { mp3::BuildPowerTable(); }
  void SetUp() override {
    engine::InitRing();
    engine::PlayerFlags = 0;
    engine::InvertRight = 0;
    engine::EndCountdown = engine::EndCountdownStart;
    TrackEnds = 0;
    engine::Hooks = {[] { PositionReads += engine::PlayedBytes.load() != 0; },
                     [] {
                       std::lock_guard<std::mutex> l(EndUse);
                       ++TrackEnds;
                       EndSeen.notify_all();
                     }};
    streaming_ = std::thread([] {
      // StreamingThread's loop, with a way out at the end of the test.
      for (int r; (r = engine::device::WaitEvent()) != QuitEvent;) engine::HandleEvent(r);
    });
    card_ = std::thread(CardThread);
  }
  void TearDown() override {
    {
      std::lock_guard<std::mutex> l(C.m);
      C.quit = true;
      Post(QuitEvent);
    }
    streaming_.join();
    card_.join();
    engine::CloseMedia();
  }

  // Waits until `ends` tracks have ended; false after the time-out.
  static bool WaitForEnds(int ends, std::chrono::seconds limit = 60s) {
    std::unique_lock<std::mutex> l(EndUse);
    return EndSeen.wait_for(l, limit, [&] { return TrackEnds >= ends; });
  }
  // Waits until the streaming thread has handled every event and waits again.
  static void StreamingIdle() {
    std::unique_lock<std::mutex> l(C.m);
    C.cv.wait_for(l, 10s, [] { return C.waiting && C.events.empty(); });
  }
  static int Ends() {
    std::lock_guard<std::mutex> l(EndUse);
    return TrackEnds;
  }
  static Bytes Heard() {
    std::lock_guard<std::mutex> l(C.m);
    return C.heard;
  }

  std::thread streaming_, card_;
};

std::string Mp3Copy(const char* vector) {
  fs::path to = fs::path(TEZ_TEST_TMP) / (std::to_string(::getpid()) + "-" + vector + ".mp3");
  fs::copy_file(fs::path(TEZ_SHARED_DIR) / "vectors" / (std::string(vector) + ".bit"), to,
                fs::copy_options::overwrite_existing);
  return to.string();
}

// What the producer makes of the file, half after half, as tez-decode does.
Bytes Decoded(const std::string& path) {
  engine::PlayerFlags = 0;
  engine::InitRing();
  EXPECT_TRUE(engine::OpenSource(path.c_str(), true));
  Bytes out;
  engine::ProduceTrack([&](const std::uint8_t* bytes, std::uint32_t n) {
    out.insert(out.end(), bytes, bytes + n);
    return true;
  });
  engine::CloseMedia();
  engine::PlayerFlags = 0;
  engine::InitRing();
  return out;
}

TEST_F(ThreadedStreaming, AnUndisturbedMp3IsHeardAsDecodedThenSilence) {
  const std::string path = Mp3Copy("l3-sin1k0db");
  const Bytes want = Decoded(path);
  ASSERT_TRUE(engine::OpenTrack(path.c_str()));
  ASSERT_TRUE(WaitForEnds(1));
  const Bytes heard = Heard();
  ASSERT_GE(heard.size(), want.size());
  // The track starts from silence, not from the decode above: every byte.
  EXPECT_TRUE(std::equal(want.begin(), want.end(), heard.begin())) << "a gap or a repeat";
  EXPECT_TRUE(std::all_of(heard.begin() + static_cast<std::ptrdiff_t>(want.size()), heard.end(),
                          [](std::uint8_t x) { return x == 0; }));
}

// "Next" pressed as a track ends by itself: the user-interface thread saw
// Playing still set, the stop handling then took EndPending and moved on, and
// only then did RequestNext set EndPending again (its Stop found the buffer
// stopped and signalled nothing). The next track must still play whole.
TEST_F(ThreadedStreaming, ANextPressedAsATrackEndsDoesNotCutTheFollowingOne) {
  using testwav::Chunk;
  const testwav::Format f{1, 2, 44100, 16};
  const std::string first = testwav::Write("first.wav", testwav::Riff({Chunk("fmt ", testwav::FmtBody(f)), Chunk("data", testwav::Noise(40000, 1))}));
  const Bytes data = testwav::Noise(33072 * 6, 2);
  const std::string second = testwav::Write("second.wav", testwav::Riff({Chunk("fmt ", testwav::FmtBody(f)), Chunk("data", data)}));
  ASSERT_TRUE(engine::OpenTrack(first.c_str()));
  ASSERT_TRUE(WaitForEnds(1));
  engine::SetFlag(engine::EndPending);  // RequestNext, late
  engine::device::Stop();
  const std::size_t before = Heard().size();
  ASSERT_TRUE(engine::OpenTrack(second.c_str()));
  ASSERT_TRUE(WaitForEnds(2));
  const Bytes heard = Heard();
  ASSERT_GE(heard.size(), before + data.size()) << "the second track was cut short";
  EXPECT_TRUE(std::equal(data.begin(), data.end(), heard.begin() + static_cast<std::ptrdiff_t>(before)));
}

// Three tracks, one after the other, each opened by the "user-interface
// thread" after the previous one ended, with that thread busy all along.
TEST_F(ThreadedStreaming, ControlsWhilePlayingNeverRaceTheStreamingThread) {
  const std::string mp3 = Mp3Copy("l3-sin1k0db");
  const std::string wav = testwav::Write(
      "busy.wav", testwav::Riff({testwav::Chunk("fmt ", testwav::FmtBody(testwav::Format{1, 2, 44100, 16})),
                                 testwav::Chunk("data", testwav::Noise(176400 * 3))}));
  C.period = 3ms;
  std::mt19937 random(7);
  const std::string tracks[] = {mp3, wav, mp3};
  for (int t = 0; t < 3; ++t) {
    ASSERT_TRUE(engine::OpenTrack(tracks[t].c_str())) << tracks[t];
    const auto started = std::chrono::steady_clock::now();
    int actions = 0, seeks = 0;
    while (Ends() < t + 1) {
      ASSERT_LT(std::chrono::steady_clock::now() - started, 60s) << "track " << t << " never ended";
      ++actions;
      switch (random() % 8) {
        case 0:
        case 1: engine::InvertRight ^= 1; break;
        case 2:
          engine::Volume = -static_cast<std::int32_t>(random() % 6401);
          engine::ApplyVolume();
          break;
        case 3:
          // The click handler seeks only while a buffer plays. A few seeks
          // per track, so that each still reaches its end.
          if (engine::HasFlag(engine::Playing) && seeks < 12 && random() % 16 == 0) {
            engine::SeekToClick(random() % 154, 153);
            ++seeks;
          }
          break;
        case 4: {
          // Without EndPending no countdown can stop the buffer once this
          // Stop has: the stop event seen below is the pause's own.
          if (!engine::HasFlag(engine::Playing) || engine::HasFlag(engine::EndPending)) break;
          // Pause, wait for its stop to be handled, resume. The producer may
          // meet the end meanwhile, and the pause's stop then ends the track:
          // a track that has ended is not resumed (the window resumes only an
          // active track). An instrumented build under load can take long
          // over one half, so the wait is generous.
          engine::device::Stop();
          engine::SetFlag(engine::Paused);
          StreamingIdle();
          engine::ClearFlag(engine::Paused);
          if (Ends() > t) break;
          engine::device::Play();
          engine::SetFlag(engine::Playing);
          break;
        }
        case 5:
          engine::SetFlag(engine::HoverArmed);
          engine::ClearFlag(engine::HoverArmed);
          break;
        case 6: PositionReads += engine::PlayedBytes.load() > 0; break;
        case 7:
          // The last track ends early at the user's request.
          if (t == 2 && actions > 200 && engine::HasFlag(engine::Playing)) {
            engine::SetFlag(engine::EndPending);
            engine::device::Stop();
          }
          break;
      }
      std::this_thread::sleep_for(200us);
    }
    EXPECT_FALSE(engine::HasFlag(engine::EndPending));
    EXPECT_EQ(engine::EndCountdown, engine::EndCountdownStart);
  }
  EXPECT_EQ(Ends(), 3);
}

}  // namespace
