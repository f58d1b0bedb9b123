// Opening a track for the device: the kind by name, the probe, the priming of
// the ring, and the sound device that plays it.
#pragma once
#include <cstdint>

namespace engine {

// Holding StreamUse, the stream stopped (CloseTrack): opens and probes `name`
// into the heard source and primes the ring and the buffer's image from its
// first sample; nothing plays yet (StartSound). False when the file could not
// be opened or probed (report "File" with LastSystemError).
bool OpenTrack(const char* name);

// Holding StreamUse: the stream stops and both sources are closed (the list
// is done, or the next name is about to open).
void CloseTrack();

enum class Sound : std::uint8_t {
  Started,   // the stream has started (or waits, primed, for the resume)
  NoDevice,  // no device opens now; try again later
  Refused,   // the device opens but refuses the track's buffer (device::LastFailure)
};

// Holding StreamUse, the stream stopped (a new track, a seek, a lost device):
// a buffer of the stream's shape on a working device (the device is opened
// again when it was lost or refuses), then StartStream.
Sound StartSound(bool play);

// Holding StreamUse, when the device has failed: the stream stops and is
// primed again in the track heard from a little before the sound heard last
// (a fraction of a second is heard again), and the next StartSound opens the
// device again.
void LoseDevice();

// Sets the device volume to Volume; every buffer starts at the chosen volume.
void ApplyVolume();

}  // namespace engine
