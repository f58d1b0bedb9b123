# A seek in a 10-hour MP3 at 44.1 and 22.05 kHz: answered at once, a few megabytes read, the new
# position heard within half a second, no old audio twice.
foreach(rate 44100 22050)
  add_test(NAME e2e.long_seek_${rate} COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/long_seek_test.sh ${rate})
  set_tests_properties(e2e.long_seek_${rate} PROPERTIES RESOURCE_LOCK wine TIMEOUT 240 ENVIRONMENT "${tez_e2e_env}")
endforeach()
