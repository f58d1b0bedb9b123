// Arbitrary side information and main data in frames with valid headers, down
// the player's MP3 path (mp3_path.h). Random bytes seldom hold two frames in
// a row; here every frame is one the decoder accepts, so its stages see every
// kind of damaged side information, scale factors and Huffman data.
//
// Input: per frame two bytes that choose the header (version, bit rate,
// sampling frequency, mode, mode extension, CRC, padding), then the frame's
// bytes after its header, as many as the input still holds. The last input
// byte also chooses the seek click.
#include <algorithm>
#include <vector>

#include "mp3_path.h"

namespace {

std::vector<std::uint8_t> Stream;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::InitMp3Path();
  Stream.reserve(1 << 16);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Stream.clear();
  for (std::size_t at = 0; at + 2 <= size && Stream.size() < 60000;) {
    const std::uint8_t a = data[at], b = data[at + 1];
    at += 2;
    const std::uint8_t id = a & 1;
    // MPEG-2.5 for an MPEG-2 frame when b's bit 3 is set: its version bit clear.
    const std::uint8_t version = id || !(b & 8) ? 0x10 : 0;
    const std::uint8_t bitrate = static_cast<std::uint8_t>(1 + (a >> 1) % 14);
    const std::uint8_t frequency = static_cast<std::uint8_t>((a >> 5) % 3);
    const std::uint8_t header[4] = {0xFF, static_cast<std::uint8_t>(0xE2 | version | id << 3 | (b & 1)),
                                    static_cast<std::uint8_t>(bitrate << 4 | frequency << 2 | (b >> 1 & 2)),
                                    static_cast<std::uint8_t>(b & 0xF0)};
    mp3::FrameHeader h{};
    mp3::DecodeHeader(header, h);
    const std::size_t body = mp3::FrameLength(h) - 4;
    const std::size_t n = std::min(body, size - at);
    Stream.insert(Stream.end(), header, header + 4);
    Stream.insert(Stream.end(), data + at, data + at + n);
    at += n;
  }
  fuzz::RunMp3Path(Stream.data(), Stream.size(), size != 0 ? data[size - 1] : 0);
  return 0;
}
