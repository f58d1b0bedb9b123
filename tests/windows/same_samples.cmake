# tez.exe's decoder gives the same samples in every build: every conformance
# stream and a set of lame streams, decoded by tez-decode.exe under Wine (the
# objects and the LTO link of tez.exe) and by the native tez-decode, byte for
# byte.
set(TEZ_NATIVE_DECODE ${PROJECT_SOURCE_DIR}/build/native/tools/tez-decode
  CACHE FILEPATH "The native build's tez-decode, for the sample comparison")
add_test(NAME windows.decoder_same_samples
  COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/same_samples.sh)
set_tests_properties(windows.decoder_same_samples PROPERTIES
  RESOURCE_LOCK wine TIMEOUT 600
  ENVIRONMENT "TEZ_BUILD=${PROJECT_BINARY_DIR};TEZ_SHARED_DIR=${TEZ_SHARED_DIR};TEZ_NATIVE_DECODE=${TEZ_NATIVE_DECODE};TEZ_DECODE=$<TARGET_FILE:tez-decode>")
