// The RIFF/WAVE walk: format checks and the track values of a WAV file.
#pragma once

namespace engine {

// Reads the open file from its start. Success sets OutputFormat, DataStart,
// MediaLength, TotalSeconds, BitRate and BufferBytes, and leaves the file at
// DataStart. Failure: a file tez cannot play.
bool WavProbe();

}  // namespace engine
