#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <limits>
#include <string>

#include "alloc_counter.h"
#include "engine/media_file.h"
#include "engine/open_track.h"
#include "engine/player_state.h"
#include "engine/sound_device.h"
#include "engine/streaming.h"
#include "engine/track_source.h"
#include "scripted_device.h"
#include "shell/controls.h"
#include "shell/track_life.h"
#include "shell/playlist.h"
#include "wav_file.h"

using namespace testwav;

namespace {

int TrackEnds = 0;
int Troubles = 0;
int Joins = 0;  // tracks that followed the last one without a stop
int PositionUpdates = 0;
// The notes the streaming thread has posted and the window has yet to take.
std::deque<std::pair<engine::Note, std::uint32_t>> Notes;

constexpr std::uint32_t Half = 33072;  // a HalfBuffer of 44.1 kHz 16-bit stereo WAV

class Streaming : public ::testing::Test {
 protected:
  void SetUp() override {
    scripted::Reset();
    engine::InitRing();
    engine::InvertRight = 0;
    engine::Volume = 0;
    shell::TrackLife = shell::Life::Idle;
    shell::EmptyPlaylist();
    Notes.clear();
    engine::Hooks = {[] { ++PositionUpdates; },
                     [](engine::Note note, std::uint32_t epoch) {
                       if (note == engine::Ended) ++TrackEnds;
                       if (note == engine::Trouble) ++Troubles;
                       Notes.emplace_back(note, epoch);
                     }};
    TrackEnds = Troubles = PositionUpdates = Joins = 0;
  }
  void TearDown() override {
    engine::CloseTrack();
    engine::device::LastFailure = {};
  }

