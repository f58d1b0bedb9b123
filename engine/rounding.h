#pragma once
// Rounding to the nearest integer, ties to even: the SSE2 conversion in the
// default rounding mode, one instruction in line (std::nearbyint is a call of
// the run-time library). The value must lie in the result's range.
#include <emmintrin.h>

#include <cstdint>

namespace engine {

inline std::int32_t RoundToNearest(double v) { return _mm_cvtsd_si32(_mm_set_sd(v)); }
inline std::int64_t RoundToNearest64(double v) { return _mm_cvtsd_si64(_mm_set_sd(v)); }

}  // namespace engine
