# The MP3 side of the engine: the probe and window refill, and the real
# decoding path through tez-decode (conformance vectors, lame/mpg123 streams).
add_executable(mp3_probe_test ${CMAKE_CURRENT_LIST_DIR}/mp3_probe_test.cpp)
target_link_libraries(mp3_probe_test PRIVATE tez_engine GTest::gtest_main)
gtest_discover_tests(mp3_probe_test)
