// Compressed WAVs through Windows' own codecs (msacm32, under Wine its
// builtin drivers), on the player's path: the probe, the producer and the
// seek, against sox's decoding of the same files (coded_wav_fixtures.sh).
//
// G.711, IMA ADPCM and GSM 6.10 decode to sox's samples exactly. MS ADPCM
// does not: from a block's third frame on, Wine's decoder and sox's part by
// one now and then (the prediction rounded otherwise, it seems), and the
// difference grows until the next block's header starts both afresh: about
// 20 dB below the signal on these noisy mixes, only in the last block on a
// pure tone. There each block's two header frames must be sox's, and every
// sample that of the codec's own decoding of the whole data chunk in one
// conversion, which tells the player's path (blocks read in parts, the rest
// kept for the next half, the end cut at the fact chunk's count) from the
// codec.
#include <gtest/gtest.h>
#include <windows.h>
// windows.h first: the two ACM headers need its types.
#include <mmreg.h>
#include <msacm.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/open_track.h"
#include "engine/seek.h"
#include "engine/streaming.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

std::string Fixture(const char* name, const char* ext) { return std::string(TEZ_CODED_DIR "/") + name + ext; }

// What the fixture's WAV says of itself.
struct Header {
  std::uint16_t tag, channels;
  std::uint32_t rate, avgBytes;
  std::uint16_t blockAlign, samplesPerBlock;
  std::uint32_t fact, dataStart;
};

Header ReadHeader(const Bytes& w) {
  Header h{};
  auto u16 = [&](std::size_t at) { return static_cast<std::uint16_t>(w[at] | w[at + 1] << 8); };
  auto u32 = [&](std::size_t at) { return static_cast<std::uint32_t>(u16(at) | u16(at + 2) << 16); };
  for (std::size_t at = 12; at + 8 <= w.size(); at += 8 + ((u32(at + 4) + 1) & ~1u)) {
    if (std::memcmp(&w[at], "fmt ", 4) == 0) {
      h.tag = u16(at + 8), h.channels = u16(at + 10), h.rate = u32(at + 12), h.avgBytes = u32(at + 16);
      h.blockAlign = u16(at + 20);
      // ADPCM and GSM give it after cbSize; a G.711 block is one sample frame.
      h.samplesPerBlock = u32(at + 4) >= 20 && u16(at + 24) >= 2 ? u16(at + 26) : 1;
    } else if (std::memcmp(&w[at], "fact", 4) == 0) {
      h.fact = u32(at + 8);
    } else if (std::memcmp(&w[at], "data", 4) == 0) {
      h.dataStart = static_cast<std::uint32_t>(at + 8);
      break;
    }
  }
  return h;
}

std::vector<std::int16_t> Samples(const Bytes& b, std::size_t from = 0) {
  std::vector<std::int16_t> s((b.size() - std::min(from, b.size())) / 2);
  if (!s.empty()) std::memcpy(s.data(), b.data() + from, s.size() * 2);
  return s;
}

// The codec's decoding of the whole data chunk in one conversion.
std::vector<std::int16_t> OneConversion(const Bytes& wav, const Header& h) {
  const auto* coded = reinterpret_cast<const WAVEFORMATEX*>(wav.data() + 20);
  WAVEFORMATEX pcm{WAVE_FORMAT_PCM, h.channels, h.rate, h.rate * 2u * h.channels,
                   static_cast<WORD>(2 * h.channels), 16, 0};
  HACMSTREAM stream;
  EXPECT_EQ(acmStreamOpen(&stream, nullptr, const_cast<WAVEFORMATEX*>(coded), &pcm, nullptr, 0, 0, 0), 0u);
  Bytes out(16 * wav.size());
  ACMSTREAMHEADER x{};
  x.cbStruct = sizeof x;
  x.pbSrc = const_cast<std::uint8_t*>(wav.data() + h.dataStart);
  x.cbSrcLength = static_cast<DWORD>(wav.size() - h.dataStart);
  x.pbDst = out.data();
  x.cbDstLength = static_cast<DWORD>(out.size());
  EXPECT_EQ(acmStreamPrepareHeader(stream, &x, 0), 0u);
  EXPECT_EQ(acmStreamConvert(stream, &x, ACM_STREAMCONVERTF_BLOCKALIGN | ACM_STREAMCONVERTF_START), 0u);
  acmStreamUnprepareHeader(stream, &x, 0);
  acmStreamClose(stream, 0);
  out.resize(x.cbDstLengthUsed);
  return Samples(out);
}

