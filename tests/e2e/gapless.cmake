# Tracks of one format joined without a gap: WAV and lame --nogap sets cut
# from one signal, a change of format, a folder next, P and N at the join.
foreach(case wav_set mp3_set format_change folder_next next_at_join pause_at_join)
  add_test(NAME gapless.${case} COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/gapless_test.sh ${case})
  set_tests_properties(gapless.${case} PROPERTIES
    RESOURCE_LOCK wine TIMEOUT 120 ENVIRONMENT "${tez_e2e_env}")
endforeach()