  // Opens a WAV of `data` in format f and starts it; returns the data chunk's bytes.
  Bytes Open(const Format& f, const Bytes& data, std::vector<Bytes> after = {}) {
    std::vector<Bytes> chunks{Chunk("LIST", Bytes(12)), Chunk("fmt ", FmtBody(f)), Chunk("data", data)};
    chunks.insert(chunks.end(), after.begin(), after.end());
    std::string path = Write("track.wav", Riff(chunks));
    EXPECT_TRUE(scripted::StartTrack(path.c_str()));
    return data;
  }
};

// The window's part: takes the notes in order; a failed start is reported
// (here: dropped) and the next name started, as the start message does.
void Settle(shell::Started started) {
  while (started == shell::Started::FileFailed) {
    shell::DropFailedName();
    started = shell::StartFirstName();
  }
}
void Pump() {
  while (!Notes.empty()) {
    const auto [note, epoch] = Notes.front();
    Notes.pop_front();
    const shell::Started started = shell::TakeNote(note, epoch);
    Joins += note == engine::JoinHeard && started == shell::Started::Playing;
    Settle(started);
  }
}
// Plays and takes the notes until the list is idle, the timer trying the
// device again while the track is held.
void RunOut(int steps = 20000) {
  for (int i = 0; i < steps && shell::TrackActive(); ++i) {
    if (shell::TrackHeld())
      shell::RetryDevice();
    else
      scripted::PlayOut(1);
    Pump();
  }
}

// What was heard: the data from the first byte, then nothing but silence.
// Silence is 0x80 in unsigned 8-bit PCM, 0 in 16-bit.
void ExpectDataThenSilence(const Bytes& heard, const Bytes& data, std::uint8_t silence = 0) {
  ASSERT_GE(heard.size(), data.size());
  for (std::size_t i = 0; i < data.size(); ++i)
    ASSERT_EQ(heard[i], data[i]) << "first difference at byte " << i << " of " << data.size();
  for (std::size_t i = data.size(); i < heard.size(); ++i)
    ASSERT_EQ(heard[i], silence) << "noise after the data at " << i;
}

// Tracks of noise, each named by its seed, put on the list.
struct Tracks {
  std::vector<Bytes> data;
  std::vector<std::string> names;
  // bytes 0: a file that is no WAV at all.
  void Add(int seed, std::size_t bytes, Format f = Format{1, 2, 44100, 16}) {
    data.push_back(Noise(bytes, static_cast<std::uint32_t>(seed)));
    names.push_back(Write("track" + std::to_string(seed) + ".wav",
                          bytes == 0 ? Bytes(300, 'x') : Riff({Chunk("fmt ", FmtBody(f)), Chunk("data", data.back())})));
    ASSERT_TRUE(shell::AppendName(names.back().c_str(), static_cast<std::uint32_t>(names.back().size())));
  }
};

// `heard` from `at` holds `d` whole, in order, after nothing but silence;
// at one point up to `replay` bytes of it may be heard again (a device
// opened afresh plays the half heard last once more). Gives the position
// after it and the bytes heard again.
::testing::AssertionResult HeardOnce(const Bytes& heard, std::size_t& at, const Bytes& d, std::size_t replay,
                                     std::size_t* again = nullptr) {
  while (at < heard.size() && heard[at] == 0 && heard[at] != d[0]) ++at;
  std::size_t i = 0, repeated = 0;
  bool replayed = false;
  while (i < d.size()) {
    if (at < heard.size() && heard[at] == d[i]) {
      ++at, ++i;
      continue;
    }
    // The first difference: the sound goes back at most `replay` bytes.
    bool found = false;
    for (std::size_t back = 1; !replayed && back <= std::min(replay, i) && !found; ++back) {
      const std::size_t n = std::min<std::size_t>(256, d.size() - (i - back));
      found = at + n <= heard.size() && std::equal(d.begin() + static_cast<std::ptrdiff_t>(i - back),
                                                   d.begin() + static_cast<std::ptrdiff_t>(i - back + n),
                                                   heard.begin() + static_cast<std::ptrdiff_t>(at));
      if (found) repeated = back;
    }
    if (!found)
      return ::testing::AssertionFailure() << "differs at byte " << i << " of " << d.size() << " (heard byte " << at
                                           << ")";
    replayed = true;
    i -= repeated;
  }
  if (again) *again = repeated;
  return ::testing::AssertionSuccess();
}

void ExpectSilenceFrom(const Bytes& heard, std::size_t at) {
  EXPECT_TRUE(std::all_of(heard.begin() + static_cast<std::ptrdiff_t>(at), heard.end(), [](std::uint8_t x) { return x == 0; }))
      << "sound after the last track, at byte " << at;
}

struct Shape {
  const char* what;
  Format format;
  std::size_t bytes;
};

void PrintTo(const Shape& s, std::ostream* os) { *os << s.what; }

class PlaysWholeTrack : public Streaming, public ::testing::WithParamInterface<Shape> {};

TEST_P(PlaysWholeTrack, EverySampleInOrderThenStops) {
  const Shape& s = GetParam();
  Bytes data = Open(s.format, Noise(s.bytes), {Chunk("id3 ", Noise(300, 7))});
  EXPECT_EQ(scripted::D.half % 4, 0u) << "halves must start on whole frames";
  scripted::PlayOut(1000);
  ExpectDataThenSilence(scripted::D.heard, data, s.format.bits == 8 ? 0x80 : 0);
  // The last data is followed by one whole silent half before the stop, no more.
  EXPECT_GE(scripted::D.heard.size(), data.size() + scripted::D.half) << s.what;
  EXPECT_LT(scripted::D.heard.size(), data.size() + 2 * scripted::D.half) << s.what;
  EXPECT_EQ(scripted::D.stops, 1);
  EXPECT_EQ(TrackEnds, 1);
  EXPECT_EQ(Troubles, 0);
  EXPECT_FALSE(scripted::D.playing);
}

INSTANTIATE_TEST_SUITE_P(
    Formats, PlaysWholeTrack,
    ::testing::Values(Shape{"44.1 kHz 16-bit stereo", Format{1, 2, 44100, 16}, 176400 * 2 + 1000},
                      Shape{"8 kHz 8-bit mono", Format{1, 1, 8000, 8}, 8000 + 77},
                      Shape{"22.05 kHz 16-bit mono", Format{1, 1, 22050, 16}, 44100 + 2},
                      Shape{"96 kHz 16-bit stereo, capped halves", Format{1, 2, 96000, 16}, 384000 + 4},
                      Shape{"ends on a half boundary", Format{1, 2, 44100, 16}, Half * 5},
                      Shape{"shorter than one half", Format{1, 2, 44100, 16}, 1000}));

TEST_F(Streaming, StopsAtTheSecondHalfEventCarryingEndPending) {
  Open(Format{1, 2, 44100, 16}, Noise(Half * 3 + 8));
  scripted::PlayOut(0);  // the stream's start
  int carrying = 0;
  for (int i = 0; i < 100 && scripted::D.playing; ++i) {
    engine::TakeEvent(scripted::D.cursor);
    scripted::D.cursor ^= 1;
    if (engine::Playback.endPending) ++carrying;
  }
  EXPECT_EQ(carrying, 2);
  EXPECT_EQ(scripted::D.stops, 1);
  EXPECT_EQ(TrackEnds, 1) << "the stop is the end's";
}

TEST_F(Streaming, PositionCountsHalvesAndReportsEachChange) {
  Open(Format{1, 2, 44100, 16}, Noise(176400));
  scripted::PlayOut(3);
  EXPECT_EQ(engine::Playback.playedFrames, 3 * Half / 4);
  EXPECT_EQ(PositionUpdates, 3);
}

TEST_F(Streaming, PositionCountsOnPastThirtyTwoBits) {
  // A count that passes 31 bits (13 h 31 min at 44.1 kHz), and one 40 h into a track.
  for (std::int64_t from : {std::int64_t{2147483647} - 10000, std::int64_t{144000} * 44100}) {
    Open(Format{1, 2, 44100, 16}, Noise(176400));
    engine::Playback.playedFrames = from;
    PositionUpdates = 0;
    scripted::PlayOut(2);
    EXPECT_EQ(engine::Playback.playedFrames, from + 2 * Half / 4);
    EXPECT_EQ(PositionUpdates, 2);
  }
}

TEST_F(Streaming, InvertRightNegatesOnlyTheRightWordOf16BitStereo) {
  Bytes data;
  const std::int16_t samples[] = {-32768, -32768, 32767, 32767, 1, 1, 0, -1};
  for (int i = 0; i < 4000; ++i)
    for (std::int16_t v : samples) Put16(data, static_cast<std::uint16_t>(v));
  engine::InvertRight = 1;
  Open(Format{1, 2, 44100, 16}, data);
  scripted::PlayOut(1000);
  const Bytes& heard = scripted::D.heard;
  ASSERT_GE(heard.size(), data.size());
  for (std::size_t i = 0; i < data.size(); i += 2) {
    std::int16_t in = static_cast<std::int16_t>(data[i] | data[i + 1] << 8);
    std::int16_t out = static_cast<std::int16_t>(heard[i] | heard[i + 1] << 8);
    std::int16_t want = (i & 2) ? static_cast<std::int16_t>(-static_cast<std::int32_t>(in) & 0xFFFF) : in;
    ASSERT_EQ(out, want) << "word at byte " << i;
  }
}

TEST_F(Streaming, InvertRightLeavesOtherFormatsAlone) {
  engine::InvertRight = 1;
  Bytes data = Open(Format{1, 1, 8000, 8}, Noise(9000));
  scripted::PlayOut(1000);
  ExpectDataThenSilence(scripted::D.heard, data, 0x80);
}

// The track's life: each row brings the player to a state, gives it one
// event, and checks the state it is in then, which track is first on the
// list, and whether the buffer plays.
enum class Event { P, N, Ended, StaleEnded, Trouble, Retry, Resume, Start, Right };
using shell::Life;

struct LifeCase {
  const char* what;
  Life from;
  bool lastTrack;   // the track open is the list's last
  Event event;
  bool deviceBack;  // a device opens during the event
  Life to;
  int track;        // the track first on the list after it (-1: the list is empty)
};

void PrintTo(const LifeCase& c, std::ostream* os) { *os << c.what; }

// The device comes back during the event, or is gone by then.
void DeviceDuring(bool back) {
  scripted::D.failReopens = back ? 0 : 1 << 20;
  if (!back) scripted::D.open = false;
}

// One event as the window hands it over, a failed start settled.
void Apply(Event event) {
  switch (event) {
    case Event::P: shell::TogglePause(); break;
    case Event::N: Settle(shell::RequestNext()); break;
    case Event::Ended: Settle(shell::TakeNote(engine::Ended, engine::Epoch)); break;
    case Event::StaleEnded: Settle(shell::TakeNote(engine::Ended, engine::Epoch - 1)); break;
    case Event::Trouble: Settle(shell::TakeNote(engine::Trouble, engine::Epoch)); break;
    case Event::Retry: shell::RetryDevice(); break;
    case Event::Resume: shell::DeviceResumed(); break;
    case Event::Start: Settle(shell::StartFirstName()); break;
    case Event::Right: Settle(shell::SeekBy(5)); break;
  }
}

class TrackLifeTable : public Streaming, public ::testing::WithParamInterface<LifeCase> {};

TEST_P(TrackLifeTable, OneEventOneTransition) {
  const LifeCase& c = GetParam();
  Tracks tracks;
  tracks.Add(41, Half * 20);
  if (!c.lastTrack) tracks.Add(42, Half * 20);
  if (c.from != Life::Idle) {
    ASSERT_EQ(shell::StartFirstName(), shell::Started::Playing);
    scripted::PlayOut(3);
    scripted::D.failReopens = 1 << 20;  // the device goes
    if (c.from == Life::Held || c.from == Life::HeldPaused) shell::DeviceResumed();
    if (c.from == Life::Paused || c.from == Life::HeldPaused) shell::TogglePause();
    ASSERT_EQ(shell::TrackLife, c.from);
  }
  DeviceDuring(c.deviceBack);
  Apply(c.event);
  scripted::PlayOut(0);
  EXPECT_EQ(shell::TrackLife, c.to);
  EXPECT_EQ(shell::TrackHeld(), c.to == Life::Held || c.to == Life::HeldPaused);
  EXPECT_EQ(scripted::D.playing, c.to == Life::Playing) << "the buffer plays";
  char name[256];
  const std::uint32_t n = shell::CopyCurrentName(name, sizeof name);
  if (c.track < 0) {
    EXPECT_TRUE(shell::NothingCurrent());
  } else {
    ASSERT_NE(n, 0u);
    EXPECT_NE(tracks.names[static_cast<std::size_t>(c.track)].find(name), std::string::npos) << name;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, TrackLifeTable,
    ::testing::Values(
        LifeCase{"idle_P", Life::Idle, false, Event::P, true, Life::Idle, 0},
        LifeCase{"idle_N", Life::Idle, false, Event::N, true, Life::Idle, 0},
        LifeCase{"idle_start", Life::Idle, false, Event::Start, true, Life::Playing, 0},
        LifeCase{"idle_start_no_device", Life::Idle, false, Event::Start, false, Life::Held, 0},
        LifeCase{"playing_second_start", Life::Playing, false, Event::Start, true, Life::Playing, 0},
        LifeCase{"playing_P", Life::Playing, false, Event::P, true, Life::Paused, 0},
        LifeCase{"paused_P", Life::Paused, false, Event::P, true, Life::Playing, 0},
        LifeCase{"playing_N", Life::Playing, false, Event::N, true, Life::Playing, 1},
        LifeCase{"paused_N", Life::Paused, false, Event::N, true, Life::Playing, 1},
        LifeCase{"held_N", Life::Held, false, Event::N, false, Life::Held, 1},
        LifeCase{"held_N_device_back", Life::Held, false, Event::N, true, Life::Playing, 1},
        LifeCase{"playing_N_last", Life::Playing, true, Event::N, true, Life::Idle, -1},
        LifeCase{"held_paused_N_last", Life::HeldPaused, true, Event::N, true, Life::Idle, -1},
        LifeCase{"playing_ended", Life::Playing, false, Event::Ended, true, Life::Playing, 1},
        LifeCase{"paused_ended", Life::Paused, false, Event::Ended, true, Life::Playing, 1},
        LifeCase{"playing_ended_last", Life::Playing, true, Event::Ended, true, Life::Idle, -1},
        LifeCase{"playing_stale_ended", Life::Playing, false, Event::StaleEnded, true, Life::Playing, 0},
        LifeCase{"playing_trouble", Life::Playing, false, Event::Trouble, true, Life::Playing, 0},
        LifeCase{"playing_trouble_no_device", Life::Playing, false, Event::Trouble, false, Life::Held, 0},
        LifeCase{"paused_trouble", Life::Paused, false, Event::Trouble, true, Life::Paused, 0},
        LifeCase{"paused_resume_no_device", Life::Paused, false, Event::Resume, false, Life::HeldPaused, 0},
        LifeCase{"playing_resume", Life::Playing, false, Event::Resume, true, Life::Playing, 0},
        LifeCase{"held_retry", Life::Held, false, Event::Retry, true, Life::Playing, 0},
        LifeCase{"held_retry_no_device", Life::Held, false, Event::Retry, false, Life::Held, 0},
        LifeCase{"held_P", Life::Held, false, Event::P, false, Life::HeldPaused, 0},
        LifeCase{"held_paused_P", Life::HeldPaused, false, Event::P, true, Life::Playing, 0},
        LifeCase{"held_paused_P_no_device", Life::HeldPaused, false, Event::P, false, Life::Held, 0},
        LifeCase{"held_paused_retry", Life::HeldPaused, false, Event::Retry, true, Life::Paused, 0},
        LifeCase{"held_trouble", Life::Held, false, Event::Trouble, true, Life::Playing, 0},
        LifeCase{"playing_right", Life::Playing, false, Event::Right, true, Life::Playing, 0},
        LifeCase{"paused_right", Life::Paused, false, Event::Right, true, Life::Paused, 0},
        LifeCase{"held_right", Life::Held, false, Event::Right, true, Life::Held, 0},
        LifeCase{"idle_right", Life::Idle, false, Event::Right, true, Life::Idle, 0}),
    [](const ::testing::TestParamInfo<LifeCase>& i) { return std::string(i.param.what); });

// The window's retry timer starts and stops with the hold: HeldChanged is
// told, after the change, each time a track becomes held and each time it is
// held no longer (heard again, or closed), and at no other event. An N while
// held closes the held track and may find the next one held too: one end of
// a hold and one start.
struct HoldPath {
  const char* what;
  std::vector<std::pair<Event, bool>> steps;  // each event, and whether a device opens during it
  const char* told;  // in order: + held, - no longer held, ! told what does not hold
};

void PrintTo(const HoldPath& p, std::ostream* os) { *os << p.what; }

std::string Told;

class HeldChangedPath : public Streaming, public ::testing::WithParamInterface<HoldPath> {
 protected:
  void SetUp() override {
    Streaming::SetUp();
    Told.clear();
    shell::HeldChanged = [](bool held) { Told += held != shell::TrackHeld() ? '!' : held ? '+' : '-'; };
  }
  void TearDown() override {
    shell::HeldChanged = nullptr;
    Streaming::TearDown();
  }
};

TEST_P(HeldChangedPath, ToldAtEachStartAndEndOfAHoldOnly) {
  const HoldPath& p = GetParam();
  Tracks tracks;
  for (int seed : {71, 72, 73}) tracks.Add(seed, Half * 20);
  for (const auto& [event, deviceBack] : p.steps) {
    DeviceDuring(deviceBack);
    Apply(event);
    scripted::PlayOut(2);
  }
  EXPECT_EQ(Told, p.told);
}

constexpr bool Back = true, Gone = false;

INSTANTIATE_TEST_SUITE_P(
    Paths, HeldChangedPath,
    ::testing::Values(
        HoldPath{"never_held",
                 {{Event::Start, Back}, {Event::P, Back}, {Event::P, Back}, {Event::N, Back}, {Event::Trouble, Back},
                  {Event::Resume, Back}, {Event::StaleEnded, Back}, {Event::Ended, Back}, {Event::N, Back}},
                 ""},
        HoldPath{"lost_then_found_by_P",
                 {{Event::Start, Back}, {Event::Trouble, Gone}, {Event::Retry, Gone}, {Event::P, Gone},
                  {Event::Retry, Gone}, {Event::Resume, Gone}, {Event::P, Back}, {Event::P, Back}},
                 "+-"},
        HoldPath{"lost_then_found_by_retry",
                 {{Event::Start, Back}, {Event::Trouble, Gone}, {Event::Retry, Gone}, {Event::Retry, Back},
                  {Event::Retry, Back}},
                 "+-"},
        HoldPath{"found_by_trouble", {{Event::Start, Back}, {Event::Trouble, Gone}, {Event::Trouble, Back}}, "+-"},
        HoldPath{"suspended_while_paused",
                 {{Event::Start, Back}, {Event::P, Back}, {Event::Resume, Gone}, {Event::Resume, Gone},
                  {Event::Resume, Back}, {Event::P, Back}},
                 "+-"},
        HoldPath{"held_from_the_start_to_the_end_of_the_list",
                 {{Event::Start, Gone}, {Event::N, Gone}, {Event::P, Gone}, {Event::N, Gone}, {Event::N, Gone},
                  {Event::Start, Back}},
                 "+-+-+-"},
        HoldPath{"held_twice",
                 {{Event::Start, Back}, {Event::Trouble, Gone}, {Event::Retry, Back}, {Event::Resume, Gone},
                  {Event::Retry, Back}, {Event::N, Back}},
                 "+-+-"}),
    [](const ::testing::TestParamInfo<HoldPath>& i) { return std::string(i.param.what); });

// P and N act on what is heard, at every moment of a track's end: P pauses
// the sound heard (the rest, silence included, plays on after the resume), N
// skips the rest of the track heard; the next track is not touched.
struct EndMoment {
  const char* what;
  int halvesBefore;  // halves played before the press (the track has 6 of data)
  char key;
};

void PrintTo(const EndMoment& m, std::ostream* os) { *os << m.what; }

class PressAtTheEnd : public Streaming, public ::testing::WithParamInterface<EndMoment> {};

TEST_P(PressAtTheEnd, ActsOnWhatIsHeard) {
  const EndMoment& m = GetParam();
  Tracks tracks;
  tracks.Add(51, Half * 5 + 4000);
  tracks.Add(52, Half * 2 + 100);
  ASSERT_EQ(shell::StartFirstName(), shell::Started::Playing);
  scripted::PlayOut(m.halvesBefore);
  const bool endMet = engine::Playback.endPending;
  if (m.key == 'P') {
    shell::TogglePause();
    EXPECT_EQ(shell::TrackLife, Life::Paused);
    scripted::PlayOut(10);
    EXPECT_FALSE(scripted::D.playing);
    shell::TogglePause();
  } else {
    Settle(shell::RequestNext());
  }
  RunOut();
  // A track ends with a stop, or the next follows it without one.
  EXPECT_EQ(TrackEnds + Joins, m.key == 'P' ? 2 : 1) << (endMet ? "the end had been met" : "");
  const Bytes& heard = scripted::D.heard;
  std::size_t at = 0;
  if (m.key == 'P') {
    ASSERT_TRUE(HeardOnce(heard, at, tracks.data[0], 0));
  } else {
    // What was heard before the press, and nothing of the first track after it.
    const std::size_t cut = static_cast<std::size_t>(m.halvesBefore) * Half;
    const Bytes& d = tracks.data[0];
    ASSERT_GE(heard.size(), cut);
    for (std::size_t i = 0; i < cut; ++i) ASSERT_EQ(heard[i], i < d.size() ? d[i] : 0) << "byte " << i;
    at = cut;
  }
  ASSERT_TRUE(HeardOnce(heard, at, tracks.data[1], 0));
  ExpectSilenceFrom(heard, at);
  EXPECT_FALSE(shell::TrackActive());
}

INSTANTIATE_TEST_SUITE_P(
    Moments, PressAtTheEnd,
    ::testing::Values(EndMoment{"P_in_the_last_half_of_sound", 6, 'P'}, EndMoment{"N_in_the_last_half_of_sound", 6, 'N'},
                      EndMoment{"P_in_the_silent_half", 7, 'P'}, EndMoment{"N_in_the_silent_half", 7, 'N'},
                      EndMoment{"P_early", 2, 'P'}, EndMoment{"N_early", 2, 'N'}),
    [](const ::testing::TestParamInfo<EndMoment>& i) { return std::string(i.param.what); });

// A device that goes away mid-track, in each of the ways it does: the track
// goes on from a little before the sound heard last (a fraction of a second
// heard again), the next track plays whole, the volume and the inversion stay
// as they were.
struct Fault {
  const char* what;
  void (*inject)();
  bool held;  // no device opens for a while
};

void PrintTo(const Fault& f, std::ostream* os) { *os << f.what; }

class DeviceGoesAway : public Streaming, public ::testing::WithParamInterface<Fault> {};

TEST_P(DeviceGoesAway, TheTrackGoesOnAndTheNextPlays) {
  const Fault& f = GetParam();
  engine::Volume = -2300;
  Tracks tracks;
  tracks.Add(61, Half * 8 + 1000);
  tracks.Add(62, Half * 3 + 200);
  engine::InvertRight = 1;
  ASSERT_EQ(shell::StartFirstName(), shell::Started::Playing);
  scripted::PlayOut(4);
  f.inject();
  if (f.held) scripted::D.failReopens = 3;
  std::int64_t stillAt = -1;
  int heldTurns = 0;
  for (int i = 0; i < 20000 && shell::TrackActive(); ++i) {
    if (shell::TrackHeld()) {
      // The clock stands still while held; each try finds no device.
      if (stillAt < 0) stillAt = engine::Playback.playedFrames;
      EXPECT_EQ(engine::Playback.playedFrames, stillAt);
      ++heldTurns;
      shell::RetryDevice();
    } else {
      scripted::PlayOut(1);
    }
    Pump();
  }
  EXPECT_EQ(heldTurns, f.held ? 3 : 0);
  EXPECT_EQ(scripted::D.heardVolume, -2300) << "the volume was lost";
  EXPECT_EQ(TrackEnds + Joins, 2);
  // The right channel inverted throughout, the replay included.
  auto inverted = [](Bytes b) {
    for (std::size_t i = 0; i + 3 < b.size(); i += 4) {
      const auto w = static_cast<std::uint16_t>(0u - (b[i + 2] | b[i + 3] << 8));
      b[i + 2] = static_cast<std::uint8_t>(w);
      b[i + 3] = static_cast<std::uint8_t>(w >> 8);
    }
    return b;
  };
  const Bytes first = inverted(tracks.data[0]), second = inverted(tracks.data[1]);
  const Bytes& heard = scripted::D.heard;
  std::size_t at = 0, again = 0;
  // Heard again: the half the count runs ahead, and a quarter of a second
  // that a device may have taken but not played.
  ASSERT_TRUE(HeardOnce(heard, at, first, 2 * Half + 44100, &again));
  EXPECT_GT(again, 0u) << "nothing heard again: the fault was not met";
  ASSERT_TRUE(HeardOnce(heard, at, second, 0));
  ExpectSilenceFrom(heard, at);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, DeviceGoesAway,
    ::testing::Values(Fault{"notifications_stop", [] { scripted::D.silentHalves = 2; }, false},
                      Fault{"notifications_stop_and_no_device", [] { scripted::D.silentHalves = 2; }, true},
                      Fault{"lock_fails_buffer_lost", [] { scripted::D.failLocks = 1; }, false},
                      Fault{"lock_fails_no_driver", [] { scripted::D.failLocks = 1; }, true},
                      Fault{"resume_from_suspend", [] { shell::DeviceResumed(); }, false},
                      Fault{"play_fails_on_resume",
                            [] {
                              shell::TogglePause();
                              scripted::D.failPlays = 1;
                              shell::TogglePause();
                            },
                            false}),
    [](const ::testing::TestParamInfo<Fault>& i) { return std::string(i.param.what); });

// Plays a half at a time, the window taking the notes in between, until
// `done` holds; false when it never does.
template <class Done>
bool PlayUntil(Done done) {
  for (int i = 0; i < 2000 && shell::TrackActive(); ++i) {
    scripted::PlayOut(1);
    Pump();
    if (done()) return true;
  }
  return false;
}

Bytes Joined(std::initializer_list<const Bytes*> parts) {
  Bytes b;
  for (const Bytes* p : parts) b.insert(b.end(), p->begin(), p->end());
  return b;
}

// A list played through: tracks of one output format follow each other
// sample for sample within one buffer, whatever their lengths; another
// format, or a bad file, stops and starts again as without a join.
struct JoinCase {
  const char* what;
  std::vector<std::pair<std::size_t, Format>> tracks;  // bytes 0: a bad file
  std::vector<std::vector<int>> heard;                 // runs heard without a gap, in order
  int joins;
  int buffers;  // buffers created
};

void PrintTo(const JoinCase& c, std::ostream* os) { *os << c.what; }

class JoinedList : public Streaming, public ::testing::WithParamInterface<JoinCase> {};

TEST_P(JoinedList, SameFormatsFollowWithoutAGap) {
  const JoinCase& c = GetParam();
  Tracks tracks;
  int seed = 90;
  for (const auto& [bytes, format] : c.tracks) tracks.Add(++seed, bytes, format);
  Settle(shell::StartFirstName());
  RunOut();
  EXPECT_FALSE(shell::TrackActive());
  EXPECT_EQ(Joins, c.joins);
  EXPECT_EQ(scripted::D.buffersCreated, c.buffers);
  // Each run heard exactly as its tracks' data one after the other; silence
  // between runs (the buffer of a new format records apart, from its start).
  const Bytes& heard = scripted::D.heard;
  std::size_t at = 0;
  for (const std::vector<int>& run : c.heard) {
    Bytes d;
    for (int t : run) d = Joined({&d, &tracks.data[static_cast<std::size_t>(t)]});
    ASSERT_TRUE(HeardOnce(heard, at, d, 0)) << "run from track " << run[0];
  }
  ExpectSilenceFrom(heard, at);
}

const Format Cd{1, 2, 44100, 16};
const Format Half22{1, 2, 22050, 16};

INSTANTIATE_TEST_SUITE_P(
    Lists, JoinedList,
    ::testing::Values(
        JoinCase{"three_of_one_format", {{Half * 3 + 1236, Cd}, {Half * 2 + 4000, Cd}, {Half + 8, Cd}}, {{0, 1, 2}}, 2, 1},
        JoinCase{"ends_on_a_half", {{Half * 4, Cd}, {Half * 2 + 16, Cd}}, {{0, 1}}, 1, 1},
        JoinCase{"mono", {{22050 + 78, {1, 1, 22050, 16}}, {44100 + 2, {1, 1, 22050, 16}}}, {{0, 1}}, 1, 1},
        JoinCase{"format_change", {{Half * 3 + 1236, Cd}, {Half + 400, Half22}, {Half + 40, Half22}}, {{0}, {1, 2}}, 1, 2},
        JoinCase{"bad_next_file", {{Half * 3 + 1236, Cd}, {0, Cd}, {Half * 2 + 40, Cd}}, {{0}, {2}}, 0, 1},
        JoinCase{"bad_file_then_a_join", {{0, Cd}, {Half * 3 + 12, Cd}, {Half * 2 + 40, Cd}}, {{1, 2}}, 1, 1}),
    [](const ::testing::TestParamInfo<JoinCase>& i) { return std::string(i.param.what); });

TEST_F(Streaming, AJoinKeepsTheLastTracksValuesShownUntilItIsHeard) {
  Tracks tracks;
  tracks.Add(101, 176400 * 2 + 1236);  // 2 s
  tracks.Add(102, 176400 * 5 + 400);   // 5 s
  ASSERT_EQ(shell::StartFirstName(), shell::Started::Playing);
  char name[256];
  auto first = [&] {
    shell::CopyCurrentName(name, sizeof name);
    return std::string(name);
  };
  const std::string a = first();
  ASSERT_TRUE(PlayUntil([] { return engine::Playback.join == engine::Join::Queued; }));
  // Opened, produced and in the buffer, but not yet heard.
  EXPECT_EQ(engine::Heard().totalSeconds, 2);
  EXPECT_EQ(first(), a);
  EXPECT_LE(scripted::D.heard.size(), tracks.data[0].size());
  ASSERT_TRUE(PlayUntil([] { return Joins == 1; }));
  // The half play has just entered holds the next track's first sample.
  const std::size_t heard = scripted::D.heard.size();
  EXPECT_GT(heard, tracks.data[0].size());
  EXPECT_LE(heard, tracks.data[0].size() + Half);
  EXPECT_EQ(engine::Playback.playedFrames, static_cast<std::int64_t>(heard - tracks.data[0].size()) / 4);
  EXPECT_EQ(engine::Heard().totalSeconds, 5);
  EXPECT_NE(first(), a);
  EXPECT_NE(tracks.names[1].find(first()), std::string::npos);
  EXPECT_EQ(scripted::D.stops, 0) << "the join stopped the buffer";
}

// A lost device at every sample width: the sound goes on from within half a
// second before the last frame heard, nothing skipped. Each frame's 16-bit
// output counts it (left: the low 16 bits, right: the rest), so the frame
// heard tells where in the track play stands.
struct Width {
  const char* what;
  std::uint16_t tag;
  std::uint16_t bits;
};

void PrintTo(const Width& w, std::ostream* os) { *os << w.what; }

class LostAtWidth : public Streaming, public ::testing::WithParamInterface<Width> {};

TEST_P(LostAtWidth, ResumesJustBeforeThePointHeard) {
  const Width& w = GetParam();
  constexpr std::uint32_t Frames = 4 * 44100;
  Bytes data;
  for (std::uint32_t i = 1; i <= Frames; ++i) {
    for (const std::int32_t v : {static_cast<std::int32_t>(static_cast<std::int16_t>(i & 0xFFFF)),
                                 static_cast<std::int32_t>(i >> 16)}) {
      if (w.tag == 3) {
        const double f = v / 32768.0;
        if (w.bits == 32) {
          const float g = static_cast<float>(f);
          std::uint32_t b;
          std::memcpy(&b, &g, 4);
          Put32(data, b);
        } else {
          std::uint64_t b;
          std::memcpy(&b, &f, 8);
          Put32(data, static_cast<std::uint32_t>(b));
          Put32(data, static_cast<std::uint32_t>(b >> 32));
        }
      } else {
        const auto x = static_cast<std::uint32_t>(v) << (w.bits - 16);
        for (int k = 0; k < w.bits / 8; ++k) data.push_back(static_cast<std::uint8_t>(x >> (8 * k)));
      }
    }
  }
  const std::string path = Write("width.wav", Riff({Chunk("fmt ", FmtBody(Format{w.tag, 2, 44100, w.bits})), Chunk("data", data)}));
  ASSERT_TRUE(shell::AppendName(path.c_str(), static_cast<std::uint32_t>(path.size())));
  ASSERT_EQ(shell::StartFirstName(), shell::Started::Playing);
  scripted::PlayOut(12);  // 2.25 s
  const std::size_t cut = scripted::D.heard.size() / 4;
  scripted::D.failLocks = 1;
  RunOut();
  EXPECT_EQ(TrackEnds, 1);
  const Bytes& heard = scripted::D.heard;
  auto frame = [&](std::size_t k) {
    return static_cast<std::uint32_t>((heard[4 * k] | heard[4 * k + 1] << 8) | (heard[4 * k + 2] | heard[4 * k + 3] << 8) << 16);
  };
  ASSERT_GT(heard.size(), 4 * cut);
  std::uint32_t last = 0, back = 0, jumps = 0;
  for (std::size_t k = 0; k < heard.size() / 4; ++k) {
    const std::uint32_t f = frame(k);
    if (f == 0) continue;  // the silence after the end
    if (f != last + 1) {
      // Play went on from f after `last`.
      ASSERT_LE(f, last) << "skipped from frame " << last << " to " << f;
      back = last + 1 - f;
      ++jumps;
    }
    last = f;
  }
  EXPECT_EQ(last, Frames) << "the end was not heard";
  EXPECT_EQ(jumps, 1u) << "the fault was not met, or met twice";
  std::printf("%s: resumed %.3f s before the point heard\n", w.what, back / 44100.0);
  EXPECT_LE(back, 44100u / 2);
}

INSTANTIATE_TEST_SUITE_P(
    Widths, LostAtWidth,
    ::testing::Values(Width{"pcm16", 1, 16}, Width{"pcm24", 1, 24}, Width{"pcm32", 1, 32}, Width{"float32", 3, 32},
                      Width{"float64", 3, 64}),
    [](const ::testing::TestParamInfo<Width>& i) { return std::string(i.param.what); });

// Right and Left: play goes on 5 s on or back from the point heard at the
// last half event (the count less a half), from the track's first frame at
// the earliest; past the end the track ends and the next one follows. The
// track counts its frames (frame k holds k + 1), so each frame heard tells
// where it was taken from.
struct KeySeek {
  const char* what;
  int halvesBefore;  // halves heard before the key
  int seconds;
  bool paused;
  std::int64_t target;  // the track's frame heard next; -1: the next track
};

void PrintTo(const KeySeek& k, std::ostream* os) { *os << k.what; }

class SeekKeys : public Streaming, public ::testing::WithParamInterface<KeySeek> {};

TEST_P(SeekKeys, FiveSecondsFromThePointHeard) {
  const KeySeek& k = GetParam();
  constexpr std::uint32_t Frames = 12 * 44100;
  Bytes data;
  for (std::uint32_t i = 1; i <= Frames; ++i) Put32(data, i);
  const std::string path = Write("counting.wav", Riff({Chunk("fmt ", FmtBody(Format{1, 2, 44100, 16})), Chunk("data", data)}));
  ASSERT_TRUE(shell::AppendName(path.c_str(), static_cast<std::uint32_t>(path.size())));
  Tracks next;
  next.Add(43, Half * 6);
  ASSERT_EQ(shell::StartFirstName(), shell::Started::Playing);
  scripted::PlayOut(k.halvesBefore);
  const std::size_t cut = scripted::D.heard.size();
  if (k.paused) shell::TogglePause();
  EXPECT_EQ(shell::SeekBy(k.seconds), k.paused ? shell::Started::NotDue : shell::Started::Sought);
  if (k.paused) shell::TogglePause();
  RunOut();
  EXPECT_FALSE(shell::TrackActive());
  const Bytes& heard = scripted::D.heard;
  auto frame = [&](std::size_t at) {
    std::uint32_t v;
    std::memcpy(&v, heard.data() + at, 4);
    return v;
  };
  // Every frame up to the key in order, from the first.
  ASSERT_GE(heard.size(), cut);
  for (std::size_t at = 0; at < cut; at += 4) ASSERT_EQ(frame(at), at / 4 + 1) << "before the key, byte " << at;
  std::size_t at = cut;
  if (k.target >= 0) {
    // At once the target, then every frame from there to the end in order.
    ASSERT_LT(at, heard.size());
    EXPECT_EQ(frame(at), static_cast<std::uint32_t>(k.target + 1)) << "the first frame after the key";
    for (auto want = static_cast<std::uint32_t>(k.target + 1); want <= Frames; ++want, at += 4)
      ASSERT_EQ(frame(at), want) << "after the key, byte " << at;
  }
  // The next track whole (after a silence, unless it joined), and nothing after it.
  ASSERT_TRUE(HeardOnce(heard, at, next.data[0], 0));
  ExpectSilenceFrom(heard, at);
}

constexpr std::int64_t HalfFramesOf = Half / 4;
INSTANTIATE_TEST_SUITE_P(
    Keys, SeekKeys,
    ::testing::Values(KeySeek{"right", 12, 5, false, 11 * HalfFramesOf + 5 * 44100},
                      KeySeek{"left", 48, -5, false, 47 * HalfFramesOf - 5 * 44100},
                      KeySeek{"left_at_the_start", 16, -5, false, 0},
                      KeySeek{"right_in_the_last_5_s", 40, 5, false, -1},
                      KeySeek{"paused", 12, 5, true, 12 * HalfFramesOf}),
    [](const ::testing::TestParamInfo<KeySeek>& i) { return std::string(i.param.what); });

// P, N, a seek and a lost device at the join: each acts on the track heard.
// A (4 halves and a bit), B and C of one format; the event comes while B is
// queued behind A, not yet heard (before), or once it is (after).
enum class AtJoin { N, P, Seek, SeekFileGone, Trouble, NAfter };
struct JoinMoment {
  const char* what;
  AtJoin event;
};

void PrintTo(const JoinMoment& m, std::ostream* os) { *os << m.what; }

class PressAtTheJoin : public Streaming, public ::testing::WithParamInterface<JoinMoment> {};

TEST_P(PressAtTheJoin, ActsOnTheTrackHeard) {
  const JoinMoment& m = GetParam();
  Tracks tracks;
  tracks.Add(111, Half * 4 + 1000);
  tracks.Add(112, Half * 3 + 500);
  tracks.Add(113, Half * 2 + 300);
  ASSERT_EQ(shell::StartFirstName(), shell::Started::Playing);
  if (m.event == AtJoin::NAfter)
    ASSERT_TRUE(PlayUntil([] { return Joins == 1; }));
  else
    ASSERT_TRUE(PlayUntil([] { return engine::Playback.join == engine::Join::Queued; }));
  const Bytes& heard = scripted::D.heard;
  const std::size_t cut = heard.size();
  const Bytes& a = tracks.data[0];
  const Bytes& b = tracks.data[1];
  const Bytes& c = tracks.data[2];
  Bytes rest;  // what must follow the cut
  std::size_t replay = 0;
  switch (m.event) {
    case AtJoin::N:
      Settle(shell::RequestNext());
      rest = Joined({&b, &c});
      break;
    case AtJoin::NAfter:
      Settle(shell::RequestNext());
      rest = c;
      break;
    case AtJoin::P:
      shell::TogglePause();
      scripted::PlayOut(5);
      EXPECT_EQ(scripted::D.heard.size(), cut) << "heard while paused";
      shell::TogglePause();
      rest = Bytes(a.begin() + static_cast<std::ptrdiff_t>(cut), a.end());
      rest = Joined({&rest, &b, &c});
      break;
    case AtJoin::Seek:
      EXPECT_EQ(shell::SeekTo(0, 153), shell::Started::Sought);
      rest = Joined({&a, &b, &c});
      break;
    case AtJoin::SeekFileGone:
      // The track heard plays from its open source, deleted or not.
      std::remove(tracks.names[0].c_str());
      EXPECT_EQ(shell::SeekTo(0, 153), shell::Started::Sought);
      rest = Joined({&a, &b, &c});
      break;
    case AtJoin::Trouble:
      scripted::D.failLocks = 1;
      rest = Bytes(a.begin() + static_cast<std::ptrdiff_t>(cut), a.end());
      rest = Joined({&rest, &b, &c});
      replay = 2 * Half + 44100;
      break;
  }
  RunOut();
  EXPECT_FALSE(shell::TrackActive());
  const Bytes whole = Joined({&a, &b, &c});
  ASSERT_GE(heard.size(), cut);
  for (std::size_t i = 0; i < cut; ++i) ASSERT_EQ(heard[i], whole[i]) << "byte " << i;
  std::size_t at = cut;
  if (replay != 0) {
    // A lost device plays a little of what it had again, from before the cut.
    at = 0;
    rest = whole;
  }
  ASSERT_TRUE(HeardOnce(heard, at, rest, replay));
  ExpectSilenceFrom(heard, at);
}

INSTANTIATE_TEST_SUITE_P(
    Moments, PressAtTheJoin,
    ::testing::Values(JoinMoment{"N_before_heard", AtJoin::N}, JoinMoment{"P_before_heard", AtJoin::P},
                      JoinMoment{"seek_before_heard", AtJoin::Seek},
                      JoinMoment{"seek_before_heard_file_gone", AtJoin::SeekFileGone},
                      JoinMoment{"device_lost_before_heard", AtJoin::Trouble},
                      JoinMoment{"N_after_heard", AtJoin::NAfter}),
    [](const ::testing::TestParamInfo<JoinMoment>& i) { return std::string(i.param.what); });

// One missed notification is not yet trouble: a late one may still come.
TEST_F(Streaming, OneMissedNotificationIsNotTrouble) {
  Open(Format{1, 2, 44100, 16}, Noise(Half * 6));
  scripted::PlayOut(2);
  engine::TakeEvent(engine::device::TimedOut);
  EXPECT_EQ(Troubles, 0);
  scripted::PlayOut(1);
  engine::TakeEvent(engine::device::TimedOut);
  EXPECT_EQ(Troubles, 0) << "a half event between two time-outs restarts the count";
  engine::TakeEvent(engine::device::TimedOut);
  EXPECT_EQ(Troubles, 1);
  engine::TakeEvent(engine::device::TimedOut);
  EXPECT_EQ(Troubles, 1) << "one note per stream";
}

// While paused nothing is expected of the device: time-outs are no trouble.
TEST_F(Streaming, TimeOutsWhilePausedAreNoTrouble) {
  Tracks tracks;
  tracks.Add(71, Half * 6);
  ASSERT_EQ(shell::StartFirstName(), shell::Started::Playing);
  scripted::PlayOut(2);
  shell::TogglePause();
  for (int i = 0; i < 5; ++i) engine::TakeEvent(engine::device::TimedOut);
  EXPECT_EQ(Troubles, 0);
}

// An event taken from a wait that began before the stream was replaced is
// dropped: it belongs to the old buffer.
TEST_F(Streaming, AnEventOfAStoppedStreamIsDropped) {
  Tracks tracks;
  tracks.Add(81, Half * 6);
  tracks.Add(82, Half * 6);
  ASSERT_EQ(shell::StartFirstName(), shell::Started::Playing);
  scripted::PlayOut(2);
  Settle(shell::RequestNext());
  const std::int64_t at = engine::Playback.playedFrames;
  engine::TakeEvent(1);  // the old track's, taken late
  EXPECT_EQ(engine::Playback.playedFrames, at);
  scripted::PlayOut(0);
  EXPECT_TRUE(scripted::D.playing);
}

// The start message over lists with bad names: each bad name is reported
// once (FileFailed) and dropped alone, the good ones start in their turn, and
// the list ends idle.
TEST_F(Streaming, ABadNameCostsOnlyThatName) {
  using shell::Started;
  const std::string good = Write("good.wav", Riff({Chunk("fmt ", FmtBody({})), Chunk("data", Noise(4000))}));
  const std::string text = Write("text.mp3", Bytes(300, 'x'));
  const std::string missing = TEZ_TEST_TMP "/missing.wav";
  struct Case {
    const char* what;
    std::vector<std::string> names;
    std::vector<Started> outcomes;
  } cases[] = {
      {"a bad first name", {missing, good}, {Started::FileFailed, Started::Playing, Started::Exhausted}},
      {"a bad name in the middle",
       {good, text, good},
       {Started::Playing, Started::FileFailed, Started::Playing, Started::Exhausted}},
      {"only bad names",
       {missing, text, missing},
       {Started::FileFailed, Started::FileFailed, Started::FileFailed, Started::Exhausted}},
  };
  for (const Case& c : cases) {
    shell::EmptyPlaylist();
    for (const std::string& n : c.names) ASSERT_TRUE(shell::AppendName(n.c_str(), static_cast<std::uint32_t>(n.size())));
    Started got = shell::StartFirstName();
    for (std::size_t i = 0; i < c.outcomes.size(); ++i) {
      ASSERT_EQ(static_cast<int>(got), static_cast<int>(c.outcomes[i])) << c.what << ", start " << i;
      if (got == Started::FileFailed) {
        EXPECT_FALSE(shell::TrackActive()) << c.what;
        shell::DropFailedName();
        got = shell::StartFirstName();
      } else if (got == Started::Playing) {
        scripted::PlayOut(1000);
        // Taken this late, the end of the data finds play past it: no join.
        for (got = Started::NotDue; got == Started::NotDue && !Notes.empty(); Notes.pop_front())
          got = shell::TakeNote(Notes.front().first, Notes.front().second);
        ASSERT_TRUE(Notes.empty()) << c.what << ": a note after the end";
        ASSERT_NE(got, Started::NotDue) << c.what << ": the track did not end";
      }
    }
    EXPECT_FALSE(shell::TrackActive()) << c.what;
    EXPECT_TRUE(shell::NothingCurrent()) << c.what;
  }
}

TEST(Controls, VolumeAtClickFollowsTheGauge) {
  struct Case {
    std::uint32_t x;
    std::int32_t volume;
  } cases[] = {{151, 0}, {152, 0}, {400, 0}, {150, -100}, {111, -3200}, {110, -3200}, {71, -6300}, {70, -6400}};
  for (const Case& c : cases) EXPECT_EQ(shell::VolumeAtClick(c.x), c.volume) << "x = " << c.x;
}

TEST(Controls, ChangeVolumeClampsAndSetsTheBuffer) {
  struct Case {
    std::int32_t asked, stored;
  } cases[] = {{100, 0}, {0, 0}, {-100, -100}, {-6400, -6400}, {-6500, -6400}, {-100000, -6400}};
  for (const Case& c : cases) {
    shell::ChangeVolume(c.asked);
    EXPECT_EQ(engine::Volume, c.stored) << c.asked;
    EXPECT_EQ(scripted::D.volume, c.stored) << c.asked;
  }
  engine::Volume = 0;
}

TEST_F(Streaming, HalfEventsAllocateNothing) {
  Open(Format{1, 2, 44100, 16}, Noise(176400));
  scripted::D.heard.reserve(1 << 22);
  alloc_counter::Allocations = 0;
  scripted::PlayOut(0);
  for (int i = 0; i < 40 && scripted::D.playing; ++i) {
    alloc_counter::Counting = true;
    engine::TakeEvent(scripted::D.cursor);
    alloc_counter::Counting = false;
    scripted::D.cursor ^= 1;
  }
  EXPECT_EQ(alloc_counter::Allocations, 0);
}

TEST_F(Streaming, SameShapeKeepsTheBufferAndAnotherReplacesIt) {
  Open(Format{1, 2, 44100, 16}, Noise(4000));
  Open(Format{1, 2, 44100, 16}, Noise(8000));
  EXPECT_EQ(scripted::D.buffersCreated, 1);
  Open(Format{1, 2, 48000, 16}, Noise(4000));
  EXPECT_EQ(scripted::D.buffersCreated, 2);
  EXPECT_EQ(scripted::D.format.nSamplesPerSec, 48000u);
}

TEST_F(Streaming, TrackStartsAtTheChosenVolume) {
  engine::Volume = -2300;
  Open(Format{1, 2, 44100, 16}, Noise(4000));
  EXPECT_EQ(scripted::D.volume, -2300);
}

TEST_F(Streaming, MissingFileFailsWithTheSystemError) {
  EXPECT_FALSE(scripted::StartTrack(TEZ_TEST_TMP "/no such file.wav"));
  EXPECT_EQ(engine::LastSystemError(), static_cast<std::uint32_t>(ENOENT));
  EXPECT_EQ(engine::device::LastFailure.what, nullptr);
  EXPECT_FALSE(scripted::D.playing);
}

// A file that opens but holds nothing playable is reported with the code
// for a bad format, not with the code of success or one left from before.
TEST_F(Streaming, UnplayableContentsFailWithTheBadFormatCode) {
  struct Case {
    const char* name;
    Bytes contents;
  };
  const std::string text = "not audio at all, only words\n";
  const Case cases[] = {
      {"text.mp3", Bytes(text.begin(), text.end())},
      {"text.wav", Bytes(text.begin(), text.end())},
      {"empty.mp3", Bytes{}},
      {"empty.wav", Bytes{}},
      {"9ch.wav", Riff({Chunk("fmt ", FmtBody({.channels = 9, .bits = 24})), Chunk("data", Noise(2700))})},
      {"16bit-float.wav", Riff({Chunk("fmt ", FmtBody({.tag = 3, .bits = 16})), Chunk("data", Noise(600))})},
      {"nodata.wav", Riff({Chunk("fmt ", FmtBody({}))})},
  };
  for (const Case& c : cases) {
    std::string path = Write(c.name, c.contents);
    errno = EINTR;
    EXPECT_FALSE(scripted::StartTrack(path.c_str())) << c.name;
    EXPECT_EQ(engine::LastSystemError(), static_cast<std::uint32_t>(ENOEXEC)) << c.name;
    EXPECT_EQ(engine::device::LastFailure.what, nullptr) << c.name;
    EXPECT_FALSE(scripted::D.playing) << c.name;
  }
}

// The device is held only while it is needed: none before the first track,
// none once the list is done, none after a long pause. A track that finds no
// device is held, its clock still, until a try opens one; it is then heard
// from its first sample. A long pause lets the device go, and the resume
// opens it again and goes on from a little before the pause.
struct DeviceUse {
  const char* what;
  int missingTries;  // tries that find no device after the start
  bool longPause;    // P, a long wait, P, after two halves heard
};

void PrintTo(const DeviceUse& u, std::ostream* os) { *os << u.what; }

class DeviceOnlyWhileNeeded : public Streaming, public ::testing::WithParamInterface<DeviceUse> {};

TEST_P(DeviceOnlyWhileNeeded, OpenedByTheTrackAndLetGo) {
  const DeviceUse& u = GetParam();
  Tracks tracks;
  tracks.Add(81, Half * 6 + 100);
  EXPECT_FALSE(scripted::D.open) << "a device before any track";
  scripted::D.failReopens = u.missingTries;
  ASSERT_EQ(shell::StartFirstName(), shell::Started::Playing);
  int tries = 0;
  for (; tries < 100 && shell::TrackHeld(); ++tries) {
    EXPECT_EQ(engine::Playback.playedFrames, 0) << "the clock ran while held";
    shell::RetryDevice();
  }
  EXPECT_EQ(tries, u.missingTries);
  scripted::PlayOut(2);
  // While the buffer plays, a long wait does not end: it never lets the device go.
  engine::TakeEvent(engine::device::LongPause);
  EXPECT_TRUE(scripted::D.playing);
  if (u.longPause) {
    shell::TogglePause();
    engine::TakeEvent(engine::device::LongPause);
    EXPECT_FALSE(scripted::D.open) << "the device kept through a long pause";
    EXPECT_EQ(shell::TrackLife, Life::Paused);
    shell::TogglePause();
  }
  RunOut();
  EXPECT_EQ(TrackEnds, 1);
  EXPECT_FALSE(scripted::D.open) << "the device kept after the list";
  EXPECT_EQ(scripted::D.opens, 1 + u.missingTries + (u.longPause ? 1 : 0));
  std::size_t at = 0;
  // Heard again after the pause: the half the count runs ahead and a quarter
  // of a second.
  ASSERT_TRUE(HeardOnce(scripted::D.heard, at, tracks.data[0], u.longPause ? 2 * Half + 44100 : 0));
  ExpectSilenceFrom(scripted::D.heard, at);
  // The next list opens it again.
  tracks.Add(82, Half * 2);
  ASSERT_EQ(shell::StartFirstName(), shell::Started::Playing);
  EXPECT_TRUE(scripted::D.open);
  EXPECT_EQ(shell::TrackLife, Life::Playing);
}

INSTANTIATE_TEST_SUITE_P(Uses, DeviceOnlyWhileNeeded,
                         ::testing::Values(DeviceUse{"found_at_the_first_track", 0, false},
                                           DeviceUse{"none_at_the_first_track", 3, false},
                                           DeviceUse{"long_pause", 0, true},
                                           DeviceUse{"none_at_first_then_a_long_pause", 2, true}),
                         [](const ::testing::TestParamInfo<DeviceUse>& i) { return std::string(i.param.what); });

// A device that opens afresh and still refuses the track's buffer: the
// track's fault, reported by the device call.
TEST_F(Streaming, DeviceRefusalIsReportedAsTheDeviceCall) {
  scripted::D.failCreate = "CreateSoundBuffer error";
  std::string path = Write("ok.wav", Riff({Chunk("fmt ", FmtBody({})), Chunk("data", Noise(400))}));
  ASSERT_TRUE(shell::AppendName(path.c_str(), static_cast<std::uint32_t>(path.size())));
  EXPECT_EQ(shell::StartFirstName(), shell::Started::DeviceFailed);
  EXPECT_EQ(scripted::D.opens, 1) << "the device was not opened again first";
  ASSERT_NE(engine::device::LastFailure.what, nullptr);
  EXPECT_STREQ(engine::device::LastFailure.what, "CreateSoundBuffer error");
  EXPECT_FALSE(scripted::D.playing);
}

// The one classifier of the open and the folder walk, on the name's real
// end however long the name is.
TEST(NameKind, DecidedByTheLastFourCharacters) {
  using engine::NameKind;
  struct Case {
    std::string name;
    NameKind kind;
  };
  const std::string cjk = "\xE9\x9F\xB3";  // 音, three bytes
  std::string folder;
  for (int i = 0; i < 40; ++i) folder += cjk;
  const Case cases[] = {
      {"a.mp3", NameKind::Mp3},
      {"a.MP3", NameKind::Mp3},
      {"a.Mp3", NameKind::Mp3},
      {".mp3", NameKind::Mp3},
      {"C:\\m\\b.MP3", NameKind::Mp3},
      {"a.wav", NameKind::Wav},
      {"B.WAV", NameKind::Wav},
      {"a.b.WaV", NameKind::Wav},
      {"a.mp4", NameKind::Other},
      {"a.mpeg", NameKind::Other},
      {"a.wave", NameKind::Other},
      {"a.wav.txt", NameKind::Other},
      {"a.m3u", NameKind::Other},
      {"a", NameKind::Other},
      {"mp3", NameKind::Other},
      {"a,mp3", NameKind::Other},
      {"a_wav", NameKind::Other},
      {"a.mp3 ", NameKind::Other},
      {"", NameKind::Other},
      // 264 bytes: a folder of 40 three-byte characters inside another.
      {"Z:\\music\\" + folder + "\\" + std::string(130, 'x') + ".mp3", NameKind::Mp3},
      {std::string(251, 'x') + ".mp3" + std::string(100, 'y') + ".wav", NameKind::Wav},
      {std::string(2000, 'x') + ".MP3", NameKind::Mp3},
  };
  EXPECT_EQ(cases[19].name.size(), 264u);
  for (const Case& c : cases) {
    EXPECT_EQ(engine::KindOfName(c.name.c_str()), c.kind) << c.name;
    EXPECT_EQ(engine::IsMp3Name(c.name.c_str()), c.kind == NameKind::Mp3) << c.name;
  }
}

}  // namespace

namespace {

// Every WAV layout played sample by sample: 8 and 16-bit as they stand,
// wider samples and floats converted to 16 bits (rounded to nearest, ties to
// even; saturated; floats x 32,768 and clipped), with and without the right
// channel inverted.
struct Layout {
  const char* name;
  std::uint16_t tag;  // 1 PCM, 3 float
  std::uint16_t channels;
  std::uint16_t bits;
  bool extensible;
};

void PrintTo(const Layout& l, std::ostream* os) { *os << l.name; }

// Sample values as the file's numbers: integers of the container's range, or floats.
std::vector<double> LayoutValues(const Layout& l) {
  std::vector<double> v;
  if (l.tag == 3) {
    const double lsb = 1.0 / 32768;
    const double inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
    v = {1.0, -1.0, 1.5, -2.0, 1e30, -1e30, 0.5 * lsb, 1.5 * lsb, -0.5 * lsb, -2.5 * lsb, 32766.5 * lsb, 0.0,
         inf, -inf, nan, -nan, 0.25, nan};
    std::uint32_t seed = 7;
    while (v.size() < 40000) {
      seed = seed * 1664525u + 1013904223u;
      v.push_back((static_cast<std::int32_t>(seed) / 2147483648.0) * 1.2);
    }
  } else {
    const double top = std::ldexp(1.0, l.bits - 1);
    const double unit = std::ldexp(1.0, l.bits > 16 ? l.bits - 16 : 0);  // one 16-bit step
    v = {top - 1, -top, 0, 1, -1};
    if (l.bits > 16)
      for (double k : {0.5, 1.5, -0.5, -1.5, 2.5, 32766.5, 32767.5 - 1.0 / unit, -32767.5}) v.push_back(k * unit);
    std::uint32_t seed = 3;
    while (v.size() < 40000) {
      seed = seed * 1664525u + 1013904223u;
      v.push_back(std::floor((static_cast<std::int32_t>(seed) / 2147483648.0) * top));
    }
  }
  v.resize(v.size() / l.channels * l.channels);
  return v;
}

Bytes Encode(const Layout& l, const std::vector<double>& values) {
  Bytes b;
  for (double x : values) {
    if (l.tag == 3 && l.bits == 32) {
      float f = static_cast<float>(x);
      std::uint32_t u;
      std::memcpy(&u, &f, 4);
      Put32(b, u);
    } else if (l.tag == 3) {
      std::uint64_t u;
      std::memcpy(&u, &x, 8);
      Put32(b, static_cast<std::uint32_t>(u));
      Put32(b, static_cast<std::uint32_t>(u >> 32));
    } else {
      auto s = static_cast<std::int64_t>(x);
      if (l.bits == 8) s += 128;
      for (int i = 0; i < l.bits / 8; ++i) b.push_back(static_cast<std::uint8_t>(static_cast<std::uint64_t>(s) >> (8 * i)));
    }
  }
  return b;
}

// What the device must be given for one value, as a 16-bit (or 8-bit) sample.
std::int32_t Expected(const Layout& l, double x) {
  if (l.bits == 8) return static_cast<std::int32_t>(x) + 128;
  if (std::isnan(x)) return 0;  // silence, not a full-scale click
  double v = l.tag == 3 ? static_cast<double>(l.bits == 32 ? static_cast<float>(x) : x) * 32768.0
                        : x / std::ldexp(1.0, l.bits - 16);
  v = std::nearbyint(v);
  return static_cast<std::int32_t>(std::clamp(v, -32768.0, 32767.0));
}

Bytes LayoutFmt(const Layout& l) {
  Format f{static_cast<std::uint16_t>(l.extensible ? 0xFFFE : l.tag), l.channels, 44100, l.bits};
  Bytes b = FmtBody(f);
  if (l.extensible) {
    Put16(b, 22);
    Put16(b, l.bits);
    Put32(b, l.channels == 2 ? 3 : 4);
    Put32(b, l.tag);
    const std::uint8_t rest[12] = {0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
    b.insert(b.end(), rest, rest + 12);
  }
  return Chunk("fmt ", b);
}

class WavLayouts : public ::testing::TestWithParam<Layout> {
 protected:
  void SetUp() override {
    scripted::Reset();
    engine::InitRing();
    engine::Hooks = {nullptr, nullptr};
  }
  void TearDown() override {
    engine::InvertRight = 0;
    engine::CloseTrack();
  }
};

TEST_P(WavLayouts, PlaySampleBySample) {
  const Layout& l = GetParam();
  const std::vector<double> values = LayoutValues(l);
  const Bytes data = Encode(l, values);
  const std::string path = Write("layout.wav", Riff({LayoutFmt(l), Chunk("data", data)}));
  for (int invert = 0; invert < 2; ++invert) {
    SCOPED_TRACE(invert ? "right channel inverted" : "as recorded");
    scripted::Reset();
    engine::InvertRight = static_cast<std::uint8_t>(invert);
    ASSERT_TRUE(scripted::StartTrack(path.c_str()));
    const std::uint32_t width = l.bits == 8 ? 1 : 2;
    EXPECT_EQ(engine::Playback.format.wBitsPerSample, 8 * width);
    EXPECT_EQ(engine::Playback.format.nChannels, l.channels);
    EXPECT_EQ(engine::Playback.format.nAvgBytesPerSec, 44100u * l.channels * width);
    EXPECT_EQ(engine::Heard().totalSeconds, 1);  // 0.45 s or less: shown as a second
    scripted::PlayOut(1000);
    const Bytes& heard = scripted::D.heard;
    ASSERT_GE(heard.size(), values.size() * width);
    for (std::size_t i = 0; i < values.size(); ++i) {
      std::int32_t want = Expected(l, values[i]);
      const bool right = l.channels == 2 && (i & 1);
      std::int32_t got;
      if (width == 1) {
        got = heard[i];
        if (invert && right) want = (256 - want) & 0xFF;
      } else {
        got = static_cast<std::int16_t>(heard[2 * i] | heard[2 * i + 1] << 8);
        if (invert && right) want = static_cast<std::int16_t>(-want & 0xFFFF);
      }
      ASSERT_EQ(got, want) << "sample " << i << " of value " << values[i];
    }
    const std::uint8_t silence = width == 1 ? 0x80 : 0;
    for (std::size_t i = values.size() * width; i < heard.size(); ++i) ASSERT_EQ(heard[i], silence) << "after the data, " << i;
    engine::CloseTrack();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Every, WavLayouts,
    ::testing::Values(Layout{"pcm8_mono", 1, 1, 8, false}, Layout{"pcm8_stereo", 1, 2, 8, false},
                      Layout{"pcm16_mono", 1, 1, 16, false}, Layout{"pcm16_stereo", 1, 2, 16, true},
                      Layout{"pcm24_mono", 1, 1, 24, false}, Layout{"pcm24_stereo", 1, 2, 24, false},
                      Layout{"pcm24_stereo_extensible", 1, 2, 24, true}, Layout{"pcm32_mono", 1, 1, 32, false},
                      Layout{"pcm32_stereo", 1, 2, 32, true}, Layout{"float32_mono", 3, 1, 32, false},
                      Layout{"float32_stereo", 3, 2, 32, false}, Layout{"float32_stereo_extensible", 3, 2, 32, true},
                      Layout{"float64_mono", 3, 1, 64, true}, Layout{"float64_stereo", 3, 2, 64, false}),
    [](const ::testing::TestParamInfo<Layout>& i) { return std::string(i.param.name); });


// WAVs of three to eight channels heard as 16-bit stereo: the front pair on
// its sides, the centre and every speaker of no known place on both, the
// others on their sides, all but the front pair 3 dB down; the LFE left out;
// the whole scaled so that the side with the most adds up to full scale.
// Channels without a mask (Plain, or 0) are laid out as usual for their
// count. Each row: the file's frames (8-bit ones less 128, as Encode takes
// them) and the frames the device is given.
constexpr std::uint32_t Plain = ~0u;

struct Downmixed {
  const char* name;
  std::uint16_t tag, channels, bits;
  std::uint32_t mask;
  std::vector<double> values;
  std::vector<std::int16_t> heard;
};

void PrintTo(const Downmixed& d, std::ostream* os) { *os << d.name; }

class Downmixes : public ::testing::TestWithParam<Downmixed> {
 protected:
  void SetUp() override {
    scripted::Reset();
    engine::InitRing();
    engine::Hooks = {nullptr, nullptr};
  }
  void TearDown() override { engine::CloseTrack(); }
};

TEST_P(Downmixes, EachChannelOnItsSidesWithoutClipping) {
  const Downmixed& d = GetParam();
  Format f{static_cast<std::uint16_t>(d.mask == Plain ? d.tag : 0xFFFE), d.channels, 44100, d.bits};
  Bytes fmt = FmtBody(f);
  if (d.mask != Plain) {
    Put16(fmt, 22);
    Put16(fmt, d.bits);
    Put32(fmt, d.mask);
    Put32(fmt, d.tag);
    const std::uint8_t rest[12] = {0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
    fmt.insert(fmt.end(), rest, rest + 12);
  }
  const Layout l{d.name, d.tag, d.channels, d.bits, false};
  const std::string path = Write("surround.wav", Riff({Chunk("fmt ", fmt), Chunk("data", Encode(l, d.values))}));
  ASSERT_TRUE(scripted::StartTrack(path.c_str()));
  EXPECT_EQ(engine::Playback.format.nChannels, 2);
  EXPECT_EQ(engine::Playback.format.wBitsPerSample, 16);
  EXPECT_EQ(engine::Playback.format.nAvgBytesPerSec, 44100u * 4);
  scripted::PlayOut(1000);
  const Bytes& heard = scripted::D.heard;
  ASSERT_GE(heard.size(), 2 * d.heard.size());
  for (std::size_t i = 0; i < d.heard.size(); ++i)
    EXPECT_EQ(static_cast<std::int16_t>(heard[2 * i] | heard[2 * i + 1] << 8), d.heard[i])
        << "frame " << i / 2 << (i & 1 ? " right" : " left");
  for (std::size_t i = 2 * d.heard.size(); i < heard.size(); ++i) ASSERT_EQ(heard[i], 0) << "after the data, " << i;
}

const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();

INSTANTIATE_TEST_SUITE_P(
    Layouts, Downmixes,
    ::testing::Values(
    Downmixed{"pcm16_5_1_mask", 1, 6, 16, 0x3F,
              {10000, 0, 0, 0, 0, 0, 0, -20000, 0, 0, 0, 0, 0, 0, 30000, 0, 0, 0, 0, 0, 0, 32767, 0, 0, 0, 0, 0, 0, 12000, 0, 0, 0, 0, 0, 0, -12000, 32767, 32767, 32767, 32767, 32767, 32767, -32768, -32768, -32768, -32768, -32768, -32768},
              {4142, 0, 0, -8284, 8787, 8787, 0, 0, 3515, 0, 0, -3515, 32767, 32767, -32768, -32768}},
    Downmixed{"pcm16_5_1_side_mask", 1, 6, 16, 0x60F,
              {10000, 0, 0, 0, 0, 0, 0, 0, 30000, 0, 0, 0, 0, 0, 0, 32767, 0, 0, 0, 0, 0, 0, 12000, 0, 32767, 32767, 32767, 32767, 32767, 32767},
              {4142, 0, 8787, 8787, 0, 0, 3515, 0, 32767, 32767}},
    Downmixed{"pcm16_6_plain", 1, 6, 16, Plain,
              {10000, 0, 0, 0, 0, 0, 0, 0, 30000, 0, 0, 0, 0, 0, 0, 32767, 0, 0, 0, 0, 0, 0, 12000, -12000, 32767, 32767, 32767, 32767, 32767, 32767},
              {4142, 0, 8787, 8787, 0, 0, 3515, -3515, 32767, 32767}},
    Downmixed{"pcm16_quad_mask_0", 1, 4, 16, 0x0,
              {10000, 0, 0, 0, 0, 0, 10000, 0, 0, 0, 0, -10000, 32767, 32767, 32767, 32767, -32768, -32768, -32768, -32768},
              {5858, 0, 4142, 0, 0, -4142, 32767, 32767, -32768, -32768}},
    Downmixed{"pcm24_3_plain", 1, 3, 24, Plain,
              {8388607, 0, 0, 0, 0, 8388607, -8388608, -8388608, -8388608, 1000000, -3000000, 1193046},
              {19195, 0, 13573, 13573, -32768, -32768, 4219, -4934}},
    Downmixed{"pcm16_2_1_mask", 1, 3, 16, 0xB,
              {12345, -23456, 30000, 32767, -32768, 32767},
              {12345, -23456, 32767, -32768}},
    Downmixed{"pcm16_4_front_pair_mask", 1, 4, 16, 0x3,
              {10000, 0, 0, 0, 0, 0, 10000, 0, 0, 0, 0, 10000, 32767, 32767, 32767, 32767},
              {4142, 0, 2929, 2929, 2929, 2929, 32767, 32767}},
    Downmixed{"pcm8_quad", 1, 4, 8, Plain,
              {127, 0, 0, 0, 0, 0, -128, 0, 127, 127, 127, 127, -128, -128, -128, -128, 0, 0, 0, 0},
              {19045, 0, -13573, 0, 32512, 32512, -32768, -32768, 0, 0}},
    Downmixed{"pcm32_7_1_mask", 1, 8, 32, 0x63F,
              {0, 0, 0, 0, 0, 0, 2147483647, 0, 0, 0, 1073741824, 0, 0, 0, 0, 0, 2147483647, 2147483647, 2147483647, 2147483647, 2147483647, 2147483647, 2147483647, 2147483647, -2147483648, -2147483648, -2147483648, -2147483648, -2147483648, -2147483648, -2147483648, -2147483648},
              {7423, 0, 3712, 3712, 32767, 32767, -32768, -32768}},
    Downmixed{"pcm16_7_plain", 1, 7, 16, Plain,
              {0, 0, 0, 0, 20000, 0, 0, 0, 0, 0, 0, 0, 20000, -20000, 32767, 32767, 32767, 32767, 32767, 32767, 32767},
              {4531, 4531, 4531, -4531, 32767, 32767}},
    Downmixed{"float32_5_1_mask", 3, 6, 32, 0x3F,
              {0.375, 0, nan, 0, 0, 0, 1.5, 1.5, 1.5, 1.5, 1.5, 1.5, -inf, 0, 0, 0, -1e+30, 0, 0.25, -0.25, 0.125, 1.0, 0.0625, -0.0625},
              {5090, 0, 32767, 32767, -23170, 0, 5193, -2793}},
    Downmixed{"float64_3_plain", 3, 3, 64, Plain,
              {0.5, -0.5, 0.5, inf, nan, -2.0, 1.0, 1.0, 1.0},
              {16384, -2811, 5622, -13573, 32767, 32767}}),
    [](const ::testing::TestParamInfo<Downmixed>& i) { return std::string(i.param.name); });

}  // namespace
