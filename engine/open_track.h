// Opening a track: the kind by name, the probe, the buffer set-up and the start of play.
#pragma once

#include "engine/track_source.h"

namespace engine {

// Opens and starts `name`; with Paused set it is opened and primed but not
// played. False when the track cannot start: either the file could not be
// opened or probed (report "File" with LastSystemError), or the device failed
// (device::LastFailure is set; report it fatally).
bool OpenTrack(const char* name);

// Produces two ring halves from the file position and PlayedBytes the track
// is at, copies the first into HalfBuffer 0 and plays from it, unless Paused.
void StartPlay();

// Sets the device volume to Volume; every track starts at the chosen volume.
void ApplyVolume();

}  // namespace engine
