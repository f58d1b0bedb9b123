#!/usr/bin/env bash
# A seek in a 10-hour MP3 on the real tez.exe under Wine: the stream is one
# 20-second encoded stream repeated (576 MB at 44.1 kHz, 288 MB at 22.05 kHz).
# The title shows the clock and the total ("  10h"); after a click far along
# the strip the window answers at once and shows the target's time; the
# process reads at most a few megabytes for it; the recording holds the track
# from its start, then, within half a second of the click, the track from the
# frame placed on, and no stretch of it twice.
#
#   long_seek_test.sh [RATE]    44100 (MPEG-1, 128 kbit/s) or 22050 (MPEG-2, 64 kbit/s)
#
# Needs a running session (tests/wine/session.sh start); TEZ_BUILD, TEZ_EXE,
# TEZ_DRIVER and TEZ_DECODE come from CTest.
set -uo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
. "$HERE/../wine/session.sh"
session_load || exit 1
TEZ_DECODE=${TEZ_DECODE:-$TEZ_BUILD/tools/tez-decode.exe}
RATE=${1:-44100}
work_start long_seek_$RATE
check() { python3 "$HERE/long_seek_check.py" "$@"; }
COPIES=1801  # 1801 x 20 s: 10 h 0 min 20 s
KBPS=$([ "$RATE" -ge 32000 ] && echo 128 || echo 64)
# The bytes the process may read for one seek: the walk or the computation,
# the restart's window and halves, and the play going on meanwhile.
MOST_READ=$((4 * 1024 * 1024))

command -v lame >/dev/null && command -v sox >/dev/null || fail "sox and lame make the stream"
sox -m "|sox -n -r $RATE -c 2 -p synth 20 sine 200-900 sine 300-1300 remix 1 2 gain -8" \
  "|sox -n -r $RATE -c 2 -p synth 20 pinknoise gain -24" -b 16 "$WORK/short.wav" || fail "sox"
# No Xing frame: the copies follow one another as plain frames.
lame --quiet -t --cbr -b "$KBPS" "$WORK/short.wav" "$WORK/short.mp3" || fail "lame"
cat "$WORK/short.mp3" "$WORK/short.mp3" >"$WORK/pair.mp3"
python3 - "$WORK/short.mp3" "$WORK/long.mp3" "$COPIES" <<'PY' || fail "the long stream"
import sys
data = open(sys.argv[1], "rb").read()
with open(sys.argv[2], "wb") as out:
    for _ in range(int(sys.argv[3])):
        out.write(data)
PY
wine "$TEZ_DECODE" "$WORK/pair.mp3" "$WORK/pair_decoded.wav" >"$WORK/decode.log" 2>&1 || fail "tez-decode"
frames=$(wine "$TEZ_DECODE" --info "$WORK/long.mp3" 2>/dev/null | tr -d '\r' | sed -n 's/.*frames=\([0-9]*\).*/\1/p')
[ -n "$frames" ] || fail "no frame count from tez-decode --info"
read -r x n copy r want < <(check plan "$WORK/short.mp3" "$frames" "$RATE") || fail "no plan"
want=${want//\'/}
echo "$(stat -c %s "$WORK/long.mp3") bytes, FrameCount $frames, $copy frames a copy; click x $x, target frame $n, resumed with frame $r"

sound_start "$WORK" $RATE || fail "sound server"
tez_start "$WORK" "$WORK/long.mp3"
# The clock and the total of a track over 10 hours.
wait_title '^  0:0[2-9] /   10h$' 30
# The click through X, as a user's: its moment is known to within a few ms
# (a driver.exe start takes some 200 ms). Wine draws the frame: the client
# area starts 3 pixels right of and 22 below the X window's corner.
xwindow=
for ((i = 0; i < 300; i++)); do
  xwindow=$(xdotool search --onlyvisible --name ' / ' 2>/dev/null | head -n 1)
  [ -n "$xwindow" ] && break
  sleep 0.1
done
[ -n "$xwindow" ] || fail "no tez window"
# Bytes the process has read (read calls of every kind: the file, and
# Wine's own pipes, which add a little).
read_bytes() { sed -n 's/^rchar: //p' "/proc/$TEZ_PID/io"; }
read_before=$(read_bytes)
[ -n "$read_before" ] || fail "no /proc/$TEZ_PID/io"
before=$(stat -c %s "$SOUND_RECORDING")
t0=$(date +%s%N)
xdotool mousemove --window "$xwindow" $((x + 3)) $((2 + 22)) click 1
# The window answers at once after the click: a key it ignores, sent and waited for.
driver key 0x41 || fail "the window did not answer within 2 s of the click"
echo "a key sent after the click answered in $((($(date +%s%N) - t0) / 1000000)) ms"
# The target's time (or the next minute, should it turn meanwhile).
next=$(printf '%s%02dm' "${want:0:3}" $((10#${want:3:2} + 1)))
wait_title "^(${want:0:6}|$next) /   10h\$" 5
echo "title after the click: '$(title)' (the target: '$want')"
# The seek is done when the click handler returns, before the title changes.
read_seek=$(($(read_bytes) - read_before))
echo "the process read $read_seek bytes from before the click until the title changed"
[ "$read_seek" -le "$MOST_READ" ] || fail "the seek read $read_seek bytes, more than $MOST_READ"
# Old audio for at most about a second, then six seconds from the target.
enough=$((before + 7 * 4 * RATE))
for ((i = 0; i < 300; i++)); do
  [ "$(stat -c %s "$SOUND_RECORDING")" -ge "$enough" ] && break
  tez_running || fail "tez ended"
  sleep 0.1
done
[ "$(stat -c %s "$SOUND_RECORDING")" -ge "$enough" ] || fail "the recording did not reach 7 s after the click within 30 s"
tez_close_ok
sound_stop
check check "$SOUND_RECORDING" "$WORK/pair_decoded.wav" "$copy" "$r" "$before" 46080 "$RATE" || fail "recording"
echo PASS
