// The streaming cycle on real threads: the streaming thread's loop runs on a
// std::thread over a blocking event queue, a "sound card" thread plays the
// looping buffer half by half, and the test's main thread acts as the
// user-interface thread: it starts the Playlist's names as the start message
// does, and while they play it flips the right-channel inversion, sets the
// volume, seeks, and presses the real controls: pause, resume and "Next",
// also at the exact moments one track hands over to the next. Built with -fsanitize=thread (tsan.cmake says how)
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
#include "shell/controls.h"
#include "shell/playlist.h"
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
  // Moments a test holds still, to press at them exactly (-1, false: none).
  int halvesTaken = 0;       // half events the streaming thread has taken
  int holdHalf = -1;         // the streaming thread does not take this half event yet
  bool holdEndPending = false;  // no further half is played while EndPending is set
  bool holdStop = false;     // the streaming thread does not take a stop event yet
};
Card C;

void CardThread() {
  for (;;) {
    std::unique_lock<std::mutex> l(C.m);
    C.cv.wait(l, [] {
      return C.quit || (C.playing && C.waiting && C.events.empty() &&
                        !(C.holdEndPending && engine::HasFlag(engine::EndPending)));
    });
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
bool IsPlaying() {
  std::lock_guard<std::mutex> l(C.m);
  return C.playing;
}
void RaiseStop() {
  std::lock_guard<std::mutex> l(C.m);
  Post(2);
}
void SetVolume(std::int32_t v) { C.volume.store(v); }
int WaitEvent() {
  std::unique_lock<std::mutex> l(C.m);
  C.waiting = true;
  C.cv.notify_all();
  C.cv.wait(l, [] {
    if (C.events.empty()) return false;
    const int r = C.events.front();
    if (r == QuitEvent) return true;
    return r == 2 ? !C.holdStop : C.halvesTaken != C.holdHalf;
  });
  C.waiting = false;
  int r = C.events.front();
  C.events.pop_front();
  if (r == 0 || r == 1) ++C.halvesTaken;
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
int StartsPosted = 0;  // start messages posted at the ends, not yet handled
std::atomic<int> PositionReads{0};

class ThreadedStreaming : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { mp3::BuildPowerTable(); }
  void SetUp() override {
    {
      std::lock_guard<std::mutex> l(C.m);
      C.quit = C.playing = C.waiting = false;
      C.events.clear();
      C.heard.clear();
      C.cursor = C.stops = C.halvesTaken = 0;
      C.holdHalf = -1;
      C.holdEndPending = C.holdStop = false;
      C.period = 2000us;
    }
    engine::InitRing();
    engine::PlayerFlags = 0;
    engine::InvertRight = 0;
    engine::EndCountdown = engine::EndCountdownStart;
    engine::HandingOver = false;
    shell::SkipsPending = 0;
    shell::EmptyPlaylist();
    TrackEnds = StartsPosted = 0;
    // The shell's TrackEnded: the list moves on and a start message is posted.
    engine::Hooks = {[] { PositionReads += engine::PlayedBytes.load() != 0; },
                     [] {
                       if (!shell::NothingCurrent()) shell::AdvancePlaylist();
                       std::lock_guard<std::mutex> l(EndUse);
                       ++TrackEnds;
                       ++StartsPosted;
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
  // The user-interface thread takes the next start message and handles it.
  static shell::Started TakeStart() {
    {
      std::unique_lock<std::mutex> l(EndUse);
      if (!EndSeen.wait_for(l, 60s, [] { return StartsPosted > 0; })) return shell::Started::NotDue;
      --StartsPosted;
    }
    return shell::StartFirstName();
  }
  // Waits until `ready` holds under the card's lock; false after 10 s.
  template <class Ready>
  static bool CardReaches(Ready ready) {
    std::unique_lock<std::mutex> l(C.m);
    return C.cv.wait_for(l, 10s, ready);
  }
  static void Release(void (*undo)()) {
    std::lock_guard<std::mutex> l(C.m);
    undo();
    C.cv.notify_all();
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

// "Next" pressed as a track ends by itself: the stop handling has taken
// EndPending and moved the list on, and only then comes the press. It applies
// to the track that starts (skipped), and the one that then starts must still
// play whole: the press must not leave an EndPending that would end it after
// four halves.
TEST_F(ThreadedStreaming, ANextPressedAsATrackEndsDoesNotCutTheFollowingOne) {
  using testwav::Chunk;
  const testwav::Format f{1, 2, 44100, 16};
  const std::string first = testwav::Write("first.wav", testwav::Riff({Chunk("fmt ", testwav::FmtBody(f)), Chunk("data", testwav::Noise(40000, 1))}));
  const std::string skipped = testwav::Write("skipped.wav", testwav::Riff({Chunk("fmt ", testwav::FmtBody(f)), Chunk("data", testwav::Noise(40000, 3))}));
  const Bytes data = testwav::Noise(33072 * 6, 2);
  const std::string second = testwav::Write("second.wav", testwav::Riff({Chunk("fmt ", testwav::FmtBody(f)), Chunk("data", data)}));
  for (const std::string& name : {first, skipped, second}) ASSERT_TRUE(shell::AppendName(name.c_str(), static_cast<std::uint32_t>(name.size())));
  ASSERT_EQ(shell::StartFirstName(), shell::Started::Playing);
  ASSERT_TRUE(WaitForEnds(1));
  shell::RequestNext();  // late
  EXPECT_FALSE(engine::HasFlag(engine::EndPending));
  const std::size_t before = Heard().size();
  ASSERT_EQ(TakeStart(), shell::Started::Playing);
  ASSERT_TRUE(WaitForEnds(2));
  const Bytes heard = Heard();
  ASSERT_GE(heard.size(), before + data.size()) << "the second track was cut short";
  EXPECT_TRUE(std::equal(data.begin(), data.end(), heard.begin() + static_cast<std::ptrdiff_t>(before)));
}

// Three tracks, one after the other, each started by the "user-interface
// thread" after the previous one ended, with that thread pressing the real
// controls all along.
TEST_F(ThreadedStreaming, ControlsWhilePlayingNeverRaceTheStreamingThread) {
  const std::string mp3 = Mp3Copy("l3-sin1k0db");
  const std::string wav = testwav::Write(
      "busy.wav", testwav::Riff({testwav::Chunk("fmt ", testwav::FmtBody(testwav::Format{1, 2, 44100, 16})),
                                 testwav::Chunk("data", testwav::Noise(176400 * 3))}));
  C.period = 3ms;
  std::mt19937 random(7);
  for (const std::string& name : {mp3, wav, mp3}) ASSERT_TRUE(shell::AppendName(name.c_str(), static_cast<std::uint32_t>(name.size())));
  for (int t = 0; t < 3; ++t) {
    shell::Started started = t == 0 ? shell::StartFirstName() : TakeStart();
    ASSERT_TRUE(started == shell::Started::Playing || started == shell::Started::Paused) << "track " << t;
    // A pause pressed as the previous track ended: this one starts paused.
    if (started == shell::Started::Paused) shell::TogglePause();
    ASSERT_TRUE(engine::HasFlag(engine::Playing)) << "track " << t;
    const auto began = std::chrono::steady_clock::now();
    int actions = 0, seeks = 0;
    while (Ends() < t + 1) {
      ASSERT_LT(std::chrono::steady_clock::now() - began, 60s) << "track " << t << " never ended";
      ++actions;
      switch (random() % 8) {
        case 0:
        case 1: engine::InvertRight ^= 1; break;
        case 2:
          shell::ChangeVolume(-static_cast<std::int32_t>(random() % 6401));
          break;
        case 3:
          // The click handler seeks only while a buffer plays. A few seeks
          // per track, so that each still reaches its end.
          if (engine::HasFlag(engine::Playing) && seeks < 12 && random() % 16 == 0) {
            engine::SeekToClick(random() % 154, 153);
            ++seeks;
          }
          break;
        case 4:
          // Pause and resume, at once or once the pause's stop has been
          // handled: the resume never waits for that stop. The producer may
          // meet the end meanwhile; the track is then still paused, and the
          // resume plays its last halves.
          if (shell::HandingOver()) break;
          shell::TogglePause();
          if (random() % 2) StreamingIdle();
          shell::TogglePause();
          break;
        case 5:
          // A bit of the byte that only this thread uses, changed while the
          // streaming thread changes its own: each change is one atomic
          // step, so that neither thread's is lost.
          engine::PlayerFlags.fetch_or(0x20);
          engine::PlayerFlags.fetch_and(static_cast<std::uint8_t>(~0x20u));
          break;
        case 6: PositionReads += engine::PlayedBytes.load() > 0; break;
        case 7:
          // The last track ends early at the user's request.
          if (t == 2 && actions > 200 && !shell::HandingOver()) shell::RequestNext();
          break;
      }
      std::this_thread::sleep_for(200us);
    }
    EXPECT_FALSE(engine::HasFlag(engine::EndPending));
    EXPECT_EQ(engine::EndCountdown, engine::EndCountdownStart);
  }
  EXPECT_EQ(Ends(), 3);
  EXPECT_EQ(TakeStart(), shell::Started::Exhausted);
}

// Tracks of noise, each named by its seed, and what was heard of them.
struct Tracks {
  std::vector<Bytes> data;
  void Add(int seed, std::size_t bytes) {
    using testwav::Chunk;
    data.push_back(testwav::Noise(bytes, static_cast<std::uint32_t>(seed)));
    const std::string name = testwav::Write("track" + std::to_string(seed) + ".wav",
                                            testwav::Riff({Chunk("fmt ", testwav::FmtBody(testwav::Format{1, 2, 44100, 16})),
                                                           Chunk("data", data.back())}));
    ASSERT_TRUE(shell::AppendName(name.c_str(), static_cast<std::uint32_t>(name.size())));
  }
};

// `heard` is the tracks numbered in `order`, each whole and once, with
// nothing but silence before, between and after them.
void ExpectHeard(const Bytes& heard, const Tracks& tracks, std::initializer_list<int> order) {
  auto at = heard.begin();
  for (int t : order) {
    const Bytes& d = tracks.data[static_cast<std::size_t>(t)];
    auto found = std::search(at, heard.end(), d.begin(), d.end());
    ASSERT_NE(found, heard.end()) << "track " << t << " is not heard whole after byte " << (at - heard.begin());
    ASSERT_TRUE(std::all_of(at, found, [](std::uint8_t x) { return x == 0; }))
        << "sound other than track " << t << " before it, at byte " << (at - heard.begin());
    at = found + static_cast<std::ptrdiff_t>(d.size());
  }
  EXPECT_TRUE(std::all_of(at, heard.end(), [](std::uint8_t x) { return x == 0; }))
      << "sound after the last track, at byte " << (at - heard.begin());
}

// The moments of a hand-over at which a press is made, each held still.
enum class Moment {
  EndMet,   // the producer has met the end; the last halves still play
  Stopped,  // the countdown has stopped the buffer; its stop not yet seen
  Ended,    // the stop has been seen and the list moved on; no start yet
};

struct HandOverCase {
  const char* what;
  Moment moment;
  char key;  // 'P' or 'N'
};

void PrintTo(const HandOverCase& c, std::ostream* os) { *os << c.what; }

class ThreadedStreamingHandOver : public ThreadedStreaming, public ::testing::WithParamInterface<HandOverCase> {};

// A press never gets lost: P or N while track 0 ends and track 1 starts
// applies to track 1. P starts it paused (nothing of it heard until the
// resume); N skips it, and track 2 follows track 0.
TEST_P(ThreadedStreamingHandOver, AppliesToTheTrackThatStarts) {
  const HandOverCase& c = GetParam();
  Tracks tracks;
  for (int seed = 0; seed < 3; ++seed) tracks.Add(seed + 11, 33072 * 3 + 4000);
  {
    std::lock_guard<std::mutex> l(C.m);
    C.holdEndPending = c.moment == Moment::EndMet;
    C.holdStop = c.moment == Moment::Stopped;
  }
  ASSERT_EQ(shell::StartFirstName(), shell::Started::Playing);
  switch (c.moment) {
    case Moment::EndMet:
      ASSERT_TRUE(CardReaches([] { return engine::HasFlag(engine::EndPending) && C.waiting && C.events.empty(); }));
      break;
    case Moment::Stopped:
      ASSERT_TRUE(CardReaches([] { return !C.events.empty() && C.events.front() == 2; }));
      EXPECT_EQ(engine::EndCountdown, 0) << "the stop is the countdown's";
      break;
    case Moment::Ended:
      ASSERT_TRUE(WaitForEnds(1));
      break;
  }
  EXPECT_TRUE(shell::HandingOver());
  if (c.key == 'P')
    shell::TogglePause();
  else
    shell::RequestNext();
  Release([] { C.holdEndPending = C.holdStop = false; });
  ASSERT_TRUE(WaitForEnds(1));
  if (c.key == 'P') {
    ASSERT_EQ(TakeStart(), shell::Started::Paused);
    StreamingIdle();
    const std::size_t before = Heard().size();
    std::this_thread::sleep_for(30ms);
    EXPECT_EQ(Heard().size(), before) << "the paused track plays";
    EXPECT_FALSE(engine::HasFlag(engine::Playing));
    shell::TogglePause();
    ASSERT_TRUE(WaitForEnds(2));
    ASSERT_EQ(TakeStart(), shell::Started::Playing);
    ASSERT_TRUE(WaitForEnds(3));
    EXPECT_EQ(TakeStart(), shell::Started::Exhausted);
    ExpectHeard(Heard(), tracks, {0, 1, 2});
  } else {
    ASSERT_EQ(TakeStart(), shell::Started::Playing);
    ASSERT_TRUE(WaitForEnds(2));
    EXPECT_EQ(TakeStart(), shell::Started::Exhausted);
    ExpectHeard(Heard(), tracks, {0, 2});
  }
  EXPECT_FALSE(engine::HasFlag(engine::TrackActive));
}

INSTANTIATE_TEST_SUITE_P(
    Moments, ThreadedStreamingHandOver,
    ::testing::Values(HandOverCase{"P_as_the_end_is_met", Moment::EndMet, 'P'},
                      HandOverCase{"N_as_the_end_is_met", Moment::EndMet, 'N'},
                      HandOverCase{"P_between_the_last_stop_and_its_event", Moment::Stopped, 'P'},
                      HandOverCase{"N_between_the_last_stop_and_its_event", Moment::Stopped, 'N'},
                      HandOverCase{"P_after_the_end_before_the_start", Moment::Ended, 'P'},
                      HandOverCase{"N_after_the_end_before_the_start", Moment::Ended, 'N'}));

// A pause whose stop the streaming thread sees only after the half event in
// which the producer met the end: the track stays paused with its last halves
// unheard (it has not ended), the resume plays them, and then the next track
// starts and plays.
TEST_F(ThreadedStreaming, APauseThatMeetsTheEndKeepsTheTrackAndTheNextStillStarts) {
  Tracks tracks;
  const std::size_t bytes = 33072 * 5 + 4000;  // blocks 0 to 5 hold data
  tracks.Add(21, bytes);
  tracks.Add(22, 33072 * 2);
  // Blocks 6 and 7 come empty; block 7 is produced at half event 4.
  const int endEvent = static_cast<int>((bytes + 33072 - 1) / 33072) - 2;
  {
    std::lock_guard<std::mutex> l(C.m);
    C.holdHalf = endEvent;
  }
  ASSERT_EQ(shell::StartFirstName(), shell::Started::Playing);
  ASSERT_TRUE(CardReaches([] { return C.halvesTaken == C.holdHalf && !C.events.empty() && C.waiting; }));
  ASSERT_FALSE(engine::HasFlag(engine::EndPending));
  shell::TogglePause();  // its stop is queued behind the half event
  Release([] { C.holdHalf = -1; });
  StreamingIdle();
  EXPECT_TRUE(engine::HasFlag(engine::EndPending)) << "the half event met the end";
  EXPECT_EQ(Ends(), 0) << "the pause ended the track";
  EXPECT_TRUE(engine::HasFlag(engine::Paused));
  EXPECT_FALSE(shell::HandingOver());
  shell::TogglePause();  // resume: the last halves, then the end
  ASSERT_TRUE(WaitForEnds(1));
  ASSERT_EQ(TakeStart(), shell::Started::Playing);
  ASSERT_TRUE(WaitForEnds(2));
  EXPECT_EQ(TakeStart(), shell::Started::Exhausted);
  ExpectHeard(Heard(), tracks, {0, 1});
}

// N while paused ends the paused track; the next one starts and plays.
TEST_F(ThreadedStreaming, NextWhilePausedStartsTheNextTrackPlaying) {
  Tracks tracks;
  tracks.Add(31, 33072 * 6);
  tracks.Add(32, 33072 * 2 + 100);
  ASSERT_EQ(shell::StartFirstName(), shell::Started::Playing);
  ASSERT_TRUE(CardReaches([] { return C.halvesTaken >= 2; }));
  shell::TogglePause();
  StreamingIdle();
  const std::size_t paused = Heard().size();
  shell::RequestNext();
  ASSERT_TRUE(WaitForEnds(1));
  EXPECT_FALSE(engine::HasFlag(engine::Paused));
  ASSERT_EQ(TakeStart(), shell::Started::Playing);
  ASSERT_TRUE(WaitForEnds(2));
  EXPECT_EQ(TakeStart(), shell::Started::Exhausted);
  const Bytes heard = Heard();
  const Bytes& first = tracks.data[0];
  ASSERT_GE(paused, 2 * 33072u);
  EXPECT_TRUE(std::equal(heard.begin(), heard.begin() + static_cast<std::ptrdiff_t>(paused), first.begin()))
      << "track 0 up to the pause";
  Tracks rest;
  rest.data = {tracks.data[1]};
  ExpectHeard(Bytes(heard.begin() + static_cast<std::ptrdiff_t>(paused), heard.end()), rest, {0});
}

}  // namespace
