// tez-decode decodes through the streaming cycle's producer but never plays:
// the device the rest of that cycle links against is one that has nothing.
#include "engine/sound_device.h"

namespace engine::device {

bool Open(void*) { return false; }
bool CreateBuffer(const OutputFormatRecord&, std::uint32_t) { return false; }
bool HasBuffer() { return false; }
bool Lock(std::uint32_t, std::uint32_t, void**, std::uint32_t*) { return false; }
void Unlock(void*, std::uint32_t) {}
void Rewind() {}
void Play() {}
void Stop() {}
void SetVolume(std::int32_t) {}
int WaitEvent() { return 2; }
void Close() {}

}  // namespace engine::device
