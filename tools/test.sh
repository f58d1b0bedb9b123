#!/usr/bin/env bash
# Sets up (tools/setup.sh) and runs every test: the native suite, the native
# suite again under AddressSanitizer and UndefinedBehaviorSanitizer, short
# fuzzing runs, the threaded streaming test under ThreadSanitizer, and the
# Windows-side and end-to-end tests under Wine on a private display and sound
# server. Ends with one line counting all tests (each fuzz and ThreadSanitizer
# run counts as one).
set -uo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh || { echo "setup failed"; echo "0% tests passed, 1 tests failed out of 1"; exit 1; }

mkdir -p build
passed=0
failed=0
status=0

# Runs one ctest preset, keeping its log, and adds its counts to the totals.
run_ctest() {
  local preset=$1 log=build/ctest-$1.log
  ctest --preset "$preset" 2>&1 | tee "$log"
  local rc=${PIPESTATUS[0]}
  local line
  line=$(grep -E 'tests passed, [0-9]+ tests? failed out of [0-9]+' "$log" | tail -n 1)
  if [ -n "$line" ]; then
    local total fails
    fails=$(sed -E 's/.* ([0-9]+) tests? failed out of ([0-9]+).*/\1/' <<<"$line")
    total=$(sed -E 's/.* ([0-9]+) tests? failed out of ([0-9]+).*/\2/' <<<"$line")
    passed=$((passed + total - fails))
    failed=$((failed + fails))
  elif [ "$rc" -ne 0 ]; then
    failed=$((failed + 1))
  fi
  [ "$rc" -eq 0 ] || status=1
}

run_ctest native

cmake --preset native-asan >/dev/null && cmake --build --preset native-asan -j "$(nproc)" \
  && run_ctest native-asan || { failed=$((failed + 1)); status=1; }

# Short libFuzzer runs (clang): the four harnesses side by side for a minute.
if bash tests/fuzz/run-short.sh 60; then passed=$((passed + 1)); else failed=$((failed + 1)); status=1; fi
# The streaming cycle on real threads under ThreadSanitizer.
if bash tests/native/run-tsan.sh; then passed=$((passed + 1)); else failed=$((failed + 1)); status=1; fi

if bash tests/wine/session.sh start; then
  # The session's processes are stopped however this script ends.
  trap 'bash tests/wine/session.sh stop' EXIT
  run_ctest windows
else
  echo "the Wine session could not be started"
  failed=$((failed + 1))
  status=1
fi

# One summary over all suites, in CTest's own words.
total=$((passed + failed))
percent=0
[ "$total" -eq 0 ] || percent=$((100 * passed / total))
echo
echo "All suites: native, native-asan, fuzz, tsan, windows (ctest logs in build/ctest-*.log)"
echo "$percent% tests passed, $failed tests failed out of $total"
exit "$status"
