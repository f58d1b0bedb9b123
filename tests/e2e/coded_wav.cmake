# Compressed WAVs played by tez.exe through the system's codecs under Wine,
# recorded and compared with sox's decoding; the clock's total from the
# decoded frames. Lengths end inside a block and inside a half.
# name | encoding rate channels seconds total
set(tez_coded_cases
  "ima_adpcm_44k1_stereo|ima-adpcm 44100 2 2.6 0:03"
  "gsm_8k_mono|gsm-full-rate 8000 1 2.45 0:02")
tez_e2e_table(e2e.coded_wav 90 "${tez_coded_cases}" bash ${CMAKE_CURRENT_LIST_DIR}/coded_wav_test.sh)
