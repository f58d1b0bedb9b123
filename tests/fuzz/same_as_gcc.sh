#!/usr/bin/env bash
# The decoder as clang builds it (the fuzzing build, build/fuzz) against the
# decoder as GCC builds it (the native build, build/native): tez-decode from
# each on every conformance stream must write the same bytes.
#
#   bash tests/fuzz/same_as_gcc.sh [FUZZ_BUILD]
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
fuzz=${1:-$root/build/fuzz}
clang_decode=$fuzz/tools/tez-decode
gcc_decode=$root/build/native/tools/tez-decode
vectors=$root/../shared/vectors
[ -d "$vectors" ] || vectors=${TEZ_SHARED_DIR:-/work/shared}/vectors

[ -x "$clang_decode" ] || { echo "same as gcc: no $clang_decode (tests/fuzz/build.sh makes it)"; exit 1; }
if [ ! -x "$gcc_decode" ]; then
  (cd "$root" && cmake --preset native >/dev/null && cmake --build --preset native --target tez-decode >/dev/null) ||
    { echo "same as gcc: the native tez-decode could not be built"; exit 1; }
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/tez-same-as-gcc.XXXXXX")
trap 'rm -rf "$work"' EXIT
status=0 count=0
for bit in "$vectors"/*.bit; do
  name=$(basename "$bit" .bit)
  "$gcc_decode" "$bit" "$work/gcc.wav" 2>"$work/gcc.log" || { echo "same as gcc: GCC's tez-decode failed on $name"; cat "$work/gcc.log"; status=1; continue; }
  "$clang_decode" "$bit" "$work/clang.wav" 2>"$work/clang.log" || { echo "same as gcc: clang's tez-decode failed on $name"; cat "$work/clang.log"; status=1; continue; }
  if ! cmp -s "$work/gcc.wav" "$work/clang.wav"; then
    echo "same as gcc: $name differs: $(cmp "$work/gcc.wav" "$work/clang.wav" | head -n 1)"
    status=1
  fi
  count=$((count + 1))
done
[ "$count" -gt 0 ] || { echo "same as gcc: no conformance streams in $vectors"; exit 1; }
[ "$status" -eq 0 ] && echo "same as gcc: clang's and GCC's tez-decode agree byte for byte on $count streams"
exit "$status"
