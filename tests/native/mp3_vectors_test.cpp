// The conformance streams, decoded in memory: every sample within 1 of the
// reference decoder over the samples both have.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "mp3_decoder_helpers.h"

namespace {

struct Vector {
  const char* name;
  // Sets the layout of the .pcm reference: two interleaved 16-bit samples a frame when true, one
  // when false.
  bool stereo;
};

class Conformance : public ::testing::TestWithParam<Vector> {};

TEST_P(Conformance, EverySampleWithinOneOfTheReference) {
  const Vector v = GetParam();
  const auto stream = mp3test::ReadFile(mp3test::SharedPath(std::string("vectors/") + v.name + ".bit"));
  const auto reference = mp3test::ReadFile(mp3test::SharedPath(std::string("vectors/") + v.name + ".pcm"));
  ASSERT_FALSE(stream.empty());
  ASSERT_FALSE(reference.empty());

  mp3test::FreshDecoder();
  mp3test::Feeder feeder(stream);
  const auto pcm = feeder.DecodeAll();

  // The decoder's output is taken as 4 bytes a frame even for a mono stream, while a mono
  // reference has 2. So 4608 bytes of ours and 2304 of a mono reference are both 1152 frames.
  const std::size_t ours = pcm.size() / 4;
  const std::size_t theirs = reference.size() / (v.stereo ? 4 : 2);
  // The reference ends a frame short of the stream; a short output is a fault.
  ASSERT_GE(ours + 1152, theirs);
  const std::size_t frames = ours < theirs ? ours : theirs;
  ASSERT_GT(frames, 0u);

  double squared = 0;
  std::size_t over = 0, firstOver = 0, mismatchedRight = 0;
  for (std::size_t i = 0; i < frames; ++i) {
    const int left = mp3test::Sample(pcm, 2 * i), right = mp3test::Sample(pcm, 2 * i + 1);
    const int refs[2] = {mp3test::Sample(reference, v.stereo ? 2 * i : i),
                         v.stereo ? mp3test::Sample(reference, 2 * i + 1) : 0};
    const int got[2] = {left, right};
    for (int c = 0; c < (v.stereo ? 2 : 1); ++c) {
      const int d = got[c] - refs[c];
      squared += double(d) * d;
      // The post-increment counts each sample that is off by more than 1, yet is zero just once,
      // so firstOver keeps the earliest frame.
      if (std::abs(d) > 1 && over++ == 0) firstOver = i;
    }
    // A mono stream must come out the same on both channels; only the left one is measured against
    // the reference.
    if (!v.stereo && right != left) ++mismatchedRight;
  }
  const double mse = squared / double(frames * (v.stereo ? 2 : 1));
  // An exact match has no error to divide by, so it counts as infinite. The 96 dB floor below is
  // tighter than the limit of 1 per sample: an error of 1 everywhere gives an mse of 1 and about
  // 90.3 dB, which fails. Passing needs an mse under about 0.27, so roughly a quarter of the
  // samples may be off by one.
  const double psnr = mse > 0 ? 10 * std::log10(32767.0 * 32767.0 / mse) : INFINITY;
  std::printf("%-22s %8zu sample frames  PSNR %.2f dB\n", v.name, frames, psnr);
  EXPECT_EQ(over, 0u) << "first at sample frame " << firstOver;
  EXPECT_EQ(mismatchedRight, 0u);
  EXPECT_GT(psnr, 96.0);
}

INSTANTIATE_TEST_SUITE_P(Vectors, Conformance,
                         ::testing::Values(Vector{"M2L3_bitrate_22_all", false}, Vector{"M2L3_compl24", false},
                                           Vector{"l3-compl", false}, Vector{"l3-he_32khz", false},
                                           Vector{"l3-he_44khz", false}, Vector{"l3-he_48khz", false},
                                           Vector{"l3-hecommon", true}, Vector{"l3-si", false},
                                           Vector{"l3-si_block", false}, Vector{"l3-si_huff", false},
                                           Vector{"l3-sin1k0db", true}),
                         [](const auto& info) {
                           std::string n = info.param.name;
                           // GoogleTest takes only letters, digits and underscores in parameter
                           // names, so l3-si becomes l3_si.
                           for (char& c : n)
                             if (c == '-') c = '_';
                           return n;
                         });

}  // namespace
