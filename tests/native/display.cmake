# What the window shows and seeking: the texts, the position arithmetic and
# the seek walk over real files.
add_executable(text_format_test ${CMAKE_CURRENT_LIST_DIR}/text_format_test.cpp)
target_link_libraries(text_format_test PRIVATE tez_ui_text GTest::gtest_main)
gtest_discover_tests(text_format_test)
