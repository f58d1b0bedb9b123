// The streaming cycle on real threads: the streaming thread's loop runs on a
// std::thread over a blocking event queue, a "sound card" thread plays the
// looping buffer half by half, and the test's main thread acts as the
// user-interface thread: it starts the Playlist's names, takes the streaming
// thread's notes as the window does, and while tracks play it flips the
// right-channel inversion, sets the volume, seeks, pauses, resumes, skips and
// opens the device again. Built with -fsanitize=thread (tsan.cmake says how)
// it shows the two threads share nothing without an order between them.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <mutex>
#include <random>
#include <thread>

#include "engine/media_file.h"
#include "engine/open_track.h"
#include "engine/player_state.h"
#include "engine/track_source.h"
#include "engine/seek.h"
#include "engine/sound_device.h"
#include "engine/streaming.h"
#include "mp3/decoder.h"
#include "shell/controls.h"
#include "shell/playlist.h"
#include "shell/track_life.h"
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
  bool gone = false;     // the device has gone: nothing plays or signals until Reopen
  int cursor = 0;
  std::deque<int> events;
  std::vector<std::uint8_t> heard;
  std::chrono::microseconds period{2000};
  std::atomic<std::int32_t> volume{1};
  int reopens = 0;
};
Card C;

void CardThread() {
  for (;;) {
    std::unique_lock<std::mutex> l(C.m);
    C.cv.wait(l, [] { return C.quit || (C.playing && !C.gone && C.waiting && C.events.empty()); });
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
bool Reopen() {
  std::lock_guard<std::mutex> l(C.m);
  std::lock_guard<std::mutex> b(C.bufferUse);
  C.buffer.clear();
  C.playing = C.gone = false;
  ++C.reopens;
  return true;
}
bool CreateBuffer(const OutputFormatRecord&, std::uint32_t halfBytes) {
  std::lock_guard<std::mutex> l(C.m);
  std::lock_guard<std::mutex> b(C.bufferUse);
  C.buffer.assign(2 * halfBytes, 0xAA);
  C.half = halfBytes;
  C.playing = false;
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
bool Play() {
  std::lock_guard<std::mutex> l(C.m);
  C.playing = true;
  C.cv.notify_all();
  return true;
}
// Stopping a stopped buffer signals nothing.
void Stop() {
  std::lock_guard<std::mutex> l(C.m);
  if (!C.playing) return;
  C.playing = false;
  Post(Stopped);
}
void SetVolume(std::int32_t v) { C.volume.store(v); }
int WaitEvent(std::uint32_t ms) {
  std::unique_lock<std::mutex> l(C.m);
  C.waiting = true;
  C.cv.notify_all();
  const bool any = C.cv.wait_for(l, std::chrono::milliseconds(ms == Forever ? 600000 : ms), [] { return !C.events.empty(); });
  C.waiting = false;
  if (!any) return TimedOut;
  int r = C.events.front();
  C.events.pop_front();
  return r;
}
void Wake() {
  std::lock_guard<std::mutex> l(C.m);
  Post(Woken);
}
void ResetEvents() {
  std::lock_guard<std::mutex> l(C.m);
  std::erase_if(C.events, [](int r) { return r >= Half0 && r <= Stopped; });
}
void Close() {}

}  // namespace engine::device

namespace {

namespace fs = std::filesystem;
using testwav::Bytes;

// The window's message queue, as far as the streaming thread's notes go.
std::mutex NoteUse;
std::condition_variable NoteCame;
std::deque<std::pair<engine::Note, std::uint32_t>> Notes;
int TrackEnds = 0;
int Joins = 0;  // taken on the "user-interface thread" only
std::atomic<int> PositionReads{0};

class ThreadedStreaming : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { mp3::BuildTables(); }
  void SetUp() override {
    {
      std::lock_guard<std::mutex> l(C.m);
      C.quit = C.playing = C.waiting = C.gone = false;
      C.events.clear();
      C.heard.clear();
      C.cursor = C.reopens = 0;
      C.period = 2000us;
    }
    engine::InitRing();
    engine::InvertRight = 0;
    shell::TrackLife = shell::Life::Idle;
    shell::EmptyPlaylist();
    {
      std::lock_guard<std::mutex> l(NoteUse);
      Notes.clear();
      TrackEnds = 0;
      Joins = 0;
    }
    engine::Hooks = {[] { PositionReads += engine::Playback.playedFrames.load() != 0; },
                     [](engine::Note note, std::uint32_t epoch) {
                       std::lock_guard<std::mutex> l(NoteUse);
                       TrackEnds += note == engine::Ended;
                       Notes.emplace_back(note, epoch);
                       NoteCame.notify_all();
                     }};
    streaming_ = std::thread([] {
      // StreamingThread's loop, with a way out at the end of the test.
      for (int r; (r = engine::device::WaitEvent(200)) != QuitEvent;) engine::TakeEvent(r);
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
    engine::CloseTrack();
  }

  // The window takes the next note, waiting up to `limit`; false when none came.
  static bool TakeNote(std::chrono::milliseconds limit) {
    std::pair<engine::Note, std::uint32_t> n;
    {
      std::unique_lock<std::mutex> l(NoteUse);
      if (!NoteCame.wait_for(l, limit, [] { return !Notes.empty(); })) return false;
      n = Notes.front();
      Notes.pop_front();
    }
    shell::Started s = shell::TakeNote(n.first, n.second);
    // A track that followed the last one without a stop.
    Joins += n.first == engine::JoinHeard && s == shell::Started::Playing;
    while (s == shell::Started::FileFailed) {
      shell::DropFailedName();
      s = shell::StartFirstName();
    }
    return true;
  }
  // Takes notes until the list is idle; false after 60 s.
  static bool PlayToTheEnd() {
    for (auto began = std::chrono::steady_clock::now(); shell::TrackActive();) {
      if (std::chrono::steady_clock::now() - began > 60s) return false;
      TakeNote(20ms);
    }
    return true;
  }
  static int Ends() {
    std::lock_guard<std::mutex> l(NoteUse);
    return TrackEnds;
  }
  static Bytes HeardBytes() {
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
  engine::InitRing();
  EXPECT_TRUE(engine::LoadTrack(path.c_str(), true));
  Bytes out;
  engine::ProduceTrack([&](const std::uint8_t* bytes, std::uint32_t n) {
    out.insert(out.end(), bytes, bytes + n);
    return true;
  });
  engine::CloseTrack();
  engine::InitRing();
  return out;
}

void Append(const std::string& name) {
  ASSERT_TRUE(shell::AppendName(name.c_str(), static_cast<std::uint32_t>(name.size())));
}

std::string Wav(const char* name, const Bytes& data) {
  using testwav::Chunk;
  return testwav::Write(name, testwav::Riff({Chunk("fmt ", testwav::FmtBody(testwav::Format{1, 2, 44100, 16})),
                                             Chunk("data", data)}));
}

TEST_F(ThreadedStreaming, AnUndisturbedMp3IsHeardAsDecodedThenSilence) {
  const std::string path = Mp3Copy("l3-sin1k0db");
  const Bytes want = Decoded(path);
  Append(path);
  ASSERT_EQ(shell::StartFirstName(), shell::Started::Playing);
  ASSERT_TRUE(PlayToTheEnd());
  EXPECT_EQ(Ends(), 1);
  const Bytes heard = HeardBytes();
  ASSERT_GE(heard.size(), want.size());
  // The track starts from silence, not from the decode above: every byte.
  EXPECT_TRUE(std::equal(want.begin(), want.end(), heard.begin())) << "a gap or a repeat";
  EXPECT_TRUE(std::all_of(heard.begin() + static_cast<std::ptrdiff_t>(want.size()), heard.end(),
                          [](std::uint8_t x) { return x == 0; }));
}

// The device goes away for longer than two halves take (the card stops
// playing and signalling): the streaming thread's waits time out, the window
// opens the device again, and the track goes on from the half heard last.
TEST_F(ThreadedStreaming, ADeviceThatStopsSignallingIsOpenedAgain) {
  const Bytes data = testwav::Noise(33072 * 12, 5);
  Append(Wav("gone.wav", data));
  ASSERT_EQ(shell::StartFirstName(), shell::Started::Playing);
  {
    std::unique_lock<std::mutex> l(C.m);
    ASSERT_TRUE(C.cv.wait_for(l, 10s, [] { return C.heard.size() >= 4 * 33072; }));
    C.gone = true;
  }
  ASSERT_TRUE(PlayToTheEnd());
  EXPECT_EQ(C.reopens, 1);
  const Bytes heard = HeardBytes();
  // Every byte once, but for a fraction of a second heard twice where the
  // device went: at most a half and a quarter of a second.
  auto jump = std::mismatch(data.begin(), data.end(), heard.begin()).first - data.begin();
  ASSERT_LT(jump, static_cast<std::ptrdiff_t>(data.size())) << "the device never went";
  bool found = false;
  for (std::ptrdiff_t back = 4; back <= std::min<std::ptrdiff_t>(jump, 2 * 33072 + 44100) && !found; back += 4)
    found = std::equal(data.begin() + jump - back, data.end(), heard.begin() + jump);
  EXPECT_TRUE(found) << "not a little of it again and then the rest";
}

// Three tracks, one after the other, with the "user-interface thread"
// pressing the real controls all along: pause and resume, the volume, the
// inversion, seeks, "Next", and the device opened again as after a suspend.
TEST_F(ThreadedStreaming, ControlsWhilePlayingNeverRaceTheStreamingThread) {
  const std::string mp3 = Mp3Copy("l3-sin1k0db");
  const std::string wav = Wav("busy.wav", testwav::Noise(176400 * 3));
  C.period = 3ms;
  std::mt19937 random(7);
  for (const std::string& name : {mp3, wav, mp3, wav}) Append(name);
  ASSERT_EQ(shell::StartFirstName(), shell::Started::Playing);
  const auto began = std::chrono::steady_clock::now();
  int actions = 0, seeks = 0, nexts = 0;
  while (shell::TrackActive()) {
    ASSERT_LT(std::chrono::steady_clock::now() - began, 120s) << "the list never ended";
    ++actions;
    TakeNote(0ms);
    switch (random() % 10) {
      case 0:
      case 1: engine::InvertRight ^= 1; break;
      case 2: shell::ChangeVolume(-static_cast<std::int32_t>(random() % 6401)); break;
      case 3:
        // A few seeks per track, so that each still reaches its end.
        if (seeks < 24 && random() % 16 == 0) seeks += shell::SeekTo(random() % 154, 153) == shell::Started::Sought;
        break;
      case 4:
        shell::TogglePause();
        if (random() % 2) std::this_thread::sleep_for(1ms);
        shell::TogglePause();
        break;
      case 5:
        if (random() % 64 == 0) shell::DeviceResumed();
        break;
      case 6: PositionReads += engine::Playback.playedFrames.load() > 0; break;
      case 7:
        if (actions > 300 && nexts < 1 && random() % 32 == 0) {
          ++nexts;
          shell::Started s = shell::RequestNext();
          ASSERT_NE(s, shell::Started::FileFailed);
        }
        break;
      default: break;
    }
    std::this_thread::sleep_for(200us);
  }
  EXPECT_EQ(Ends() + Joins + nexts, 4);
  EXPECT_TRUE(shell::NothingCurrent());
}

}  // namespace
