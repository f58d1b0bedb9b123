# Names in any script and folders, as they arrive by the command line, a
# drop, a second start and the open dialog; and the codes of the File error.
# Each case of names_folders_test.sh is one test.
foreach(case
    name_command_line name_second_start name_drop name_dialog name_long_names
    folder_command_line folder_drop_playing folder_second_start_playing
    folder_empty bad_format)
  add_test(NAME e2e.names.${case} COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/names_folders_test.sh ${case})
  set_tests_properties(e2e.names.${case} PROPERTIES
    RESOURCE_LOCK wine TIMEOUT 120 ENVIRONMENT "${tez_e2e_env}")
endforeach()
