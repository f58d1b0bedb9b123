#!/usr/bin/env bash
# Files arriving as Windows users open them: one case per call.
#
#   bash tests/e2e/arrivals_test.sh CASE      (a Wine session must be running)
#
#   starts_while_playing | starts_none_running | starts_while_starting
#       many starts at the same moment (the file manager's Open on a
#       selection): 20 while a track plays, 5 with no tez running, 15 while
#       the first is still starting; every file is heard exactly once and
#       every start but one exits 255
#   long_mp3_path     an MP3 whose path is 264 bytes plays
#   send_to           several quoted names on one command line play in order
#   bare_and_quoted   names as Windows passes them, quoted only where they
#                     hold a blank: a bare, a quoted and a bare name from the
#                     first start, two bare names from a second start
#   bare_with_blank   one bare name with a blank, unquoted, is one name: from
#                     the first start and from a second start
#   held_for_writing  a file another program holds open for writing plays
#   rename_playing    the playing file is renamed by another program, and
#                     plays on to its end
#   shrink_playing    the playing file is cut short by another program: it
#                     ends where its data ends, without a box
#   dropped_tree      a dropped tree of 3,000 files in 100 folders is all
#                     enqueued: skipping 2,999 times reaches its last file
#   roots_between_files
#       a dropped drive root (M:\) and a folder\ between two files play, and
#       the file after them too
#   relative_second_start
#       a second start with a name relative to its own folder
set -uo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
. "$HERE/../wine/session.sh"
IDLE=$TEZ_IDLE_TITLE
RATE=44100
TAGS=ABCDEFGHIJKLMNOPQRSTUVWXYZabcde

audio() { python3 "$HERE/app_audio.py" "$@"; }
hex() { printf '%s' "$1" | od -An -tx1 -v | tr -d ' \n'; }

wait_idle() { wait_title "^$IDLE\$" "$1"; }

# Plays until the recording has been quiet QUIET s after sound; fails on a box.
heard_all() {  # LIMIT QUIET
  pcm wait-quiet "$SOUND_RECORDING" --rate $RATE --quiet "$2" --timeout "$1" --while-pid "$TEZ_PID" ||
    fail "no end of the sound"
  driver box >/dev/null && fail "a message box: $(driver box)"
}

# N short self-naming WAVs DIR/fK.wav, K from FIRST; EXPECT is what they make.
make_tracks() {  # DIR FIRST N SECONDS
  local k
  mkdir -p "$1"
  EXPECT=()
  for ((k = $2; k < $2 + $3; k++)); do
    audio wav "$1/f$k.wav" "${TAGS:k:1}" "$4"
    EXPECT+=("${TAGS:k:1}:$(python3 -c "print(int($4 * $RATE))")")
  done
}

# Starts tez on each file at once, in the background; STARTS holds the PIDs.
start_all() {  # FILE...
  local f
  STARTS=()
  for f in "$@"; do
    PULSE_LATENCY_MSEC=150 wine "$TEZ_EXE" "$(winpath "$f")" >/dev/null 2>&1 &
    STARTS+=($!)
    work_remember $!
  done
}

# Waits for the starts to end; all but KEEP of them must exit 255. The one
# still running (when KEEP is 1) becomes TEZ_PID.
starts_end() {  # KEEP
  local pid rc left=() ended=0 keep=$1
  wait_until 120 eval 'left=(); for pid in "${STARTS[@]}"; do pid_alive "$pid" && left+=("$pid"); done; [ ${#left[@]} -le $keep ]' ||
    fail "${#left[@]} starts still run"
  for pid in "${STARTS[@]}"; do
    if pid_alive "$pid"; then
      TEZ_PID=$pid
      continue
    fi
    wait "$pid"
    rc=$?
    [ "$rc" -eq 255 ] || fail "a second start exited $rc"
    ended=$((ended + 1))
  done
  echo "$ended starts handed over and exited 255"
}

# ---------------------------------------------------------------------------

