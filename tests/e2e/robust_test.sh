#!/usr/bin/env bash
# The real player fed bad files and run on a busy machine.
#
#   bash tests/e2e/robust_test.sh playlist   twenty files, good, damaged and
#       unplayable, dropped one after the other as each ends: every bad one is
#       reported with a "File error = ..." box, every other one is heard
#       exactly, and tez is still running at the end.
#   bash tests/e2e/robust_test.sh load       a 30-second MP3 played while
#       stress-ng keeps every core busy: the recording is tez-decode's output,
#       no gap, no repeat.
#
# A Wine session must be running (tests/wine/session.sh start).
set -uo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
. "$HERE/../wine/session.sh"
TEZ_DECODE=${TEZ_DECODE:-$TEZ_BUILD/tools/tez-decode.exe}
IDLE=$TEZ_IDLE_TITLE
RATE=44100

robust() { python3 "$HERE/robust_audio.py" "$@"; }

# The decoded sound of an MP3, from tez-decode as the player would make it.
decode() {  # IN.mp3 OUT.wav
  wine "$TEZ_DECODE" "$(winpath "$1")" "$(winpath "$2")" >>"$WORK/decode.log" 2>&1 || fail "tez-decode $1"
}

# ---------------------------------------------------------------------------

case_playlist() {
  command -v lame >/dev/null && command -v sox >/dev/null || fail "sox and lame make the MP3s"
  local d=$WORK/files kind path text i=0 boxes=0 played=0 started
  robust make "$d" || fail "making the files"
  while read -r kind path; do
    case "$kind" in mp3) decode "$path" "${path%.mp3}.decoded.wav" ;; esac
  done <"$d/list.txt"
  sound_start "$WORK/sound" $RATE
  tez_start "$WORK"
  wait_title "^$IDLE\$" 20
  while read -r kind path; do
    i=$((i + 1))
    driver drop "$(winpath "$path")" >/dev/null || fail "file $i: the drop found no window"
    if [ "$kind" = bad ]; then
      text=$(wait_box 10) || exit 1
      [[ "$text" =~ ^File\ error\ =\ [0-9A-F]{8}$ ]] || fail "file $i ($(basename "$path")): box [$text]"
      echo "file $i: $(basename "$path" | cut -c1-40): $text"
      driver box-ok
      boxes=$((boxes + 1))
      wait_title "^$IDLE\$" 5
    else
      # It starts (the title shows its length), plays out, and the list is idle again.
      wait_title '^ +[0-9]+:[0-9]{2} / +0:0[1-9]$' 10
      started=$(title)
      wait_title "^$IDLE\$" 30
      driver box >/dev/null 2>&1 && fail "file $i: a box after a file that plays"
      echo "file $i: $(basename "$path"): played ($started)"
      played=$((played + 1))
    fi
    tez_running || fail "tez ended after file $i"
  done <"$d/list.txt"
  # Nothing to wait for: tez must not end after the last file.
  sleep 0.5
  tez_running || fail "tez ended"
  tez_close_ok
  sound_stop
  echo "$boxes files reported, $played played"
  robust check "$SOUND_RECORDING" "$d" || fail "recording"
}

case_load() {
  command -v stress-ng >/dev/null || fail "stress-ng is needed"
  command -v lame >/dev/null || fail "lame is needed"
  robust music "$WORK/music.wav" 30 || fail "signal"
  lame --quiet -b 192 "$WORK/music.wav" "$WORK/music.mp3" || fail "lame"
  decode "$WORK/music.mp3" "$WORK/music.decoded.wav"
  sound_start "$WORK/sound" $RATE
  local cores
  cores=${TEZ_STRESS_CPUS:-$(nproc)}
  # Every core busy, at the same priority as everything else
  # (TEZ_STRESS_CPUS sets the number of workers; default one per core).
  stress-ng --cpu "$cores" --timeout 60s --quiet &
  local stress=$!
  work_remember "$stress"
  sleep 2  # the workers under way before tez starts
  tez_start "$WORK" "$(winpath "$WORK/music.mp3")"
  wait_title '^ +0:0[0-9] / +0:30$' 30
  wait_title "^$IDLE\$" 60
  pid_stop_one "$stress"
  tez_close_ok
  sound_stop
  echo "played under stress-ng --cpu $cores"
  robust check-one "$SOUND_RECORDING" "$WORK/music.decoded.wav" || fail "recording"
}

session_load || exit 1
work_start "robust_${1:-none}"
case "${1:-}" in
  playlist) case_playlist ;;
  load) case_load ;;
  *) fail "usage: $0 playlist|load" ;;
esac
echo PASS
