# How the code that goes into tez.exe is compiled on Windows: for size
# (-Oz), with no exceptions, no run-time type information, no unwind tables and
# no guards around local statics (nothing in the player throws, and its local
# statics are constant or zero-initialised), without realigning the stack in
# functions that keep vectors on it (this MinGW GCC does so by default; the
# 64-bit Windows calling convention already keeps the stack 16-byte aligned,
# and nothing here needs more), and kept as LTO bytecode beside the machine
# code, so that tez.exe is optimised across files while the test executables
# link the same objects as plain code.
# Optimisations that -Oz keeps and that make the player's cold code (start-up,
# the window, the engine's opening and seeking, the folder walk) larger:
# registers saved around calls rather than kept in the callee-saved ones, code
# hoisted to where it runs on every path, functions split to inline their
# first part, parameters rewritten per caller, prologues pushed down into the
# paths that need them (96 bytes together); loop invariants moved out of
# loops, at the tree level and the RTL level, the expensive variants of some
# RTL passes, and loop counts made canonical (256 bytes together). The
# producer and the streaming cycle keep them (engine/CMakeLists.txt): the
# decoder's frame driver, the Huffman decoding included, is inlined into the
# producer, which the cycle calls for every half.
set(TEZ_COLD_COMPILE_OPTIONS
  -fno-caller-saves -fno-code-hoisting -fno-partial-inlining -fno-ipa-sra -fno-shrink-wrap
  -fno-move-loop-invariants -fno-tree-loop-im -fno-expensive-optimizations -fno-tree-loop-ivcanon)
set(TEZ_HOT_COMPILE_OPTIONS
  -fcaller-saves -fcode-hoisting -fpartial-inlining -fipa-sra -fshrink-wrap
  -fmove-loop-invariants -ftree-loop-im -fexpensive-optimizations -ftree-loop-ivcanon)

set(TEZ_EXE_COMPILE_OPTIONS
  -Oz -fno-exceptions -fno-rtti -fno-asynchronous-unwind-tables -fno-threadsafe-statics
  -mno-stackrealign -flto -ffat-lto-objects ${TEZ_COLD_COMPILE_OPTIONS})

# The decoder is compiled so in every build, native and fuzzing ones too, but
# for LTO under clang (the fuzzing build), which has no fat LTO objects.
set(TEZ_DECODER_COMPILE_OPTIONS
  -Oz -fno-exceptions -fno-rtti -fno-asynchronous-unwind-tables -fno-threadsafe-statics -mno-stackrealign
  $<$<CXX_COMPILER_ID:GNU>:-flto -ffat-lto-objects>)

# Applies those options to a library of the player on Windows; elsewhere the
# build stays as it is (the native tests and sanitizers).
function(tez_exe_code target)
  if(WIN32)
    target_compile_options(${target} PRIVATE ${TEZ_EXE_COMPILE_OPTIONS})
  endif()
endfunction()
