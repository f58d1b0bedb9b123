#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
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
#include "shell/playlist.h"
#include "wav_file.h"

using namespace testwav;
using engine::HasFlag;

namespace {

int TrackEnds = 0;
int PositionUpdates = 0;

class Streaming : public ::testing::Test {
 protected:
  void SetUp() override {
    scripted::Reset();
    engine::InitRing();
    engine::PlayerFlags = 0;
    engine::InvertRight = 0;
    engine::Volume = 0;
    engine::EndCountdown = engine::EndCountdownStart;
    engine::HandingOver = false;
    shell::SkipsPending = 0;
    engine::Hooks = {[] { ++PositionUpdates; }, [] { ++TrackEnds; }};
    TrackEnds = PositionUpdates = 0;
  }
  void TearDown() override { engine::CloseMedia(); }

  // Opens a WAV of `data` in format f; returns the data chunk's bytes.
  Bytes Open(const Format& f, const Bytes& data, std::vector<Bytes> after = {}) {
    std::vector<Bytes> chunks{Chunk("LIST", Bytes(12)), Chunk("fmt ", FmtBody(f)), Chunk("data", data)};
    chunks.insert(chunks.end(), after.begin(), after.end());
    std::string path = Write("track.wav", Riff(chunks));
    EXPECT_TRUE(engine::OpenTrack(path.c_str()));
    return data;
  }
};

// What was heard: the data from the first byte, then nothing but silence.
// Silence is 0x80 in unsigned 8-bit PCM, 0 in 16-bit.
void ExpectDataThenSilence(const Bytes& heard, const Bytes& data, std::uint8_t silence = 0) {
  ASSERT_GE(heard.size(), data.size());
  for (std::size_t i = 0; i < data.size(); ++i)
    ASSERT_EQ(heard[i], data[i]) << "first difference at byte " << i << " of " << data.size();
  for (std::size_t i = data.size(); i < heard.size(); ++i)
    ASSERT_EQ(heard[i], silence) << "noise after the data at " << i;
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
  // The last data is followed by at least one whole zero half before the stop.
  EXPECT_GE(scripted::D.heard.size(), data.size() + scripted::D.half) << s.what;
  EXPECT_EQ(scripted::D.stops, 1);
  EXPECT_EQ(TrackEnds, 1);
  EXPECT_FALSE(HasFlag(engine::Playing));
  EXPECT_FALSE(HasFlag(engine::EndPending));
  EXPECT_EQ(engine::EndCountdown, engine::EndCountdownStart);
}

INSTANTIATE_TEST_SUITE_P(
    Formats, PlaysWholeTrack,
    ::testing::Values(Shape{"44.1 kHz 16-bit stereo", Format{1, 2, 44100, 16}, 176400 * 2 + 1000},
                      Shape{"8 kHz 8-bit mono", Format{1, 1, 8000, 8}, 8000 + 77},
                      Shape{"22.05 kHz 16-bit mono", Format{1, 1, 22050, 16}, 44100 + 2},
                      Shape{"96 kHz 16-bit stereo, capped halves", Format{1, 2, 96000, 16}, 384000 + 4},
                      // 66,144-byte buffer: data ending exactly on a half boundary.
                      Shape{"ends on a half boundary", Format{1, 2, 44100, 16}, 33072 * 5},
                      Shape{"shorter than one half", Format{1, 2, 44100, 16}, 1000}));

TEST_F(Streaming, StopsAtTheFourthHalfEventCarryingEndPending) {
  Open(Format{1, 2, 44100, 16}, Noise(33072 * 3 + 8));
  int carrying = 0;
  for (int i = 0; i < 100 && scripted::D.playing; ++i) {
    engine::HandleEvent(scripted::D.cursor);
    scripted::D.cursor ^= 1;
    if (HasFlag(engine::EndPending)) ++carrying;
  }
  EXPECT_EQ(carrying, 4);
  EXPECT_EQ(scripted::D.stops, 1);
  EXPECT_EQ(TrackEnds, 0) << "hand-over waits for the stop event";
  engine::HandleEvent(2);
  EXPECT_EQ(TrackEnds, 1);
}

TEST_F(Streaming, PositionCountsHalvesAndReportsEachChange) {
  Open(Format{1, 2, 44100, 16}, Noise(176400));
  scripted::PlayOut(3);
  EXPECT_EQ(engine::PlayedBytes, 3 * 33072);
  EXPECT_EQ(PositionUpdates, 3);
}

TEST_F(Streaming, PositionCountsOnPastThirtyTwoBits) {
  // As after a seek 3 h 22 min into a 44.1 kHz stereo track, or 10 h into one.
  for (std::int64_t from : {std::int64_t{2147483647} - 40000, std::int64_t{36000} * 176400}) {
    Open(Format{1, 2, 44100, 16}, Noise(176400));
    engine::PlayedBytes = from;
    PositionUpdates = 0;
    scripted::PlayOut(2);
    EXPECT_EQ(engine::PlayedBytes, from + 2 * 33072);
    EXPECT_EQ(PositionUpdates, 2);
  }
}

TEST_F(Streaming, FailedLockPlaysTheOldHalfAgainAndLosesNothing) {
  Bytes data = Open(Format{1, 2, 44100, 16}, Noise(33072 * 6));
  const std::size_t h = scripted::D.half;
  scripted::PlayOut(2);  // heard blocks 0 and 1; half 0 holds block 2
  scripted::D.failLocks = 1;
  scripted::PlayOut(1000);
  // The fill of half 1 was skipped: block 1 is heard twice, then play goes on with block 3.
  Bytes want(data.begin(), data.begin() + 2 * h);
  want.insert(want.end(), data.begin() + 2 * h, data.begin() + 3 * h);  // block 2 from half 0
  want.insert(want.end(), data.begin() + h, data.begin() + 2 * h);      // half 1 again
  want.insert(want.end(), data.begin() + 3 * h, data.end());
  ExpectDataThenSilence(scripted::D.heard, want);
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

TEST_F(Streaming, PauseStopsWithoutHandingOverAndResumesWhereItWas) {
  Bytes data = Open(Format{1, 2, 44100, 16}, Noise(33072 * 5 + 100));
  engine::SetFlag(engine::TrackActive);  // as the start message leaves it
  scripted::PlayOut(2);
  shell::TogglePause();
  scripted::PlayOut(0);  // the stop event
  EXPECT_FALSE(HasFlag(engine::Playing));
  EXPECT_EQ(TrackEnds, 0);
  std::int32_t at = engine::PlayedBytes;
  shell::TogglePause();
  EXPECT_TRUE(HasFlag(engine::Playing));
  EXPECT_EQ(engine::PlayedBytes, at);
  scripted::PlayOut(1000);
  ExpectDataThenSilence(scripted::D.heard, data);
  EXPECT_EQ(TrackEnds, 1);
}

// The resume comes before the streaming thread has seen the pause's stop:
// that stop finds the buffer playing again and leaves Playing set.
TEST_F(Streaming, AResumeBeforeThePausesStopIsSeenKeepsPlaying) {
  Bytes data = Open(Format{1, 2, 44100, 16}, Noise(33072 * 5 + 100));
  engine::SetFlag(engine::TrackActive);
  scripted::PlayOut(2);
  shell::TogglePause();
  shell::TogglePause();
  engine::HandleEvent(2);  // the pause's stop, late
  EXPECT_TRUE(HasFlag(engine::Playing));
  EXPECT_EQ(TrackEnds, 0);
  scripted::PlayOut(1000);
  ExpectDataThenSilence(scripted::D.heard, data);
  EXPECT_EQ(TrackEnds, 1);
}

TEST_F(Streaming, NextStopsAtOnceAndResetsTheCountdown) {
  Open(Format{1, 2, 44100, 16}, Noise(176400 * 3));
  engine::SetFlag(engine::TrackActive);
  scripted::PlayOut(2);
  shell::RequestNext();
  EXPECT_EQ(scripted::D.stops, 1) << "the buffer is stopped at once";
  scripted::PlayOut(0);
  EXPECT_EQ(TrackEnds, 1);
  EXPECT_EQ(engine::EndCountdown, engine::EndCountdownStart);
  EXPECT_FALSE(HasFlag(engine::EndPending));
}

// The streaming thread has seen the pause's stop: "Next" raises a stop of its
// own, and that one ends the track.
TEST_F(Streaming, NextWhilePausedEndsTheTrack) {
  Open(Format{1, 2, 44100, 16}, Noise(176400 * 3));
  engine::SetFlag(engine::TrackActive);
  scripted::PlayOut(2);
  shell::TogglePause();
  scripted::PlayOut(0);
  ASSERT_EQ(TrackEnds, 0);
  shell::RequestNext();
  EXPECT_EQ(scripted::D.raisedStops, 1);
  EXPECT_FALSE(HasFlag(engine::Paused)) << "the next track plays";
  scripted::PlayOut(0);
  EXPECT_EQ(TrackEnds, 1);
  EXPECT_EQ(engine::EndCountdown, engine::EndCountdownStart);
  EXPECT_FALSE(HasFlag(engine::EndPending));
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
    engine::PlayerFlags = 0;
    shell::EmptyPlaylist();
    for (const std::string& n : c.names) ASSERT_TRUE(shell::AppendName(n.c_str(), static_cast<std::uint32_t>(n.size())));
    for (std::size_t i = 0; i < c.outcomes.size(); ++i) {
      const Started got = shell::StartFirstName();
      ASSERT_EQ(static_cast<int>(got), static_cast<int>(c.outcomes[i])) << c.what << ", start " << i;
      if (got == Started::FileFailed) {
        EXPECT_FALSE(HasFlag(engine::TrackActive)) << c.what;
        shell::DropFailedName();
      } else if (got == Started::Playing) {
        scripted::PlayOut(1000);
        ASSERT_TRUE(engine::HandingOver) << c.what << ": the track did not end";
        shell::AdvancePlaylist();  // the streaming thread's part of the end
      }
    }
    EXPECT_FALSE(HasFlag(engine::TrackActive)) << c.what;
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
  for (int i = 0; i < 40 && scripted::D.playing; ++i) {
    alloc_counter::Counting = true;
    engine::HandleEvent(scripted::D.cursor);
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
  EXPECT_FALSE(engine::OpenTrack(TEZ_TEST_TMP "/no such file.wav"));
  EXPECT_EQ(engine::LastSystemError(), static_cast<std::uint32_t>(ENOENT));
  EXPECT_EQ(engine::device::LastFailure.what, nullptr);
  EXPECT_FALSE(HasFlag(engine::Playing));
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
      {"float.wav", Riff({Chunk("fmt ", FmtBody({.tag = 3, .bits = 32})), Chunk("data", Noise(800))})},
      {"24bit.wav", Riff({Chunk("fmt ", FmtBody({.bits = 24})), Chunk("data", Noise(600))})},
      {"nodata.wav", Riff({Chunk("fmt ", FmtBody({}))})},
  };
  for (const Case& c : cases) {
    std::string path = Write(c.name, c.contents);
    errno = EINTR;
    EXPECT_FALSE(engine::OpenTrack(path.c_str())) << c.name;
    EXPECT_EQ(engine::LastSystemError(), static_cast<std::uint32_t>(ENOEXEC)) << c.name;
    EXPECT_EQ(engine::device::LastFailure.what, nullptr) << c.name;
    EXPECT_FALSE(HasFlag(engine::Playing)) << c.name;
  }
}

TEST_F(Streaming, DeviceRefusalIsReportedAsTheDeviceCall) {
  scripted::D.failCreate = "CreateSoundBuffer error";
  std::string path = Write("ok.wav", Riff({Chunk("fmt ", FmtBody({})), Chunk("data", Noise(400))}));
  EXPECT_FALSE(engine::OpenTrack(path.c_str()));
  ASSERT_NE(engine::device::LastFailure.what, nullptr);
  EXPECT_STREQ(engine::device::LastFailure.what, "CreateSoundBuffer error");
  EXPECT_FALSE(HasFlag(engine::Playing));
  engine::device::LastFailure = {};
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
