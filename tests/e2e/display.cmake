# The display, the seek and the pop-up on the real window: title read back,
# screenshots compared pixel for pixel, clicks, hover, recorded sound.
add_executable(display_driver ${CMAKE_CURRENT_LIST_DIR}/display/display_driver.cpp)
target_link_libraries(display_driver PRIVATE user32)
set_target_properties(display_driver PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR})
