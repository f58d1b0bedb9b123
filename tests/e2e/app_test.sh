#!/usr/bin/env bash
# The application driven as a user would: one case per call.
#
#   bash tests/e2e/app_test.sh CASE      (a Wine session must be running)
#
# State is read through driver.exe (title, geometry, message boxes), sound
# through the recording sink, and input goes in through xdotool.
set -uo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
TEZ_BUILD=${TEZ_BUILD:-$(cd "$HERE/../.." && pwd)/build/windows}
TEZ_DRIVER=${TEZ_DRIVER:-$TEZ_BUILD/driver.exe}
. "$HERE/../wine/session.sh"
IDLE="  0:00 /  0:00"
RATE=44100
HALF_FRAMES=8268  # one HalfBuffer of 44.1 kHz 16-bit stereo: 3/16 s rounded to 8 bytes

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

driver() { wine "$TEZ_DRIVER" "$@" 2>>"$WORK/driver.err" | tr -d "\r"; }
title() { driver title | tr -d '\r'; }
audio() { python3 "$HERE/app_audio.py" "$@"; }

# Polls until the title matches the extended regular expression.
wait_title() {  # REGEX SECONDS
  local i t
  for ((i = 0; i < $2 * 10; i++)); do
    t=$(title) && [[ "$t" =~ $1 ]] && return 0
    sleep 0.1
  done
  fail "title [$(title)] did not match [$1] within $2 s"
}

wait_box() {  # SECONDS: prints the box's text
  local i
  for ((i = 0; i < $1 * 10; i++)); do
    driver box 2>/dev/null | tr -d '\r' && return 0
    sleep 0.1
  done
  return 1
}

# The X window of tez's main window (with Managed=N, frame included).
xwindow() { xdotool search --onlyvisible --name "^$(title)\$" | head -n 1; }

key() {  # KEY...
  local w
  w=$(xwindow) || fail "no X window"
  xdotool windowfocus "$w"
  for k in "$@"; do
    xdotool key --window "$w" "$k"
    sleep 0.05
  done
}

# A click at client coordinates: the frame is 3 pixels, the caption 22.
click() {  # X Y
  local w
  w=$(xwindow) || fail "no X window"
  xdotool mousemove --window "$w" $(($1 + 3)) $(($2 + 22)) click 1
  sleep 0.1
}

# tez's Windows path for a file in the work directory.
winpath() { echo "Z:${1//\//\\}"; }

setup() {
  session_load || exit 1
  WORK=$(mktemp -d "$TEZ_BUILD/app-e2e.XXXXXX")
  trap cleanup EXIT
}

cleanup() {
  tez_running && tez_kill
  sound_stop
  [ -n "${KEEP:-}" ] || rm -rf "$WORK"
}

# Closes the window and requires exit code 0.
close_ok() {
  tez_close
  tez_wait 10
  local rc=$?
  [ "$rc" -eq 0 ] || fail "exit code $rc after closing"
}

# Waits until the sound has played and the list has run out.
play_through() {  # SECONDS
  wait_title '^ +[0-9]+:[0-9]{2} / +[0-9]+:[0-9]{2}$' 10
  local i
  for ((i = 0; i < $1 * 10; i++)); do
    [ "$(title)" = "$IDLE" ] && return 0
    sleep 0.1
  done
  fail "still playing after $1 s"
}

# ---------------------------------------------------------------------------

case_idle() {
  sound_start "$WORK/sound" $RATE
  tez_start "$WORK"
  wait_title "^$IDLE\$" 20
  read -r wx wy ww wh cx cy cw ch top < <(driver geometry)
  [ "$cw $ch" = "154 24" ] || fail "client area $cw x $ch"
  [ "$top" = 1 ] || fail "not top-most"
  # x = screen width - floor(3 w / 2), y = floor(85 h / 256)
  [ "$wx" -eq $((1024 - 3 * ww / 2)) ] || fail "window x $wx for width $ww"
  [ "$wy" -eq $((85 * wh / 256)) ] || fail "window y $wy for height $wh"
  sleep 1
  close_ok
  sound_stop
  [ -z "$(audio levels "$SOUND_RECORDING" $RATE | tr -d ' 0')" ] || fail "something played"
}

case_wav() {
  audio wav "$WORK/a.wav" A 2
  sound_start "$WORK/sound" $RATE
  tez_start "$WORK" "$(winpath "$WORK/a.wav")"
  wait_title '^ +0:0[0-9] / +0:02$' 20
  play_through 10
  close_ok
  sound_stop
  audio check "$SOUND_RECORDING" A:88200 || fail "recording"
}

case_missing_file() {
  sound_start "$WORK/sound" $RATE
  tez_start "$WORK" "$(winpath "$WORK/no such file.wav")"
  local text
  text=$(wait_box 20) || fail "no message box"
  [ "$text" = "File error = 00000002" ] || fail "box says [$text]"
  driver box-ok
  sleep 0.5
  driver box >/dev/null && fail "the box is still there"
  tez_running || fail "tez ended"
  [ "$(title)" = "$IDLE" ] || fail "title [$(title)]"
  # The list was cleared: a file dropped now is the only one played.
  audio wav "$WORK/a.wav" A 1
  driver drop "$(winpath "$WORK/a.wav")"
  play_through 10
  close_ok
  sound_stop
  audio check "$SOUND_RECORDING" A:44100 || fail "recording"
}

case_drop_idle() {
  audio wav "$WORK/a.wav" A 1.5
  audio wav "$WORK/b.wav" B 1
  mkdir -p "$WORK/other dir"
  mv "$WORK/b.wav" "$WORK/other dir/b.wav"
  sound_start "$WORK/sound" $RATE
  tez_start "$WORK"
  wait_title "^$IDLE\$" 20
  driver drop "$(winpath "$WORK/a.wav")" "$(winpath "$WORK/other dir/b.wav")"
  play_through 15
  close_ok
  sound_stop
  audio check "$SOUND_RECORDING" A:66150 B:44100 || fail "recording"
}

setup
"case_$1"
