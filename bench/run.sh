#!/usr/bin/env bash
# The decoder tez.exe ships, beside mpg123 (its default decoder and --cpu
# generic) and minimp3 (-O2, its SSE path), on three generated files of five
# minutes: CPU time of the native
# tez-decode and of the Windows tez-decode.exe under Wine (the objects and the
# LTO link of tez.exe); callgrind instructions per audio second by stage; and
# tez.exe's bytes by part. Not a test: it prints figures.
#
#   bench/run.sh [NATIVE_TEZ_DECODE [WINDOWS_BUILD]]
#
# Defaults: build/native/tools/tez-decode and build/windows. The Wine figures
# use a running session of the Windows build (tests/wine/session.sh start) and
# are left out without one.
# TEZ_BENCH_CACHE: where the generated files are kept (default build/bench-cache);
# TEZ_BENCH_RUNS: runs per decoder and file, the fastest counts (default 5);
# TEZ_BENCH_CALLGRIND=0 leaves out the instruction counts (they take a few minutes);
# TEZ_MINIMP3: the peer's header (default ../shared/peers/minimp3.h beside the
# repository); without it minimp3 is left out.
set -euo pipefail

top=$(cd "$(dirname "$0")/.." && pwd)
tez=${1:-$top/build/native/tools/tez-decode}
windows=${2:-$top/build/windows}
cache=${TEZ_BENCH_CACHE:-$top/build/bench-cache}
runs=${TEZ_BENCH_RUNS:-5}
callgrind=${TEZ_BENCH_CALLGRIND:-1}
seconds=302
cut_seconds=20

for tool in sox lame mpg123; do
  command -v "$tool" >/dev/null || { echo "bench: $tool is not installed" >&2; exit 1; }
done
[ -x "$tez" ] || { echo "bench: no tez-decode at $tez (build it first: cmake --build --preset native)" >&2; exit 1; }
mkdir -p "$cache"

# minimp3, a peer to time and nothing more (bench/minimp3_decode.c), built
# here with -O2: on x86-64 it takes its SSE path by itself.
minimp3_header=${TEZ_MINIMP3:-$top/../shared/peers/minimp3.h}
minimp3=""
if [ -f "$minimp3_header" ] && command -v cc >/dev/null; then
  cc -O2 -I"$(dirname "$minimp3_header")" -o "$cache/minimp3_decode" "$top/bench/minimp3_decode.c" &&
    minimp3=$cache/minimp3_decode
fi

# The Windows tez-decode under Wine, when the build has a running session.
wine_decode=""
if [ -x "$windows/tools/tez-decode.exe" ] && TEZ_BUILD=$windows bash "$top/tests/wine/session.sh" status >/dev/null 2>&1; then
  set -a
  # shellcheck disable=SC1091
  . "$windows/wine-session/env"
  set +a
  wine_decode=$windows/tools/tez-decode.exe
fi
winpath() { echo "Z:${1//\//\\}"; }

# Two tones, pink noise and white-noise bursts gated at 3 Hz, whose attacks
# make the encoder switch to short blocks.
signal() {  # rate, output
  local part="|sox -n -r $1 -c 2 -p synth $seconds"
  sox -m "$part sine 330 sine 495 gain -10" "$part pinknoise gain -24" \
    "$part whitenoise synth $seconds square amod 3 gain -8" -b 16 "$2"
}

# name, rate, lame options
files=(
  "js128_44k 44100 -m j -b 128"
  "js320_44k 44100 -m j -b 320"
  "mpeg2_js64_22k 22050 -m j -b 64"
)

for f in "${files[@]}"; do
  read -r name rate opts <<<"$f"
  mp3=$cache/$name.mp3
  [ -s "$mp3" ] && continue
  echo "bench: making $mp3" >&2
  signal "$rate" "$cache/$name.wav"
  khz=$(awk "BEGIN { print $rate / 1000 }")
  # shellcheck disable=SC2086
  lame --quiet --resample "$khz" $opts "$cache/$name.wav" "$mp3.part"
  mv "$mp3.part" "$mp3"
  rm -f "$cache/$name.wav"
done

