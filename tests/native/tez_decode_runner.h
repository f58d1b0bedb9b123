// Running tez-decode and the reference tools from a test, and comparing their
// 16-bit PCM sample by sample.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace tezdecode {

namespace fs = std::filesystem;

inline std::vector<std::uint8_t> ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<std::uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline std::string Quote(const fs::path& p) { return "'" + p.string() + "'"; }

// Runs a shell command with its messages to `log` and its standard output
// there too, or to `out`; true when it exited 0.
inline bool Shell(const std::string& command, const fs::path& log, const fs::path& out = {}) {
  std::string line = command + (out.empty() ? " >" + Quote(log) + " 2>&1" : " >" + Quote(out) + " 2>" + Quote(log));
  return std::system(line.c_str()) == 0;
}

inline std::string FirstLine(const fs::path& path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  return line;
}

// Interleaved samples with their channel count.
struct Pcm {
  int channels = 0;
  std::vector<std::int16_t> samples;
  std::size_t Frames() const { return channels ? samples.size() / channels : 0; }
  std::int16_t At(std::size_t frame, int channel) const { return samples[frame * channels + channel]; }
};

inline Pcm RawPcm(const fs::path& path, int channels) {
  std::vector<std::uint8_t> bytes = ReadAll(path);
  Pcm pcm;
  pcm.channels = channels;
  pcm.samples.resize(bytes.size() / 2);
  for (std::size_t i = 0; i < pcm.samples.size(); ++i)
    pcm.samples[i] = static_cast<std::int16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
  return pcm;
}

inline std::uint32_t Le32(const std::uint8_t* b) {
  return b[0] | (b[1] << 8) | (b[2] << 16) | (std::uint32_t{b[3]} << 24);
}

// tez-decode's output: the canonical 44-byte header of 16-bit stereo PCM at
// `rate`, with sizes that match the file.
inline ::testing::AssertionResult ReadTezWav(const fs::path& path, std::uint32_t rate, Pcm& pcm) {
  std::vector<std::uint8_t> b = ReadAll(path);
  if (b.size() < 44) return ::testing::AssertionFailure() << path << ": " << b.size() << " bytes, no WAV header";
  const std::uint8_t* h = b.data();
  std::uint32_t dataBytes = Le32(h + 40);
  bool ok = std::memcmp(h, "RIFF", 4) == 0 && Le32(h + 4) == b.size() - 8 && std::memcmp(h + 8, "WAVEfmt ", 8) == 0 &&
            Le32(h + 16) == 16 && (h[20] | (h[21] << 8)) == 1 && (h[22] | (h[23] << 8)) == 2 && Le32(h + 24) == rate &&
            Le32(h + 28) == 4 * rate && (h[32] | (h[33] << 8)) == 4 && (h[34] | (h[35] << 8)) == 16 &&
            std::memcmp(h + 36, "data", 4) == 0 && dataBytes == b.size() - 44 && dataBytes % 4 == 0;
  if (!ok) return ::testing::AssertionFailure() << path << ": not a 16-bit stereo " << rate << " Hz WAV of its own size";
  pcm.channels = 2;
  pcm.samples.resize(dataBytes / 2);
  for (std::size_t i = 0; i < pcm.samples.size(); ++i)
    pcm.samples[i] = static_cast<std::int16_t>(h[44 + 2 * i] | (h[45 + 2 * i] << 8));
  return ::testing::AssertionSuccess();
}

struct Difference {
  std::size_t frames = 0;      // sample frames compared
  int largest = 0;             // largest absolute difference
  std::size_t firstOver = 0;   // first frame differing by more than 1
  std::size_t framesOver = 0;  // frames differing by more than 1
  double squares = 0;          // sum of squared differences
  std::size_t values = 0;      // samples in that sum
  int rightUnequal = 0;        // frames of a single-channel comparison whose right differs from left

  double Psnr() const {
    if (values == 0) return 0;
    if (squares == 0) return INFINITY;
    return 10.0 * std::log10(32767.0 * 32767.0 / (squares / static_cast<double>(values)));
  }
};

// Compares `ours` (tez-decode: always stereo) from frame `ourStart` with
// `reference` over the frames both have. A single-channel reference is
// compared with the left channel, and the right must equal the left.
inline Difference Compare(const Pcm& ours, std::size_t ourStart, const Pcm& reference) {
  Difference d;
  std::size_t available = ours.Frames() > ourStart ? ours.Frames() - ourStart : 0;
  d.frames = std::min(available, reference.Frames());
  for (std::size_t f = 0; f < d.frames; ++f) {
    int worst = 0;
    for (int c = 0; c < reference.channels; ++c) {
      int diff = std::abs(int{ours.At(ourStart + f, c)} - int{reference.At(f, c)});
      d.squares += static_cast<double>(diff) * diff;
      worst = std::max(worst, diff);
    }
    d.values += reference.channels;
    if (reference.channels == 1 && ours.At(ourStart + f, 1) != ours.At(ourStart + f, 0)) ++d.rightUnequal;
    if (worst > 1 && d.framesOver++ == 0) d.firstOver = f;
    d.largest = std::max(d.largest, worst);
  }
  return d;
}

inline std::string Describe(const Difference& d) {
  char text[200];
  std::snprintf(text, sizeof text, "%zu frames, largest difference %d, %zu frames over 1 (first %zu), PSNR %.2f dB",
                d.frames, d.largest, d.framesOver, d.firstOver, d.Psnr());
  return text;
}

}  // namespace tezdecode
