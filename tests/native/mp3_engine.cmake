# The MP3 side of the engine: the probe and window refill, and the real
# decoding path through tez-decode (conformance vectors, lame/mpg123 streams).
add_executable(mp3_probe_test ${CMAKE_CURRENT_LIST_DIR}/mp3_probe_test.cpp)
target_link_libraries(mp3_probe_test PRIVATE tez_engine tez_no_device GTest::gtest_main)
target_compile_definitions(mp3_probe_test PRIVATE TEZ_TEST_WORK_DIR="${CMAKE_CURRENT_BINARY_DIR}/decode_work"
  TEZ_SHARED_DIR="${TEZ_SHARED_DIR}")
gtest_discover_tests(mp3_probe_test)

# These run tez-decode as a program, the way a user or the benchmark does.
foreach(t conformance_test lame_test)
  add_executable(${t} ${CMAKE_CURRENT_LIST_DIR}/${t}.cpp)
  target_link_libraries(${t} PRIVATE tez_mp3 GTest::gtest_main)
  target_compile_definitions(${t} PRIVATE
    TEZ_DECODE="$<TARGET_FILE:tez-decode>"
    TEZ_SHARED_DIR="${TEZ_SHARED_DIR}"
    TEZ_TEST_WORK_DIR="${CMAKE_CURRENT_BINARY_DIR}/decode_work")
  add_dependencies(${t} tez-decode)
  gtest_discover_tests(${t} PROPERTIES TIMEOUT 120)
endforeach()

# MPEG audio inside a WAV against the same frames as a bare MP3.
add_executable(mp3_in_wav_test ${CMAKE_CURRENT_LIST_DIR}/mp3_in_wav_test.cpp)
target_link_libraries(mp3_in_wav_test PRIVATE tez_scripted_device tez_engine GTest::gtest_main Threads::Threads)
target_compile_definitions(mp3_in_wav_test PRIVATE TEZ_TEST_WORK_DIR="${CMAKE_CURRENT_BINARY_DIR}/decode_work"
  TEZ_TEST_TMP="${CMAKE_CURRENT_BINARY_DIR}/decode_work")
gtest_discover_tests(mp3_in_wav_test PROPERTIES TIMEOUT 120)
