# WAV playback through DirectSound under Wine, recorded and compared frame by
# frame; and the non-fatal file errors. Each test starts its own recorded
# sound server and its own tez; they share the session's prefix and display.
set(tez_wav_script ${TEZ_E2E_DIR}/wav_playback.sh)

# name | rate bits channels seconds [extra]: lengths chosen so that the data
# ends inside a half, not on its edge.
set(tez_wav_cases
  "44k1_16bit_stereo|44100 16 2 2.3"
  "48k_16bit_stereo|48000 16 2 1.7"
  "22k05_16bit_mono|22050 16 1 2.1"
  "8k_8bit_mono|8000 8 1 1.9"
  "32k_8bit_stereo|32000 8 2 2.6"
  "96k_16bit_stereo|96000 16 2 1.3"
  "176k4_16bit_stereo|176400 16 2 1.3"
  "192k_32bit_stereo|192000 32 2 1.1"
  "48k_24bit_stereo|48000 24 2 1.7"
  "44k1_24bit_mono_extensible|44100 24 1 1.4 --extensible"
  "44k1_float_stereo|44100 32 2 1.6 --float"
  "32k_float64_stereo_extensible|32000 64 2 1.2 --float --extensible"
  "44k1_list_chunks_around_data|44100 16 2 1.6 --chunks-around"
  # Surround heard as stereo, mixed down by tez: 5.1 by its channel mask,
  # with full-scale samples; four channels of float without one, past full
  # scale too.
  "48k_24bit_5_1_extensible|48000 24 6 1.7 --extensible"
  "44k1_float_4_channels|44100 32 4 1.4 --float")

tez_e2e_table(e2e.wav 90 "${tez_wav_cases}" bash ${tez_wav_script} play)

foreach(kind missing nine_channels)
  add_test(NAME e2e.wav.file_error_${kind} COMMAND bash ${tez_wav_script} file-error ${kind})
  set_tests_properties(e2e.wav.file_error_${kind} PROPERTIES
    RESOURCE_LOCK wine TIMEOUT 60 ENVIRONMENT "${tez_e2e_env}")
endforeach()

# The recording checker itself must reject a slip, a repeated half, a lost
# tail, swapped channels and sound after the data.
add_test(NAME e2e.wav.checker_catches_faults COMMAND python3 ${PROJECT_SOURCE_DIR}/tests/wine/pcm.py selftest)
set_tests_properties(e2e.wav.checker_catches_faults PROPERTIES TIMEOUT 60)
