# The display, the seek and the pop-up on the real window: title read back,
# screenshots compared pixel for pixel, clicks, hover, recorded sound.
add_executable(display_driver ${CMAKE_CURRENT_LIST_DIR}/display/display_driver.cpp)
target_link_libraries(display_driver PRIVATE user32)
set_target_properties(display_driver PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR})

set(tez_display_env
  "TEZ_BUILD=${PROJECT_BINARY_DIR}"
  "TEZ_EXE=$<TARGET_FILE:tez>"
  "DISPLAY_DRIVER=$<TARGET_FILE:display_driver>"
  "TEZ_DRIVER=$<TARGET_FILE:tez-driver>"
  "TEZ_DECODE=$<TARGET_FILE:tez-decode>")
foreach(t clock bar gauge images seek-wav seek-mp3 mp3-end paused-click clicks popup popup-name popup-keys popup-idle)
  add_test(NAME e2e.display.${t} COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/display/display_test.sh ${t})
  set_tests_properties(e2e.display.${t} PROPERTIES RESOURCE_LOCK wine TIMEOUT 120 ENVIRONMENT "${tez_display_env}")
endforeach()
