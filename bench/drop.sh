#!/usr/bin/env bash
# Time from a drop to the first sound under Wine: a tree of 1,000 files (100
# folders of 10) and one of 10,000 (1,000 folders of 10), beside the drop of
# the same first file alone, which costs the same driver start and sound
# latency. Not a test: it prints figures. Needs a running Wine session of the
# Windows build (bash tests/wine/session.sh start).
#
#   bash bench/drop.sh
#
# TEZ_BENCH_RUNS: drops per tree, the median counts (default 3).
set -uo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
export TEZ_BUILD=${TEZ_BUILD:-$top/build/windows}
. "$top/tests/wine/session.sh"
session_load 2>/dev/null || { echo "bench: no Wine session of $TEZ_BUILD running (bash tests/wine/session.sh start)"; exit 0; }
runs=${TEZ_BENCH_RUNS:-3}
cache=$TEZ_BUILD/bench-drop
rate=44100

# The trees are kept: the first file of each is a real WAV, the others are
# never opened before the first sound and hold one byte.
tree() {  # FOLDERS
  local dir=$cache/tree$1
  [ -f "$dir/.made" ] && { echo "$dir"; return; }
  rm -rf "$dir"
  python3 - "$dir" "$1" <<'PY'
import os, sys
root, folders = sys.argv[1], int(sys.argv[2])
for d in range(folders):
    os.makedirs(f"{root}/d{d:04}")
    for f in range(10):
        open(f"{root}/d{d:04}/f{f:02}.wav", "wb").write(b"x")
PY
  python3 "$top/tests/e2e/app_audio.py" wav "$dir/d0000/f00.wav" A 2 "$rate"
  touch "$dir/.made"
  echo "$dir"
}

# Milliseconds from just before the drop to the first sound in the recording.
drop_once() {  # PATH
  local work ms
  work=$(mktemp -d "$cache/run.XXXXXX")
  sound_start "$work" "$rate" || return 1
  tez_start "$work"
  driver wait-title "^$TEZ_IDLE_TITLE\$" 30000 >/dev/null || { tez_kill; sound_stop; return 1; }
  ms=$(python3 - "$SOUND_RECORDING" "$TEZ_DRIVER" "$(winpath "$1")" <<'PY'
import os, subprocess, sys, time
rec, driver, path = sys.argv[1:]
t0 = time.monotonic()
subprocess.run(["wine", driver, "drop", path], stderr=subprocess.DEVNULL, check=True)
pos = 0
while time.monotonic() - t0 < 60:
    size = os.path.getsize(rec)
    if size > pos:
        with open(rec, "rb") as f:
            f.seek(pos)
            if f.read(size - pos).strip(b"\0"):
                print(round((time.monotonic() - t0) * 1000))
                sys.exit(0)
        pos = size
    time.sleep(0.002)
sys.exit(1)
PY
  )
  local rc=$?
  tez_close
  tez_wait 10 >/dev/null || tez_kill
  sound_stop
  rm -rf "$work"
  [ "$rc" -eq 0 ] && echo "$ms"
}

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

measure() {  # LABEL PATH
  local i all=()
  for ((i = 0; i < runs; i++)); do all+=("$(drop_once "$2")"); done
  printf '%-34s %6s ms   (runs: %s)\n' "$1" "$(printf '%s\n' "${all[@]}" | median)" "${all[*]}"
}

mkdir -p "$cache"
small=$(tree 100)
large=$(tree 1000)
echo "drop to first sound under Wine (median of $runs)"
measure "one file (the peer)" "$small/d0000/f00.wav"
measure "tree of 1,000 files in 100 folders" "$small"
measure "tree of 10,000 files in 1,000 folders" "$large"
