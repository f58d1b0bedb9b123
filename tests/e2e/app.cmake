# The application driven as a user would: start, keys, clicks, the dialog,
# drops, a second start, closing. Each case of app_test.sh is one test.

set(tez_app_cases
  idle
  wav
  missing_file
  drop_idle
  drop_playing
  drop_overflow
  pause
  buttons
  next
  next_last_and_paused
  invert
  system_menu
  volume_keys
  hold_down
  volume_clicks
  handoff
  handoff_idle
  handoff_bare
  dialog
  second_start_message
  device_gone
  media_keys
  no_device
  mp3
  mp3_8k
  mp3_joined
  mp3_in_wav
  close_playing
)
foreach(case ${tez_app_cases})
  add_test(NAME app.${case} COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/app_test.sh ${case})
  set_tests_properties(app.${case} PROPERTIES
    RESOURCE_LOCK wine
    TIMEOUT 90
    ENVIRONMENT "${tez_e2e_env}")
endforeach()
# The device lost and found, one test per sample width and for an MP3, so that
# a failure names its format.
foreach(format u8 s16 s24 s32 f32 f64 mp3)
  add_test(NAME e2e.app.device_gone_${format} COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/app_test.sh device_gone_format ${format})
  set_tests_properties(e2e.app.device_gone_${format} PROPERTIES
    RESOURCE_LOCK wine
    TIMEOUT 90
    ENVIRONMENT "${tez_e2e_env}")
endforeach()
# The resume check itself must reject a skip, a resume too far back, a second
# one, noise and a lost tail.
add_test(NAME e2e.app.resume_checker_catches_faults COMMAND python3 ${CMAKE_CURRENT_LIST_DIR}/app_audio.py selftest)
set_tests_properties(e2e.app.resume_checker_catches_faults PROPERTIES TIMEOUT 60)
# A hundred closes while playing take about three minutes.
set_tests_properties(app.close_playing PROPERTIES TIMEOUT 400)
# Several hundred names reported one box after the other.
set_tests_properties(app.drop_overflow PROPERTIES TIMEOUT 240)
