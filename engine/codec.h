// The system's audio codecs, which decode the compressed formats a WAV may
// hold (A-law, mu-law, ADPCM, GSM 6.10, ...) to 16-bit PCM. acm_codec.cpp
// has Windows' Audio Compression Manager behind it; elsewhere no_codec.cpp
// stands in, which takes no format, and native tests link one of their own.
#pragma once
#include <cstdint>

#include "engine/player_state.h"

namespace engine::codec {

// Opens a decoder from `coded` (the file's format chunk: the WAVEFORMATEX
// layout, cbSize bytes of its own after it) to `pcm`, of the same rate and
// channels. Null when no codec takes the format; else `blockOutput` is what
// one block of coded.nBlockAlign bytes decodes to, as the codec says (0 when
// it does not say).
void* Open(const void* coded, const OutputFormatRecord& pcm, std::uint32_t& blockOutput);

// Decodes the whole blocks of `n` bytes at `in` into at most `room` bytes at
// `out`; returns the bytes written. `fresh`: the blocks do not follow those
// decoded before (the first, or the first after a seek), and the codec starts
// anew.
std::uint32_t Decode(void* stream, const std::uint8_t* in, std::uint32_t n, std::uint8_t* out, std::uint32_t room,
                     bool fresh);

// Ends the decoder; null is none.
void Close(void* stream);

}  // namespace engine::codec
