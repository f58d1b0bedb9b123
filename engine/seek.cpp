// Placeholder until seeking lands.
#include "engine/seek.h"

namespace engine {

bool SeekToClick(std::uint32_t, std::int32_t) { return false; }

}  // namespace engine
