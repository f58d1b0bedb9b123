// Decoders are independent: two streams decoded by two decoders, frame by
// frame in turn, give each stream's samples exactly as decoded alone. Only
// the public interface, as a caller holds it.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "mp3/decoder.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes Vector(const std::string& name) {
  std::ifstream f(std::string(TEZ_SHARED_DIR) + "/vectors/" + name + ".bit", std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// A stream in memory behind a decoder, read through the context pointer.
struct Stream {
  const Bytes* bytes;
  std::size_t at = 0;
  std::unique_ptr<mp3::Decoder> decoder = std::make_unique<mp3::Decoder>();  // zeroed
  Bytes pcm;
  bool ended = false;

  explicit Stream(const Bytes& b) : bytes(&b) {
    mp3::Reset(*decoder);
    Refill();
  }
  static std::uint32_t Read(void* context, std::uint8_t* to, std::uint32_t n) {
    Stream& s = *static_cast<Stream*>(context);
    const std::size_t left = s.bytes->size() - s.at;
    const std::uint32_t got = left < n ? static_cast<std::uint32_t>(left) : n;
    std::copy_n(s.bytes->data() + s.at, got, to);
    s.at += got;
    return got;
  }
  void Refill() { mp3::Refill(*decoder, Read, this); }
  // One frame, as the engine takes it: decoded, then the window topped up.
  void Step() {
    std::uint8_t out[2 * 2304];
    std::uint8_t* w = out;
    ended = !mp3::DecodeFrame(*decoder, w);
    ASSERT_LE(w - out, static_cast<std::ptrdiff_t>(sizeof out));
    pcm.insert(pcm.end(), out, w);
    Refill();
  }
};

Bytes Alone(const Bytes& b) {
  Stream s(b);
  while (!s.ended) s.Step();
  return s.pcm;
}

struct Pair {
  const char* first;
  const char* second;
  int firstFrames, secondFrames;  // frames of each per turn
};

void PrintTo(const Pair& p, std::ostream* os) { *os << p.first << "+" << p.second; }

class Instances : public ::testing::TestWithParam<Pair> {
 protected:
  static void SetUpTestSuite() { mp3::BuildTables(); }
};

TEST_P(Instances, InterleavedFramesGiveEachStreamItsOwnSamples) {
  const Pair& p = GetParam();
  const Bytes a = Vector(p.first), b = Vector(p.second);
  ASSERT_FALSE(a.empty());
  ASSERT_FALSE(b.empty());
  const Bytes aloneA = Alone(a), aloneB = Alone(b);
  ASSERT_FALSE(aloneA.empty());
  ASSERT_FALSE(aloneB.empty());

  Stream sa(a), sb(b);
  while (!sa.ended || !sb.ended) {
    for (int i = 0; i < p.firstFrames && !sa.ended; ++i) sa.Step();
    for (int i = 0; i < p.secondFrames && !sb.ended; ++i) sb.Step();
  }
  ASSERT_EQ(sa.pcm.size(), aloneA.size());
  ASSERT_EQ(sb.pcm.size(), aloneB.size());
  EXPECT_TRUE(sa.pcm == aloneA) << p.first << " differs when decoded beside " << p.second;
  EXPECT_TRUE(sb.pcm == aloneB) << p.second << " differs when decoded beside " << p.first;
}

// Streams whose state reaches across frames: the reservoir, the overlap of
// long and short blocks, the filterbank's history, intensity and middle/side
// stereo; MPEG-1 beside MPEG-2 (one granule a frame), stereo beside mono.
INSTANTIATE_TEST_SUITE_P(Vectors, Instances,
                         ::testing::Values(Pair{"l3-hecommon", "l3-sin1k0db", 1, 1},
                                           Pair{"l3-si_block", "M2L3_compl24", 1, 1},
                                           Pair{"l3-compl", "l3-he_48khz", 2, 3}),
                         [](const auto& info) {
                           std::string n = std::string(info.param.first) + "_" + info.param.second;
                           for (char& c : n)
                             if (c == '-') c = '_';
                           return n;
                         });

}  // namespace
