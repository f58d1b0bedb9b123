#!/usr/bin/env bash
# Installs what tez needs to build and test on Debian 12, skipping what is
# already there, then builds the native and the Windows presets.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  cmake make g++ libgtest-dev                    # native build and unit tests
  g++-mingw-w64-x86-64                           # the Windows build
  wine wine64 fonts-wine fonts-liberation        # running tez.exe
  xvfb xdotool x11-utils imagemagick             # a private display, input, screenshots
  pulseaudio pulseaudio-utils sox                # a private sound server and recording
  lame mpg123                                    # MP3 fixtures and the reference decoder
  xxd                                            # names as hex between the tests and the driver
  clang libclang-rt-14-dev                       # fuzzing and sanitizers
  stress-ng                                      # the playback-under-load test
  python3
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if ((${#missing[@]})); then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo=sudo
  echo "setup: installing ${missing[*]}"
  $sudo apt-get update -q
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# The builds speak only when they fail, and once before the first build of a
# tree, which takes a few minutes.
jobs=$(nproc)
mkdir -p build
log=build/setup.log
: >"$log"
for preset in native windows; do
  [ -f "build/$preset/CMakeCache.txt" ] || echo "setup: first build of the $preset preset, a few minutes (log: $log)"
  { cmake --preset "$preset" && cmake --build --preset "$preset" -j "$jobs"; } >>"$log" 2>&1 ||
    { tail -n 40 "$log" >&2; echo "setup: building $preset failed (log: $log)" >&2; exit 1; }
done
echo "setup: everything is installed and built"
