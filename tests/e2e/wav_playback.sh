#!/usr/bin/env bash
# End-to-end WAV playback: the real tez.exe under Wine, its DirectSound output
# recorded sample-exact through a private PulseAudio.
#
#   wav_playback.sh play RATE BITS CHANNELS SECONDS [--chunks-around] [--float] [--extensible]
#       generates a noise WAV, plays it, and requires the recording to hold
#       every frame of the data chunk in order and only silence after it; tez
#       must end the track by itself: show the idle title after it and close
#       cleanly when asked (or, as the first entry did, exit 0).
#   wav_playback.sh file-error missing|nine_channels
#       a file that does not exist, or one tez refuses, gives the non-fatal
#       "File error = XXXXXXXX" report and no crash.
#
# Needs a running session (tests/wine/session.sh start); TEZ_BUILD, TEZ_EXE
# and TEZ_DRIVER come from CTest. The work folder is kept when a test fails.
set -uo pipefail
. "$(dirname "$0")/../wine/session.sh"
session_load || exit 1
work_start "$(echo "$*" | tr -c 'A-Za-z0-9\n' '_')"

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
  [ "$rc" -eq 0 ] || { pcm compare "$WORK/rec.raw" "$WORK/in.wav"; fail "tez ended with exit code $rc"; }
  pcm compare "$WORK/rec.raw" "$WORK/in.wav" || fail "the recording differs"
}

# The failure is "File" with the system's error code, shown in a message box;
# tez keeps running once the box is closed.
expect_file_error() {  # CODE FILE
  local code=$1 file=$2 text
  sound_start "$WORK" 44100 || return 1
  tez_start "$WORK" "$file"
  text=$(wait_box 20) || exit 1
  echo "message box: $text"
  grep -qx "File error = $code" <<<"$text" || fail "expected 'File error = $code'"
  driver box-ok
  wait_no_box 10
  # Nothing to wait for: tez must not end after the box.
  sleep 1
  tez_running || fail "tez ended after the file error"
  tez_close_ok 15
  echo "OK: File error = $code, no crash"
}

case "${1:-}" in
  play)
    shift
    play "$@"
    ;;
  file-error)
    case "${2:-}" in
      # ERROR_FILE_NOT_FOUND
      missing) expect_file_error 00000002 "$WORK/no such file.wav" ;;
      # ERROR_BAD_FORMAT: the file opens, but tez does not play its format
      nine_channels)
        pcm gen "$WORK/9ch.wav" --rate 44100 --bits 24 --channels 9 --seconds 1 &&
          expect_file_error 0000000B "$WORK/9ch.wav"
        ;;
      *) fail "no such file-error case: ${2:-}" ;;
    esac
    ;;
  *) fail "usage: $0 play RATE BITS CHANNELS SECONDS [--chunks-around] | file-error missing|nine_channels" ;;
esac