case_starts_while_playing() {
  make_tracks "$WORK" 0 21 0.5
  audio wav "$WORK/f0.wav" A 3
  EXPECT[0]=A:132300
  sound_start "$WORK/sound" $RATE
  tez_start "$WORK" "$(winpath "$WORK/f0.wav")"
  wait_title '^ +0:0[0-9] / +0:03$' 20
  local k files=()
  for ((k = 1; k <= 20; k++)); do files+=("$WORK/f$k.wav"); done
  start_all "${files[@]}"
  starts_end 0
  heard_all 120 3
  tez_close_ok
  sound_stop
  audio once "$SOUND_RECORDING" "${EXPECT[@]}" || fail "recording"
}

case_starts_none_running() {
  make_tracks "$WORK" 0 5 0.5
  sound_start "$WORK/sound" $RATE
  start_all "$WORK"/f{0..4}.wav
  starts_end 1
  heard_all 120 3
  tez_close_ok
  sound_stop
  audio once "$SOUND_RECORDING" "${EXPECT[@]}" || fail "recording"
}

# The first start is given a moment to claim the instance, no more: the 15
# come while it is still making its window and opening the sound device.
case_starts_while_starting() {
  make_tracks "$WORK" 0 16 0.5
  sound_start "$WORK/sound" $RATE
  tez_start "$WORK" "$(winpath "$WORK/f0.wav")"
  local first=$TEZ_PID k files=()
  work_remember "$first"
  for ((k = 1; k <= 15; k++)); do files+=("$WORK/f$k.wav"); done
  start_all "${files[@]}"
  STARTS+=("$first")
  starts_end 1
  heard_all 120 3
  tez_close_ok
  sound_stop
  audio once "$SOUND_RECORDING" "${EXPECT[@]}" || fail "recording"
}

# A folder of 40 three-byte characters inside the work folder, and a file
# name that brings the whole path to 264 bytes.
case_long_mp3_path() {
  command -v lame >/dev/null || fail "lame is needed to make the MP3"
  local dir name path prefix
  dir="$WORK/$(printf '音%.0s' $(seq 40))"
  mkdir -p "$dir"
  prefix=$(printf '%s' "$(winpath "$dir")\\" | wc -c)
  [ "$prefix" -lt 250 ] || fail "the work folder is too deep for a 264-byte path"
  name=$(printf 'x%.0s' $(seq $((264 - prefix - 4))))
  path=$(winpath "$dir/$name.mp3")
  [ "$(printf '%s' "$path" | wc -c)" -eq 264 ] || fail "the path is not 264 bytes"
  audio tone "$WORK/t.wav" 2
  lame --quiet -b 128 "$WORK/t.wav" "$dir/$name.mp3" || fail "lame"
  sound_start "$WORK/sound" $RATE
  tez_start "$WORK" "$path"
  wait_title '^ +0:0[0-9] / +0:02$' 20
  heard_all 30 2
  tez_close_ok
  sound_stop
  [ -n "$(tr -d '\0' <"$SOUND_RECORDING" | head -c 1)" ] || fail "nothing was heard"
}

# Send To: the names each in quotes, blanks in them, on one command line.
case_send_to() {
  local k
  mkdir -p "$WORK/my music"
  EXPECT=()
  for k in 0 1 2; do
    audio wav "$WORK/my music/track ${TAGS:k:1}.wav" "${TAGS:k:1}" 0.5
    EXPECT+=("${TAGS:k:1}:22050")
  done
  sound_start "$WORK/sound" $RATE
  # Wine quotes each argument that holds a blank: "a" "b" "c".
  tez_start "$WORK" "$(winpath "$WORK/my music/track A.wav")" "$(winpath "$WORK/my music/track B.wav")" \
    "$(winpath "$WORK/my music/track C.wav")"
  heard_all 60 3
  tez_close_ok
  sound_stop
  audio check "$SOUND_RECORDING" "${EXPECT[@]}" || fail "recording"
}

