// The codecs of the native build and its tools: there are none, and every
// compressed WAV is refused as a format no codec takes.
#include "engine/codec.h"

namespace engine::codec {

void* Open(const void*, const OutputFormatRecord&, std::uint32_t&) { return nullptr; }
std::uint32_t Decode(void*, const std::uint8_t*, std::uint32_t, std::uint8_t*, std::uint32_t, bool) { return 0; }
void Close(void*) {}

}  // namespace engine::codec
