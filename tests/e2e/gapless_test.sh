#!/usr/bin/env bash
# Tracks of one output format played one after the other without a gap, with
# the real tez.exe: the recording of a set cut from one signal is the signal.
# One case per call:
#
#   bash tests/e2e/gapless_test.sh wav_set         three WAV parts: the whole, sample for sample
#   bash tests/e2e/gapless_test.sh mp3_set         lame --nogap parts: within 1 of mpg123's decode of the set
#   bash tests/e2e/gapless_test.sh format_change   stereo then mono: a stop and a new start, each exact
#   bash tests/e2e/gapless_test.sh folder_next     a folder after a track: a stop, then its files joined
#   bash tests/e2e/gapless_test.sh next_at_join    N about the join skips the track heard
#   bash tests/e2e/gapless_test.sh pause_at_join   P about the join pauses what is heard
#
# A Wine session must be running (tests/wine/session.sh start).
set -uo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
. "$HERE/../wine/session.sh"
IDLE=$TEZ_IDLE_TITLE
RATE=44100

set_audio() { python3 "$HERE/gapless_audio.py" "$@"; }
audio() { python3 "$HERE/app_audio.py" "$@"; }

# Drops FILES on the idle player and waits until the list has run out.
play_list() {  # LIMIT_SECONDS FILES...
  local limit=$1 f names=()
  shift
  for f in "$@"; do names+=("$(winpath "$f")"); done
  tez_start "$WORK"
  wait_title "^$IDLE\$" 20
  # Every title until the window has gone.
  driver watch-title $(((limit + 15) * 1000)) '^$' >"$WORK/titles.txt" &
  local watch=$!
  work_remember $watch
  driver drop "${names[@]}" || fail "drop"
  wait_title '/ +0:0[1-9]$' 10
  wait_until "$limit" eval '[ "$(title)" = "$IDLE" ]' || fail "still playing after $limit s"
  tez_close_ok
  wait "$watch"
  sound_stop
}

# The totals the title showed, in order, each once.
totals() { cut -f2 "$WORK/titles.txt" | sed -n 's/.*\/ *//p' | grep -v '^0:00$' | uniq | tr '\n' ' '; }

# 7 s of noise cut at frame counts that are no multiple of a half (8,268
# frames): 2.03 s, 3.01 s and 1.96 s.
case_wav_set() {
  pcm gen "$WORK/whole.wav" --rate $RATE --bits 16 --channels 2 --seconds 7 || fail "gen"
  set_audio split "$WORK/whole.wav" "$WORK/part" 89437 132855 || fail "split"
  sound_start "$WORK/sound" $RATE
  play_list 20 "$WORK/part1.wav" "$WORK/part2.wav" "$WORK/part3.wav"
  set_audio expect "$SOUND_RECORDING" "$WORK/whole.wav" || fail "recording"
  # Each part shown in its turn, from when it is heard.
  [ "$(totals)" = "0:02 0:03 0:02 " ] || fail "totals shown: [$(totals)]"
}

# A gapless set from lame: each part keeps the encoder's delay and padding in
# its LAME tag, which tez cuts, so that the parts join up as mpg123 joins them.
case_mp3_set() {
  command -v lame >/dev/null && command -v mpg123 >/dev/null && command -v sox >/dev/null ||
    fail "sox, lame and mpg123 make the set and its reference"
  sox -n -r $RATE -c 2 -b 16 "$WORK/whole.wav" synth 6 pluck C3 pluck E4 pinknoise vol 0.5 2>/dev/null || fail "sox"
  set_audio split "$WORK/whole.wav" "$WORK/part" 70001 99999 || fail "split"
  (cd "$WORK" && lame --quiet --nogap -b 128 part1.wav part2.wav part3.wav) || fail "lame"
  (cd "$WORK" && mpg123 -q -s part1.mp3 part2.mp3 part3.mp3 >set.raw) || fail "mpg123"
  sound_start "$WORK/sound" $RATE
  play_list 20 "$WORK/part1.mp3" "$WORK/part2.mp3" "$WORK/part3.mp3"
  set_audio expect "$SOUND_RECORDING" --tolerance 1 "$WORK/set.raw" || fail "recording"
}

