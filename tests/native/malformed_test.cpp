// Bad input through the whole opening and playing path on the scripted
// device: files tez may be handed by users (truncated downloads, mislabelled
// files, odd tags, damaged frames, strange WAV formats). Each either plays to
// its end or fails to open; none crashes, hangs or takes more than a second
// to open and prime.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/media_file.h"
#include "engine/open_track.h"
#include "engine/player_state.h"
#include "engine/track_source.h"
#include "engine/streaming.h"
#include "mp3/decoder.h"
#include "scripted_device.h"
#include "wav_file.h"

namespace {

namespace fs = std::filesystem;
using namespace testwav;

Bytes Load(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A real stream: MPEG-1 Layer III, 128 kbit/s, 44.1 kHz stereo, no CRC, 30 frames.
const Bytes& Stream() {
  static const Bytes b = Load(fs::path(TEZ_SHARED_DIR) / "vectors" / "l3-hecommon.bit");
  return b;
}
// The start of a lame stream with CRC words, 160 kbit/s.
const Bytes& CrcStream() {
  static const Bytes b = Load(fs::path(TEZ_FUZZ_CORPUS) / "mp3" / "lame-crc");
  return b;
}

struct FrameAt {
  std::size_t offset;
  std::size_t length;
  mp3::FrameHeader header;
};

// The frames of a clean stream, header after header.
std::vector<FrameAt> Frames(const Bytes& b) {
  std::vector<FrameAt> frames;
  for (std::size_t p = 0; p + 4 <= b.size();) {
    mp3::FrameHeader h{};
    if (!mp3::IsHeaderCandidate(&b[p])) break;
    mp3::DecodeHeader(&b[p], h);
    if (!mp3::HeaderAcceptable(h)) break;
    frames.push_back({p, mp3::FrameLength(h), h});
    p += mp3::FrameLength(h);
  }
  return frames;
}

// Writes the n low bits of v at bit offset `bit`, first bit most significant.
void SetBits(Bytes& b, std::size_t bit, int n, std::uint32_t v) {
  for (int i = 0; i < n; ++i, ++bit) {
    std::uint8_t mask = static_cast<std::uint8_t>(0x80 >> (bit % 8));
    if ((v >> (n - 1 - i)) & 1)
      b[bit / 8] |= mask;
    else
      b[bit / 8] &= static_cast<std::uint8_t>(~mask);
  }
}

Bytes BigEndian(std::uint32_t v) {
  return {std::uint8_t(v >> 24), std::uint8_t(v >> 16), std::uint8_t(v >> 8), std::uint8_t(v)};
}

Bytes Text(const char* t) { return Bytes(t, t + std::strlen(t)); }

Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

Bytes Id3(std::uint8_t s0, std::uint8_t s1, std::uint8_t s2, std::uint8_t s3) { return {'I', 'D', '3', 3, 0, 0, s0, s1, s2, s3}; }
Bytes Id3Total(std::uint32_t total) {
  std::uint32_t s = total - 10;
  return Id3((s >> 21) & 0x7F, (s >> 14) & 0x7F, (s >> 7) & 0x7F, s & 0x7F);
}

// A silent first frame (zero side information) carrying a Xing or VBRI header
// where encoders put it: 36 bytes after the header of an MPEG-1 stereo frame.
Bytes InfoFrame(const Bytes& text) {
  Bytes f(417, 0);
  const std::uint8_t h[4] = {0xFF, 0xFB, 0x90, 0x00};
  std::memcpy(f.data(), h, 4);
  std::memcpy(f.data() + 36, text.data(), text.size());
  return f;
}
// Thirty frames of silence (zero side information and main data) under the
// header h: no byte of them but the headers' looks like a sync word.
Bytes SilentStream(std::uint8_t b1, std::uint8_t b2, std::size_t length = 417) {
  Bytes b;
  for (int i = 0; i < 30; ++i) {
    Bytes f(length, 0);
    f[0] = 0xFF, f[1] = b1, f[2] = b2;
    b.insert(b.end(), f.begin(), f.end());
  }
  return b;
}
Bytes XingFrame(std::uint32_t count) { return InfoFrame(Concat({{'X', 'i', 'n', 'g'}, BigEndian(1), BigEndian(count)})); }
Bytes VbriFrame(std::uint32_t count) {
  return InfoFrame(Concat({{'V', 'B', 'R', 'I', 0, 1, 0, 0, 0, 50}, BigEndian(12538), BigEndian(count)}));
}

// Every header from frame `from` to frame `to` (exclusive) changed by `edit`.
template <typename Edit>
Bytes EditHeaders(std::size_t from, std::size_t to, Edit edit) {
  Bytes b = Stream();
  std::vector<FrameAt> frames = Frames(b);
  for (std::size_t i = from; i < to && i < frames.size(); ++i) edit(&b[frames[i].offset]);
  return b;
}
constexpr std::size_t All = ~std::size_t{0};

void BitrateIndex(std::uint8_t* h, int v) { h[2] = static_cast<std::uint8_t>((h[2] & 0x0F) | v << 4); }
void SamplingFrequency(std::uint8_t* h, int v) { h[2] = static_cast<std::uint8_t>((h[2] & 0xF3) | v << 2); }
void Layer(std::uint8_t* h, int code) { h[1] = static_cast<std::uint8_t>((h[1] & 0xF9) | code << 1); }

// Side information of MPEG-1 two-channel frames without CRC: 9 + 3 + 8 bits,
// then 59 bits per granule and channel.
enum Field { Part23 = 0, BigValues = 12, WindowSwitching = 33, Region0 = 49, Region1 = 53, BlockType = 34 };
template <typename Edit>
Bytes EditSideInfo(Edit edit) {
  Bytes b = Stream();
  for (const FrameAt& f : Frames(b))
    for (int gc = 0; gc < 4; ++gc) edit(b, (f.offset + 4) * 8 + 20 + 59 * gc);
  return b;
}

Bytes Junk(std::size_t n, bool withSync) {
  Bytes j = Noise(n, 99);
  if (!withSync)
    for (auto& x : j) x &= 0xFE;  // no 0xFF byte: nothing like a header
  return j;
}

Bytes JunkBetweenFrames(bool withSync) {
  Bytes b = Stream();
  std::size_t at = Frames(b)[5].offset;
  Bytes j = Junk(20 * 1024, withSync);
  b.insert(b.begin() + static_cast<std::ptrdiff_t>(at), j.begin(), j.end());
  return b;
}

Bytes HoleBetweenFrames(std::size_t n) {
  Bytes b = Stream();
  b.insert(b.begin() + static_cast<std::ptrdiff_t>(Frames(b)[15].offset), n, 0);
  return b;
}

Bytes CorruptCrc() {
  Bytes b = CrcStream();
  for (const FrameAt& f : Frames(b)) {
    b[f.offset + 4] ^= 0x5A;
    b[f.offset + 5] ^= 0xC3;
  }
  return b;
}

// A WAV of noise in format f, fmt chunk of `fmtBytes` (16 = plain).
Bytes Wav(const Format& f, std::size_t dataBytes = 6000, std::size_t fmtExtra = 0) {
  return Riff({Chunk("fmt ", FmtBody(f, fmtExtra)), Chunk("data", Noise(dataBytes, 5))});
}
const Bytes& RealWav() {
  static const Bytes b = Wav(Format{1, 1, 22050, 16}, 22050);
  return b;
}

// ---------------------------------------------------------------------------

int TrackEnds = 0;

struct Outcome {
  bool opened = false;
  double openSeconds = 0;
  bool ended = false;  // the end of the data was met and play stopped
  Bytes heard;
};

// Opens `path` as the player does and plays it out; a track that has not
// ended after maxHalves halves is a hang.
Outcome Play(const std::string& path, int maxHalves) {
  scripted::Reset();
  engine::InitRing();
  engine::Hooks = {nullptr, [](engine::Note note, std::uint32_t) { TrackEnds += note == engine::Ended; }};
  TrackEnds = 0;
  Outcome o;
  auto t0 = std::chrono::steady_clock::now();
  o.opened = scripted::StartTrack(path.c_str());
  o.openSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  if (o.opened) {
    scripted::PlayOut(maxHalves);
    o.ended = !scripted::D.playing && TrackEnds == 1 && engine::Playback.endPending;
    o.heard = std::move(scripted::D.heard);
  }
  engine::CloseTrack();
  return o;
}

// A bound on the halves any file of `bytes` can fill: every frame takes at
// least 13 bytes of the file and a half at least 10 frames (MP3); WAV halves
// are at least 184 bytes.
int HalvesBound(std::size_t bytes) { return static_cast<int>(bytes / 100) + 64; }

class Malformed : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { mp3::BuildTables(); }
  void TearDown() override { engine::CloseTrack(); }
};

enum class Expect { Plays, Fails };

struct Case {
  const char* name;
  const char* suffix;  // decides MP3 or WAV, as the player does by name
  Bytes (*make)();
  Expect expect;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

const Case Cases[] = {
    {"zero bytes mp3", ".mp3", [] { return Bytes{}; }, Expect::Fails},
    {"zero bytes wav", ".wav", [] { return Bytes{}; }, Expect::Fails},
    {"ID3v2 size 0x7F7F7F7F", ".mp3", [] { return Concat({Id3(0x7F, 0x7F, 0x7F, 0x7F), Stream()}); }, Expect::Fails},
    {"ID3v2 size bytes with the top bit set", ".mp3", [] { return Concat({Id3(0xFF, 0xFF, 0xFF, 0xFF), Stream()}); },
     Expect::Fails},
    {"ID3v2 size one past the end", ".mp3",
     [] { return Concat({Id3Total(static_cast<std::uint32_t>(Stream().size()) + 11), Stream()}); }, Expect::Fails},
    {"ID3v2 size 100 KB past the end", ".mp3",
     [] { return Concat({Id3Total(static_cast<std::uint32_t>(Stream().size()) + 100000), Stream()}); }, Expect::Fails},
    {"ID3v2 tag ending inside the first frame", ".mp3", [] { return Concat({Id3Total(10 + 200), Stream()}); },
     Expect::Plays},
    {"ID3v2 tag of 5000 bytes then the stream", ".mp3", [] { return Concat({Id3Total(5000), Bytes(4990, 0), Stream()}); },
     Expect::Plays},
    {"only an ID3v2 tag", ".mp3", [] { return Concat({Id3Total(3000), Bytes(2990, 0)}); }, Expect::Fails},
    {"only an ID3v2 header", ".mp3", [] { return Id3Total(3000); }, Expect::Fails},
    {"bitrate_index 0 in the first header", ".mp3", [] { return EditHeaders(0, 1, [](auto h) { BitrateIndex(h, 0); }); },
     Expect::Plays},
    {"bitrate_index 15 in the first header", ".mp3",
     [] { return EditHeaders(0, 1, [](auto h) { BitrateIndex(h, 15); }); }, Expect::Plays},
    {"sampling_frequency 3 in the first header", ".mp3",
     [] { return EditHeaders(0, 1, [](auto h) { SamplingFrequency(h, 3); }); }, Expect::Plays},
    {"bitrate_index 0 in the middle", ".mp3", [] { return EditHeaders(12, 13, [](auto h) { BitrateIndex(h, 0); }); },
     Expect::Plays},
    {"bitrate_index 15 in the middle", ".mp3", [] { return EditHeaders(12, 13, [](auto h) { BitrateIndex(h, 15); }); },
     Expect::Plays},
    {"sampling_frequency 3 in the middle", ".mp3",
     [] { return EditHeaders(12, 13, [](auto h) { SamplingFrequency(h, 3); }); }, Expect::Plays},
    // Streams of frames tez does not decode are refused, so the File box
    // names them at once. Their main data hold many byte pairs that pass the
    // header test; one taken for a frame would open the file and play noise.
    {"bitrate_index 15 and sampling_frequency 3 everywhere", ".mp3",
     [] { return EditHeaders(0, All, [](auto h) { BitrateIndex(h, 15), SamplingFrequency(h, 3); }); }, Expect::Fails},
    {"free format", ".mp3", [] { return EditHeaders(0, All, [](auto h) { BitrateIndex(h, 0); }); }, Expect::Fails},
    {"Layer I", ".mp3", [] { return EditHeaders(0, All, [](auto h) { Layer(h, 3); }); }, Expect::Fails},
    {"Layer II", ".mp3", [] { return EditHeaders(0, All, [](auto h) { Layer(h, 2); }); }, Expect::Fails},
    {"Layer II in the middle", ".mp3", [] { return EditHeaders(10, 14, [](auto h) { Layer(h, 2); }); }, Expect::Plays},
    {"reserved version", ".mp3", [] { return EditHeaders(0, All, [](auto h) { h[1] = (h[1] & 0xE7) | 0x08; }); },
     Expect::Fails},
    {"silence", ".mp3", [] { return SilentStream(0xFB, 0x90); }, Expect::Plays},
    {"silence, bitrate_index 15 and sampling_frequency 3", ".mp3", [] { return SilentStream(0xFB, 0xFC); }, Expect::Fails},
    {"silence, free format", ".mp3", [] { return SilentStream(0xFB, 0x00); }, Expect::Fails},
    {"silence, Layer I", ".mp3", [] { return SilentStream(0xFF, 0x90); }, Expect::Fails},
    {"silence, Layer II", ".mp3", [] { return SilentStream(0xFD, 0x90); }, Expect::Fails},
    {"silence, reserved version", ".mp3", [] { return SilentStream(0xEB, 0x90); }, Expect::Fails},
    // 80 kbit/s at 11.025 kHz: 522 bytes a frame.
    {"silence, MPEG-2.5", ".mp3", [] { return SilentStream(0xE3, 0x90, 522); }, Expect::Plays},
    {"silence, MPEG-2.5 at MPEG-1's frame length", ".mp3", [] { return SilentStream(0xE3, 0x90); }, Expect::Fails},
    // Every frame length halved: no header follows where one says, so no
    // frame is confirmed and the file is refused rather than played as noise.
    {"MPEG-2 headers on MPEG-1 data", ".mp3", [] { return EditHeaders(0, All, [](auto h) { h[1] &= 0xF7; }); },
     Expect::Fails},
    {"MPEG-2.5 headers on MPEG-1 data", ".mp3", [] { return EditHeaders(0, All, [](auto h) { h[1] &= 0xE7; }); },
     Expect::Fails},
    // One granule, then two per frame: halves no longer end on a frame.
    {"MPEG-2 first header, MPEG-1 after it", ".mp3", [] { return EditHeaders(0, 1, [](auto h) { h[1] &= 0xF7; }); },
     Expect::Plays},
    {"MPEG-2 every third frame", ".mp3",
     [] {
       Bytes b = Stream();
       std::vector<FrameAt> frames = Frames(b);
       for (std::size_t i = 0; i < frames.size(); i += 3) b[frames[i].offset + 1] &= 0xF7;
       return b;
     },
     Expect::Plays},
    {"single channel headers on stereo data", ".mp3", [] { return EditHeaders(0, All, [](auto h) { h[3] |= 0xC0; }); },
     Expect::Plays},
    {"CRC set with a wrong CRC", ".mp3", CorruptCrc, Expect::Plays},
    {"CRC bit set on frames without CRC words", ".mp3", [] { return EditHeaders(0, All, [](auto h) { h[1] &= 0xFE; }); },
     Expect::Plays},
    {"Xing count 0", ".mp3", [] { return Concat({XingFrame(0), Stream()}); }, Expect::Plays},
    {"Xing count 0xFFFFFFFF", ".mp3", [] { return Concat({XingFrame(0xFFFFFFFF), Stream()}); }, Expect::Plays},
    {"VBRI count 31", ".mp3", [] { return Concat({VbriFrame(31), Stream()}); }, Expect::Plays},
    {"VBRI count 0xFFFFFFFF", ".mp3", [] { return Concat({VbriFrame(0xFFFFFFFF), Stream()}); }, Expect::Plays},
    {"Xing frame alone", ".mp3", [] { return XingFrame(1000); }, Expect::Fails},
    {"big_values 511, region counts past the table", ".mp3",
     [] {
       return EditSideInfo([](Bytes& b, std::size_t at) {
         SetBits(b, at + BigValues, 9, 511);
         SetBits(b, at + WindowSwitching, 1, 0);
         SetBits(b, at + Region0, 4, 15);
         SetBits(b, at + Region1, 3, 7);
       });
     },
     Expect::Plays},
    {"part2_3_length 4095 everywhere", ".mp3",
     [] { return EditSideInfo([](Bytes& b, std::size_t at) { SetBits(b, at + Part23, 12, 4095); }); }, Expect::Plays},
    {"window switching with the reserved block_type 0", ".mp3",
     [] {
       return EditSideInfo([](Bytes& b, std::size_t at) {
         SetBits(b, at + WindowSwitching, 1, 1);
         SetBits(b, at + BlockType, 2, 0);
       });
     },
     Expect::Plays},
    {"main_data_begin 511 everywhere", ".mp3",
     [] {
       Bytes b = Stream();
       for (const FrameAt& f : Frames(b)) SetBits(b, (f.offset + 4) * 8, 9, 511);
       return b;
     },
     Expect::Plays},
    {"20 KB of junk between frames", ".mp3", [] { return JunkBetweenFrames(false); }, Expect::Plays},
    {"20 KB of junk with sync bytes between frames", ".mp3", [] { return JunkBetweenFrames(true); }, Expect::Plays},
    // Three bytes of a header and nothing after: no frame, refused.
    {"header at the last bytes of the window", ".mp3", [] { return Concat({Bytes(4093, 0), {0xFF, 0xFB, 0x90}}); },
     Expect::Fails},
    // The name decides the kind: a WAV named .mp3 holds no frame and is
    // refused, as an MP3 named .wav is; its samples read as frames would be noise.
    {"a WAV named .mp3", ".mp3", [] { return RealWav(); }, Expect::Fails},
    {"an MP3 named .wav", ".wav", [] { return Stream(); }, Expect::Fails},

    {"WAV nAvgBytesPerSec 0", ".wav",
     [] {
       Bytes b = Wav(Format{1, 2, 44100, 16});
       std::memset(&b[28], 0, 4);
       return b;
     },
     Expect::Plays},  // a writer's slip: the byte rate follows from the rest
    {"WAV nBlockAlign 0", ".wav",
     [] {
       Bytes b = Wav(Format{1, 2, 44100, 16});
       b[32] = b[33] = 0;
       return b;
     },
     Expect::Fails},
    {"WAV 0 channels", ".wav",
     [] {
       Bytes b = Wav(Format{1, 2, 44100, 16});
       b[22] = b[23] = 0;
       return b;
     },
     Expect::Fails},
    {"WAV 7 channels", ".wav", [] { return Wav(Format{1, 7, 44100, 16}); }, Expect::Plays},
    {"WAV 8 channels of 64-bit float, data cut inside a frame", ".wav", [] { return Wav(Format{3, 8, 44100, 64}, 6003); },
     Expect::Plays},
    {"WAV 9 channels", ".wav", [] { return Wav(Format{1, 9, 44100, 16}); }, Expect::Fails},
    {"WAV 24-bit", ".wav", [] { return Wav(Format{1, 2, 44100, 24}); }, Expect::Plays},
    {"WAV float", ".wav", [] { return Wav(Format{3, 2, 44100, 32}); }, Expect::Plays},
    {"WAV 64-bit float, data cut inside a sample", ".wav", [] { return Wav(Format{3, 2, 44100, 64}, 6003); },
     Expect::Plays},
    {"WAV sample rate 0", ".wav", [] { return Wav(Format{1, 2, 0, 16}); }, Expect::Fails},
    {"WAV fmt chunk of 14 bytes", ".wav",
     [] {
       Bytes fmt = FmtBody(Format{1, 1, 8000, 8});
       fmt.resize(14);
       return Riff({Chunk("fmt ", fmt), Chunk("data", Noise(4000))});
     },
     Expect::Fails},
    {"WAV fmt chunk size past the end", ".wav",
     [] { return Riff({Chunk("fmt ", FmtBody(Format{1, 1, 8000, 8}), 0xFFFFFFF0), Chunk("data", Noise(4000))}); },
     Expect::Fails},
    {"WAV data size past the end", ".wav",
     [] { return Riff({Chunk("fmt ", FmtBody(Format{1, 2, 22050, 16})), Chunk("data", Noise(5000), 0x7FFFFFF0)}); },
     Expect::Plays},
    {"WAV data size 0xFFFFFFFF", ".wav",
     [] { return Riff({Chunk("fmt ", FmtBody(Format{1, 1, 8000, 8})), Chunk("data", Noise(5001), 0xFFFFFFFF)}); },
     Expect::Plays},
    {"WAV chunk size past the end before data", ".wav",
     [] {
       return Riff({Chunk("fmt ", FmtBody(Format{1, 1, 8000, 8})), Chunk("junk", Noise(10), 0x7FFFFFFF),
                    Chunk("data", Noise(4000))});
     },
     Expect::Fails},
    {"WAV without a data chunk", ".wav", [] { return Riff({Chunk("fmt ", FmtBody(Format{1, 1, 8000, 8}))}); },
     Expect::Fails},
    {"WAV data before fmt", ".wav",
     [] { return Riff({Chunk("data", Noise(4000)), Chunk("fmt ", FmtBody(Format{1, 1, 8000, 8}))}); }, Expect::Plays},
    {"WAV odd chunk without its pad byte", ".wav",
     [] {
       Bytes list = Chunk("LIST", Noise(7, 9));
       list.pop_back();  // the pad byte left out
       return Riff({Chunk("fmt ", FmtBody(Format{1, 1, 8000, 8})), list, Chunk("data", Noise(4000))});
     },
     Expect::Plays},
    {"WAV 192 kHz stereo: 3/8 s is more than the ring", ".wav", [] { return Wav(Format{1, 2, 192000, 16}, 800000); },
     Expect::Plays},
    {"RIFF header only", ".wav", [] { return Bytes{'R', 'I', 'F', 'F', 4, 0, 0, 0, 'W', 'A', 'V', 'E'}; }, Expect::Fails},
};

class Table : public Malformed, public ::testing::WithParamInterface<Case> {};

TEST_P(Table, PlaysToItsEndOrFailsToOpen) {
  const Case& c = GetParam();
  const Bytes bytes = c.make();
  std::string path = Write(std::string("case") + c.suffix, bytes);
  Outcome o = Play(path, HalvesBound(bytes.size()));
  EXPECT_LT(o.openSeconds, 1.0) << "opening and priming took too long";
  if (c.expect == Expect::Plays) {
    EXPECT_TRUE(o.opened) << "refused a file that has frames to play";
  }
  if (c.expect == Expect::Fails) {
    EXPECT_FALSE(o.opened) << "opened a file with nothing to play";
  }
  if (o.opened) {
    EXPECT_TRUE(o.ended) << "the track did not end within " << HalvesBound(bytes.size()) << " halves";
    EXPECT_GE(engine::Heard().totalSeconds, 0);
    EXPECT_GE(engine::Heard().bitRate, 0);
  }
}

std::string CaseName(const ::testing::TestParamInfo<Case>& info) {
  std::string s;
  for (const char* p = info.param.name; *p; ++p) s += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
  return s;
}

INSTANTIATE_TEST_SUITE_P(Files, Table, ::testing::ValuesIn(Cases), CaseName);

// A frame whose CRC is present and wrong is not played: the damaged stream
// gives nothing of it, the sound one every frame.
TEST_F(Malformed, FramesWithAWrongCrcAreNotPlayed) {
  Outcome good = Play(Write("crc-good.mp3", CrcStream()), 200);
  Outcome bad = Play(Write("crc-bad.mp3", CorruptCrc()), 200);
  ASSERT_TRUE(good.opened && bad.opened);
  ASSERT_GT(good.heard.size(), engine::MaxFrameBytes);
  EXPECT_TRUE(std::all_of(bad.heard.begin(), bad.heard.end(), [](std::uint8_t x) { return x == 0; }));
}

// Silence after a loud track: a new track starts from silence, so not one
// sample of the loud track's tail is heard in it.
TEST_F(Malformed, SilentFramesDecodeToSilence) {
  Play(Write("loud.mp3", Stream()), 100);
  Outcome o = Play(Write("silence.mp3", SilentStream(0xFB, 0x90)), 100);
  ASSERT_TRUE(o.opened && o.ended);
  ASSERT_GE(o.heard.size(), 29u * engine::MaxFrameBytes);
  auto loud = std::find_if(o.heard.rbegin(), o.heard.rend(), [](std::uint8_t x) { return x != 0; });
  const std::size_t lastNonZero = static_cast<std::size_t>(o.heard.rend() - loud);
  EXPECT_EQ(lastNonZero, 0u) << "the previous track's tail is heard";
}

TEST_F(Malformed, ADirectoryNamedLikeATrackFailsToOpen) {
  for (const char* name : {"album.mp3", "album.wav"}) {
    fs::path dir = fs::path(TEZ_TEST_TMP) / (std::to_string(::getpid()) + "-" + name);
    fs::create_directories(dir);
    Outcome o = Play(dir.string(), 10);
    EXPECT_FALSE(o.opened) << name;
    EXPECT_NE(engine::LastSystemError(), 0u) << "the File report needs a code";
  }
}

// A name of 300 characters: the kind test looks only at the first 256. The
// file plays as it does under a short name; a missing one is refused.
TEST_F(Malformed, AThreeHundredCharacterNamePlaysLikeAShortOne) {
  fs::path dir = fs::path(TEZ_TEST_TMP) / std::to_string(::getpid());
  while (dir.string().size() < 300 - 120) dir /= std::string(100, 'd');
  fs::create_directories(dir);
  std::string tail(300 - dir.string().size() - 1 - 4, 'n');
  fs::path file = dir / (tail + ".mp3");
  ASSERT_EQ(file.string().size(), 300u);
  Outcome missing = Play(file.string(), HalvesBound(Stream().size()));
  EXPECT_LT(missing.openSeconds, 1.0);
  EXPECT_FALSE(missing.opened);
  std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(Stream().data()), Stream().size());
  Outcome o = Play(file.string(), HalvesBound(Stream().size()));
  EXPECT_LT(o.openSeconds, 1.0);
  ASSERT_TRUE(o.opened) << "refused a playable MP3 for the length of its name";
  EXPECT_TRUE(o.ended);
  Outcome shortName = Play(Write("short.mp3", Stream()), HalvesBound(Stream().size()));
  ASSERT_GT(shortName.heard.size(), 20 * engine::MaxFrameBytes);
  EXPECT_TRUE(o.heard == shortName.heard) << "heard otherwise than under a short name";
}

// Cut at every 97th byte: what lies wholly before the cut is heard as in the
// whole file, and the track ends.
TEST_F(Malformed, TruncatedMp3PlaysWhatItHoldsAndEnds) {
  const Bytes& whole = Stream();
  const std::vector<FrameAt> frames = Frames(whole);
  ASSERT_GE(frames.size(), 20u);
  Outcome full = Play(Write("whole.mp3", whole), HalvesBound(whole.size()));
  ASSERT_TRUE(full.opened && full.ended);
  for (std::size_t cut = 0; cut < whole.size(); cut += 97) {
    SCOPED_TRACE("cut at " + std::to_string(cut));
    Bytes part(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut));
    Outcome o = Play(Write("cut.mp3", part), HalvesBound(cut));
    ASSERT_LT(o.openSeconds, 1.0);
    std::size_t wholeFrames = 0;
    while (wholeFrames < frames.size() && frames[wholeFrames].offset + frames[wholeFrames].length <= cut) ++wholeFrames;
    // The first frame's sync is confirmed by the second header.
    if (frames[1].offset + 4 > cut) {
      ASSERT_FALSE(o.opened);
      continue;
    }
    ASSERT_TRUE(o.opened);
    ASSERT_TRUE(o.ended);
    // The frame before the cut may lend its reservoir to the cut one: compare
    // up to the last whole frame but one.
    if (wholeFrames < 2) continue;
    const std::size_t same = (wholeFrames - 1) * engine::MaxFrameBytes;
    ASSERT_GE(o.heard.size(), same);
    ASSERT_TRUE(std::equal(full.heard.begin(), full.heard.begin() + same, o.heard.begin()))
        << wholeFrames << " whole frames";
    // The frame cut short is not played: nothing is heard after the whole ones.
    ASSERT_TRUE(std::all_of(o.heard.begin() + static_cast<std::ptrdiff_t>(std::min(o.heard.size(), wholeFrames * engine::MaxFrameBytes)),
                            o.heard.end(), [](std::uint8_t x) { return x == 0; }))
        << wholeFrames << " whole frames";
  }
}

