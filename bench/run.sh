#!/usr/bin/env bash
# Decoding speed of tez-decode beside mpg123 (its default decoder and
# --cpu generic) on three generated files of five minutes, and the decoder's
# static memory. Not a test: it prints figures.
#
#   bench/run.sh [path/to/tez-decode]
#
# TEZ_BENCH_CACHE: where the generated files are kept (default build/bench-cache);
# TEZ_BENCH_RUNS: runs per decoder and file, the fastest counts (default 3);
# TEZ_BENCH_CALLGRIND=0 leaves out the instruction counts (they take a few minutes).
set -euo pipefail

top=$(cd "$(dirname "$0")/.." && pwd)
tez=${1:-$top/build/native/tools/tez-decode}
cache=${TEZ_BENCH_CACHE:-$top/build/bench-cache}
runs=${TEZ_BENCH_RUNS:-3}
callgrind=${TEZ_BENCH_CALLGRIND:-1}
seconds=302
cut_seconds=20

for tool in sox lame mpg123 objdump; do
  command -v "$tool" >/dev/null || { echo "bench: $tool is not installed" >&2; exit 1; }
done
[ -x "$tez" ] || { echo "bench: no tez-decode at $tez (build it first: cmake --build --preset native)" >&2; exit 1; }
mkdir -p "$cache"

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

printf 'tez-decode: %s\nmpg123: %s, decoders: %s\nCPU seconds: fewest of %s runs, user + system\n\n' \
  "$tez" "$(mpg123 --version | head -n 1)" "$(mpg123 --list-cpu 2>&1 | sed 's/.*: //' | head -n 1)" "$runs"
printf '%-16s %8s %10s %10s %10s %12s %12s\n' file audio_s tez_x mpg123_x generic_x tez/mpg123 tez/generic
for f in "${files[@]}"; do
  read -r name rate _ <<<"$f"
  mp3=$cache/$name.mp3
  # Audio length from the probe's frame count (CBR: the file-size estimate).
  frames=$("$tez" --info "$mp3" | sed -n 's/.*frames=\([0-9]*\).*/\1/p')
  spf=$([ "$rate" -ge 32000 ] && echo 1152 || echo 576)
  audio=$(awk -v n="$frames" -v s="$spf" -v r="$rate" 'BEGIN { printf "%.1f", n * s / r }')
  # The decoders take turns, so that a change in the machine's load falls on all three.
  t_tez="" t_def="" t_gen=""
  for _ in $(seq "$runs"); do
    t_tez=$(least "$(cpu "$tez" "$mp3" /dev/null)" "$t_tez")
    t_def=$(least "$(cpu mpg123 -q -s --no-gapless "$mp3")" "$t_def")
    t_gen=$(least "$(cpu mpg123 -q -s --no-gapless --cpu generic "$mp3")" "$t_gen")
  done
  awk -v n="$name" -v a="$audio" -v t="$t_tez" -v d="$t_def" -v g="$t_gen" 'BEGIN {
    if (t < 0.001) t = 0.001  # below the clock: a decoder that did nothing
    printf "%-16s %8.1f %10.1f %10.1f %10.1f %12.2f %12.2f\n", n, a, a / t, a / d, a / g, d / t, g / t }'
done

# Instructions per second of audio under callgrind, which do not move with the
# machine's load: on the first 20 s of each file (a CBR file cut by bytes),
# less a run on its first 2 s, so that start-up (tables built, files opened)
# is not counted.
if [ "$callgrind" = 1 ] && command -v valgrind >/dev/null; then
  instructions() {  # command...
    local out
    out=$(mktemp)
    valgrind --tool=callgrind --callgrind-out-file="$out" "$@" >/dev/null 2>&1 || true
    sed -n 's/^summary: *\([0-9]*\).*/\1/p' "$out"
    rm -f "$out"
  }
  printf '\ncallgrind, millions of instructions per audio second (%d s cut less a 2 s cut)\n' "$cut_seconds"
  printf '%-16s %10s %10s %10s %12s %12s\n' file tez mpg123 generic mpg123/tez generic/tez
  for f in "${files[@]}"; do
    read -r name rate opts <<<"$f"
    kbits=${opts##* }
    for s in "$cut_seconds" 2; do
      head -c $((kbits * 125 * s)) "$cache/$name.mp3" >"$cache/$name.cut$s.mp3"
    done
    declare -A ir=()
    for s in "$cut_seconds" 2; do
      cut=$cache/$name.cut$s.mp3
      ir[tez$s]=$(instructions "$tez" "$cut" /dev/null)
      ir[def$s]=$(instructions mpg123 -q -s --no-gapless "$cut")
      ir[gen$s]=$(instructions mpg123 -q -s --no-gapless --cpu generic "$cut")
    done
    awk -v n="$name" -v d="$((cut_seconds - 2))" -v t1="${ir[tez$cut_seconds]}" -v t0="${ir[tez2]}" \
      -v m1="${ir[def$cut_seconds]}" -v m0="${ir[def2]}" -v g1="${ir[gen$cut_seconds]}" -v g0="${ir[gen2]}" 'BEGIN {
      t = (t1 - t0) / d / 1e6; m = (m1 - m0) / d / 1e6; g = (g1 - g0) / d / 1e6
      printf "%-16s %10.2f %10.2f %10.2f %12.2f %12.2f\n", n, t, m, g, m / t, g / t }'
    unset ir
  done
