#!/usr/bin/env bash
# The player's size and its cost beside the decoder's and beside a bare window
# program: the stripped tez.exe and the DLLs it imports; the speed of tez.exe's
# decoder (tez-decode.exe under Wine, and the native tez-decode), in seconds of
# audio per CPU second on a 5-minute 320 kbit/s MP3; then, side by side in one
# run under Wine, tez.exe and bench/bare_window.cpp (a window and its message
# loop, nothing else): CPU over 20 s with nothing to play, start-up to the
# window (the median of 5), resident memory idle and playing; and tez's own
# threads' CPU (the window thread and the streaming thread: Wine names its own
# threads, tez's keep the process's name) from 0:01 to the end of a 30-second
# MP3, next to tez-decode.exe decoding the same file under Wine and natively.
# Not a test: it prints figures, which move with the machine's load.
#
#   bash bench/player.sh          (after the Windows and native builds)
#
# TEZ_BUILD: the Windows build tree (default build/windows); a running Wine
# session of it is used, otherwise one is started for the run. TEZ_EXE: the
# tez.exe measured (default $TEZ_BUILD/tez.exe), to set another build beside.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
export TEZ_BUILD=${TEZ_BUILD:-$top/build/windows}
native_decode=${TEZ_NATIVE_DECODE:-$top/build/native/tools/tez-decode}

