# The real player with bad files and on a busy machine: a playlist of twenty
# good, damaged and unplayable files, and a 30-second MP3 under stress-ng.
foreach(case playlist load)
  add_test(NAME e2e.robust.${case} COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/robust_test.sh ${case})
  set_tests_properties(e2e.robust.${case} PROPERTIES
    RESOURCE_LOCK wine TIMEOUT 240 ENVIRONMENT "${tez_e2e_env}")
endforeach()
