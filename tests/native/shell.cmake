# The application shell's portable parts: the command-line split, the Playlist
# operations and the ErrorBox text.
add_executable(shell_test command_line_test.cpp playlist_test.cpp error_text_test.cpp)
target_link_libraries(shell_test PRIVATE tez_shell GTest::gtest_main Threads::Threads)
gtest_discover_tests(shell_test)
