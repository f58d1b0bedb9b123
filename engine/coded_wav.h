// WAV files of a compressed format (A-law, mu-law, ADPCM, GSM 6.10, any the
// system has a codec for): decoded by the system's codec (engine/codec.h) to
// the 16-bit PCM of the file's rate and channels, whole blocks at a time.
#pragma once
#include <cstdint>

namespace engine {

struct TrackSource;

// The probe's part, with the file 16 bytes into a format chunk of `size`
// bytes and the source's format already the PCM it decodes to: opens the
// codec for the chunk, sets samplesPerBlock and starts the decoding at the
// data's first block. The position is left where it was. False when no codec
// takes the format, or its blocks do not fit the buffers.
bool OpenCoded(TrackSource& s, std::uint32_t size);

// The producer's part: up to `room` bytes of PCM at `to`, as ProduceFrom,
// with `left` bytes of the data chunk after the file's position.
std::uint32_t ProduceCoded(TrackSource& s, std::uint8_t* to, std::uint32_t room, std::uint32_t left);

}  // namespace engine
