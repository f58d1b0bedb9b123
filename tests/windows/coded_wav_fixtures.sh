#!/usr/bin/env bash
# The compressed WAVs of the codec tests (coded_wav_test.cpp), made by sox
# into DIR: for each case NAME.wav, sox's own decoding of it as NAME.sox.raw
# (s16le, every block decoded whole) and the signal it was made from as
# NAME.src.raw. A few seconds of a music-like mix: tones, pink noise and
# amplitude-modulated noise.
#
#   coded_wav_fixtures.sh DIR
set -euo pipefail
dir=$1
mkdir -p "$dir"
# name | encoding | rate | channels | seconds
cases=(
  "alaw_8k_mono|a-law|8000|1|2.3"
  "alaw_44k_stereo|a-law|44100|2|1.7"
  "ulaw_22k_stereo|u-law|22050|2|2.1"
  "ima_44k_stereo|ima-adpcm|44100|2|2.6"
  "ima_22k_mono|ima-adpcm|22050|1|1.9"
  "ms_44k_stereo|ms-adpcm|44100|2|2.2"
  "ms_8k_mono|ms-adpcm|8000|1|2.4"
  "gsm_8k_mono|gsm-full-rate|8000|1|2.7"
)
for c in "${cases[@]}"; do
  IFS='|' read -r name encoding rate channels seconds <<<"$c"
  part="|sox -R -n -r $rate -c $channels -p synth $seconds"
  sox -R -m "$part sine 330 sine 495 gain -10" "$part pinknoise gain -24" \
    "$part whitenoise synth $seconds square amod 3 gain -8" -b 16 "$dir/$name.src.wav"
  sox -R "$dir/$name.src.wav" -t raw "$dir/$name.src.raw"
  sox -R "$dir/$name.src.wav" -e "$encoding" "$dir/$name.wav"
  sox -R "$dir/$name.wav" -t raw -e signed -b 16 "$dir/$name.sox.raw"
done
