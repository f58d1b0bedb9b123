// tez-decode: an MP3 file to a 16-bit stereo WAV file, or its track values,
// through the player's own path: OpenSource, then ProduceHalf half after half
// into the ring until the track ends, exactly as the streaming thread does it.
// The input is read as MP3 whatever its name (the conformance streams end in
// .bit).
//
//   tez-decode IN.mp3 OUT.wav
//   tez-decode --info IN.mp3
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "engine/media_file.h"
#include "engine/player_state.h"
#include "engine/streaming.h"
#include "engine/track_source.h"
#include "mp3/decoder.h"

namespace {

void Usage() {
  std::fputs("usage: tez-decode IN.mp3 OUT.wav\n       tez-decode --info IN.mp3\n", stderr);
}

// The player's start-up (the decoder's tables, the ring's block), then what
// OpenTrack does for an MP3 name up to the priming of the ring.
bool OpenAndProbe(const char* name) {
  mp3::BuildTables();
  engine::InitRing();
  if (engine::OpenSource(name, true)) return true;
  std::fprintf(stderr,
               "tez-decode: %s: cannot be opened, or holds no MPEG audio Layer III frame header at the start "
               "of its audio data (system error %u)\n",
               name, static_cast<unsigned>(engine::LastSystemError()));
  return false;
}

void PutLe(std::uint8_t* at, std::uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) at[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// The canonical 44-byte header of a PCM WAV file with `dataBytes` of data.
void WavHeader(std::uint8_t (&h)[44], std::uint32_t dataBytes) {
  const engine::OutputFormatRecord& f = engine::OutputFormat;
  std::memcpy(h, "RIFF", 4);
  PutLe(h + 4, 36 + dataBytes, 4);
  std::memcpy(h + 8, "WAVEfmt ", 8);
  PutLe(h + 16, 16, 4);
  PutLe(h + 20, f.wFormatTag, 2);
  PutLe(h + 22, f.nChannels, 2);
  PutLe(h + 24, f.nSamplesPerSec, 4);
  PutLe(h + 28, f.nAvgBytesPerSec, 4);
  PutLe(h + 32, f.nBlockAlign, 2);
  PutLe(h + 34, f.wBitsPerSample, 2);
  std::memcpy(h + 36, "data", 4);
  PutLe(h + 40, dataBytes, 4);
}

int Decode(const char* inName, const char* outName) {
  if (!OpenAndProbe(inName)) return 1;
  std::FILE* out = std::fopen(outName, "wb");
  if (!out) {
    std::fprintf(stderr, "tez-decode: %s: cannot create: %s\n", outName, std::strerror(errno));
    return 1;
  }
  // The PCM goes out in writes of a megabyte, not one per half: under Wine
  // each write is a round trip to the server.
  std::setvbuf(out, nullptr, _IOFBF, 1u << 20);
  std::uint8_t header[44];
  WavHeader(header, 0);
  bool written = std::fwrite(header, sizeof header, 1, out) == 1;

  std::uint64_t dataBytes = 0;
  written = written && engine::ProduceTrack([&](const std::uint8_t* bytes, std::uint32_t n) {
    dataBytes += n;
    return std::fwrite(bytes, 1, n, out) == n;
  });
  engine::CloseMedia();

  // RIFF sizes are 32-bit; a longer output keeps its data but not its size.
  std::uint32_t size = dataBytes > 0xFFFFFFDBu ? 0xFFFFFFDBu : static_cast<std::uint32_t>(dataBytes);
  WavHeader(header, size);
  if (written && std::fseek(out, 0, SEEK_SET) == 0) written = std::fwrite(header, sizeof header, 1, out) == 1;
  if (std::fclose(out) != 0) written = false;
  if (!written) {
    std::fprintf(stderr, "tez-decode: %s: write failed: %s\n", outName, std::strerror(errno));
    return 1;
  }
  return 0;
}

int Info(const char* inName) {
  if (!OpenAndProbe(inName)) return 1;
  std::printf("rate=%u frames=%u seconds=%d bitrate=%d\n", static_cast<unsigned>(engine::OutputFormat.nSamplesPerSec),
              static_cast<unsigned>(engine::FrameCount), static_cast<int>(engine::TotalSeconds),
              static_cast<int>(engine::BitRate));
  engine::CloseMedia();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--info") == 0) return Info(argv[2]);
  if (argc == 3 && argv[1][0] != '-') return Decode(argv[1], argv[2]);
  Usage();
  return 2;
}
