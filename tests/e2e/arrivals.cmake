# Files arriving as Windows users open them: many starts at once, Send To,
# long names, files in use, drive roots and folders ending in a backslash,
# relative names and a dropped tree. Each case of arrivals_test.sh is one test.
foreach(case
    starts_while_playing starts_none_running starts_while_starting
    long_mp3_path send_to bare_and_quoted bare_with_blank held_for_writing rename_playing shrink_playing
    dropped_tree roots_between_files relative_second_start)
  add_test(NAME e2e.arrivals.${case} COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/arrivals_test.sh ${case})
  set_tests_properties(e2e.arrivals.${case} PROPERTIES
    RESOURCE_LOCK wine TIMEOUT 240 ENVIRONMENT "${tez_e2e_env}")
endforeach()
