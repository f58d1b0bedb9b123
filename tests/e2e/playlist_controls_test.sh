#!/usr/bin/env bash
# The playlist and the controls as a user meets them, with the real tez.exe:
# bad files among good ones, "Next" while paused, the clock of a very short
# file and the pop-up of a very long name. One case per call:
#
#   bash tests/e2e/playlist_controls_test.sh bad_files ROW     a row of BAD_FILES
#   bash tests/e2e/playlist_controls_test.sh next_paused ROW   a row of NEXT_PAUSED
#   bash tests/e2e/playlist_controls_test.sh short_clock
#   bash tests/e2e/playlist_controls_test.sh long_name
#
# A Wine session must be running (tests/wine/session.sh start). Sound is
# checked in the recording: every good file is heard exactly, each frame once.
set -uo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
. "$HERE/../wine/session.sh"
IDLE=$TEZ_IDLE_TITLE
RATE=44100

audio() { python3 "$HERE/app_audio.py" "$@"; }
trim() { sed -e 's/^ *//' -e 's/ *$//' <<<"$1"; }

# The files a row names, made in the work folder: A.wav (1.5 s) and B.wav
# (1 s) name their own frames; text.mp3 holds text; missing*.wav do not exist;
# nothing/ is a folder without a playable file.
make_file() {  # NAME
  case $1 in
    A.wav) audio wav "$WORK/A.wav" A 1.5 ;;
    B.wav) audio wav "$WORK/B.wav" B 1 ;;
    text.mp3) echo "a shopping list, not a song" >"$WORK/text.mp3" ;;
    missing*) ;;
    nothing) mkdir -p "$WORK/nothing/sub" && echo "liner notes" >"$WORK/nothing/sub/notes.txt" ;;
    *) fail "no such test file: $1" ;;
  esac
}

# ---------------------------------------------------------------------------
# One bad file costs only that file. Each row: how the names arrive (the
# command-line argument, one drop at the start, second starts, a drop made
# while the first box is up), the codes of the boxes in order (X: any code),
# and what is heard, in order.
#
#   row | argument | dropped | second starts | dropped while the box is up | boxes | heard
BAD_FILES=(
  "argument_missing_then_drop | missing.wav | | | A.wav | 00000002 | A:66150"
  "drop_text_then_good | | text.mp3 A.wav | | | X | A:66150"
  "middle_of_a_list | | A.wav missing.wav B.wav | | | 00000002 | A:66150 B:44100"
  "empty_folder_then_good | | nothing A.wav | | | 00000002 | A:66150"
  "second_starts | A.wav | | missing.wav B.wav | | 00000002 | A:66150 B:44100"
  "good_dropped_while_the_box_is_up | | missing.wav | | B.wav | 00000002 | B:44100"
  "only_bad_files | | missing1.wav text.mp3 missing2.wav | | | 00000002 X 00000002 |"
)

paths() {  # NAMES...: their Windows paths, one per argument
  local n
  for n in "$@"; do winpath "$WORK/$n"; done
}

case_bad_files() {  # ROW
  local line row= argument dropped handed during boxes heard f
  for line in "${BAD_FILES[@]}"; do
    [ "$(trim "${line%%|*}")" = "$1" ] && row=$line
  done
  [ -n "$row" ] || fail "no row $1"
  IFS='|' read -r _ argument dropped handed during boxes heard <<<"$row"
  argument=$(trim "$argument") dropped=$(trim "$dropped") handed=$(trim "$handed")
  during=$(trim "$during") boxes=$(trim "$boxes") heard=$(trim "$heard")
  # shellcheck disable=SC2086
  for f in $argument $dropped $handed $during; do make_file "$f"; done

  sound_start "$WORK/sound" $RATE
  if [ -n "$argument" ]; then tez_start "$WORK" "$(winpath "$WORK/$argument")"; else tez_start "$WORK"; fi
  driver wait-title ' / ' 20000 >/dev/null || fail "no window"
  local -a list
  # shellcheck disable=SC2086
  [ -z "$dropped" ] || { mapfile -t list < <(paths $dropped); driver drop "${list[@]}" || fail "drop"; }
  local name rc
  for name in $handed; do
    timeout 20 wine "$TEZ_EXE" "$(winpath "$WORK/$name")" >/dev/null 2>&1
    rc=$?
    [ "$rc" -eq 255 ] || fail "second start with $name exited $rc"
  done
  if [ -n "$during" ]; then
    driver box 20000 >/dev/null || fail "no box to drop $during behind"
    # shellcheck disable=SC2086
    mapfile -t list < <(paths $during)
    driver drop "${list[@]}" || fail "drop while the box is up"
  fi
  # Every box in turn, until none comes for 5 s.
  driver boxes 5000 >"$WORK/boxes.txt"
  cat "$WORK/boxes.txt"
  local -a want
  read -r -a want <<<"$boxes"
  local i=0 text shown code
  while IFS=$'\t' read -r text shown; do
    code=${want[$i]:-none}
    [ "$code" = X ] && code='[0-9A-F]{8}'
    [[ "$text" =~ ^File\ error\ =\ $code$ ]] || fail "box $((i + 1)) says [$text], expected code ${want[$i]:-none}"
    # The ended track's clock does not stay up behind the box.
    [ "$shown" = "$IDLE" ] || fail "the title is [$shown] while box $((i + 1)) is up"
    i=$((i + 1))
  done <"$WORK/boxes.txt"
  [ "$i" -eq "${#want[@]}" ] || fail "$i boxes, expected ${#want[@]}"

  # The good files after the bad ones play out, and the list ends idle.
  # shellcheck disable=SC2086
  for ((i = 0; i < 300; i++)); do
    audio check "$SOUND_RECORDING" $heard >/dev/null && break
    sleep 0.1
  done
  wait_title "^$IDLE\$" 20
  driver box 1000 >/dev/null && fail "one more box: $(driver box)"
  tez_running || fail "tez ended"
  tez_close_ok
  sound_stop
  # shellcheck disable=SC2086
  audio check "$SOUND_RECORDING" $heard || fail "recording"
}

