// The Layer III decoder's interface: a record the caller owns, one per
// stream, and the calls on it (Reset, Refill, Resync, DecodeFrame and the few
// questions the engine asks). Pure computation over that record and the
// tables BuildTables derives: nothing here knows files, devices or threads.
// Records are independent of each other, so one stream can be probed or
// primed while another is decoded.
#pragma once
#include <cstdint>

#include "mp3/header.h"

namespace mp3 {

// The bytes of the decoder's state record (mp3/state.h, whose static_assert
// keeps this figure in step).
constexpr std::uint32_t DecoderBytes = 31056;

// One stream's decoder: its input window with the bit reservoir, the header
// read last, the granule being decoded and the filter memories. Opaque bytes
// here, the state record inside the decoder: the type is complete, so a
// caller holds it in static storage (zero there; Reset before its first
// stream), yet no caller can name a field, and the fields change without a
// caller's source changing. Zeroed bytes of this size and alignment are a
// state record as they stand: the record is of implicit-lifetime type, so
// the decoder views the bytes as one (std::launder).
struct Decoder {
  alignas(16) unsigned char bytes[DecoderBytes];
};

// A new track: an empty window searched from its first byte, an empty
// reservoir, and filter memories that start from silence (nothing of the
// previous track's last granules overlaps into its first ones).
void Reset(Decoder& d);

// Where the window reads the stream from: stores up to n bytes at `to` and
// returns how many it stored (fewer at the end of the data). `context` is the
// caller's, passed through unchanged.
using ReadFunction = std::uint32_t (*)(void* context, std::uint8_t* to, std::uint32_t n);

// Tops the window up to WindowBytes from `read`; what it does not give is
// zeros, and once `read` gives less than asked, the fill stops where the data
// ends.
void Refill(Decoder& d, ReadFunction read, void* context);

// After a seek: an empty window whose search starts `skip` bytes into what is
// read next, and an empty reservoir, so the bytes in front of the first header
// (the ends of frames before it) are not taken for its main data. The filter
// memories are kept: the sound goes on from where it was.
void Resync(Decoder& d, std::uint32_t skip);

// After DecodeFrame found no frame in a full window (a damaged or
// zero-filled region): drops what has been searched, keeping the reservoir
// and the bytes at the end whose frame may still lie past it, so that after
// Refill the search goes on where it stopped; a region of any size is
// passed over so, a window at a time.
void PassOver(Decoder& d);

// Whether the next frame starts without a reservoir (after Reset or Resync,
// until a frame has been taken).
bool ReservoirEmpty(const Decoder& d);

// The window's bytes (WindowBytes of them, then WindowGuard zeros) and how
// many of them are the stream's, for the probe's look at the start of a
// stream.
const std::uint8_t* Input(const Decoder& d);
std::uint32_t InputFill(const Decoder& d);

// Granules in a frame of the header read last: 2 for MPEG-1, 1 for MPEG-2.
std::uint32_t GranulesPerFrame(const Decoder& d);
// The sample rate of the header read last, in Hz.
std::uint32_t SampleRate(const Decoder& d);

// Takes the next frame out of the window and appends 2304 bytes of 16-bit
// stereo PCM per decoded granule at writePos, advancing it. Success: a frame
// was consumed (decoded, or passed over for lack of reservoir, for a wrong
// CRC or for side information that cannot be). Failure: no frame between the
// cursor and the end of the window whose header is accepted, which lies whole
// in the window's filled bytes and, unless it stands where the previous frame
// said, whose sync is confirmed.
bool DecodeFrame(Decoder& d, std::uint8_t*& writePos);

// Fills the i^(4/3) table and every other derived look-up table once at
// start-up, before any frame is decoded; the decoders share them.
void BuildTables();

}  // namespace mp3
