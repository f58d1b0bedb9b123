# Compressed WAVs on the portable path, with a codec of the test's own.
add_executable(coded_wav_test ${CMAKE_CURRENT_LIST_DIR}/coded_wav_test.cpp)
target_compile_definitions(coded_wav_test PRIVATE TEZ_TEST_TMP="${CMAKE_CURRENT_BINARY_DIR}/tmp")
target_link_libraries(coded_wav_test PRIVATE tez_engine tez_no_device GTest::gtest_main)
gtest_discover_tests(coded_wav_test)
