#!/usr/bin/env bash
# The decoder as tez.exe has it (tez-decode.exe under Wine: MinGW, LTO)
# against the native tez-decode (GCC for Linux): the WAV files they write must
# be equal byte for byte, for every conformance stream and for lame streams of
# music-like signals at each sampling rate, channel mode and bit-rate mode.
#
# Needs a running session (tests/wine/session.sh start) and the native build's
# tez-decode; TEZ_BUILD, TEZ_SHARED_DIR, TEZ_NATIVE_DECODE and TEZ_DECODE
# come from CTest.
set -uo pipefail
. "$(dirname "$0")/../wine/session.sh"
session_load || exit 1
work_start same_samples

[ -x "$TEZ_NATIVE_DECODE" ] || fail "no native tez-decode at $TEZ_NATIVE_DECODE: build the native preset first"

# name | lame options | sampling rate
lame_cases=(
  "js128_44k|-m j -b 128|44100"
  "js320_44k|-m j -b 320|44100"
  "stereo_48k|-m s -b 192|48000"
  "stereo_32k|-m s -b 96|32000"
  "mono_44k|-m m -b 64|44100"
  "mpeg2_mono_16k|-m m -b 32|16000"
  "mpeg2_js_22k|-m j -b 64|22050"
  "mpeg2_js_24k|-m j -b 96|24000"
  "vbr_xing_44k|-m j -V 2|44100"
  "vbr_xing_mpeg2_22k|-m j -V 4|22050"
)
streams=()
for c in "${lame_cases[@]}"; do
  IFS='|' read -r name options rate <<<"$c"
  part="|sox -R -n -r $rate -c 2 -p synth 4"
  sox -R -m "$part sine 330 sine 495 gain -10" "$part pinknoise gain -24" \
    "$part whitenoise synth 4 square amod 3 gain -8" -b 16 "$WORK/$name.in.wav" || fail "sox for $name"
  # shellcheck disable=SC2086
  lame --quiet --resample "$(python3 -c "print($rate / 1000)")" $options "$WORK/$name.in.wav" "$WORK/$name.mp3" \
    || fail "lame for $name"
  streams+=("$WORK/$name.mp3")
done
for bit in "$TEZ_SHARED_DIR"/vectors/*.bit; do
  cp "$bit" "$WORK/$(basename "$bit" .bit).mp3"
  streams+=("$WORK/$(basename "$bit" .bit).mp3")
done
[ "${#streams[@]}" -gt 20 ] || fail "only ${#streams[@]} streams to compare"

winpath() { echo "Z:${1//\//\\}"; }
differ=0
for mp3 in "${streams[@]}"; do
  base=${mp3%.mp3}
  "$TEZ_NATIVE_DECODE" "$mp3" "$base.native.wav" >"$base.log" 2>&1 || fail "native tez-decode failed on $mp3"
  wine "$TEZ_DECODE" "$(winpath "$mp3")" "$(winpath "$base.wine.wav")" >>"$base.log" 2>&1 \
    || fail "tez-decode.exe failed on $mp3"
  [ "$(stat -c %s "$base.native.wav")" -gt 44 ] || fail "no samples from $mp3"
  if ! cmp "$base.native.wav" "$base.wine.wav"; then
    echo "$(basename "$mp3"): tez-decode.exe under Wine differs from the native tez-decode"
    differ=1
  fi
done
[ "$differ" -eq 0 ] || fail "the decoders' samples differ"
echo "${#streams[@]} streams: the same samples from both builds"

