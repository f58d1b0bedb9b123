// Opening a track: the kind by name, the probe, the priming of the ring, and
// the sound device that plays it.
#pragma once

#include "engine/track_source.h"

namespace engine {

// Opens and probes `name` and primes the ring and the buffer's image from its
// first sample; nothing plays yet (StartSound). False when the file could not
// be opened or probed (report "File" with LastSystemError). Holding StreamUse.
bool OpenTrack(const char* name);

// Holding StreamUse, when the end of the source's data has been met in time
// (JoinTimely): opens `name` and, when its output format is the stream's,
// produces it on from the sample after the last one within the same buffer.
// The stream keeps its shape, and the window the last track's values until
// the count passes the join (TakeJoin). False when `name` cannot be opened or
// has another format: the stream then plays silence to its end (Refused).
bool JoinTrack(const char* name);

enum class Sound : std::uint8_t {
  Started,   // the stream has started (or waits, primed, for the resume)
  NoDevice,  // no device opens now; try again later
  Refused,   // the device opens but refuses the track's buffer (device::LastFailure)
};

// Holding StreamUse: a buffer of the track's shape on a working device (the
// device is opened again when it was lost or refuses), then StartStream.
Sound StartSound(bool play);

// Holding StreamUse, when the device has failed: the stream stops and is
// primed again from a little before the sound heard last (a fraction of a
// second is heard again), and the next StartSound opens the device again.
void LoseDevice();

// Sets the device volume to Volume; every buffer starts at the chosen volume.
void ApplyVolume();

}  // namespace engine
