# Compressed WAVs played by tez.exe through the system's codecs under Wine,
# recorded and compared with sox's decoding; the clock's total from the
# decoded frames. Lengths end inside a block and inside a half.
# name | encoding rate channels seconds total
set(tez_coded_cases
  "ima_adpcm_44k1_stereo|ima-adpcm 44100 2 2.6 0:03"
  "gsm_8k_mono|gsm-full-rate 8000 1 2.45 0:02")
foreach(case ${tez_coded_cases})
  string(REGEX REPLACE "\\|.*" "" name "${case}")
  string(REGEX REPLACE ".*\\|" "" args "${case}")
  separate_arguments(args UNIX_COMMAND "${args}")
  add_test(NAME e2e.coded_wav.${name} COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/coded_wav_test.sh ${args})
  set_tests_properties(e2e.coded_wav.${name} PROPERTIES RESOURCE_LOCK wine TIMEOUT 90 ENVIRONMENT "${tez_e2e_env}")
endforeach()
