#!/usr/bin/env bash
# Configures and builds the fuzz preset (clang, libFuzzer) in build/fuzz, or in $1.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
out=${1:-$root/build/fuzz}
command -v clang++ >/dev/null || { echo "clang++ is needed for the fuzz build (Debian: apt-get install clang)"; exit 1; }
cd "$root"
cmake --preset fuzz -B "$out" >/dev/null
cmake --build "$out" -j 6 >/dev/null
