#!/usr/bin/env bash
# Takes the README's picture of the real window: tez.exe under Wine on a
# private display, playing a generated tone, cropped to the window with its
# frame. Writes docs/tez-window.png (or the path given).
#
#   bash tools/window_shot.sh [OUT.png]      (after the Windows build)
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
OUT=${1:-$ROOT/docs/tez-window.png}
export TEZ_BUILD=${TEZ_BUILD:-$ROOT/build/windows}

shoot() {
  . "$ROOT/tests/wine/session.sh"
  session_load
  local work
  work=$(mktemp -d "$TEZ_BUILD/window-shot.XXXXXX")
  python3 "$ROOT/tests/e2e/app_audio.py" tone "$work/tone.wav" 20
  sound_start "$work/sound" 44100
  TEZ_DRIVER=$TEZ_BUILD/driver.exe
  tez_start "$work" "Z:${work//\//\\}\\tone.wav"
  sleep 4  # a few seconds in: the clock and the bar have moved
  local g
  read -r -a g < <(wine "$TEZ_DRIVER" geometry | tr -d '\r')
  import -window root "$work/screen.png"
  mkdir -p "$(dirname "$OUT")"
  convert "$work/screen.png" -crop "${g[2]}x${g[3]}+${g[0]}+${g[1]}" +repage "$OUT"
  tez_close
  tez_wait 10 || true
  sound_stop
  rm -rf "$work"
  echo "wrote $OUT"
}

if [ -f "$TEZ_BUILD/wine-session/env" ]; then
  shoot
else
  export -f shoot
  export ROOT OUT
  bash tests/wine/session.sh run bash -c shoot
fi
