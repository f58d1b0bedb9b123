// Arbitrary bytes as an MP3 track, down the player's own path (mp3_path.h);
// the input's last byte says whether and where to click the progress strip.
#include "mp3_path.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::InitMp3Path();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::RunMp3Path(data, size, size != 0 ? data[size - 1] : 0);
  return 0;
}