measure() {
  . "$top/tests/wine/session.sh"
  session_load
  local work exe=${TEZ_EXE:-$TEZ_BUILD/tez.exe}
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

  # The bare window program, built here as tez is: cross-compiled, -O2.
  x86_64-w64-mingw32-g++ -O2 -s -mwindows -o "$work/bare_window.exe" "$top/bench/bare_window.cpp"
  local bare=$work/bare_window.exe

  sound_start "$work/sound" 44100
  TEZ_DRIVER=$TEZ_BUILD/driver.exe
  # The process's CPU seconds (all its threads, or those named NAME) and its
  # resident memory, from /proc: the Wine process is the one `wine` was started as.
  proc() {  # cpu PID | own PID NAME | rss PID
    python3 - "$@" <<'PY'
import glob, sys
what, pid = sys.argv[1], sys.argv[2]
if what == "rss":
    kb = [l.split()[1] for l in open(f"/proc/{pid}/status") if l.startswith("VmRSS:")][0]
    print(f"{int(kb) / 1024:.1f}")
else:
    ns = 0
    for task in glob.glob(f"/proc/{pid}/task/*"):
        try:
            if what == "own" and open(f"{task}/comm").read().strip() != sys.argv[3]:
                continue
            ns += int(open(f"{task}/schedstat").read().split()[0])
        except OSError:
            pass  # a thread that ended meanwhile
    print(f"{ns / 1e9:.3f}")
PY
  }
  # The session's wineserver's CPU seconds: what a program's messages and
  # timers cost it (nothing else runs in the session meanwhile).
  server_cpu() {
    local s
    s=$(cat "$TEZ_SESSION/wineserver.pid" 2>/dev/null || true)
    if [ -n "$s" ] && [ -d "/proc/$s" ]; then proc cpu "$s"; else echo 0; fi
  }
  # Starts EXE under Wine and waits until its window, titled as TITLE_REGEX,
  # is on the screen: the milliseconds that took in STARTED_MS, its PID in TEZ_PID.
  started() {  # TITLE_REGEX EXE ARGS...
    local title=$1 t0
    shift
    t0=$(date +%s%N)
    wine "$@" >/dev/null 2>&1 &
    TEZ_PID=$!
    python3 - "$title" <<'PY' || return 1
import subprocess, sys, time
end = time.monotonic() + 30
while time.monotonic() < end:
    r = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", sys.argv[1]], capture_output=True)
    if r.returncode == 0 and r.stdout.strip():
        sys.exit(0)
    time.sleep(0.002)
sys.exit(1)
PY
    STARTED_MS=$((($(date +%s%N) - t0) / 1000000))
  }
  # The CPU seconds of the process's first thread, tez's window thread.
  thread_cpu() { awk '{ printf "%.3f", $1 / 1e9 }' "/proc/$1/task/$1/schedstat"; }
  closed() {
    wine "$TEZ_DRIVER" close >/dev/null 2>&1
    wait "$TEZ_PID" || true
  }
  local tez_title='^ +[0-9hm:]+ / +[0-9hm:]+$' bare_title='^bare window$'
  local -A starts=() idle=() served=() rss=()
  local name i
  for name in tez bare; do
    local prog=$exe title=$tez_title
    [ $name = bare ] && prog=$bare title=$bare_title
    for ((i = 0; i < 5; i++)); do
      started "$title" "$prog" || { echo "bench: no window for $prog" >&2; return 1; }
      starts[$name]+="$STARTED_MS "
      closed
    done
    # Nothing to play: 20 s from 2 s after the window.
    started "$title" "$prog"
    sleep 2
    local c0 w0
    c0=$(proc cpu "$TEZ_PID") w0=$(server_cpu)
    sleep 20
    idle[$name]=$(awk -v a="$c0" -v b="$(proc cpu "$TEZ_PID")" 'BEGIN { printf "%.3f", b - a }')
    served[$name]=$(awk -v a="$w0" -v b="$(server_cpu)" 'BEGIN { printf "%.3f", b - a }')
    rss[$name]=$(proc rss "$TEZ_PID")
    closed
  done
  median() { tr ' ' '\n' <<<"$1" | grep . | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

  # Playing: from the first shown second to the end, tez's own threads; the
  # resident memory at 0:10.
  started "$tez_title" "$exe" "$win\\music.mp3"
  local t own0 own1 main0 main1 playing_rss=""
  for ((i = 0; i < 600; i++)); do
    t=$(wine "$TEZ_DRIVER" title 2>/dev/null | tr -d '\r')
    [[ "$t" =~ ^\ +0:0[1-9] ]] && break
    sleep 0.05
  done
  own0=$(proc own "$TEZ_PID" tez.exe) main0=$(thread_cpu "$TEZ_PID")
  for ((i = 0; i < 120; i++)); do
    t=$(wine "$TEZ_DRIVER" title 2>/dev/null | tr -d '\r')
    [ -z "$playing_rss" ] && [[ "$t" =~ ^\ +0:1[0-9] ]] && playing_rss=$(proc rss "$TEZ_PID")
    [ "$t" = "  0:00 /  0:00" ] && break
    sleep 0.5
  done
  own1=$(proc own "$TEZ_PID" tez.exe) main1=$(thread_cpu "$TEZ_PID")
  closed
  sound_stop

  printf '\n%-44s %12s %12s\n' "under Wine, side by side" tez.exe "bare window"
  printf '%-44s %12s %12s\n' "CPU over 20 s with nothing to play, s" "${idle[tez]}" "${idle[bare]}"
  printf '%-44s %12s %12s\n' "  the wineserver's CPU meanwhile, s" "${served[tez]}" "${served[bare]}"
  printf '%-44s %12s %12s\n' "start-up to the window, ms (median of 5)" "$(median "${starts[tez]}")" "$(median "${starts[bare]}")"
  printf '%-44s %12s %12s\n' "resident memory idle, MB" "${rss[tez]}" "${rss[bare]}"
  printf '%-44s %12s %12s\n' "resident memory playing (at 0:10), MB" "${playing_rss:--}" "-"
  echo "  (start-up runs: tez ${starts[tez]}; bare ${starts[bare]})"
  awk -v a="$own0" -v b="$own1" -v m0="$main0" -v m1="$main1" 'BEGIN {
    printf "\ntez.exe playing 30 s of MP3, its own threads from 0:01 to the end: %.3f s of CPU (window thread %.3f s, streaming thread %.3f s)\n", b - a, m1 - m0, (b - a) - (m1 - m0) }'
  /usr/bin/time -f "%U %S %e" -o "$work/dec.time" \
    wine "$TEZ_BUILD/tools/tez-decode.exe" "$win\\music.mp3" "$win\\decoded.wav" >/dev/null 2>&1
  read -r u s e <"$work/dec.time"
  echo "tez-decode.exe on the same file under Wine: user $u s, system $s s, elapsed $e s"
  awk -v o="$own1" -v a="$own0" -v u="$u" -v s="$s" 'BEGIN {
    printf "tez.exe own threads over the decode alone under Wine: %.2f (goal: 2 at most)\n", (o - a) / (u + s) }'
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