# CPU seconds (user + system) of one run of the command.
cpu() {
  local t
  t=$( { TIMEFORMAT='%3U %3S'; time "$@" >/dev/null 2>&1; } 2>&1 )
  awk '{ printf "%.3f", $1 + $2 }' <<<"$t"
}
least() { awk -v a="$1" -v b="$2" 'BEGIN { print (b == "" || a < b) ? a : b }'; }

printf 'tez-decode: %s\ntez-decode.exe: %s\nmpg123: %s, decoders: %s\nminimp3: %s\n' "$tez" "${wine_decode:-(no Wine session: left out)}" \
  "$(mpg123 --version | head -n 1)" "$(mpg123 --list-cpu 2>&1 | sed 's/.*: //' | head -n 1)" \
  "${minimp3:-(no $minimp3_header: left out)}"
printf 'Seconds of audio per CPU second (user + system), the fastest of %s runs; the ratios are tez over the peer\n\n' "$runs"
printf '%-16s %7s %8s %8s %8s %8s %8s %9s %9s %9s %9s %9s %9s\n' file audio_s native wine mpg123 generic minimp3 \
  nat/mpg nat/gen nat/mm3 wine/mpg wine/gen wine/mm3
for f in "${files[@]}"; do
  read -r name rate _ <<<"$f"
  mp3=$cache/$name.mp3
  # Audio length from the probe's frame count (CBR: the file-size estimate).
  frames=$("$tez" --info "$mp3" | sed -n 's/.*frames=\([0-9]*\).*/\1/p')
  spf=$([ "$rate" -ge 32000 ] && echo 1152 || echo 576)
  audio=$(awk -v n="$frames" -v s="$spf" -v r="$rate" 'BEGIN { printf "%.1f", n * s / r }')
  # The decoders take turns, so that a change in the machine's load falls on all of them.
  t_tez="" t_wine="" t_def="" t_gen="" t_mm3=""
  for _ in $(seq "$runs"); do
    t_tez=$(least "$(cpu "$tez" "$mp3" /dev/null)" "$t_tez")
    [ -z "$wine_decode" ] || t_wine=$(least "$(cpu wine "$wine_decode" "$(winpath "$mp3")" nul)" "$t_wine")
    t_def=$(least "$(cpu mpg123 -q -s --no-gapless "$mp3")" "$t_def")
    t_gen=$(least "$(cpu mpg123 -q -s --no-gapless --cpu generic "$mp3")" "$t_gen")
    [ -z "$minimp3" ] || t_mm3=$(least "$(cpu "$minimp3" "$mp3")" "$t_mm3")
  done
  awk -v n="$name" -v a="$audio" -v t="$t_tez" -v w="$t_wine" -v d="$t_def" -v g="$t_gen" -v m="$t_mm3" 'BEGIN {
    if (t < 0.001) t = 0.001  # below the clock: a decoder that did nothing
    if (w == "") { ws = "-"; wd = "-"; wg = "-" } else { ws = sprintf("%.1f", a / w); wd = sprintf("%.2f", d / w); wg = sprintf("%.2f", g / w) }
    if (m == "") { ms = "-"; nm = "-"; wm = "-" } else {
      ms = sprintf("%.1f", a / m); nm = sprintf("%.2f", m / t); wm = w == "" ? "-" : sprintf("%.2f", m / w) }
    printf "%-16s %7.1f %8.1f %8s %8.1f %8.1f %8s %9.2f %9.2f %9s %9s %9s %9s\n", n, a, a / t, ws, a / d, a / g, ms,
      d / t, g / t, nm, wd, wg, wm }'
done

