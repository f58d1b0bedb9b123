#!/usr/bin/env bash
# Names in any script and folders, as users hand them to tez: one case per call.
#
#   bash tests/e2e/names_folders_test.sh CASE      (a Wine session must be running)
#
#   name_command_line | name_second_start | name_drop | name_dialog
#       names in several scripts, emoji included, arrive by one way; each
#       plays, recorded exactly, and the pop-up's name item, read as UTF-16,
#       is the file's name
#   name_long_names
#       36 long names of three-byte characters (about 300 bytes each, 10 KB
#       together) dropped at once all play whole
#   folder_command_line | folder_drop_playing | folder_second_start_playing
#       a folder of files and subfolders (names in other scripts too) plays
#       its WAV files in name order, depth first, without cutting short the
#       track that plays when it arrives
#   folder_empty | bad_format
#       a folder with nothing to play: File error = 00000002; a text file
#       named .mp3: File error = 0000000B
#
# The driver has no UTF-8 code page of its own, so names go to it and come
# back from it as the hex of their UTF-8 bytes.
set -uo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
. "$HERE/../wine/session.sh"
IDLE=$TEZ_IDLE_TITLE
RATE=44100

audio() { python3 "$HERE/app_audio.py" "$@"; }
hex() { printf '%s' "$1" | od -An -tx1 -v | tr -d ' \n'; }
unhex() { printf '%s' "$1" | xxd -r -p; }

NAMES=("中文 日本語 한국어 עברית" "Ελληνικά и русский" "🎵 emoji 😀 ok")
TAGS=(A B C)
SECONDS_OF=(3 4 5)

# Waits until the track of the given length plays.
wait_total() {  # SECONDS
  wait_title "^ +[0-9]+:[0-9]{2} / +0:0$1\$" 20
}

wait_idle() {  # SECONDS
  wait_title "^$IDLE\$" "$1"
}

# Rests on the title bar until the pop-up shows, reads its name item as
# UTF-16 and leaves again; fails unless the name is NAME.
popup_is() {  # NAME
  local attempt got=
  for ((attempt = 0; attempt < 3; attempt++)); do
    hover_caption
    wait_until 3 eval 'got=$(driver popup-item-hex 105) && [ -n "$got" ]' || got=
    pointer_away
    wait_no_popup 5
    [ -n "$got" ] && break
  done
  [ -n "$got" ] || fail "no pop-up for [$1]"
  [ "$got" = "$(hex "$1")" ] || fail "the pop-up shows [$(unhex "$got")], not [$1]"
  echo "pop-up: $1"
}

# The three named WAVs in DIR; NAMED_EXPECT is what their recording must hold.
make_named() {  # DIR
  local k
  mkdir -p "$1"
  NAMED_EXPECT=()
  for k in 0 1 2; do
    audio wav "$1/${NAMES[k]}.wav" "${TAGS[k]}" "${SECONDS_OF[k]}"
    NAMED_EXPECT+=("${TAGS[k]}:$((SECONDS_OF[k] * RATE))")
  done
}

# Each named track in turn: it plays and the pop-up names it; then the list ends.
named_tracks_play() {
  local k
  for k in 0 1 2; do
    wait_total "${SECONDS_OF[k]}"
    popup_is "${NAMES[k]}.wav"
  done
  wait_idle 15
}

second_start() {  # NAME
  timeout 20 wine "$TEZ_EXE" "$1" >/dev/null 2>&1
  local rc=$?
  [ "$rc" -eq 255 ] || fail "second start exited $rc"
}

# ---------------------------------------------------------------------------

case_name_command_line() {
  local k
  make_named "$WORK"
  sound_start "$WORK/sound" $RATE
  for k in 0 1 2; do
    tez_start "$WORK" "$(winpath "$WORK/${NAMES[k]}.wav")"
    wait_total "${SECONDS_OF[k]}"
    popup_is "${NAMES[k]}.wav"
    wait_idle 15
    tez_close_ok
  done
  sound_stop
  audio check "$SOUND_RECORDING" "${NAMED_EXPECT[@]}" || fail "recording"
}

# The first while idle, the others while it plays.
case_name_second_start() {
  local k
  make_named "$WORK"
  sound_start "$WORK/sound" $RATE
  tez_start "$WORK"
  wait_idle 20
  for k in 0 1 2; do second_start "$(winpath "$WORK/${NAMES[k]}.wav")"; done
  named_tracks_play
  tez_close_ok
  sound_stop
  audio check "$SOUND_RECORDING" "${NAMED_EXPECT[@]}" || fail "recording"
}

case_name_drop() {
  local k paths=()
  make_named "$WORK"
  for k in 0 1 2; do paths+=("$(hex "$(winpath "$WORK/${NAMES[k]}.wav")")"); done
  sound_start "$WORK/sound" $RATE
  tez_start "$WORK"
  wait_idle 20
  driver drop-wide "${paths[@]}" || fail "drop"
  named_tracks_play
  tez_close_ok
  sound_stop
  audio check "$SOUND_RECORDING" "${NAMED_EXPECT[@]}" || fail "recording"
}

# Three files chosen in one folder, itself named in other scripts: the
# dialog gives the folder and three bare names.
case_name_dialog() {
  local dir="$WORK/選んだ Ωμέγα" i
  make_named "$dir"
  sound_start "$WORK/sound" $RATE
  tez_start "$WORK"
  wait_idle 20
  client_click 15 14
  wait_dialog Open 10 >/dev/null || exit 1
  # The dialog takes a moment before it answers: the folder is given again
  # until the dialog has entered it, which empties its name field.
  for ((i = 0; i < 5; i++)); do
    wait_until 10 driver dialog-edits >/dev/null || fail "the dialog has no name field"
    driver dialog-open "$(hex "$(winpath "$dir")")" || fail "the dialog's file name field"
    wait_until 3 eval '[ -z "$(driver dialog-edits | head -n 1 | cut -f2-)" ]' && break
  done
  ((i < 5)) || fail "the dialog did not enter $dir"
  driver dialog-open "$(hex "\"${NAMES[0]}.wav\" \"${NAMES[1]}.wav\" \"${NAMES[2]}.wav\"")" ||
    fail "the dialog's file name field"
  named_tracks_play
  tez_close_ok
  sound_stop
  audio check "$SOUND_RECORDING" "${NAMED_EXPECT[@]}" || fail "recording"
}

