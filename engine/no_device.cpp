// The sound device of programs that only produce PCM (tez-decode, the probe
// and decoder tests, the WAV fuzzer): there is none, and every call that
// could play fails. They link it because the streaming cycle and the join,
// which the producer belongs with, name the device.
#include "engine/sound_device.h"

namespace engine::device {

bool Open(void*) { return false; }
bool Reopen() { return false; }
bool CreateBuffer(const OutputFormatRecord&, std::uint32_t) { return false; }
bool HasBuffer() { return false; }
bool Lock(std::uint32_t, std::uint32_t, void**, std::uint32_t*) { return false; }
void Unlock(void*, std::uint32_t) {}
void Rewind() {}
bool Play() { return false; }
void Stop() {}
void SetVolume(std::int32_t) {}
int WaitEvent(std::uint32_t) { return TimedOut; }
void Wake() {}
void ResetEvents() {}
void Close() {}

}  // namespace engine::device
