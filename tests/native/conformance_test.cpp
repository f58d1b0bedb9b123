// The conformance streams through the player's own path: tez-decode reads each
// .bit file through the probe and the producer, and its WAV must match the
// reference decoder's PCM within 1 on every sample both have.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <string>
#include <vector>

#include "mp3/header.h"
#include "tez_decode_runner.h"

namespace {

using namespace tezdecode;

const fs::path Vectors = fs::path(TEZ_SHARED_DIR) / "vectors";
const fs::path WorkDir = fs::path(TEZ_TEST_WORK_DIR) / "conformance";

std::vector<std::string> StreamNames() {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(Vectors, ec))
    if (e.path().extension() == ".bit") names.push_back(e.path().stem().string());
  std::sort(names.begin(), names.end());
  return names;
}

// The first header the decoder accepts: its mode tells whether the reference
// PCM has one channel or two.
bool FirstHeader(const std::vector<std::uint8_t>& stream, mp3::FrameHeader& h) {
  for (std::size_t p = 0; p + 4 <= stream.size(); ++p) {
    if (!mp3::IsHeaderCandidate(stream.data() + p)) continue;
    mp3::DecodeHeader(stream.data() + p, h);
    if (mp3::HeaderAcceptable(h)) return true;
  }
  return false;
}

TEST(Conformance, VectorsArePresent) {
  EXPECT_GE(StreamNames().size(), 11u) << "conformance streams expected in " << Vectors;
}

// A file that cannot be opened or holds no frame: one line on stderr naming
// the file, exit status 1, and no output file.
TEST(TezDecode, RefusedInputNamesTheFileAndExitsOne) {
  fs::create_directories(WorkDir);
  const fs::path noFrame = WorkDir / "no_frame.mp3";
  std::ofstream(noFrame) << std::string(10000, 'x');
  const fs::path inputs[] = {WorkDir / "missing.mp3", WorkDir, noFrame};
  for (const fs::path& in : inputs) {
    const fs::path out = WorkDir / "refused.wav", log = WorkDir / "refused.log";
    fs::remove(out);
    for (const char* mode : {"", "--info "}) {
      int status = std::system((Quote(TEZ_DECODE) + " " + mode + Quote(in) + (*mode ? "" : " " + Quote(out)) + " 2>" +
                                Quote(log)).c_str());
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << in << " " << mode << status;
      std::vector<std::uint8_t> text = ReadAll(log);
      std::string message(text.begin(), text.end());
      EXPECT_NE(message.find(in.string() + ":"), std::string::npos) << message;
      EXPECT_EQ(std::count(message.begin(), message.end(), '\n'), 1) << message;
      EXPECT_FALSE(fs::exists(out)) << in;
    }
  }
}

class ConformanceTest : public ::testing::TestWithParam<std::string> {};

TEST_P(ConformanceTest, MatchesReferenceWithinOne) {
  const std::string& name = GetParam();
  fs::path bit = Vectors / (name + ".bit");
  fs::path ref = Vectors / (name + ".pcm");
  fs::create_directories(WorkDir);
  fs::path wav = WorkDir / (name + ".wav");
  fs::path log = WorkDir / (name + ".log");

  mp3::FrameHeader h{};
  ASSERT_TRUE(FirstHeader(ReadAll(bit), h)) << bit;
  const int channels = h.mode == 3 ? 1 : 2;
  const std::uint32_t rate = mp3::SamplingFrequencies[h.version][h.sampling_frequency];

  ASSERT_TRUE(Shell(Quote(TEZ_DECODE) + " " + Quote(bit) + " " + Quote(wav), log)) << FirstLine(log);
  Pcm ours;
  ASSERT_TRUE(ReadTezWav(wav, rate, ours));
  Pcm reference = RawPcm(ref, channels);

  Difference d = Compare(ours, 0, reference);
  std::printf("%-22s %d ch %5u Hz: decoded %zu, reference %zu frames; %s\n", name.c_str(), channels,
              static_cast<unsigned>(rate), ours.Frames(), reference.Frames(), Describe(d).c_str());
  // Comparing over what both have must not hide a decoder that stopped early
  // or lost frames: the lengths agree within one frame of output.
  EXPECT_LE(reference.Frames(), ours.Frames() + 1152);
  EXPECT_LE(ours.Frames(), reference.Frames() + 1152);
  EXPECT_EQ(d.framesOver, 0u) << Describe(d);
  EXPECT_EQ(d.rightUnequal, 0) << "single-channel stream: right differs from left";
}

INSTANTIATE_TEST_SUITE_P(Vectors, ConformanceTest, ::testing::ValuesIn(StreamNames()),
                         [](const ::testing::TestParamInfo<std::string>& i) {
                           std::string n = i.param;
                           for (char& c : n)
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           return n;
                         });
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(ConformanceTest);

}  // namespace
