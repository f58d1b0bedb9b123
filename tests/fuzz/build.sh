#!/usr/bin/env bash
# Configures and builds the fuzz preset (clang, libFuzzer) in build/fuzz, or in $1.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
out=${1:-$root/build/fuzz}
command -v clang++ >/dev/null || { echo "clang++ is needed for the fuzz build (Debian: apt-get install clang)"; exit 1; }
cd "$root"
# A tree configured from another source folder (the harnesses once had a
# project of their own) cannot be configured again in place: it is made anew.
if [ -f "$out/CMakeCache.txt" ] && ! grep -qxF "CMAKE_HOME_DIRECTORY:INTERNAL=$root" "$out/CMakeCache.txt"; then
  rm -rf "$out"
fi
cmake --preset fuzz -B "$out" >/dev/null
cmake --build "$out" -j 6 >/dev/null