# ---------------------------------------------------------------------------
# N or "Next" while paused ends the paused track: the next name starts and is
# heard whole; with none after it the player goes idle.
#
#   row | names (the first as the argument, the rest dropped) | press | heard
NEXT_PAUSED=(
  "key_with_a_next_track | A.wav B.wav | key | A:part B:44100"
  "button_with_a_next_track | A.wav B.wav | button | A:part B:44100"
  "key_on_the_last_track | A.wav | key | A:part"
  "button_on_the_last_track | A.wav | button | A:part"
)

case_next_paused() {  # ROW
  local line row= names press heard f
  for line in "${NEXT_PAUSED[@]}"; do
    [ "$(trim "${line%%|*}")" = "$1" ] && row=$line
  done
  [ -n "$row" ] || fail "no row $1"
  IFS='|' read -r _ names press heard <<<"$row"
  names=$(trim "$names") press=$(trim "$press") heard=$(trim "$heard")
  local -a list
  read -r -a list <<<"$names"
  audio wav "$WORK/A.wav" A 5
  for f in "${list[@]:1}"; do make_file "$f"; done
  sound_start "$WORK/sound" $RATE
  tez_start "$WORK" "$(winpath "$WORK/${list[0]}")"
  wait_title '^  0:01 /  0:05$' 20
  if [ "${#list[@]}" -gt 1 ]; then
    mapfile -t list < <(paths "${list[@]:1}")
    driver drop "${list[@]}" || fail "drop"
  fi
  wait_heard 0.2  # a part of A first
  # Answered presses: when the driver returns, the window has handled them.
  driver key 0x50 || fail "P not answered"
  if [ "$press" = key ]; then
    driver key 0x4E || fail "N not answered"
  else
    driver post 0x0111 2 || fail "Next not posted"  # WM_COMMAND from the "Next" button
  fi
  local i
  # shellcheck disable=SC2086
  for ((i = 0; i < 300; i++)); do
    audio check "$SOUND_RECORDING" $heard >/dev/null && break
    sleep 0.1
  done
  wait_title "^$IDLE\$" 20
  tez_close_ok
  sound_stop
  # shellcheck disable=SC2086
  audio check "$SOUND_RECORDING" $heard || fail "recording"
}

# ---------------------------------------------------------------------------
# Five 0.05 s files in a row: no title ever shows more time than the total
# (the clock counts a half ahead of what is heard, and the silent halves of
# each end).
case_short_clock() {
  audio wav "$WORK/s.wav" A 0.05
  sound_start "$WORK/sound" $RATE
  tez_start "$WORK"
  wait_title "^$IDLE\$" 20
  local s
  s=$(winpath "$WORK/s.wav")
  driver drop "$s" "$s" "$s" "$s" "$s" || fail "drop"
  driver watch-title 6000 >"$WORK/titles.txt"
  cat "$WORK/titles.txt"
  local t title
  while IFS=$'\t' read -r t title; do
    [[ "$title" =~ ^\ *([0-9]+):([0-9]{2})\ /\ +([0-9]+):([0-9]{2})$ ]] || fail "title [$title]"
    ((10#${BASH_REMATCH[1]} * 60 + 10#${BASH_REMATCH[2]} <= 10#${BASH_REMATCH[3]} * 60 + 10#${BASH_REMATCH[4]})) ||
      fail "[$title] at $t ms: more time than the total"
  done <"$WORK/titles.txt"
  wait_title "^$IDLE\$" 20
  tez_close_ok
}

# ---------------------------------------------------------------------------
# A 232-character name: the pop-up stays within about 400 pixels and shows
# the name cut in the middle, its start and its end (track number, extension)
# kept.
case_long_name() {
  local head="07 A very long title" tail="the end, take 3.wav" name
  name=$head
  while [ $((${#name} + ${#tail})) -lt 232 ]; do name="$name, and more"; done
  name=${name:0:$((232 - ${#tail}))}$tail
  [ ${#name} -eq 232 ] || fail "name of ${#name} characters"
  audio wav "$WORK/$name" A 8
  # The work folder's path is too long to stand in front of such a name
  # (MAX_PATH): the file is named through a short link.
  SHORT=$(mktemp -u /tmp/tez-long.XXXXXX)
  ln -s "$WORK" "$SHORT" || fail "link"
  trap 'rm -f "$SHORT"; work_finish' EXIT
  sound_start "$WORK/sound" $RATE
  tez_start "$WORK" "$(winpath "$SHORT/$name")"
  wait_title '^  0:01 /  0:08$' 20
  local texts
  hover_caption
  texts=$(wait_popup 5) || exit 1
  echo "$texts"
  pointer_away
  local rect shown
  rect=$(sed -n 's/^rect\t//p' <<<"$texts")
  shown=$(sed -n 's/^105\t//p' <<<"$texts")
  read -r _ _ pw _ <<<"$rect"
  [ "$pw" -le 420 ] || fail "the pop-up is $pw pixels wide"
  [ "${#shown}" -lt "${#name}" ] || fail "the name is not cut: [$shown]"
  [ "${shown:0:8}" = "${name:0:8}" ] || fail "the start is lost: [$shown]"
  [ "${shown: -${#tail}}" = "$tail" ] || fail "the end is lost: [$shown]"
  tez_close_ok
}

session_load || exit 1
work_start "playlist_controls_$1"
"case_$1" "${@:2}"
echo PASS