# Instructions per second of audio under callgrind, which do not move with the
# machine's load: on the first 20 s of each file (a CBR file cut by bytes),
# less a run on its first 2 s, so that start-up (tables built, files opened)
# is not counted. The stages are told apart by the source of each
# instruction (the stages are inlined into the frame driver); the native
# tez-decode carries the line tables for it.
if [ "$callgrind" = 1 ] && command -v valgrind >/dev/null && command -v callgrind_annotate >/dev/null; then
  by_stage() {  # callgrind output: "huffman requantise imdct synthesis frame other" instructions
    callgrind_annotate --inclusive=no --auto=no --threshold=100 "$1" 2>/dev/null | awk '
      /^ *[0-9,]+ +\(/ && !/PROGRAM TOTALS/ {
        n = $1; gsub(",", "", n); where = $0; sub(/^ *[0-9,]+ +\([^)]*\) +/, "", where)
        s = "other"
        if (where ~ /synthesis\.cpp|Synthesize|Dct</) s = "synthesis"
        else if (where ~ /hybrid\.cpp|LongBlocks|NinePoint|LoadLanes|StoreLanes|ShortBlock|AliasReduce|TransformSubbands/) s = "imdct"
        else if (where ~ /huffman\.cpp|BitStream/) s = "huffman"
        else if (where ~ /requantise\.cpp|joint_stereo\.cpp|stages\.h|StereoLines|Requantise/) s = "requantise"
        else if (where ~ /frame\.cpp|side_info\.cpp|scale_factors\.cpp|bit_reader\.h/) s = "frame"
        c[s] += n
      }
      END { printf "%d %d %d %d %d %d\n", c["huffman"], c["requantise"], c["imdct"], c["synthesis"], c["frame"], c["other"] }'
  }
  printf '\ncallgrind, millions of instructions per audio second (%d s cut less a 2 s cut)\n' "$cut_seconds"
  printf '%-16s %8s %8s %8s %8s %8s %8s %8s %9s %9s %9s\n' file huffman requant imdct synth frame other tez mpg123 generic minimp3
  for f in "${files[@]}"; do
    read -r name rate opts <<<"$f"
    kbits=${opts##* }
    declare -A ir=() st=()
    for s in "$cut_seconds" 2; do
      cut=$cache/$name.cut$s.mp3
      head -c $((kbits * 125 * s)) "$cache/$name.mp3" >"$cut"
      out=$(mktemp)
      valgrind --tool=callgrind --callgrind-out-file="$out" "$tez" "$cut" /dev/null >/dev/null 2>&1 || true
      st[$s]=$(by_stage "$out")
      ir[tez$s]=$(sed -n 's/^summary: *\([0-9]*\).*/\1/p' "$out")
      for d in def gen; do
        opt=$([ $d = gen ] && echo "--cpu generic" || true)
        # shellcheck disable=SC2086
        valgrind --tool=callgrind --callgrind-out-file="$out" mpg123 -q -s --no-gapless $opt "$cut" >/dev/null 2>&1 || true
        ir[$d$s]=$(sed -n 's/^summary: *\([0-9]*\).*/\1/p' "$out")
      done
      ir[mm3$s]=""
      if [ -n "$minimp3" ]; then
        valgrind --tool=callgrind --callgrind-out-file="$out" "$minimp3" "$cut" >/dev/null 2>&1 || true
        ir[mm3$s]=$(sed -n 's/^summary: *\([0-9]*\).*/\1/p' "$out")
      fi
      rm -f "$out"
    done
    awk -v n="$name" -v d="$((cut_seconds - 2))" -v a="${st[$cut_seconds]}" -v b="${st[2]}" \
      -v t1="${ir[tez$cut_seconds]}" -v t0="${ir[tez2]}" -v m1="${ir[def$cut_seconds]}" -v m0="${ir[def2]}" \
      -v g1="${ir[gen$cut_seconds]}" -v g0="${ir[gen2]}" -v x1="${ir[mm3$cut_seconds]}" -v x0="${ir[mm32]}" 'BEGIN {
      split(a, x, " "); split(b, y, " ")
      printf "%-16s", n
      for (i = 1; i <= 6; i++) printf " %8.2f", (x[i] - y[i]) / d / 1e6
      printf " %8.2f %9.2f %9.2f", (t1 - t0) / d / 1e6, (m1 - m0) / d / 1e6, (g1 - g0) / d / 1e6
      if (x1 == "" || x0 == "") printf " %9s\n", "-"; else printf " %9.2f\n", (x1 - x0) / d / 1e6 }'
    unset ir st
  done
fi

