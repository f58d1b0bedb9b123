#!/usr/bin/env bash
# The player's size and its cost beside the decoder's: the stripped tez.exe
# and the DLLs it imports; the speed of tez.exe's decoder (tez-decode.exe
# under Wine, and the native tez-decode), in seconds of audio per CPU second
# on a 5-minute 320 kbit/s MP3; then the CPU time tez.exe spends playing a
# 30-second MP3 under Wine next to tez-decode.exe decoding the same file under
# Wine and natively. Not a test: it prints figures.
#
#   bash bench/player.sh          (after the Windows and native builds)
#
# TEZ_BUILD: the Windows build tree (default build/windows); a running Wine
# session of it is used, otherwise one is started for the run.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
export TEZ_BUILD=${TEZ_BUILD:-$top/build/windows}
native_decode=${TEZ_NATIVE_DECODE:-$top/build/native/tools/tez-decode}

measure() {
  . "$top/tests/wine/session.sh"
  session_load
  local work exe=$TEZ_BUILD/tez.exe
  work=$(mktemp -d "$TEZ_BUILD/bench-player.XXXXXX")
  x86_64-w64-mingw32-strip -o "$work/tez.exe" "$exe"
  echo "tez.exe stripped: $(stat -c %s "$work/tez.exe") bytes (budget 49152)"
  echo "imports: $(x86_64-w64-mingw32-objdump -p "$exe" | awk '/DLL Name/ {print $3}' | tr '\n' ' ')"

  # The decoders alone: user CPU seconds, the best of three runs.
  sox -m "|sox -n -r 44100 -c 2 -p synth 300 sine 330 sine 495 gain -10" \
    "|sox -n -r 44100 -c 2 -p synth 300 pinknoise gain -24" -b 16 "$work/long.wav"
  lame --quiet -b 320 "$work/long.wav" "$work/long.mp3"
  local wlong="Z:${work//\//\\}\\long"
  realtime() {  # LABEL COMMAND...: the label and the x realtime of the best run
    local label=$1 times=""
    shift
    for _ in 1 2 3; do
      /usr/bin/time -f "%U" -o "$work/run.time" "$@" >/dev/null 2>&1
      times+="$(tail -n 1 "$work/run.time") "
    done
    # shellcheck disable=SC2086
    python3 -c 'import sys; b = min(map(float, sys.argv[2:])); print("%-48s %5.0fx realtime (%.2f s of CPU for 300 s)" % (sys.argv[1], 300 / max(b, 0.01), b))' "$label" $times
  }
  realtime "tez-decode.exe (Wine)" wine "$TEZ_BUILD/tools/tez-decode.exe" "$wlong.mp3" "$wlong.wine.wav"
  if [ -x "$native_decode" ]; then
    realtime "tez-decode (native)" "$native_decode" "$work/long.mp3" "$work/long.native.wav"
    cmp -s "$work/long.native.wav" "$work/long.wine.wav" && echo "the two builds wrote the same samples" \
      || echo "the two builds' samples DIFFER"
  fi
  rm -f "$work"/long.*

  sox -m "|sox -n -r 44100 -c 2 -p synth 30 sine 330 sine 495 gain -10" \
    "|sox -n -r 44100 -c 2 -p synth 30 pinknoise gain -24" -b 16 "$work/music.wav"
  lame --quiet -b 192 "$work/music.wav" "$work/music.mp3"
  local win="Z:${work//\//\\}"

  sound_start "$work/sound" 44100
  TEZ_DRIVER=$TEZ_BUILD/driver.exe
  # tez.exe plays the file through and is closed once the title is idle again.
  /usr/bin/time -f "%U %S %e" -o "$work/tez.time" wine "$exe" "$win\\music.mp3" >/dev/null 2>&1 &
  local pid=$! i t
  sleep 3
  for ((i = 0; i < 60; i++)); do
    t=$(wine "$TEZ_DRIVER" title 2>/dev/null | tr -d '\r')
    [ "$t" = "  0:00 /  0:00" ] && break
    sleep 1
  done
  wine "$TEZ_DRIVER" close >/dev/null 2>&1
  wait "$pid" || true
  sound_stop
  read -r u s e <"$work/tez.time"
  echo "tez.exe playing 30 s of MP3 under Wine: user $u s, system $s s, elapsed $e s"

  /usr/bin/time -f "%U %S %e" -o "$work/dec.time" \
    wine "$TEZ_BUILD/tools/tez-decode.exe" "$win\\music.mp3" "$win\\decoded.wav" >/dev/null 2>&1
  read -r u s e <"$work/dec.time"
  echo "tez-decode.exe on the same file under Wine: user $u s, system $s s, elapsed $e s"
  if [ -x "$native_decode" ]; then
    /usr/bin/time -f "%U %S %e" -o "$work/nat.time" "$native_decode" "$work/music.mp3" "$work/n.wav" >/dev/null
    read -r u s e <"$work/nat.time"
    echo "tez-decode natively: user $u s, system $s s, elapsed $e s"
  fi
  rm -rf "$work"
}

if [ -f "$TEZ_BUILD/wine-session/env" ]; then
  measure
else
  export -f measure
  export top native_decode
  bash "$top/tests/wine/session.sh" run bash -c measure
fi
