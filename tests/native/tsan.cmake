# The streaming cycle on real threads. Part of every native build; its point
# is the ThreadSanitizer build of it:
#   cmake -S . -B build/tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTEZ_SANITIZE=thread
#   cmake --build build/tsan --target threaded_streaming_test
#   ctest --test-dir build/tsan -R ThreadedStreaming --output-on-failure
# (tests/native/run-tsan.sh does the three steps.)
add_executable(threaded_streaming_test ${CMAKE_CURRENT_LIST_DIR}/threaded_streaming_test.cpp)
target_link_libraries(threaded_streaming_test PRIVATE tez_shell tez_engine GTest::gtest_main Threads::Threads)
target_compile_definitions(threaded_streaming_test PRIVATE
  TEZ_TEST_TMP="${CMAKE_CURRENT_BINARY_DIR}/threaded_work"
  TEZ_SHARED_DIR="${TEZ_SHARED_DIR}")
file(MAKE_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/threaded_work)
gtest_discover_tests(threaded_streaming_test PROPERTIES TIMEOUT 180)
