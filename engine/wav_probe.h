// The RIFF/WAVE walk: format checks and the track values of a WAV file.
#pragma once

namespace engine {

struct TrackSource;

// Reads the source's file from its start. Success sets the source's format
// and sample conversion, dataStart, mediaLength, totalSeconds, bitRate and
// halfBytes, and leaves the file at dataStart. A data chunk of MP3 (format
// 0x55) is probed as an MP3 stream (Mp3Probe) instead.
// Failure: a file tez cannot play.
bool WavProbe(TrackSource& s);

}  // namespace engine
