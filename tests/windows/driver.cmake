# The Win32 driver the end-to-end tests use to close tez's window and read its
# message boxes; beside tez.exe so that tests/wine/session.sh finds it.
add_executable(tez-driver ${PROJECT_SOURCE_DIR}/tests/wine/driver.cpp)
target_link_libraries(tez-driver PRIVATE user32)
set_target_properties(tez-driver PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR})
