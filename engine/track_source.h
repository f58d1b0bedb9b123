// A track source: everything about one open file that the producer turns
// into PCM: the file and its read-ahead, the format and its conversion to the
// output, the probe's values, the decode position and trim, the seek's frame
// index and the decoder's state. Two live for the run: the track heard and
// the one queued behind it (the stream's join).
#pragma once
#include <cstdint>

#include "engine/downmix.h"
#include "engine/media_file.h"
#include "engine/player_state.h"
#include "mp3/decoder.h"

namespace engine {

// What a name is by its real end: ".wav" or ".mp3" in any letter case, or
// neither. The open and the folder walk both go by it.
enum class NameKind : std::uint8_t { Other, Wav, Mp3 };
NameKind KindOfName(const char* name);

inline bool IsMp3Name(const char* name) { return KindOfName(name) == NameKind::Mp3; }

// The frame index: the file offsets of every (1 << shift)-th MP3 frame that a
// seek walk has passed, the shift the least that spreads frameCount over the
// entries. A walk starts from the nearest entry at or before its target.
constexpr std::uint32_t IndexEntries = 16384;

struct TrackSource {
  MediaFile file;
  bool mp3;
  bool windowEof;        // MP3: the window has met the end of the file
  // MP3 without a Xing or VBRI count whose frames counted were all of one bit
  // rate, or with an Info frame: the seek computes where its frames lie.
  bool constantBitRate;
  // WAV: the file's sample frame and sample width. Wider samples (floats
  // among them) and more than two channels are converted to the 16 bits and
  // the channels of `format` by the producer, the channels by `downmix`.
  bool sourceFloat;
  std::uint16_t sourceBlockAlign;
  std::uint16_t sourceBits;
  std::uint16_t sourceChannels;
  alignas(16) double downmix[MaxWavChannels][2];  // each channel's share of the left and the right
  double downmixScale;
  OutputFormatRecord format;   // what the device plays: MP3 is 16-bit stereo
  std::uint32_t halfBytes;     // one HalfBuffer of this track; the SoundBuffer is twice this
  // MP3: the file offset where its stream ends (the file's size, or the end
  // of a WAV's data chunk); WAV: bytes of the data chunk played.
  std::uint32_t mediaLength;
  std::uint32_t dataStart;     // file offset of the first audio byte
  std::int32_t totalSeconds;   // at least 1 for any sound: 0:00 is the idle title
  std::int32_t bitRate;
  // WAV of a compressed format: the system's decoder (engine/codec.h), null
  // for every other track; the sample frames one block of sourceBlockAlign
  // bytes decodes to (1 for PCM); whether the next blocks decoded start the
  // stream afresh (after a seek).
  void* codec;
  std::uint32_t samplesPerBlock;
  bool codecFresh;
  std::uint32_t frameCount;    // MP3 frames, from Xing/VBRI or estimated
  // What of an MP3 track's decoded output is sound, in its sample frames:
  // from trimStart to trimEnd. A LAME/Info tag gives the encoder's delay and
  // padding, to which the decoder's own delay of 529 samples is added;
  // without one every sample is kept. framePosition is where in that output
  // the next frame taken stands (a frame passed over counts too). A
  // compressed WAV's output is sound up to trimEnd, its length in sample
  // frames, and framePosition is where the next block decoded stands.
  std::uint64_t trimStart;
  std::uint64_t trimEnd;
  // The end of the tagged part's frames: a stream joined behind it (copy /b,
  // cat) is kept whole from there, its own tag frame and delay too, as
  // mpg123 plays it. Of no account without a tag (trimEnd cuts nothing).
  std::uint64_t trimResume;
  std::uint64_t framePosition;
  // Each frame is decoded into frameScratch and then copied to the ring:
  // what does not fit before the half's end (halves need not end on a frame
  // once the delay is cut) waits there for the next half, from pendingFrom.
  std::uint32_t pendingFrom;
  std::uint32_t pendingBytes;
  alignas(16) std::uint8_t frameScratch[MaxFrameBytes];
  // The offset of frame i << shift at entry i, 0 while no walk has passed it
  // (frame 0 is at dataStart). Only walks write it, counting every frame from
  // a known one, so every entry is exact.
  std::uint32_t frameIndex[IndexEntries];
  mp3::Decoder decoder;
};

// The two sources, zero at start-up (defined once, in track_source.cpp: a
// zeroed inline variable may be stored with its contents in an object file);
// which is heard and which queued is the stream's (engine/streaming.h).
extern TrackSource Sources[2];

// Sample frames in one MP3 frame of the source: 1152 for MPEG-1, 576 for MPEG-2.
inline std::uint32_t FrameSamples(const TrackSource& s) { return s.format.nSamplesPerSec >= 32000 ? 1152 : 576; }

// Closes what `s` held, opens `name` and probes it as MP3 or as WAV: every
// value of the record is the new file's. False when the file cannot be
// opened or holds no track of that kind; LastSystemError then has the
// system's part.
bool OpenSource(TrackSource& s, const char* name, bool mp3);
void CloseSource(TrackSource& s);

// Makes up to `room` bytes of output at `to` from the source's position: WAV
// bytes read (and converted), or decoded MP3 frames. Returns how many are
// the track's; fewer than `room` only at the end of its data.
std::uint32_t ProduceFrom(TrackSource& s, std::uint8_t* to, std::uint32_t room);

}  // namespace engine