struct Case {
  const char* name;
  bool exact;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class CodedWav : public ::testing::TestWithParam<Case> {
 protected:
  void SetUp() override { engine::InitRing(); }
  void TearDown() override { engine::CloseTrack(); }
};

// Every sample of sox's decoding up to the fact chunk's count (sox decodes
// the last block whole), with the clock's values from the decoded frames.
TEST_P(CodedWav, DecodesAsSoxDoes) {
  const Case& c = GetParam();
  const Bytes wav = ReadAll(Fixture(c.name, ".wav"));
  const Header h = ReadHeader(wav);
  ASSERT_NE(h.fact, 0u) << "sox writes a fact chunk";
  ASSERT_TRUE(engine::LoadTrack(Fixture(c.name, ".wav").c_str(), false)) << "error " << engine::LastSystemError();
  const engine::TrackSource& s = engine::Heard();
  EXPECT_EQ(s.format.wFormatTag, 1);
  EXPECT_EQ(s.format.wBitsPerSample, 16);
  EXPECT_EQ(s.format.nChannels, h.channels);
  EXPECT_EQ(s.format.nSamplesPerSec, h.rate);
  EXPECT_EQ(s.samplesPerBlock, h.samplesPerBlock);
  EXPECT_EQ(s.totalSeconds, std::lround(double(h.fact) / h.rate));
  // The file's own bytes per second, as its writer gave them, to a byte.
  EXPECT_NEAR(s.bitRate, 8.0 * h.avgBytes, 8.0);

  Bytes made;
  ASSERT_TRUE(engine::ProduceTrack([&](const std::uint8_t* b, std::uint32_t n) {
    made.insert(made.end(), b, b + n);
    return true;
  }));
  std::vector<std::int16_t> got = Samples(made), sox = Samples(ReadAll(Fixture(c.name, ".sox.raw")));
  ASSERT_EQ(got.size(), std::size_t{h.fact} * h.channels) << "the fact chunk's sample frames, no more";
  sox.resize(got.size());
  if (c.exact) {
    EXPECT_TRUE(got == sox) << "first difference at sample "
                            << std::mismatch(got.begin(), got.end(), sox.begin()).first - got.begin();
    return;
  }
  const std::size_t blockSamples = std::size_t{h.samplesPerBlock} * h.channels;
  for (std::size_t at = 0; at < got.size(); at += blockSamples)
    for (std::size_t i = at; i < at + 2 * h.channels && i < got.size(); ++i)
      ASSERT_EQ(got[i], sox[i]) << "header frame of the block at sample " << at;
  std::vector<std::int16_t> codec = OneConversion(wav, h);
  ASSERT_GE(codec.size(), got.size());
  codec.resize(got.size());
  EXPECT_TRUE(got == codec) << "first difference at sample "
                            << std::mismatch(got.begin(), got.end(), codec.begin()).first - got.begin();
}

// A seek goes to the start of the block that holds the frame: the count is
// that block's first frame, the file its first byte, and what is produced
// there is sox's decoding from that frame on (the blocks decode on their
// own; a GSM 6.10 stream is started afresh there, as the codec starts it).
TEST_P(CodedWav, SeeksToTheBlockThatHoldsTheFrame) {
  const Case& c = GetParam();
  const Header h = ReadHeader(ReadAll(Fixture(c.name, ".wav")));
  ASSERT_TRUE(engine::LoadTrack(Fixture(c.name, ".wav").c_str(), false));
  const std::int64_t frame = h.fact / 3 + 7, block = frame / h.samplesPerBlock;
  ASSERT_TRUE(engine::SeekToFrame(frame));
  EXPECT_EQ(engine::Placed.frame, block * h.samplesPerBlock);
  EXPECT_EQ(engine::Placed.at, h.dataStart + block * h.blockAlign);
  EXPECT_EQ(engine::Playback.playedFrames.load(), block * h.samplesPerBlock);
  if (h.tag == 0x31) return;
  // The two halves primed from there (MS ADPCM: the codec's own decoding, see above).
  const std::vector<std::int16_t> all =
      c.exact ? Samples(ReadAll(Fixture(c.name, ".sox.raw"))) : OneConversion(ReadAll(Fixture(c.name, ".wav")), h);
  const std::size_t from = block * h.samplesPerBlock * h.channels;
  ASSERT_LT(from, all.size());
  const std::size_t n = std::min<std::size_t>(2 * engine::Playback.halfBytes / 2, all.size() - from);  // samples
  const auto* ring = reinterpret_cast<const std::int16_t*>(engine::Playback.ring.base);
  EXPECT_TRUE(std::equal(ring, ring + n, all.begin() + static_cast<std::ptrdiff_t>(from)));
}

INSTANTIATE_TEST_SUITE_P(Formats, CodedWav,
                         ::testing::Values(Case{"alaw_8k_mono", true}, Case{"alaw_44k_stereo", true},
                                           Case{"ulaw_22k_stereo", true}, Case{"ima_44k_stereo", true},
                                           Case{"ima_22k_mono", true}, Case{"ms_44k_stereo", false},
                                           Case{"ms_8k_mono", false}, Case{"gsm_8k_mono", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// A format no installed codec takes is a file tez cannot play.
TEST(CodedWavRefused, AFormatNoCodecTakesIsABadFormat) {
  const std::uint8_t wav[] = {'R', 'I', 'F', 'F', 44, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 18, 0, 0, 0,
                              0x7A, 0x7A, 1, 0, 0x40, 0x1F, 0, 0, 0x40, 0x1F, 0, 0, 1, 0, 8, 0, 0, 0,
                              'd', 'a', 't', 'a', 8, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8};
  const std::string path = "coded_unknown.wav";
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(wav), sizeof wav);
  engine::InitRing();
  EXPECT_FALSE(engine::LoadTrack(path.c_str(), false));
  EXPECT_EQ(engine::LastSystemError(), static_cast<std::uint32_t>(ERROR_BAD_FORMAT));
  EXPECT_EQ(engine::Heard().codec, nullptr);
  engine::CloseTrack();
}

}  // namespace
