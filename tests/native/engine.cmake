# The playback engine: WAV probe and the streaming cycle on a scripted device.
set(TEZ_TEST_TMP ${CMAKE_CURRENT_BINARY_DIR}/tmp)
file(MAKE_DIRECTORY ${TEZ_TEST_TMP})

add_executable(engine_test wav_probe_test.cpp streaming_test.cpp alloc_counter.cpp)
target_compile_definitions(engine_test PRIVATE TEZ_TEST_TMP="${TEZ_TEST_TMP}")
target_link_libraries(engine_test PRIVATE tez_scripted_device tez_shell tez_engine GTest::gtest_main Threads::Threads)
gtest_discover_tests(engine_test)