fi

# The decoder's code and table bytes as tez.exe carries it: the decoder sources
# compiled for size by MinGW without the AVX2 copies (TEZ_SOURCE: another
# tree), linked behind a small driver, less the same driver linked alone.
src=${TEZ_SOURCE:-$top}
if command -v x86_64-w64-mingw32-g++ >/dev/null; then
  objs=$(mktemp -d)
  flags=(-std=c++20 -Os -DTEZ_NO_WIDE_KERNELS -ffp-contract=off -fno-math-errno -fno-exceptions -fno-rtti
    -ffunction-sections -I"$src")
  for c in "$src"/mp3/*.cpp; do x86_64-w64-mingw32-g++ "${flags[@]}" -c "$c" -o "$objs/$(basename "$c" .cpp).o"; done
  cat >"$objs/driver.cpp" <<'CPP'
#include "mp3/frame.h"
static unsigned char out[4608];
int main(int argc, char**) {
#ifdef WITH_DECODER
  mp3::BuildPowerTable();
  unsigned char* p = out;
  return mp3::DecodeFrame(p) + argc;
#else
  return argc + out[argc];
#endif
}
CPP
  x86_64-w64-mingw32-g++ "${flags[@]}" -DWITH_DECODER "$objs/driver.cpp" "$objs"/[a-z]*[a-z].o -Wl,--gc-sections -s -o "$objs/with.exe"
  x86_64-w64-mingw32-g++ "${flags[@]}" "$objs/driver.cpp" -Wl,--gc-sections -s -o "$objs/without.exe"
  sections() {  # exe: "code tables state file" in bytes
    x86_64-w64-mingw32-objdump -h "$1" | {
      local code=0 tables=0 state=0 _ name size
      while read -r _ name size _; do
        case $name in
          .text | .pdata | .xdata) code=$((code + 16#$size)) ;;
          .rdata | .data) tables=$((tables + 16#$size)) ;;
          .bss) state=$((state + 16#$size)) ;;
        esac
      done
      echo "$code $tables $state $(stat -c %s "$1")"
    }
  }
  read -r c1 t1 s1 f1 <<<"$(sections "$objs/with.exe")"
  read -r c0 t0 s0 f0 <<<"$(sections "$objs/without.exe")"
  printf '\ndecoder in tez.exe (MinGW -Os, no AVX2 copies): code %d bytes, tables and data %d bytes, file %d bytes; zeroed state %d bytes\n' \
    $((c1 - c0)) $((t1 - t0)) $((f1 - f0)) $((s1 - s0))
  rm -rf "$objs"
fi

# The decoder's static data: its tables (read-only) and its state (written),
# from the object symbols of the decoder library. Inline variables appear in
# every object that uses them and are counted once.
lib=$(dirname "$tez")/../mp3/libtez_mp3.a
if [ -f "$lib" ]; then
  objdump -t -C "$lib" | awk -F'\t' '
    function hex(s,   v, i) { v = 0; for (i = 1; i <= length(s); i++) v = v * 16 + index("0123456789abcdef", substr(s, i, 1)) - 1; return v }
    /file format/ { obj = $0; next }
    $1 ~ / O / {
      n = split($1, f, " "); section = f[n]
      size = hex(substr($2, 1, index($2, " ") - 1)); name = substr($2, index($2, " ") + 1)
      key = ($1 ~ /^[0-9a-f]+ l/) ? obj name : name
      if (key in seen) next
      seen[key] = 1
      if (section ~ /^\.(rodata|data\.rel\.ro)/) ro += size; else rw += size
    }
    END {
      printf "\ndecoder static memory (libtez_mp3.a): tables %d bytes, state %d bytes, together %d bytes (%.1f KiB)\n",
        ro, rw, ro + rw, (ro + rw) / 1024
    }'
fi

# Bytes read by one seek at 10 % and 90 % of a 10-hour file, before and after.
printf '\n'
bash "$top/bench/seek.sh"
echo; bash "$top/bench/drop.sh"  # drop to first sound, under Wine when a session runs
