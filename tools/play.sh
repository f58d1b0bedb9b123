#!/usr/bin/env bash
# Plays FILE (default tools/demo.wav) with tez.exe under Wine, after setting
# up and building (tools/setup.sh).
#
# With a reachable display and sound server, tez plays there. Without them (a
# server), it runs on a private virtual display and a private sound server
# whose output is recorded; a screenshot of the window and a WAV of what was
# played are saved in build/play/. Everything started here is stopped by PID.
#
#   bash tools/play.sh [FILE]
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
file=${1:-$root/tools/demo.wav}
[ -f "$file" ] || { echo "play: no such file: $file" >&2; exit 1; }
file=$(realpath "$file")
cd "$root"

bash tools/setup.sh || { echo "play: set-up failed" >&2; exit 1; }

export TEZ_BUILD=$root/build/windows
export TEZ_SESSION=$root/build/play/session
. tests/wine/session.sh
[ -f "$TEZ_EXE" ] || { echo "play: $TEZ_EXE was not built" >&2; exit 1; }

# The sound of the user's own desktop, when there is one.
if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1 && pactl info >/dev/null 2>&1; then
  session_wine_env
  mkdir -p "$TEZ_SESSION"
  (
    exec 9>"$TEZ_BUILD/wineprefix.lock"
    flock 9
    session_make_prefix
  ) || { echo "play: the Wine prefix could not be made" >&2; exit 1; }
  echo "play: $file on $DISPLAY"
  PULSE_LATENCY_MSEC=150 wine "$TEZ_EXE" "$file"
  exit $?
fi

# No display or no sound server: a private session, recorded.
out=$root/build/play
mkdir -p "$out"
rate=$(soxi -r "$file" 2>/dev/null) || rate=44100
work=$(mktemp -d "$out/run.XXXXXX")
finish() {
  tez_kill
  sound_stop
  session_stop
  rm -rf "$work"
}
trap finish EXIT

echo "play: no display or sound server here; using a private virtual display and sound server"
session_start || { echo "play: the Wine session could not be started" >&2; exit 1; }
trap 'exit 130' INT TERM
session_load || exit 1
sound_start "$work" "$rate" || exit 1
echo "play: $file ($rate Hz)"
tez_start "$work" "$file"

# The window while it plays: found by its title clock, "  m:ss /  m:ss".
window=
for ((i = 0; i < 100 && ${#window} == 0; i++)); do
  tez_running || break
  window=$(xdotool search --onlyvisible --name '^ *[0-9]+:[0-9][0-9] / ' 2>/dev/null | head -n 1)
  [ -n "$window" ] || sleep 0.1
done
# A file tez cannot play: the box it shows on the invisible display says why.
said=
for ((i = 0; i < 100; i++)); do
  tez_running || break
  if said=$(driver box 2>/dev/null) && [ -n "$said" ]; then
    echo "play: tez cannot play $file: $said" >&2
    exit 1
  fi
  t=$(title 2>/dev/null)
  [ -n "$t" ] && [ "$t" != "$TEZ_IDLE_TITLE" ] && break
  sleep 0.1
done
sleep 1.5
shot=$out/screenshot.png
import -window root "$work/screen.png" 2>/dev/null
if [ -n "$window" ] && geometry=$(xdotool getwindowgeometry --shell "$window" 2>/dev/null); then
  eval "$geometry"
  convert "$work/screen.png" -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$shot"
else
  cp "$work/screen.png" "$shot"
  echo "play: no visible tez window was found; the screenshot shows the whole screen"
fi

tez_play_to_end 600 1.0
rc=$?
sound_stop
recording=$out/recording.wav
sox -t raw -r "$rate" -e signed -b 16 -c 2 -L "$work/rec.raw" "$recording"
echo "play: tez ended with exit code $rc"
echo "play: screenshot saved to $shot"
echo "play: recording saved to $recording ($(soxi -d "$recording") long)"
exit "$rc"