# Long names of three-byte characters, over the 260 bytes of a MAX_PATH
# counted in bytes, dropped at once: each plays whole, in order.
case_name_long_names() {
  local dir="$WORK/$(printf '音%.0s' $(seq 80))" i name path paths=() expect=()
  local tags=ABCDEFGH
  mkdir -p "$dir"
  for ((i = 0; i < 36; i++)); do
    name=$(printf '%02d' "$i")$(printf '楽%.0s' $(seq 78)).wav
    path=$(winpath "$dir/$name")
    audio wav "$dir/$name" "${tags:i%8:1}" 0.1
    paths+=("$(hex "$path")")
    expect+=("${tags:i%8:1}:4410")
  done
  echo "${#paths[@]} names of $(printf '%s' "$path" | wc -c) bytes"
  sound_start "$WORK/sound" $RATE
  tez_start "$WORK"
  wait_idle 20
  printf '%s\n' "${paths[@]}" >"$WORK/drop.txt"
  driver drop-wide "@$WORK/drop.txt" || fail "drop"
  # The title shows "0:00 / 0:00" for these short tracks as when idle: wait
  # until the recording has been silent a while after the last one.
  pcm wait-quiet "$SOUND_RECORDING" --rate $RATE --quiet 3 --timeout 120 --while-pid "$TEZ_PID" ||
    fail "no end of the sound"
  driver box >/dev/null && fail "a message box: $(driver box)"
  tez_close_ok
  sound_stop
  audio check "$SOUND_RECORDING" "${expect[@]}" || fail "recording"
}

# An album folder; ALBUM_EXPECT is the order its files must be heard in.
make_album() {  # DIR
  local d=$1
  mkdir -p "$d/disc 1/sub" "$d/Disc 2" "$d/empty" "$d/Ω extras"
  audio wav "$d/b.WAV" B 1
  audio wav "$d/A.wav" A 1
  echo "not a track" >"$d/notes.txt"
  echo "not a picture" >"$d/cover.jpg"
  audio wav "$d/disc 1/中文.wav" D 1
  audio wav "$d/disc 1/Ж.wav" C 1
  audio wav "$d/disc 1/sub/z.wav" E 1
  audio wav "$d/Disc 2/a.wav" F 1
  audio wav "$d/Ω extras/🎵.wav" G 1
  ALBUM_EXPECT=(A:44100 B:44100 C:44100 D:44100 E:44100 F:44100 G:44100)
}

case_folder_command_line() {
  make_album "$WORK/Album Ω"
  sound_start "$WORK/sound" $RATE
  tez_start "$WORK" "$(winpath "$WORK/Album Ω")"
  wait_title '^ +0:0[0-9] / +0:01$' 20
  wait_idle 30
  driver box >/dev/null && fail "a message box: $(driver box)"
  tez_close_ok
  sound_stop
  audio check "$SOUND_RECORDING" "${ALBUM_EXPECT[@]}" || fail "recording"
}

# A folder arriving while a track plays: the track plays to its end, then the folder.
folder_while_playing() {  # drop|second-start
  make_album "$WORK/Album Ω"
  audio wav "$WORK/first.wav" H 3
  sound_start "$WORK/sound" $RATE
  tez_start "$WORK" "$(winpath "$WORK/first.wav")"
  wait_total 3
  if [ "$1" = drop ]; then
    driver drop-wide "$(hex "$(winpath "$WORK/Album Ω")")" || fail "drop"
  else
    second_start "$(winpath "$WORK/Album Ω")"
  fi
  wait_title '^ +0:0[0-9] / +0:01$' 20
  wait_idle 30
  driver box >/dev/null && fail "a message box: $(driver box)"
  tez_close_ok
  sound_stop
  audio check "$SOUND_RECORDING" H:132300 "${ALBUM_EXPECT[@]}" || fail "recording"
}

case_folder_drop_playing() { folder_while_playing drop; }
case_folder_second_start_playing() { folder_while_playing second-start; }

# Box TEXT shows; after OK tez runs on, idle.
expect_box() {  # TEXT
  local text
  text=$(driver box 20000) || fail "no message box"
  [ "$text" = "$1" ] || fail "box says [$text], not [$1]"
  driver box-ok
  wait_idle 5
  sleep 1
  driver box >/dev/null && fail "the box is still there"
  tez_running || fail "tez ended"
}

case_folder_empty() {
  mkdir -p "$WORK/nothing here/sub/deeper"
  echo "words" >"$WORK/nothing here/notes.txt"
  echo "words" >"$WORK/nothing here/sub/a.mp3.txt"
  sound_start "$WORK/sound" $RATE
  tez_start "$WORK" "$(winpath "$WORK/nothing here")"
  expect_box "File error = 00000002"
  tez_close_ok
  sound_stop
}

case_bad_format() {
  echo "only words, no frames" >"$WORK/text.mp3"
  sound_start "$WORK/sound" $RATE
  tez_start "$WORK" "$(winpath "$WORK/text.mp3")"
  expect_box "File error = 0000000B"
  tez_close_ok
  sound_stop
}

session_load || exit 1
work_start "names_$1"
"case_$1"
