# The shell's portable parts once more, built by MinGW and run under Wine: the
# Playlist, the command-line split and the ErrorBox text as tez.exe has them.
set(tez_shell_emulator env TEZ_BUILD=${PROJECT_BINARY_DIR} bash ${PROJECT_SOURCE_DIR}/tests/wine/session.sh exec)
add_executable(shell_windows_test
  ${PROJECT_SOURCE_DIR}/tests/native/playlist_test.cpp
  ${PROJECT_SOURCE_DIR}/tests/native/command_line_test.cpp
  ${PROJECT_SOURCE_DIR}/tests/native/error_text_test.cpp)
target_link_libraries(shell_windows_test PRIVATE tez_shell gtest_main)
set_property(TARGET shell_windows_test PROPERTY CROSSCOMPILING_EMULATOR ${tez_shell_emulator})
gtest_discover_tests(shell_windows_test
  TEST_PREFIX windows.
  DISCOVERY_MODE PRE_TEST
  DISCOVERY_TIMEOUT 60
  NO_PRETTY_VALUES
  PROPERTIES RESOURCE_LOCK wine TIMEOUT 60)