# Stereo, then two mono tracks: the mono one starts after a stop, and the
# mono one after it follows without one.
case_format_change() {
  pcm gen "$WORK/a.wav" --rate $RATE --bits 16 --channels 2 --seconds 2.01 --seed 1 || fail "gen"
  pcm gen "$WORK/b.wav" --rate $RATE --bits 16 --channels 1 --seconds 1.5 --seed 2 || fail "gen"
  pcm gen "$WORK/c.wav" --rate $RATE --bits 16 --channels 1 --seconds 1.02 --seed 3 || fail "gen"
  sound_start "$WORK/sound" $RATE
  play_list 20 "$WORK/a.wav" "$WORK/b.wav" "$WORK/c.wav"
  set_audio expect "$SOUND_RECORDING" "$WORK/a.wav" --gap "$WORK/b.wav" "$WORK/c.wav" || fail "recording"
}

# A folder after a track: it does not open as a track, so the track plays
# out and the folder's files start after a stop, the two following each other
# without one.
case_folder_next() {
  pcm gen "$WORK/a.wav" --rate $RATE --bits 16 --channels 2 --seconds 1.51 --seed 4 || fail "gen"
  mkdir -p "$WORK/album"
  pcm gen "$WORK/album/1.wav" --rate $RATE --bits 16 --channels 2 --seconds 1.02 --seed 5 || fail "gen"
  pcm gen "$WORK/album/2.wav" --rate $RATE --bits 16 --channels 2 --seconds 1.3 --seed 6 || fail "gen"
  sound_start "$WORK/sound" $RATE
  play_list 20 "$WORK/a.wav" "$WORK/album"
  set_audio expect "$SOUND_RECORDING" "$WORK/a.wav" --gap "$WORK/album/1.wav" "$WORK/album/2.wav" || fail "recording"
}

# Starts A, B and C (tags of app_audio.py) as one list and waits until about
# SECONDS of A have been heard.
start_three() {  # SECONDS
  audio wav "$WORK/a.wav" A 2
  audio wav "$WORK/b.wav" B 2
  audio wav "$WORK/c.wav" C 1
  sound_start "$WORK/sound" $RATE
  tez_start "$WORK"
  wait_title "^$IDLE\$" 20
  driver drop "$(winpath "$WORK/a.wav")" "$(winpath "$WORK/b.wav")" "$(winpath "$WORK/c.wav")" || fail "drop"
  wait_heard "$1"
}

# N about the join: the track heard is skipped. Before the count has passed
# the join that is A (B is heard from its start), after it B; either way
# every other track is heard whole, once. The count passes the join when play
# enters the half that holds it (8,268 frames here), so N in A's last half
# may find B shown and skip it before any of it is heard, the end of A still
# in the buffer going with it.
case_next_at_join() {
  start_three 1.8
  driver key 0x4E || fail "N not answered"
  wait_until 20 eval '[ "$(title)" = "$IDLE" ]' || fail "still playing"
  tez_close_ok
  sound_stop
  audio check "$SOUND_RECORDING" A:part B:88200 C:44100 ||
    audio check "$SOUND_RECORDING" A:88200 B:part C:44100 ||
    audio check "$SOUND_RECORDING" A:79932+ C:44100 || fail "recording"
}

# P about the join and P again: what was heard goes on where it stopped,
# every frame of the three once and in order.
case_pause_at_join() {
  start_three 1.8
  driver key 0x50 || fail "P not answered"
  wait_image Play
  driver key 0x50 || fail "P not answered"
  wait_image Pause
  wait_until 20 eval '[ "$(title)" = "$IDLE" ]' || fail "still playing"
  tez_close_ok
  sound_stop
  audio check "$SOUND_RECORDING" A:88200 B:88200 C:44100 || fail "recording"
}

session_load || exit 1
work_start "gapless_$1"
"case_$1"
