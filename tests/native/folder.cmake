# Folders in the Playlist: the walk over real folders through the POSIX listing.
set(TEZ_FOLDER_TMP ${CMAKE_CURRENT_BINARY_DIR}/folder-tmp)
file(MAKE_DIRECTORY ${TEZ_FOLDER_TMP})
add_executable(folder_test folder_test.cpp)
target_compile_definitions(folder_test PRIVATE TEZ_TEST_TMP="${TEZ_FOLDER_TMP}")
target_link_libraries(folder_test PRIVATE tez_shell GTest::gtest_main Threads::Threads)
gtest_discover_tests(folder_test)
