#!/usr/bin/env bash
# Configures and builds the libFuzzer harnesses with clang in build/fuzz (or $1).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
out=${1:-$root/build/fuzz}
command -v clang++ >/dev/null || { echo "clang++ is needed for the fuzz build (Debian: apt-get install clang)"; exit 1; }
cmake -S "$root/tests/fuzz" -B "$out" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build "$out" -j "$(nproc)" >/dev/null
