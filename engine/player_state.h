// State shared by the user-interface thread and the streaming thread, with the
// rule each value is used under. Everything here is static and lives for the run.
#pragma once
#include <atomic>
#include <cstdint>

#include "engine/lock.h"

namespace engine {

// PlayerFlags: one byte; every change is a single atomic read-modify-write so
// that the two threads can set and clear different bits of it at once.
enum Flag : std::uint8_t {
  // 0x01 to 0x04 are free: whether a track plays, is paused or is there at
  // all is the user-interface thread's own state (shell/track_life.h).
  EndPending = 0x08,     // the producer has met the end of the data
  WindowEof = 0x10,      // the MP3 window has met the end of the file
  // 0x20 is free: hover tracking is the window's own state, not the engine's.
  // 0x40 is free: a seek restarts play itself.
  IsMp3 = 0x80,          // the current track is MP3
};

inline std::atomic<std::uint8_t> PlayerFlags{0};

inline void SetFlag(Flag f) { PlayerFlags.fetch_or(f, std::memory_order_acq_rel); }
inline void ClearFlag(Flag f) { PlayerFlags.fetch_and(static_cast<std::uint8_t>(~f), std::memory_order_acq_rel); }
inline bool HasFlag(Flag f) { return (PlayerFlags.load(std::memory_order_acquire) & f) != 0; }
// Clears f and tells whether it was set, in one step.
inline bool TakeFlag(Flag f) {
  return (PlayerFlags.fetch_and(static_cast<std::uint8_t>(~f), std::memory_order_acq_rel) & f) != 0;
}

// Bytes of OutputFormat played in the current track: 0 at the track start,
// plus halfBytes at every half event, set by a seek; at a join without a stop
// it goes on from where the count passed the join. Read by the display on
// either thread. 64 bits: 32 would hold 3 h 22 min of 44.1 kHz stereo, and a
// file under 2 GiB can play for days.
inline std::atomic<std::int64_t> PlayedBytes{0};

// Flipped by the I key, read by the streaming thread; applies from the next half copied.
inline std::atomic<std::uint8_t> InvertRight{0};

// Volume in hundredths of a decibel, -6400 to 0; lives only for the run.
inline std::atomic<std::int32_t> Volume{0};

// The PCM staging ring: two halves of halfBytes, which the SoundBuffer's
// halves hold too; writePos stands at base or midPos between productions.
// Sized for 3/8 s of the largest output, 192 kHz 16-bit stereo; it is
// zero-initialised static storage.
constexpr std::uint32_t RingBytes = 288000;

// Decoded MP3 output: a granule is 576 stereo 16-bit samples; an MPEG-1 frame
// holds two granules, an MPEG-2 frame one.
constexpr std::uint32_t GranuleBytes = 576 * 4;
constexpr std::uint32_t MaxFrameBytes = 2 * GranuleBytes;
// Each half of an MP3 track holds 10 MPEG-1 or 20 MPEG-2 frames exactly.
constexpr std::uint32_t Mp3HalfBytes = 46080;
static_assert(Mp3HalfBytes % MaxFrameBytes == 0 && 2 * Mp3HalfBytes <= RingBytes);
struct PcmRing {
  std::uint8_t* base;
  std::uint8_t* midPos;
  std::uint8_t* writePos;
};
inline PcmRing Ring{};

// The PCM format handed to the device, in the WAVEFORMATEX layout.
#pragma pack(push, 1)
struct OutputFormatRecord {
  std::uint16_t wFormatTag;
  std::uint16_t nChannels;
  std::uint32_t nSamplesPerSec;
  std::uint32_t nAvgBytesPerSec;
  std::uint16_t nBlockAlign;
  std::uint16_t wBitsPerSample;
  std::uint16_t cbSize;
};
#pragma pack(pop)
static_assert(sizeof(OutputFormatRecord) == 18);
inline OutputFormatRecord OutputFormat{};

// Track values, set when a track is opened.
inline std::uint32_t MediaLength = 0;   // MP3: file size; WAV: bytes of the data chunk played
inline std::uint32_t DataStart = 0;     // file offset of the first audio byte
inline std::int32_t TotalSeconds = 0;
inline std::int32_t BitRate = 0;
inline std::uint32_t FrameCount = 0;    // MP3 frames, from Xing/VBRI or estimated
// While a next track is queued behind the one heard, TotalSeconds and BitRate
// stay the heard track's, which the window shows; the queued track's wait
// here until the count passes the join.
struct ShownValues {
  std::int32_t totalSeconds;
  std::int32_t bitRate;
};
inline ShownValues QueuedShown{};
// WAV: the file's sample frame and sample width. Samples wider than 16 bits
// (floats among them) are converted to 16 bits by the producer.
inline std::uint16_t SourceBlockAlign = 0;
inline std::uint16_t SourceBits = 0;
inline bool SourceFloat = false;
inline std::uint32_t halfBytes = 0;     // one HalfBuffer; the SoundBuffer is twice this
// Bytes of the sound buffer the probe asks for; Buffer set-up halves it.
inline std::uint32_t BufferBytes = 0;

// The file position is shared by the producer (streaming thread) and the seek
// (user-interface thread): each holds this while it reads or moves the file,
// so a seek waits for at most one production.
constinit inline Lock FileUse;

}  // namespace engine
