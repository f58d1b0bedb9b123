#!/usr/bin/env bash
# End-to-end WAV playback: the real tez.exe under Wine, its DirectSound output
# recorded sample-exact through a private PulseAudio.
#
#   wav_playback.sh play RATE BITS CHANNELS SECONDS [--chunks-around]
#       generates a noise WAV, plays it, and requires the recording to hold
#       every frame of the data chunk in order and only silence after it; tez
#       must end the track by itself: show the idle title after it and close
#       cleanly when asked (or, as the first entry did, exit 0).
#   wav_playback.sh file-error missing|float
#       a file that does not exist, or one tez refuses, gives the non-fatal
#       "File error = XXXXXXXX" report and no crash.
#
# Needs a running session (tests/wine/session.sh start); TEZ_BUILD, TEZ_EXE
# and TEZ_DRIVER come from CTest. The work folder is kept when a test fails.
set -uo pipefail
. "$(dirname "$0")/../wine/session.sh"
session_load || exit 1

name=$(printf '%s_' "$@" | tr -c 'A-Za-z0-9_\n' '_')
mkdir -p "$TEZ_BUILD/tests/e2e/work"
WORK=$(mktemp -d "$TEZ_BUILD/tests/e2e/work/${name}XXXXXX")
result=1
finish() {
  tez_kill
  sound_stop
  if [ "$result" -eq 0 ]; then
    rm -rf "$WORK"
  else
    echo "kept for inspection: $WORK"
    for f in tez.out tez.err driver.log; do
      [ -s "$WORK/$f" ] && { echo "--- $f"; head -c 2000 "$WORK/$f"; }
    done
  fi
}
trap finish EXIT
trap 'exit 1' INT TERM

play() {
  local rate=$1 bits=$2 channels=$3 seconds=$4
  shift 4
  pcm gen "$WORK/in.wav" --rate "$rate" --bits "$bits" --channels "$channels" --seconds "$seconds" \
    --seed "$rate$bits$channels" "$@" || return 1
  sound_start "$WORK" "$rate" || return 1
  tez_start "$WORK" "$WORK/in.wav"
  # Time for the start, the track, its end countdown and one quiet second.
  local limit
  limit=$(python3 -c "print(int($seconds + 25))")
  tez_play_to_end "$limit" 1.0 idle
  local rc=$?
  sound_stop
  if [ "$rc" -ne 0 ]; then
    echo "FAIL: tez ended with exit code $rc"
    pcm compare "$WORK/rec.raw" "$WORK/in.wav"
    return 1
  fi
  pcm compare "$WORK/rec.raw" "$WORK/in.wav"
}

# The failure is "File" with the system's error code. Today's entry prints it
# and exits 1; the full program shows it in a message box and keeps running,
# so both forms are accepted: whichever comes first decides.
expect_file_error() {  # CODE FILE
  local code=$1 file=$2 rc text driver i
  sound_start "$WORK" 44100 || return 1
  tez_start "$WORK" "$file"
  wine "$TEZ_DRIVER" box 20000 >"$WORK/box.txt" 2>>"$WORK/driver.log" &
  driver=$!
  for ((i = 0; i < 250; i++)); do
    pid_alive "$driver" && tez_running || break
    sleep 0.1
  done
  if pid_alive "$driver"; then pid_stop_one "$driver"; else wait "$driver"; fi
  text=$(tr -d '\r' <"$WORK/box.txt")
  if [ -n "$text" ]; then
    echo "message box: $text"
    grep -qx "File error = $code" <<<"$text" || { echo "FAIL: expected 'File error = $code'"; return 1; }
    wine "$TEZ_DRIVER" box-ok 2>>"$WORK/driver.log"
    sleep 1
    tez_running || { echo "FAIL: tez ended after the file error"; return 1; }
    tez_close
    tez_wait 15
    rc=$?
    [ "$rc" -eq 0 ] || { echo "FAIL: tez exit code $rc after closing"; return 1; }
  else
    tez_wait 5
    rc=$?
    [ "$rc" -ne 124 ] || { echo "FAIL: tez neither reported nor ended"; return 1; }
    tr -d '\r' <"$WORK/tez.err"
    [ "$rc" -eq 1 ] || { echo "FAIL: exit code $rc, expected 1"; return 1; }
    grep -qx "File error = $code" <(tr -d '\r' <"$WORK/tez.err") ||
      { echo "FAIL: expected 'File error = $code' on stderr"; return 1; }
  fi
  echo "OK: File error = $code, no crash"
}

case "${1:-}" in
  play)
    shift
    play "$@" && result=0
    ;;
  file-error)
    case "${2:-}" in
      # ERROR_FILE_NOT_FOUND
      missing) expect_file_error 00000002 "$WORK/no such file.wav" && result=0 ;;
      float)
        pcm gen "$WORK/float.wav" --rate 44100 --channels 2 --seconds 1 --float &&
          expect_file_error "[0-9A-F]\{8\}" "$WORK/float.wav" && result=0
        ;;
    esac
    ;;
  *) echo "usage: $0 play RATE BITS CHANNELS SECONDS [--chunks-around] | file-error missing|float" ;;
esac
exit "$result"
