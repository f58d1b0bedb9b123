// The Layer III frame driver: the input window with its bit reservoir, the
// frame header, and DecodeFrame, the decoder's one entry point.
// Pure computation over static records: nothing here knows files or devices.
#pragma once
#include <cstdint>

namespace mp3 {

constexpr std::uint32_t WindowBytes = 4096;
// Zero bytes after the window: the bit reader fetches four bytes at a time and
// the header and Xing/VBRI scans look a little past their start.
constexpr std::uint32_t WindowGuard = 64;

// The MP3 input window. The first `fill` bytes are a contiguous piece of the
// stream from which the header and side information of every frame already
// parsed have been cut out, so main data of successive frames lie back to back.
struct StreamWindow {
  std::uint8_t data[WindowBytes + WindowGuard];  // the guard always stays zero
  std::uint32_t fill;    // valid bytes at the start of data
  std::uint32_t cursor;  // bit position from the first bit of data
};
extern StreamWindow Window;

// The 12 fields after the sync word, in header order.
struct FrameHeader {
  std::uint8_t ID;  // 1 = MPEG-1, 0 = MPEG-2
  std::uint8_t layer;
  std::uint8_t protection_bit;
  std::uint8_t bitrate_index;
  std::uint8_t sampling_frequency;
  std::uint8_t padding_bit;
  std::uint8_t private_bit;
  std::uint8_t mode;
  std::uint8_t mode_extension;
  std::uint8_t rights_flag;
  std::uint8_t home_flag;
  std::uint8_t emphasis;
};
extern FrameHeader Header;

// kbit/s by [ID][bitrate_index]; Hz by [ID][sampling_frequency].
constexpr std::uint16_t BitRates[2][16] = {
    {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},
    {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0},
};
constexpr std::uint16_t SamplingFrequencies[2][4] = {
    {22050, 24000, 16000, 0},
    {44100, 48000, 32000, 0},
};

// True when b[0..1] hold the sync word and a Layer III code (MPEG-1 or MPEG-2).
inline bool IsHeaderCandidate(const std::uint8_t* b) { return b[0] == 0xFF && (b[1] & 0xF6) == 0xF2; }

// Decodes the four header bytes at b into h (mode_extension forced to 0 for mode 0).
void DecodeHeader(const std::uint8_t* b, FrameHeader& h);

// A candidate the decoder accepts: bitrate_index 1 to 14, sampling_frequency 0 to 2.
inline bool HeaderAcceptable(const FrameHeader& h) {
  return h.bitrate_index != 0 && h.bitrate_index != 15 && h.sampling_frequency != 3;
}

// The length of the frame at b when its header is accepted and the next
// header follows where that length says, within `room` bytes of b, with the
// same version and sampling frequency (the frame's sync is confirmed); else 0.
std::uint32_t ConfirmedLength(const std::uint8_t* b, std::uint32_t room);

// One granule and channel's side information, and its scale factors once read.
struct SideInfoRecord {
  std::uint16_t part2_3_length;
  std::uint16_t big_values;
  std::uint8_t global_gain;
  std::uint16_t scalefac_compress;
  std::uint8_t window_switching_flag;
  std::uint8_t block_type;
  std::uint8_t mixed_block_flag;
  std::uint8_t table_select[3];
  std::uint8_t subblock_gain[3];
  std::uint8_t region0_count;
  std::uint8_t region1_count;
  std::uint8_t preflag;
  std::uint8_t scalefac_scale;
  std::uint8_t count1table_select;
  std::uint8_t scalefac_l[22];
  std::uint8_t scalefac_s[13][3];  // band-major; band 12 always 0
};

// What the stages of one frame read: where it lies, its side information and
// which granule and channel is being decoded.
struct FrameState {
  std::uint32_t nextFrame;   // byte offset where the next header is expected
  std::uint32_t channels;    // 0 until the first frame of a track
  std::uint16_t main_data_begin;
  std::uint8_t scfsi[2][4];
  SideInfoRecord sideInfo[2][2];  // [granule][channel]
  std::uint32_t granule;
  std::uint32_t channel;
  SideInfoRecord* record;
  const std::uint16_t* longBandEnds;
  const std::uint16_t* shortBandEnds;
  std::int32_t jointLineCount;
};
extern FrameState Frame;

// Frame length in bytes of an accepted header.
std::uint32_t FrameLength(const FrameHeader& h);
// The same at the sample rate `rate` instead of the header's own (the seek
// walk measures every frame at the track's rate); 0 < rate.
std::uint32_t FrameLength(const FrameHeader& h, std::uint32_t rate);

// Resets the per-track decoder state the engine is responsible for: cursor 0
// and no channel count yet, so the first call searches from the first byte
// and whatever lies in front of the first header is not taken as reservoir.
void ResetForTrack();

// After a seek: the first frame found starts with an empty reservoir, so the
// bytes in front of its header (the ends of frames before it, side
// information included) are not taken for its main data. The window's fill
// and cursor are the engine's to set.
void ForgetReservoir();

// Takes the next frame out of Window and appends 2304 bytes of 16-bit stereo
// PCM per decoded granule at writePos, advancing it. Success: a frame was
// consumed (decoded, or passed over for lack of reservoir, for a wrong CRC
// or for side information that cannot be). Failure: no frame between the cursor and the end of the window
// whose header is accepted, which lies whole in the window's `fill` bytes
// and, unless it stands where the previous frame said, whose sync is confirmed.
bool DecodeFrame(std::uint8_t*& writePos);

// Fills the i^(4/3) table and the other derived look-up tables (and probes
// the processor for the wide kernels) once at start-up, before any frame is
// decoded.
void BuildPowerTable();

}  // namespace mp3
