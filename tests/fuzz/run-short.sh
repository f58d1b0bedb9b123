#!/usr/bin/env bash
# Short libFuzzer runs of the four harnesses (MP3 path on raw bytes and on
# frames with valid headers, WAV path, Playlist),
# side by side for about a minute by default (seconds as $1), each from the
# seed corpus in a scratch copy. Exits non-zero on any finding;
# the input is kept in build/fuzz/findings/<harness>/ and the log beside it.
# Then the clang-built tez-decode is compared with GCC's (same_as_gcc.sh).
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
seconds=${1:-60}
out=$root/build/fuzz
bash "$root/tests/fuzz/build.sh" "$out" || exit 1

declare -A max_len=([mp3]=16384 [frames]=16384 [wav]=8192 [playlist]=20000)
declare -A pid
for h in mp3 frames wav playlist; do
  work=$out/short/$h
  rm -rf "$work"
  mkdir -p "$work/corpus" "$out/findings/$h"
  cp "$root/tests/fuzz/corpus/$h/"* "$work/corpus/"
  "$out/fuzz_$h" "$work/corpus" -max_total_time="$seconds" -max_len="${max_len[$h]}" -timeout=10 \
    -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$out/findings/$h/" >"$work/log.txt" 2>&1 &
  pid[$h]=$!
done
status=0
for h in mp3 frames wav playlist; do
  wait "${pid[$h]}"
  rc=$?
  log=$out/short/$h/log.txt
  execs=$(grep -E '^stat::number_of_executed_units' "$log" | awk '{print $2}')
  if [ "$rc" -eq 0 ]; then
    echo "fuzz $h: ${execs:-?} runs in ${seconds}s, no finding"
  else
    echo "fuzz $h: FINDING (exit $rc), see $log and $out/findings/$h/"
    grep -E 'ERROR|harness:|runtime error|SUMMARY' "$log" | head -5
    status=1
  fi
done
# The decoder as clang builds it must give GCC's samples exactly.
bash "$root/tests/fuzz/same_as_gcc.sh" "$out" || status=1
exit "$status"
