// The producer: refills one ring half from the source, as WAV bytes or as
// decoded MP3 frames. No device is involved, so tools run it as it is.
#include <emmintrin.h>

#include <algorithm>
#include <cstring>

#include "engine/coded_wav.h"
#include "engine/join.h"
#include "engine/mp3_probe.h"
#include "engine/streaming.h"
#include "engine/track_source.h"

namespace engine {

namespace {

// The ring's block, zero at start-up and fixed for the run.
alignas(16) std::uint8_t RingBlock[RingBytes];

// Converted WAV samples are read here for a whole half and converted into
// it: a half of eight 64-bit channels is sixteen times its 16-bit stereo
// output. Only one production runs at a time (under StreamUse), so the
// sources share it; the pages past what a track's halves need are never
// touched.
std::uint8_t WideSamples[RingBytes / 2 * 16];

// One sample of `bits` as the file holds it: a float held at full scale
// (NaN is silence), or integer PCM left-justified in 32 bits; the downmix's
// scale makes either 16-bit units.
double Sample(bool isFloat, std::uint32_t bits, const std::uint8_t* b) {
  if (isFloat) {
    float f;
    std::memcpy(&f, b, 4);
    double v = f;
    if (bits == 64) std::memcpy(&v, b, 8);
    // A NaN compares unordered with itself: the mask clears it.
    const __m128d x = _mm_set_sd(v);
    return _mm_cvtsd_f64(_mm_min_sd(_mm_set_sd(1.0), _mm_max_sd(_mm_set_sd(-1.0), _mm_and_pd(_mm_cmpord_sd(x, x), x))));
  }
  std::uint32_t x = 0;
  for (std::uint32_t i = 0; i < bits / 8; ++i) x = x >> 8 | std::uint32_t{b[i]} << 24;
  // 8-bit samples are unsigned.
  if (bits == 8) x ^= 0x80000000u;
  return static_cast<std::int32_t>(x);
}

// Reads `want` bytes of the file's sample frames and writes them at `out` as
// 16-bit PCM of the output's channels, each the downmix's sum rounded to
// nearest (ties to even); returns the bytes written.
std::uint32_t ReadWide(TrackSource& s, std::uint8_t* out, std::uint32_t want) {
  // Held here: the stores through `out` could otherwise reach the record.
  const bool isFloat = s.sourceFloat;
  const std::uint32_t bits = s.sourceBits, width = bits / 8, channels = s.sourceChannels, frame = s.format.nBlockAlign;
  const std::uint32_t got = ReadBytes(s.file, WideSamples, want);
  std::uint8_t* const start = out;
  __m128d side = _mm_setzero_pd();
  // A sample frame cut short at the end of the file is not played.
  for (std::uint32_t i = 0, c = 0; i + width <= got; i += width) {
    side = _mm_add_pd(side, _mm_mul_pd(_mm_set1_pd(Sample(isFloat, bits, WideSamples + i)), _mm_load_pd(s.downmix[c])));
    if (++c < channels) continue;
    // The downmix adds up to full scale at most; a full-scale float and the
    // largest integers round to 32,768, which the saturation holds at 32,767.
    const __m128i sums = _mm_cvtpd_epi32(_mm_mul_pd(side, _mm_set1_pd(s.downmixScale)));
    const auto pair = static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_packs_epi32(sums, sums)));
    // The right, then the left: of mono output the left stays.
    std::memcpy(out + frame - 2, reinterpret_cast<const std::uint8_t*>(&pair) + 2, 2);
    std::memcpy(out, &pair, 2);
    out += frame;
    side = _mm_setzero_pd();
    c = 0;
  }
  return static_cast<std::uint32_t>(out - start);
}

// Of a frame's output `made` bytes at frameScratch, the part that is sound.
void Trim(TrackSource& s, std::uint32_t made) {
  const std::uint64_t at = s.framePosition, end = at + made / 4;
  s.framePosition += mp3::GranulesPerFrame(s.decoder) * GranuleFrames;
  const std::uint64_t from = std::clamp<std::uint64_t>(s.trimStart, at, end);
  const std::uint64_t last = at < s.trimResume ? s.trimEnd : end;
  s.pendingFrom = static_cast<std::uint32_t>(from - at) * 4;
  s.pendingBytes = static_cast<std::uint32_t>(std::clamp<std::uint64_t>(last, from, end) - from) * 4;
}

