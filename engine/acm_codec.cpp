// The codecs on Windows: the Audio Compression Manager (msacm32), which finds
// an installed driver that decodes the file's format to PCM.
#include <windows.h>
// windows.h first: the two ACM headers need its types.
#include <mmreg.h>
#include <msacm.h>

#include "engine/codec.h"

// msacm.h declares them without dllimport, which makes every call go through
// a jump of its own.
extern "C" {
__declspec(dllimport) MMRESULT ACMAPI acmStreamOpen(LPHACMSTREAM, HACMDRIVER, LPWAVEFORMATEX, LPWAVEFORMATEX,
                                                    LPWAVEFILTER, DWORD_PTR, DWORD_PTR, DWORD);
__declspec(dllimport) MMRESULT ACMAPI acmStreamSize(HACMSTREAM, DWORD, LPDWORD, DWORD);
__declspec(dllimport) MMRESULT ACMAPI acmStreamPrepareHeader(HACMSTREAM, LPACMSTREAMHEADER, DWORD);
__declspec(dllimport) MMRESULT ACMAPI acmStreamConvert(HACMSTREAM, LPACMSTREAMHEADER, DWORD);
__declspec(dllimport) MMRESULT ACMAPI acmStreamUnprepareHeader(HACMSTREAM, LPACMSTREAMHEADER, DWORD);
__declspec(dllimport) MMRESULT ACMAPI acmStreamClose(HACMSTREAM, DWORD);
}

namespace engine::codec {

namespace {

// Conversions run one at a time (under StreamUse), so the streams share one
// header: prepared for each conversion and unprepared after it, so that no
// stream keeps one prepared.
ACMSTREAMHEADER Header;

}  // namespace

void* Open(const void* coded, const OutputFormatRecord& pcm, std::uint32_t& blockOutput) {
  HACMSTREAM stream;
  auto* from = static_cast<WAVEFORMATEX*>(const_cast<void*>(coded));
  if (acmStreamOpen(&stream, nullptr, from, reinterpret_cast<WAVEFORMATEX*>(const_cast<OutputFormatRecord*>(&pcm)),
                    nullptr, 0, 0, ACM_STREAMOPENF_NONREALTIME) != 0)
    return nullptr;
  DWORD size = 0;
  acmStreamSize(stream, from->nBlockAlign, &size, ACM_STREAMSIZEF_SOURCE);
  blockOutput = size;
  return stream;
}

std::uint32_t Decode(void* stream, const std::uint8_t* in, std::uint32_t n, std::uint8_t* out, std::uint32_t room,
                     bool fresh) {
  const auto h = static_cast<HACMSTREAM>(stream);
  ACMSTREAMHEADER& x = Header;
  x.cbStruct = sizeof x;
  x.fdwStatus = 0;
  x.pbSrc = const_cast<std::uint8_t*>(in);
  x.cbSrcLength = n;
  x.pbDst = out;
  x.cbDstLength = room;
  x.cbDstLengthUsed = 0;  // a call that fails leaves it
  acmStreamPrepareHeader(h, &x, 0);
  acmStreamConvert(h, &x, ACM_STREAMCONVERTF_BLOCKALIGN | (fresh ? ACM_STREAMCONVERTF_START : 0));
  acmStreamUnprepareHeader(h, &x, 0);
  return x.cbDstLengthUsed;
}

void Close(void* stream) {
  if (stream) acmStreamClose(static_cast<HACMSTREAM>(stream), 0);
}

}  // namespace engine::codec