# Send To and a drop on the icon quote only the names that hold a blank, as
# Wine does for its arguments: a "b c" c, then d e from a second start.
case_bare_and_quoted() {
  mkdir -p "$WORK/my music"
  audio wav "$WORK/a.wav" A 1
  audio wav "$WORK/my music/b c.wav" B 0.5
  audio wav "$WORK/c.wav" C 0.5
  audio wav "$WORK/d.wav" D 0.5
  audio wav "$WORK/e.wav" E 0.5
  sound_start "$WORK/sound" $RATE
  tez_start "$WORK" "$(winpath "$WORK/a.wav")" "$(winpath "$WORK/my music/b c.wav")" "$(winpath "$WORK/c.wav")"
  wait_title '^ +0:0[0-9] / +0:01$' 20
  timeout 20 wine "$TEZ_EXE" "$(winpath "$WORK/d.wav")" "$(winpath "$WORK/e.wav")" >/dev/null 2>&1
  [ $? -eq 255 ] || fail "the second start did not exit with 0xFFFFFFFF"
  heard_all 60 3
  tez_close_ok
  sound_stop
  audio check "$SOUND_RECORDING" A:44100 B:22050 C:22050 D:22050 E:22050 || fail "recording"
}

# A line that is one name, blanks and all, unquoted (as a script or a
# shortcut may pass it), through cmd, which hands its line on as it is.
case_bare_with_blank() {
  mkdir -p "$WORK/my music"
  audio wav "$WORK/my music/a b.wav" A 1
  audio wav "$WORK/my music/c d.wav" B 0.5
  sound_start "$WORK/sound" $RATE
  PULSE_LATENCY_MSEC=150 wine cmd /c "$(winpath "$TEZ_EXE") $(winpath "$WORK/my music/a b.wav")" \
    >"$WORK/tez.out" 2>"$WORK/tez.err" &
  TEZ_PID=$!
  TEZ_DIR=$WORK
  wait_title '^ +0:0[0-9] / +0:01$' 20
  timeout 20 wine cmd /c "$(winpath "$TEZ_EXE") $(winpath "$WORK/my music/c d.wav")" >/dev/null 2>&1
  [ $? -eq 255 ] || fail "the second start did not exit with 0xFFFFFFFF"
  heard_all 60 3
  tez_close_ok
  sound_stop
  audio check "$SOUND_RECORDING" A:44100 B:22050 || fail "recording"
}

case_held_for_writing() {
  audio wav "$WORK/download.wav" A 2
  sound_start "$WORK/sound" $RATE
  wine "$TEZ_DRIVER" hold "$(winpath "$WORK/download.wav")" 60000 >"$WORK/hold.out" 2>/dev/null &
  work_remember $!
  wait_until 20 grep -q held "$WORK/hold.out" || fail "the file was not held: $(cat "$WORK/hold.out")"
  tez_start "$WORK" "$(winpath "$WORK/download.wav")"
  wait_title '^ +0:0[0-9] / +0:02$' 20
  heard_all 30 2
  tez_close_ok
  sound_stop
  audio check "$SOUND_RECORDING" A:88200 || fail "recording"
}

case_rename_playing() {
  audio wav "$WORK/playing.wav" A 4
  sound_start "$WORK/sound" $RATE
  tez_start "$WORK" "$(winpath "$WORK/playing.wav")"
  wait_title '^ +0:0[0-9] / +0:04$' 20
  local said
  said=$(driver rename "$(winpath "$WORK/playing.wav")" "$(winpath "$WORK/renamed.wav")") ||
    fail "the rename was refused with $said"
  [ -f "$WORK/renamed.wav" ] && [ ! -e "$WORK/playing.wav" ] || fail "the file was not renamed"
  heard_all 30 2
  tez_close_ok
  sound_stop
  audio check "$SOUND_RECORDING" A:176400 || fail "recording"
}

