#!/usr/bin/env bash
# The long libFuzzer run: the four harnesses at once, each with JOBS worker
# processes for SECONDS of wall time (default 1800 s x 2 workers, one CPU-hour
# per harness). Corpora grow in build/fuzz/long/<harness>/corpus, seeded from
# tests/fuzz/corpus; findings go to build/fuzz/findings/<harness>/.
#   tests/fuzz/run-long.sh [SECONDS] [JOBS]
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
seconds=${1:-1800}
jobs=${2:-2}
out=$root/build/fuzz
bash "$root/tests/fuzz/build.sh" "$out" || exit 1

declare -A max_len=([mp3]=16384 [frames]=16384 [wav]=8192 [playlist]=20000)
pids=()
for h in mp3 frames wav playlist; do
  work=$out/long/$h
  mkdir -p "$work/corpus" "$out/findings/$h"
  cp -n "$root/tests/fuzz/corpus/$h/"* "$work/corpus/"
  # -fork keeps going after a finding and records each one.
  (cd "$work" && exec "$out/fuzz_$h" "$work/corpus" -fork="$jobs" -ignore_crashes=1 -ignore_timeouts=1 \
    -max_total_time="$seconds" -max_len="${max_len[$h]}" -timeout=10 -rss_limit_mb=2048 \
    -artifact_prefix="$out/findings/$h/" >"$work/log.txt" 2>&1) &
  pids+=($!)
done
echo "long run: pids ${pids[*]}, logs in $out/long/*/log.txt"
wait "${pids[@]}"
for h in mp3 frames wav playlist; do
  last=$(grep -E '^#[0-9]+:' "$out/long/$h/log.txt" | tail -1)
  found=$(find "$out/findings/$h" -type f \( -name 'crash-*' -o -name 'timeout-*' -o -name 'oom-*' -o -name 'leak-*' \) | wc -l)
  echo "fuzz $h: $last; findings kept: $found"
done
