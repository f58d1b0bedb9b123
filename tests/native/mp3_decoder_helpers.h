// Shared by the decoder tests: files, a fresh decoder, and the engine's own
// feeding of the window (first 4096 bytes, then a top-up after every frame).
// The decoder is the engine's; the tests of its stages set its state record
// up and read it directly.
#pragma once
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/media_file.h"
#include "engine/mp3_probe.h"
#include "engine/player_state.h"
#include "engine/track_source.h"
#include "mp3/decoder.h"
#include "mp3/stages.h"
#include "mp3/state.h"

namespace mp3test {

// The source the feeder reads through: the player's first.
inline engine::TrackSource& S = engine::Sources[0];

inline std::vector<std::uint8_t> ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

inline std::string SharedPath(const std::string& name) { return std::string(TEZ_SHARED_DIR) + "/" + name; }

// The tables the program builds at start-up, built once per test program.
inline void BuildTablesOnce() {
  static bool built = false;
  if (!built) mp3::BuildTables(), built = true;
}

// The state record of the decoder the tests drive.
inline mp3::DecoderState& State() { return mp3::State(S.decoder); }

// Start-up state: the decoder's record as the program starts with it, tables
// built.
inline void FreshDecoder() {
  BuildTablesOnce();
  S.decoder = mp3::Decoder{};
}

// Feeds `stream` to the window from a file through the engine's RefillWindow,
// as during play, and decodes it to the end. The stream is taken from its
// first byte, without the probe's search for a header.
class Feeder {
 public:
  explicit Feeder(const std::vector<std::uint8_t>& stream) : stream_(stream) {
    static int made = 0;
    path_ = (std::filesystem::temp_directory_path() /
             ("tez-feeder-" + std::to_string(::getpid()) + "-" + std::to_string(made++) + ".mp3"))
                .string();
    std::ofstream(path_, std::ios::binary).write(reinterpret_cast<const char*>(stream.data()), stream.size());
    engine::CloseMedia(S.file);
    engine::OpenMedia(S.file, path_.c_str());
    S.mediaLength = engine::MediaSize(S.file);  // where the window's stream ends, as OpenSource sets it
    S.windowEof = false;
    mp3::Reset(S.decoder);
    Refill();
  }
  ~Feeder() {
    engine::CloseMedia(S.file);
    std::remove(path_.c_str());
  }
  Feeder(const Feeder&) = delete;
  Feeder& operator=(const Feeder&) = delete;
  void Refill() { engine::RefillWindow(S); }
  // Decodes every frame; returns the PCM bytes written. `frames` counts successes.
  std::vector<std::uint8_t> DecodeAll(std::size_t* frames = nullptr) {
    std::vector<std::uint8_t> pcm(stream_.size() * 64 + 65536);
    std::uint8_t* w = pcm.data();
    std::size_t n = 0;
    while (static_cast<std::size_t>(w - pcm.data()) + engine::MaxFrameBytes <= pcm.size() && mp3::DecodeFrame(S.decoder, w)) {
      Refill();
      ++n;
    }
    pcm.resize(static_cast<std::size_t>(w - pcm.data()));
    if (frames) *frames = n;
    return pcm;
  }

 private:
  const std::vector<std::uint8_t>& stream_;
  std::string path_;
};

inline std::int16_t Sample(const std::vector<std::uint8_t>& b, std::size_t i) {
  return static_cast<std::int16_t>(b[2 * i] | (b[2 * i + 1] << 8));
}

}  // namespace mp3test
