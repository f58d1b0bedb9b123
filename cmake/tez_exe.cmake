# How the code that goes into tez.exe is compiled on Windows: for size
# (-Oz), with no exceptions, no run-time type information, no unwind tables and
# no guards around local statics (nothing in the player throws, and its local
# statics are constant or zero-initialised), without realigning the stack in
# functions that keep vectors on it (this MinGW GCC does so by default; the
# 64-bit Windows calling convention already keeps the stack 16-byte aligned,
# and nothing here needs more), and kept as LTO bytecode beside the machine
# code, so that tez.exe is optimised across files while the test executables
# link the same objects as plain code.
set(TEZ_EXE_COMPILE_OPTIONS
  -Oz -fno-exceptions -fno-rtti -fno-asynchronous-unwind-tables -fno-threadsafe-statics
  -mno-stackrealign -flto -ffat-lto-objects)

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
