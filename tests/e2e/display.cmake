# The display, the seek and the pop-up on the real window: title read back,
# screenshots compared pixel for pixel, clicks, hover, recorded sound.
foreach(t clock bar gauge images seek-wav seek-keys seek-mp3 mp3-end paused-click clicks popup popup-name popup-keys popup-idle)
  add_test(NAME e2e.display.${t} COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/display/display_test.sh ${t})
  set_tests_properties(e2e.display.${t} PROPERTIES RESOURCE_LOCK wine TIMEOUT 120 ENVIRONMENT "${tez_e2e_env}")
endforeach()
