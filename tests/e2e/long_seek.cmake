# A seek in a 10-hour MP3: answered at once, no old audio twice, the target heard as soon as in a short file.
add_test(NAME e2e.long_seek COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/long_seek_test.sh)
set_tests_properties(e2e.long_seek PROPERTIES RESOURCE_LOCK wine TIMEOUT 240 ENVIRONMENT "${tez_e2e_env}")