# Cut to 2 s of its 4 while its first second plays, well before the player
# has read that far.
case_shrink_playing() {
  audio wav "$WORK/cut.wav" A 4
  sound_start "$WORK/sound" $RATE
  tez_start "$WORK" "$(winpath "$WORK/cut.wav")"
  wait_title '^ +0:00 / +0:04$' 20
  python3 -c 'import os, sys; os.truncate(sys.argv[1], 44 + 88200 * 4)' "$WORK/cut.wav" || fail "truncate"
  wait_idle 20
  heard_all 30 2
  tez_close_ok
  sound_stop
  audio check "$SOUND_RECORDING" A:88200 || fail "recording"
}

# 3,000 files in 100 folders: the first and the last are heard, the others
# are 3 s of silence (8-bit mono at 8 kHz, small), long enough that none ends
# by itself while N is pressed 2,999 times. Each press ends the track that
# plays, or, while one hands over, skips the next: the last press reaches the
# last file only if every file is in the list, once.
case_dropped_tree() {
  local tree=$WORK/tree
  python3 - "$tree" <<'PY' || fail "the tree"
import os, sys, wave
root = sys.argv[1]
for d in range(100):
    os.makedirs(f"{root}/d{d:03}")
    for f in range(30):
        with wave.open(f"{root}/d{d:03}/f{f:02}.wav", "wb") as w:
            w.setnchannels(1)
            w.setsampwidth(1)
            w.setframerate(8000)
            w.writeframes(b"\x80" * 24000)
PY
  audio wav "$tree/d000/f00.wav" A 3
  audio wav "$tree/d099/f29.wav" B 1
  sound_start "$WORK/sound" $RATE
  tez_start "$WORK"
  wait_idle 20
  driver drop "$(winpath "$tree")" || fail "drop"
  wait_title '^ +0:01 / +0:03$' 20
  driver keys 0x4E 2999 || fail "the keys"
  wait_title '^ +0:0[0-9] / +0:01$' 30
  wait_idle 20
  heard_all 30 2
  tez_close_ok
  sound_stop
  audio check "$SOUND_RECORDING" A:part B:44100 || fail "recording"
}

# M: is a drive of the test's own Wine prefix, mapped to a folder of WORK.
case_roots_between_files() {
  local drive=$WINEPREFIX/dosdevices/m:
  [ -e "$drive" ] && [ ! -L "$drive" ] && fail "$drive is not a link"
  mkdir -p "$WORK/drive/sub" "$WORK/folder"
  audio wav "$WORK/first.wav" A 0.5
  audio wav "$WORK/drive/b.wav" B 0.5
  audio wav "$WORK/drive/sub/c.wav" C 0.5
  audio wav "$WORK/folder/d.wav" D 0.5
  audio wav "$WORK/last.wav" E 0.5
  ln -sfn "$WORK/drive" "$drive"
  trap 'rm -f "$drive"; work_finish' EXIT
  sound_start "$WORK/sound" $RATE
  tez_start "$WORK"
  wait_idle 20
  driver drop "$(winpath "$WORK/first.wav")" 'M:\' "$(winpath "$WORK/folder")\\" "$(winpath "$WORK/last.wav")" ||
    fail "drop"
  heard_all 60 3
  tez_close_ok
  sound_stop
  audio check "$SOUND_RECORDING" A:22050 B:22050 C:22050 D:22050 E:22050 || fail "recording"
}

case_relative_second_start() {
  mkdir -p "$WORK/elsewhere"
  audio wav "$WORK/elsewhere/song.wav" A 1
  sound_start "$WORK/sound" $RATE
  tez_start "$WORK"
  wait_idle 20
  (cd "$WORK/elsewhere" && timeout 30 wine "$TEZ_EXE" song.wav >/dev/null 2>&1)
  local rc=$?
  [ "$rc" -eq 255 ] || fail "the second start exited $rc"
  heard_all 30 2
  tez_close_ok
  sound_stop
  audio check "$SOUND_RECORDING" A:44100 || fail "recording"
}

session_load || exit 1
work_start "arrivals_$1"
"case_$1"