// A damaged or zero-filled region is searched a window at a time, at most
// 400 windows (850 KB or so) for one half: a slow disk (10 MB/s) gives that
// in a tenth of a second, well within the shortest half. Past that the half
// is made up with silence and the next one goes on searching.
constexpr std::uint32_t HoleWindows = 400;

// MP3: decodes frames at `to` until `room` bytes are made or the data ends.
std::uint32_t DecodeInto(TrackSource& s, std::uint8_t* to, std::uint32_t room) {
  std::uint32_t made = 0, windows = 0;
  for (;;) {
    const auto n = std::min(s.pendingBytes, room - made);
    std::memcpy(to + made, s.frameScratch + s.pendingFrom, n);
    made += n;
    s.pendingFrom += n;
    s.pendingBytes -= n;
    if (made == room) return made;
    std::uint8_t* out = s.frameScratch;
    if (!mp3::DecodeFrame(s.decoder, out)) {
      if (s.windowEof) return made;
      mp3::PassOver(s.decoder);
      RefillWindow(s);
      if (++windows == HoleWindows) {
        std::memset(to + made, 0, room - made);
        return room;
      }
      continue;
    }
    // A part at another rate (files joined) would be heard at this one's
    // speed: the track ends there, which needs no second output format.
    // Each later production stops so at the next frame; a seek back plays.
    if (mp3::SampleRate(s.decoder) != s.format.nSamplesPerSec) return made;
    Trim(s, static_cast<std::uint32_t>(out - s.frameScratch));
    RefillWindow(s);
  }
}

}  // namespace

void InitRing() {
  Playback.ring.base = RingBlock;
  Playback.ring.midPos = RingBlock + RingBytes / 2;
  Playback.ring.writePos = RingBlock;
  Playback.heard = Playback.source = &Sources[0];
}

std::uint32_t ProduceFrom(TrackSource& s, std::uint8_t* to, std::uint32_t room) {
  if (s.mp3) return DecodeInto(s, to, room);
  // Only the data chunk is played: what follows it (LIST, id3, ...) is not sound.
  const std::int64_t left = std::int64_t{s.dataStart} + s.mediaLength - SeekBy(s.file, 0);
  if (s.codec) return ProduceCoded(s, to, room, static_cast<std::uint32_t>(left));
  // The file bytes of `room` bytes of output, converted when the file's
  // frames are not the output's.
  const bool converted = s.sourceBits != s.format.wBitsPerSample || s.sourceBlockAlign != s.format.nBlockAlign;
  const auto want = static_cast<std::uint32_t>(
      std::clamp<std::int64_t>(left, 0, room / s.format.nBlockAlign * s.sourceBlockAlign));
  return want == 0 ? 0 : converted ? ReadWide(s, to, want) : ReadBytes(s.file, to, want);
}

std::uint32_t ProduceHalf() {
  Stream& p = Playback;
  std::uint8_t* start = p.ring.writePos;
  // To the end of the half: at a join the next track goes on from where the
  // last one ended.
  std::uint8_t* target = (start < p.ring.midPos ? p.ring.base : p.ring.midPos) + p.halfBytes;
  const auto room = static_cast<std::uint32_t>(target - start);
  // A refused join: the source open is not the track heard, and nothing of it is played.
  const std::uint32_t made = p.join == Join::Refused ? 0 : ProduceFrom(*p.source, start, room);
  // The end of the data is a zero half. The end is declared at the second
  // half in a row that got nothing, so that the countdown stops play one zero
  // half after the last sample has been heard: a device with output latency
  // (Wine's mixer) drops what it has not yet played when it is stopped.
  // Unsigned 8-bit PCM is silent at 0x80; a zero byte there is full negative
  // excursion, heard as a click after the last sample. (MP3 output is 16-bit.)
  if (made < room) {
    std::memset(start + made, p.format.wBitsPerSample == 8 ? 0x80 : 0, room - made);
    MarkDataEnded(start, made);
  }
  p.producedFrames += OutputFrames(room);
  p.emptyHalves = made == 0 ? std::min(p.emptyHalves + 1, 2) : 0;
  if (p.emptyHalves == 2) p.endPending = true;
  p.ring.writePos = target == p.ring.midPos ? target : p.ring.base;
  return made;
}

}  // namespace engine
