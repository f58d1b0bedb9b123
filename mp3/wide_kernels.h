// The AVX2 copies of the decoder's kernels and the choice between them and the
// plain ones, which give the same samples. TEZ_NO_WIDE_KERNELS (the player's
// own, size-compiled build) leaves out the copies and the processor probe.
#pragma once

#if defined(__GNUC__) && defined(__x86_64__) && !defined(TEZ_NO_WIDE_KERNELS)
#define TEZ_WIDE_KERNELS 1
// A kernel's body is inlined into each of its entry points, so that each is
// compiled for its own instruction set.
#define TEZ_EVERY_ENTRY [[gnu::always_inline]] inline
#else
#define TEZ_EVERY_ENTRY inline
#endif

// Loops unrolled fully for speed, except in the size-compiled build (the
// same operations either way).
#define TEZ_PRAGMA(text) _Pragma(#text)
#ifdef TEZ_NO_WIDE_KERNELS
#define TEZ_UNROLL(n)
#else
#define TEZ_UNROLL(n) TEZ_PRAGMA(GCC unroll n)
#endif

namespace mp3 {

// Whether the AVX2 kernels may run where the processor has them (tests clear
// it to compare the two paths).
extern bool WideKernels;

#ifdef TEZ_WIDE_KERNELS
// Whether the processor has AVX2 and FMA, which the kernels use; set by
// BuildPowerTable, which probes it.
extern bool ProcessorHasAvx2;
inline bool UseWideKernels() { return ProcessorHasAvx2 && WideKernels; }
#endif

// Whether this build has the AVX2 kernels and the processor can run them.
inline bool WideKernelsAvailable() {
#ifdef TEZ_WIDE_KERNELS
  return ProcessorHasAvx2;
#else
  return false;
#endif
}

}  // namespace mp3