# tez.exe's bytes by part: the link of the Windows build again, unstripped,
# its symbols sorted by address and each given the bytes to the next; code
# and constants told apart by the start of the constants (.rdata), the parts
# by namespace. The imports, the resources and the initialised data are the
# .rsrc section's input sections in the link map.
exe=$windows/tez.exe
link=$windows/shell/CMakeFiles/tez.dir/link.txt
if [ -f "$exe" ] && [ -f "$link" ] && command -v x86_64-w64-mingw32-nm >/dev/null && command -v python3 >/dev/null; then
  work=$(mktemp -d)
  (cd "$windows/shell" && sed "s| -s | |; s|-o [^ ]*tez.exe|-o $work/tez.exe|; s|-Map=[^ ]*|-Map=$work/tez.map|" "$link" | bash >/dev/null 2>&1)
  [ -f "$work/tez.exe" ] || echo "bench: the unstripped link failed" >&2
  if [ -f "$work/tez.exe" ]; then
    python3 - "$exe" "$work/tez.exe" "$work/tez.map" <<'PY'
import re, subprocess, sys
exe, full, map_file = sys.argv[1:]
dump = lambda *a: subprocess.run(["x86_64-w64-mingw32-objdump", *a], check=True, capture_output=True, text=True).stdout
headers = int(re.search(r"^SizeOfHeaders\s+([0-9a-f]+)", dump("-p", exe), re.M).group(1), 16)
sections = {f[1]: int(f[2], 16) for f in (l.split() for l in dump("-h", exe).splitlines()) if len(f) >= 7 and f[0].isdigit()}
text = [f for f in (l.split() for l in dump("-h", full).splitlines()) if len(f) >= 7 and f[1] == ".text"][0]
tsize, tstart = int(text[2], 16), int(text[3], 16)
nm = subprocess.run(["x86_64-w64-mingw32-nm", "-n", "-C", full], check=True, capture_output=True, text=True).stdout
symbols, rdata = [], None
for line in nm.splitlines():
    m = re.match(r"([0-9a-f]+) ([tTrR]) (.*)", line)
    if not m:
        continue
    a = int(m.group(1), 16)
    if tstart <= a < tstart + tsize:
        if m.group(3) == ".rdata" and rdata is None:
            rdata = a
        symbols.append((a, m.group(3)))
parts = {}
for i, (a, name) in enumerate(symbols):
    size = (symbols[i + 1][0] if i + 1 < len(symbols) else tstart + tsize) - a
    data = rdata is not None and a >= rdata
    if name.startswith("mp3::") or "_ZN3mp3" in name:
        part = "decoder tables" if data else "decoder code"
    elif name.startswith("engine::") or "StreamingEntry" in name or "_ZN6engine" in name:
        part = "engine"
    elif name.startswith("shell::") or name == "TezStart" or "_ZN5shell" in name:
        part = "shell"
    elif name.startswith("ui::") or "_ZN2ui" in name:
        part = "ui"
    else:
        part = "other constants" if data else "run-time code"
    parts[part] = parts.get(part, 0) + size
rsrc = {"imports": 0, "resources": 0, "initialised data": 0}
inside = False
for line in open(map_file):
    # Only the input sections laid out in the output section .rsrc (the map
    # lists the discarded ones too).
    if re.match(r"^\S", line):
        inside = line.startswith(".rsrc")
    if not inside:
        continue
    m = re.match(r" (\.rsrc|\.idata\$[2-7]|\.data)\S*\s+0x[0-9a-f]+\s+0x([0-9a-f]+)", line)
    if m:
        key = "resources" if m.group(1) == ".rsrc" else "imports" if m.group(1).startswith(".idata") else "initialised data"
        rsrc[key] += int(m.group(2), 16)
rsrc["imports"] += 20  # the descriptor that ends the list, written by the script
import os
print(f"\ntez.exe: {os.path.getsize(exe)} bytes; sections {' '.join(f'{k} {v}' for k, v in sections.items())}, sum {sum(sections.values())}")
print(f"  {'headers':<18} {headers:6d}")
for k in ("decoder code", "decoder tables", "engine", "shell", "ui", "run-time code", "other constants"):
    print(f"  {k:<18} {parts.get(k, 0):6d}")
for k, v in rsrc.items():
    print(f"  {k:<18} {v:6d}")
print(f"  {'relocations':<18} {sections.get('.reloc', 0):6d}")
PY
  fi
  rm -rf "$work"
fi

# Bytes read by one seek at 10 % and 90 % of a 10-hour file, before and after.
printf '\n'
bash "$top/bench/seek.sh"
echo; bash "$top/bench/drop.sh"  # drop to first sound, under Wine when a session runs
