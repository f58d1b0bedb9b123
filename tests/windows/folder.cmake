# The folder walk once more, under Wine on the Win32 listing, with tez.exe's
# manifest so that names in any script pass through the A calls as UTF-8.
enable_language(RC)
add_executable(folder_windows_test ${PROJECT_SOURCE_DIR}/tests/native/folder_test.cpp utf8_manifest.rc)
target_include_directories(folder_windows_test PRIVATE ${PROJECT_SOURCE_DIR})
target_link_libraries(folder_windows_test PRIVATE tez_shell gtest_main)
set_property(TARGET folder_windows_test PROPERTY CROSSCOMPILING_EMULATOR
  env TEZ_BUILD=${PROJECT_BINARY_DIR} bash ${PROJECT_SOURCE_DIR}/tests/wine/session.sh exec)
gtest_discover_tests(folder_windows_test
  TEST_PREFIX windows.
  DISCOVERY_MODE PRE_TEST
  DISCOVERY_TIMEOUT 60
  NO_PRETTY_VALUES
  WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
  PROPERTIES RESOURCE_LOCK wine TIMEOUT 60)