// Damage the decoder must not let through as noise: each file plays exactly
// what the sound stream plays (`same`), or silence throughout.
struct Damage {
  const char* name;
  Bytes (*make)();
  bool silent;  // else: heard as the undamaged stream
};

void PrintTo(const Damage& d, std::ostream* os) { *os << d.name; }

Bytes WithTrailer(Bytes trailer) {
  Bytes b = Stream();
  b.insert(b.end(), trailer.begin(), trailer.end());
  return b;
}

const Damage Damages[] = {
    // An APE tag's binary item after the last frame holds a false header.
    {"false header in trailing data", [] { return WithTrailer(Concat({Text("APETAGEX"), Bytes(24, 0), {0xFF, 0xFB, 0x90, 0x00}, Noise(600, 4)})); }, false},
    {"ID3v1 tag after the last frame", [] { return WithTrailer(Concat({Text("TAG"), Bytes(125, 0xFF)})); }, false},
    // A false header in junk in front of the stream: not taken for a frame.
    {"false header in leading junk", [] { return Concat({{0xFF, 0xF3, 0x84, 0x00}, Noise(300, 8), Stream()}); }, false},
    {"big_values 289 everywhere", [] { return EditSideInfo([](Bytes& b, std::size_t at) { SetBits(b, at + BigValues, 9, 289); }); }, true},
    {"regions past the last band", [] {
       return EditSideInfo([](Bytes& b, std::size_t at) {
         SetBits(b, at + WindowSwitching, 1, 0);
         SetBits(b, at + Region0, 4, 15);
         SetBits(b, at + Region1, 3, 7);
       });
     }, true},
    {"part2_3_length past the frame's data", [] { return EditSideInfo([](Bytes& b, std::size_t at) { SetBits(b, at + Part23, 12, 4095); }); }, true},
    {"wrong CRC words", CorruptCrc, true},
    // A region between frames takes nothing away: the frames after it draw
    // on the reservoir in front of it.
    {"20 KB of junk between frames", [] { return JunkBetweenFrames(false); }, false},
    {"20 KB of junk with sync bytes between frames", [] { return JunkBetweenFrames(true); }, false},
    {"64 KB of zeros between frames", [] { return HoleBetweenFrames(64 * 1024); }, false},
};

