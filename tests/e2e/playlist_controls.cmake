# The playlist and the controls: bad files among good ones, "Next" while
# paused, the clock of a very short file and the pop-up of a long name. The
# rows of each table are listed in playlist_controls_test.sh.
set(tez_playlist_controls_cases
  "bad_files argument_missing_then_drop"
  "bad_files drop_text_then_good"
  "bad_files middle_of_a_list"
  "bad_files empty_folder_then_good"
  "bad_files second_starts"
  "bad_files good_dropped_while_the_box_is_up"
  "bad_files only_bad_files"
  "next_paused key_with_a_next_track"
  "next_paused button_with_a_next_track"
  "next_paused key_on_the_last_track"
  "next_paused button_on_the_last_track"
  "short_clock"
  "long_name")
foreach(case ${tez_playlist_controls_cases})
  separate_arguments(args UNIX_COMMAND "${case}")
  string(REPLACE " " "." name "${case}")
  add_test(NAME playlist_controls.${name}
    COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/playlist_controls_test.sh ${args})
  set_tests_properties(playlist_controls.${name} PROPERTIES
    RESOURCE_LOCK wine TIMEOUT 120 ENVIRONMENT "${tez_e2e_env}")
endforeach()
