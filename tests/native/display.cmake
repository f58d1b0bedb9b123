# What the window shows and seeking: the texts, the position arithmetic and
# the seek walk over real files.
add_executable(text_format_test ${CMAKE_CURRENT_LIST_DIR}/text_format_test.cpp)
target_link_libraries(text_format_test PRIVATE tez_ui_text GTest::gtest_main)
gtest_discover_tests(text_format_test)

add_executable(seek_test ${CMAKE_CURRENT_LIST_DIR}/seek_test.cpp)
target_link_libraries(seek_test PRIVATE tez_scripted_device tez_engine GTest::gtest_main Threads::Threads)
target_compile_definitions(seek_test PRIVATE TEZ_TEST_WORK_DIR="${CMAKE_CURRENT_BINARY_DIR}/seek_work")
# The counting file seam: every read the walk makes goes through the test's
# wrapper (seek_test.cpp), which counts the bytes.
target_link_options(seek_test PRIVATE -Wl,--wrap=_ZN6engine11ReadBytesAtERNS_9MediaFileEjPvj)
gtest_discover_tests(seek_test)
