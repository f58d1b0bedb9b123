# Compressed WAVs through the system's codecs under Wine: sox makes the files
# and its decodings of them first (a fixture of CTest's), the test decodes
# them on the player's path and compares.
set(tez_coded_dir ${CMAKE_CURRENT_BINARY_DIR}/coded_wav)
add_test(NAME windows.coded_wav_fixtures COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/coded_wav_fixtures.sh ${tez_coded_dir})
set_tests_properties(windows.coded_wav_fixtures PROPERTIES FIXTURES_SETUP coded_wav TIMEOUT 120)

add_executable(coded_wav_test coded_wav_test.cpp)
target_compile_definitions(coded_wav_test PRIVATE TEZ_CODED_DIR="Z:${tez_coded_dir}")
target_link_libraries(coded_wav_test PRIVATE tez_engine tez_no_device gtest_main)
set_property(TARGET coded_wav_test PROPERTY CROSSCOMPILING_EMULATOR ${tez_windows_emulator})
gtest_discover_tests(coded_wav_test
  DISCOVERY_MODE PRE_TEST
  DISCOVERY_TIMEOUT 60
  NO_PRETTY_VALUES
  WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
  PROPERTIES RESOURCE_LOCK wine TIMEOUT 60 FIXTURES_REQUIRED coded_wav)
