# Bad input: the malformed-file table, and the fuzz harnesses replayed over
# their seed corpus and every past finding (tests/fixtures/fuzz/<harness>/)
# without libFuzzer, so the ordinary and the sanitizer builds run them too.
set(TEZ_FUZZ_DIR ${PROJECT_SOURCE_DIR}/tests/fuzz)

add_executable(malformed_test ${CMAKE_CURRENT_LIST_DIR}/malformed_test.cpp)
target_link_libraries(malformed_test PRIVATE tez_scripted_device tez_engine GTest::gtest_main)
target_compile_definitions(malformed_test PRIVATE
  TEZ_TEST_TMP="${CMAKE_CURRENT_BINARY_DIR}/malformed_work"
  TEZ_SHARED_DIR="${TEZ_SHARED_DIR}"
  TEZ_FUZZ_CORPUS="${TEZ_FUZZ_DIR}/corpus")
file(MAKE_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/malformed_work)
gtest_discover_tests(malformed_test PROPERTIES TIMEOUT 120)

foreach(h mp3 frames wav playlist)
  add_executable(fuzz_replay_${h} ${TEZ_FUZZ_DIR}/${h}_harness.cpp ${TEZ_FUZZ_DIR}/replay_main.cpp)
  target_include_directories(fuzz_replay_${h} PRIVATE ${TEZ_FUZZ_DIR})
  set(inputs ${TEZ_FUZZ_DIR}/corpus/${h})
  if(EXISTS ${TEZ_FIXTURES_DIR}/fuzz/${h})
    list(APPEND inputs ${TEZ_FIXTURES_DIR}/fuzz/${h})
  endif()
  add_test(NAME fuzz_replay_${h} COMMAND fuzz_replay_${h} ${inputs})
  set_tests_properties(fuzz_replay_${h} PROPERTIES TIMEOUT 300)
endforeach()
# A seek restarts play through the device: the scripted one, without a buffer.
target_link_libraries(fuzz_replay_mp3 PRIVATE tez_engine tez_scripted_device)
target_link_libraries(fuzz_replay_frames PRIVATE tez_engine tez_scripted_device)
# The WAV harness seeks too, in an MP3 inside a WAV.
target_link_libraries(fuzz_replay_wav PRIVATE tez_engine tez_scripted_device)
target_link_libraries(fuzz_replay_playlist PRIVATE tez_shell)
