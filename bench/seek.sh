#!/usr/bin/env bash
# The cost of one seek in long MP3 files: 1 and 10 hours of 128 kbit/s, built
# by repeating one minute that lame encoded, sought by SeekToClick at 10 % and
# 90 %: the bytes read (the seek and the restart's refill) and the time,
# before (every seek walking the headers from the start), after (the frame
# placed by computation) and walking from the frame index (as a VBR file
# would, once a first walk has filled it). Natively, and under Wine when a
# Wine session of the Windows build is running (tests/wine/session.sh start).
# Not a test: it prints figures (the fastest of RUNS, with the file in the
# page cache).
#
#   bash bench/seek.sh            (after the native build, and the Windows one for Wine)
#
# TEZ_BENCH_CACHE: where the generated files are kept (default build/bench-cache);
# TEZ_BENCH_RUNS: runs per click (default 3).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cache=${TEZ_BENCH_CACHE:-$top/build/bench-cache}
runs=${TEZ_BENCH_RUNS:-3}
native=$top/build/native
windows=${TEZ_BUILD:-$top/build/windows}

for tool in sox lame; do
  command -v "$tool" >/dev/null || { echo "bench: $tool is not installed" >&2; exit 1; }
done
[ -f "$native/engine/libtez_engine.a" ] || { echo "bench: build the native preset first" >&2; exit 1; }
mkdir -p "$cache"

minute=$cache/seek_minute.mp3
if [ ! -s "$minute" ]; then
  sox -m "|sox -n -r 44100 -c 2 -p synth 60 sine 330 sine 495 gain -10" \
    "|sox -n -r 44100 -c 2 -p synth 60 pinknoise gain -24" -b 16 "$cache/seek_minute.wav"
  # No Xing frame: the copies follow one another as plain frames.
  lame --quiet -t --cbr -b 128 "$cache/seek_minute.wav" "$minute.part"
  mv "$minute.part" "$minute"
  rm -f "$cache/seek_minute.wav"
fi
for hours in 1 10; do
  long=$cache/seek_${hours}h.mp3
  [ -s "$long" ] && continue
  echo "bench: making $long" >&2
  for ((i = 0; i < hours * 60; i++)); do cat "$minute"; done >"$long.part"
  mv "$long.part" "$long"
done

mkdir -p "$cache/bin"
# Both ways into the file are wrapped, so that seek_walk counts what they read;
# the scripted device stands in for the sound card. (--wrap does not reach
# into LTO: the Windows libraries are linked from their plain code.)
wrap=(-Wl,--wrap=_ZN6engine11ReadBytesAtERNS_9MediaFileEjPvj -Wl,--wrap=_ZN6engine9ReadBytesERNS_9MediaFileEPvj)
g++ -std=c++20 -O2 -I"$top" -I"$top/tests/native" "$top/bench/seek_walk.cpp" "$top/tests/native/scripted_device.cpp" \
  "$native/engine/libtez_engine.a" "$native/mp3/libtez_mp3.a" "${wrap[@]}" -o "$cache/bin/seek_walk"
echo "native:"
for hours in 1 10; do
  cat "$cache/seek_${hours}h.mp3" >/dev/null  # into the page cache
  "$cache/bin/seek_walk" "$cache/seek_${hours}h.mp3" "$runs"
done

if [ -f "$windows/engine/libtez_engine.a" ] && [ -f "$windows/wine-session/env" ]; then
  . "$top/tests/wine/session.sh"
  if session_load 2>/dev/null; then
    x86_64-w64-mingw32-g++-posix -std=c++20 -O2 -I"$top" -I"$top/tests/native" "$top/bench/seek_walk.cpp" \
      "$top/tests/native/scripted_device.cpp" "$windows/engine/libtez_engine.a" "$windows/mp3/libtez_mp3.a" \
      "${wrap[@]}" -fno-lto -static -o "$cache/bin/seek_walk.exe"
    echo "under Wine:"
    for hours in 1 10; do
      wine "$cache/bin/seek_walk.exe" "Z:${cache//\//\\}\\seek_${hours}h.mp3" "$runs" | tr -d '\r'
    done
    exit 0
  fi
fi
echo "(no Wine session of $windows running: no figures under Wine)"