class Damaged : public Malformed, public ::testing::WithParamInterface<Damage> {};

TEST_P(Damaged, IsNeverHeardAsNoise) {
  const Damage& c = GetParam();
  const Bytes bytes = c.make();
  Outcome o = Play(Write("damaged.mp3", bytes), HalvesBound(bytes.size()));
  ASSERT_TRUE(o.opened && o.ended);
  if (c.silent) {
    EXPECT_TRUE(std::all_of(o.heard.begin(), o.heard.end(), [](std::uint8_t x) { return x == 0; }));
    return;
  }
  Outcome clean = Play(Write("clean.mp3", Stream()), HalvesBound(Stream().size()));
  ASSERT_GT(clean.heard.size(), 20 * engine::MaxFrameBytes);
  EXPECT_TRUE(o.heard == clean.heard);
}

INSTANTIATE_TEST_SUITE_P(Files, Damaged, ::testing::ValuesIn(Damages), [](const ::testing::TestParamInfo<Damage>& i) {
  std::string s;
  for (const char* p = i.param.name; *p; ++p) s += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
  return s;
});

// A 10 MB region of zeros (a download's missing part) between frames: the
// search takes about a megabyte a half, making up the rest of each with
// silence, and the stream goes on whole after it. The time the halves take
// is printed: a figure, not a test.
TEST_F(Malformed, ATenMegabyteHoleIsSearchedAMegabyteAHalf) {
  const Bytes clean = Play(Write("hole-clean.mp3", Stream()), 100).heard;
  scripted::Reset();
  engine::InitRing();
  ASSERT_TRUE(engine::LoadTrack(Write("hole-10mb.mp3", HoleBetweenFrames(10u << 20)).c_str(), true));
  Bytes heard;
  double longest = 0, all = 0;
  int halves = 0, silent = 0;
  while (!engine::Playback.endPending && halves < 1000) {
    const std::uint8_t* at = engine::Playback.ring.writePos;
    const auto t0 = std::chrono::steady_clock::now();
    const std::uint32_t n = engine::ProduceHalf();
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    longest = std::max(longest, s);
    all += s;
    ++halves;
    silent += n != 0 && std::all_of(at, at + n, [](std::uint8_t x) { return x == 0; });
    heard.insert(heard.end(), at, at + n);
  }
  engine::CloseTrack();
  std::printf("10 MB of zeros: %d halves (%d of them silent) in %.1f ms, the longest %.1f ms\n", halves, silent, 1000 * all,
              1000 * longest);
  ASSERT_TRUE(engine::Playback.endPending);
  // The silence stands where the region was; everything else is the clean stream's.
  const std::size_t before = 15 * engine::MaxFrameBytes;
  ASSERT_GT(heard.size(), before) << "nothing is heard after the region";
  std::size_t zeros = 0;
  while (before + zeros < heard.size() && heard[before + zeros] == 0) ++zeros;
  EXPECT_GE(silent, 9);
  EXPECT_LE(silent, 13) << "the search takes less than a megabyte a half";
  heard.erase(heard.begin() + static_cast<std::ptrdiff_t>(before), heard.begin() + static_cast<std::ptrdiff_t>(before + zeros));
  heard.resize(std::min(heard.size(), clean.size()));
  EXPECT_TRUE(heard == Bytes(clean.begin(), clean.begin() + static_cast<std::ptrdiff_t>(heard.size())));
  EXPECT_GE(heard.size() + 2 * engine::MaxFrameBytes, 30 * engine::MaxFrameBytes) << "the frames after the region are not all heard";
}

TEST_F(Malformed, TruncatedWavPlaysItsBytesThenSilence) {
  const Bytes& whole = RealWav();
  const std::size_t header = 44;
  for (std::size_t cut = 0; cut < whole.size(); cut += 97) {
    SCOPED_TRACE("cut at " + std::to_string(cut));
    Bytes part(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut));
    Outcome o = Play(Write("cut.wav", part), HalvesBound(cut));
    ASSERT_LT(o.openSeconds, 1.0);
    ASSERT_EQ(o.opened, cut >= header);
    if (!o.opened) continue;
    ASSERT_TRUE(o.ended);
    const std::size_t n = cut - header;
    ASSERT_GE(o.heard.size(), n);
    ASSERT_TRUE(std::equal(part.begin() + header, part.end(), o.heard.begin()));
    ASSERT_TRUE(std::all_of(o.heard.begin() + static_cast<std::ptrdiff_t>(n), o.heard.end(), [](std::uint8_t x) { return x == 0; }));
  }
}

}  // namespace
