# The engine's Windows side under Wine: the Win32 media file and the
# DirectSound device. Every test process runs in the session's prefix and
# display (tests/wine/session.sh exec), so a bare ctest works once the session
# is started; the device tests play on the session's silent sound server.
set(tez_windows_emulator env TEZ_BUILD=${PROJECT_BINARY_DIR} bash ${PROJECT_SOURCE_DIR}/tests/wine/session.sh exec)

foreach(area media_file dsound_device)
  add_executable(${area}_test ${area}_test.cpp)
  target_link_libraries(${area}_test PRIVATE tez_dsound gtest_main)
  set_property(TARGET ${area}_test PROPERTY CROSSCOMPILING_EMULATOR ${tez_windows_emulator})
  gtest_discover_tests(${area}_test
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    NO_PRETTY_VALUES
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    PROPERTIES RESOURCE_LOCK wine TIMEOUT 60)
endforeach()
