#!/usr/bin/env bash
# The application driven as a user would: one case per call.
#
#   bash tests/e2e/app_test.sh CASE      (a Wine session must be running)
#
# State is read through driver.exe (title, geometry, message boxes), sound
# through the recording sink, and input goes in through xdotool. The case's
# work folder (recording, screenshots) under $TEZ_BUILD/tests/e2e/work is kept
# when it fails, or with KEEP=1.
set -uo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
. "$HERE/../wine/session.sh"
IDLE=$TEZ_IDLE_TITLE
RATE=44100
HALF_FRAMES=8268  # one HalfBuffer of 44.1 kHz 16-bit stereo: 3/16 s rounded to 8 bytes

audio() { python3 "$HERE/app_audio.py" "$@"; }

key() { client_keys "$@"; }
click() { client_click "$@"; }


# Waits until the title shows a track: a clock whose total is not 0:00.
wait_playing() {  # SECONDS
  wait_title '^ +[0-9]+:[0-9]{2} / +([0-9]+:[0-9][1-9]|[0-9]+:[1-9][0-9]|[1-9][0-9]*:[0-9]{2}|[0-9]+h[0-9]*m?)$' "$1"
}

# Waits until the sound has played and the list has run out.
play_through() {  # SECONDS
  wait_playing 10
  wait_until "$1" eval '[ "$(title)" = "$IDLE" ]' || fail "still playing after $1 s"
}

# ---------------------------------------------------------------------------

case_idle() {
  sound_start "$WORK/sound" $RATE
  tez_start "$WORK"
  wait_title "^$IDLE\$" 20
  read -r wx wy ww wh cx cy cw ch top < <(driver geometry)
  [ "$cw $ch" = "154 24" ] || fail "client area $cw x $ch"
  [ "$top" = 1 ] || fail "not top-most"
  # x = screen width - floor(3 w / 2), y = floor(85 h / 256)
  [ "$wx" -eq $((1024 - 3 * ww / 2)) ] || fail "window x $wx for width $ww"
  [ "$wy" -eq $((85 * wh / 256)) ] || fail "window y $wy for height $wh"
  wait_image Folder
  wait_shot 10 "$WORK/client.png" python3 "$HERE/app_shot.py" next "$WORK/client.png" ||
    fail "Next does not show NextImage"
  # shellcheck disable=SC2016
  wait_until 10 eval 'import -window root "$WORK/screen.png" &&
    convert "$WORK/screen.png" -crop "24x22+$wx+$wy" +repage "$WORK/caption.png" &&
    python3 "$HERE/app_shot.py" icon "$WORK/caption.png"' || fail "icon"
  # Whatever an idle player might play has a second to be heard.
  sleep 1
  tez_close_ok
  sound_stop
  [ -z "$(audio levels "$SOUND_RECORDING" $RATE | tr -d ' 0')" ] || fail "something played"
}

case_wav() {
  audio wav "$WORK/a.wav" A 2
  sound_start "$WORK/sound" $RATE
  tez_start "$WORK" "$(winpath "$WORK/a.wav")"
  wait_title '^ +0:0[0-9] / +0:02$' 20
  wait_image Pause
  play_through 10
  wait_image Folder
  tez_close_ok
  sound_stop
  audio check "$SOUND_RECORDING" A:88200 || fail "recording"
}

case_missing_file() {
  sound_start "$WORK/sound" $RATE
  tez_start "$WORK" "$(winpath "$WORK/no such file.wav")"
  local text
  text=$(wait_box 20) || exit 1
  [ "$text" = "File error = 00000002" ] || fail "box says [$text]"
  driver box-ok
  wait_no_box 10
  tez_running || fail "tez ended"
  [ "$(title)" = "$IDLE" ] || fail "title [$(title)]"
  # The list was cleared: a file dropped now is the only one played.
  audio wav "$WORK/a.wav" A 1
  driver drop "$(winpath "$WORK/a.wav")"
  play_through 10
  tez_close_ok
  sound_stop
  audio check "$SOUND_RECORDING" A:44100 || fail "recording"
}

case_drop_idle() {
  audio wav "$WORK/a.wav" A 1.5
  audio wav "$WORK/b.wav" B 1
  mkdir -p "$WORK/other dir"
  mv "$WORK/b.wav" "$WORK/other dir/b.wav"
  sound_start "$WORK/sound" $RATE
  tez_start "$WORK"
  wait_title "^$IDLE\$" 20
  driver drop "$(winpath "$WORK/a.wav")" "$(winpath "$WORK/other dir/b.wav")"
  play_through 15
  tez_close_ok
  sound_stop
  audio check "$SOUND_RECORDING" A:66150 B:44100 || fail "recording"
}

# Starts tez playing FILE and waits until the title shows it playing.
start_playing() {  # FILE
  tez_start "$WORK" "$(winpath "$1")"
  wait_playing 20
}

case_pause() {
  audio wav "$WORK/a.wav" A 4
  sound_start "$WORK/sound" $RATE
  start_playing "$WORK/a.wav"
  wait_heard 1  # a second of A before the pause
  key p
  wait_image Play
  local t1 t2
  # The last half event before the stop may still set the clock.
  sleep 0.5
  t1=$(title)
  # Nothing to wait for: the clock must not move in a second.
  sleep 1
  t2=$(title)
  [ "$t1" = "$t2" ] || fail "the clock ran while paused: [$t1] then [$t2]"
  key p
  wait_image Pause
  key p p  # pause and resume at once
  play_through 10
  tez_close_ok
  sound_stop
  # Every sample once, in order: the pauses only add silence.
  audio check "$SOUND_RECORDING" A:176400 || fail "recording"
}

case_next() {
  audio wav "$WORK/a.wav" A 5
  audio wav "$WORK/b.wav" B 1
  sound_start "$WORK/sound" $RATE
  start_playing "$WORK/a.wav"
  driver drop "$(winpath "$WORK/b.wav")"
  wait_heard 1  # a part of A first
  key n
  play_through 10
  tez_close_ok
  sound_stop
  audio check "$SOUND_RECORDING" A:part B:44100 || fail "recording"
}

case_next_last_and_paused() {
  audio wav "$WORK/a.wav" A 5
  sound_start "$WORK/sound" $RATE
  start_playing "$WORK/a.wav"
  wait_heard 0.2  # a part of A first
  key p
  wait_image Play
  key n  # paused on the last track: it ends and the list clears
  wait_title "^$IDLE\$" 5
  tez_close_ok
  sound_stop
  audio check "$SOUND_RECORDING" A:part || fail "recording"
}

case_invert() {
  audio wav "$WORK/a.wav" A 3
  sound_start "$WORK/sound" $RATE
  start_playing "$WORK/a.wav"
  wait_heard 1  # a second of A as it is
  key i
  play_through 10
  tez_close_ok
  sound_stop
  audio check "$SOUND_RECORDING" A:132300 --invert-half $HALF_FRAMES || fail "recording"
}

case_volume_keys() {
  audio tone "$WORK/tone.wav" 12
  sound_start "$WORK/sound" $RATE
  start_playing "$WORK/tone.wav"
  # Each volume is held a second, so that the recording shows it steady.
  wait_heard 1
  key Up  # full volume stays full
  sleep 1
  key Down
  sleep 1
  key Down
  sleep 1
  local k=()
  for ((i = 0; i < 70; i++)); do k+=(Down); done
  key "${k[@]}"  # clamps at -6400
  sleep 1
  key Up
  sleep 1
  tez_close_ok
  sound_stop
  audio volumes "$SOUND_RECORDING" $RATE 32767 0 -100 -200 -6400 -6300 || fail "levels"
}

case_volume_clicks() {
  audio tone "$WORK/tone.wav" 14
  sound_start "$WORK/sound" $RATE
  start_playing "$WORK/tone.wav"
  wait_heard 1  # each volume is held a second, so that the recording shows it steady
  local at
  # (69, 10) right after -3200: a click left of the gauge must change nothing.
  for at in "110 10" "69 10" "151 10" "150 10" "71 10" "70 21"; do
    click $at
    sleep 1
  done
  tez_close_ok
  sound_stop
  audio volumes "$SOUND_RECORDING" $RATE 32767 0 -3200 0 -100 -6300 -6400 || fail "levels"
}

case_handoff() {
  audio wav "$WORK/a.wav" A 3
  audio wav "$WORK/b.wav" B 1
  sound_start "$WORK/sound" $RATE
  start_playing "$WORK/a.wav"
  local pid rc
  pid=$(driver pid)
  # A second start without a name: exits at once, changes nothing.
  timeout 20 wine "$TEZ_EXE" >/dev/null 2>&1
  rc=$?
  [ "$rc" -eq 255 ] || fail "second start without a name exited $rc"
  # With a name: handed over, appended, the second process ends.
  timeout 20 wine "$TEZ_EXE" "$(winpath "$WORK/b.wav")" >/dev/null 2>&1
  rc=$?
  [ "$rc" -eq 255 ] || fail "second start exited $rc"
  [ "$(driver pid)" = "$pid" ] || fail "another tez window"
  play_through 15
  tez_close_ok
  sound_stop
  audio check "$SOUND_RECORDING" A:132300 B:44100 || fail "recording"
}

case_handoff_idle() {
  audio wav "$WORK/a.wav" A 1
  sound_start "$WORK/sound" $RATE
  tez_start "$WORK"
  wait_title "^$IDLE\$" 20
  timeout 20 wine "$TEZ_EXE" "$(winpath "$WORK/a.wav")" >/dev/null 2>&1
  [ $? -eq 255 ] || fail "second start did not exit with 0xFFFFFFFF"
  play_through 10
  tez_close_ok
  sound_stop
  audio check "$SOUND_RECORDING" A:44100 || fail "recording"
}

case_drop_playing() {
  audio wav "$WORK/a.wav" A 3
  audio wav "$WORK/b.wav" B 1
  audio wav "$WORK/c.wav" C 1
  sound_start "$WORK/sound" $RATE
  start_playing "$WORK/a.wav"
  driver drop "$(winpath "$WORK/b.wav")" "$(winpath "$WORK/c.wav")"
  play_through 15
  tez_close_ok
  sound_stop
  audio check "$SOUND_RECORDING" A:132300 B:44100 C:44100 || fail "recording"
}

# More names than the list holds: those that fit are kept whole, the first
# that does not is left out with the rest. The names after b.wav do not exist:
# after b.wav each one that was kept is reported with "File error = 00000002"
# and dropped, and then the list ends. 10,000 names of 200 bytes fit the
# list's 4 MiB: 138 large names fill it first, each refused when opened as
# longer than a path may be: "File error = 000000CE".
case_drop_overflow() {
  audio wav "$WORK/a.wav" A 2
  audio wav "$WORK/b.wav" B 1
  local list=$WORK/drop.txt missing i huge
  winpath "$WORK/b.wav" >"$list"
  huge=$(winpath "$WORK/h")$(printf '%0*d' 30000 0).wav
  for ((i = 0; i < 138; i++)); do echo "$huge" >>"$list"; done  # 4,148,000 bytes
  missing=$(winpath "$WORK/missing")
  missing=$missing$(printf '%0*d' $((200 - ${#missing})) 0).wav
  for ((i = 0; i < 400; i++)); do echo "$missing" >>"$list"; done  # 80,000 bytes more
  sound_start "$WORK/sound" $RATE
  start_playing "$WORK/a.wav"
  driver drop "@$list"
  driver box 20000 >/dev/null || fail "no message box after the list"
  local boxes kept
  boxes=$(driver boxes 5000)
  echo "$(grep -c . <<<"$boxes") boxes: $(cut -f1 <<<"$boxes" | sort | uniq -c | tr '\n' ' ')"
  [ "$(cut -f1 <<<"$boxes" | grep -cxF "File error = 000000CE")" -eq 138 ] || fail "not 138 boxes for the large names"
  [ -z "$(cut -f1 <<<"$boxes" | grep -vxF -e "File error = 000000CE" -e "File error = 00000002")" ] ||
    fail "boxes: $(cut -f1 <<<"$boxes" | sort -u)"
  kept=$(cut -f1 <<<"$boxes" | grep -cxF "File error = 00000002")
  echo "$kept of the 400 missing names were kept and reported"
  [ "$kept" -gt 0 ] && [ "$kept" -lt 400 ] || fail "$kept boxes"
  wait_title "^$IDLE\$" 5
  # Nothing to wait for: tez must not end after the list does.
  sleep 1.5
  tez_running || fail "tez ended"
  tez_close_ok
  sound_stop
  audio check "$SOUND_RECORDING" A:88200 B:44100 || fail "recording"
}

# Closing while a track plays ends the process with 0, every time (the
# streaming thread never waits for the window). CYCLES, default 100. A close
# whose stop is handled takes well under a second; one whose stop is missed
# runs the shutdown's whole 1 s wait. A loaded machine makes a few closes slow,
# a fault makes them all slow: more than half over 1 s fails.
case_close_playing() {
  audio wav "$WORK/a.wav" A 30
  sound_start "$WORK/sound" $RATE
  local cycle rc start elapsed worst=0 slow=0
  for ((cycle = 1; cycle <= ${CYCLES:-100}; cycle++)); do
    start_playing "$WORK/a.wav"
    # Land the close at varying points of the streaming cycle.
    sleep "0.$((RANDOM % 10))"
    tez_close
    start=$(date +%s%N)
    tez_wait 10
    rc=$?
    elapsed=$((($(date +%s%N) - start) / 1000000))
    [ "$rc" -eq 0 ] || fail "cycle $cycle: exit code $rc"
    [ "$elapsed" -gt "$worst" ] && worst=$elapsed
    [ "$elapsed" -lt 1000 ] || slow=$((slow + 1))
  done
  echo "closed while playing $((cycle - 1)) times, slowest $worst ms, $slow over 1 s"
  [ $((2 * slow)) -le $((cycle - 1)) ] || fail "$slow of $((cycle - 1)) closes took over 1 s"
}

# The text of the open dialog's file name field.
dialog_name_field() { driver dialog-edits | head -n 1 | cut -f2-; }

# Types TEXT into the dialog's file name field and waits until the field
# holds it: the dialog takes a moment before it answers to typing, and what is
# typed before is lost, so the field is cleared and typed again until it does.
dialog_type() {  # DIALOG TEXT
  local d=$1 text=$2 try
  for ((try = 0; try < 10; try++)); do
    xdotool windowfocus "$d"
    xdotool type --window "$d" "$text"
    wait_until 3 eval '[ "$(dialog_name_field)" = "$text" ]' && return 0
    xdotool key --window "$d" ctrl+a BackSpace
  done
  fail "the dialog's name field holds [$(dialog_name_field)], not [$text]"
}

# "Load" while idle opens the dialog; three files chosen in one directory
# play in order.
case_dialog() {
  local dir=$WORK/picked t
  mkdir -p "$dir"
  for t in A B C; do audio wav "$dir/${t,,}.wav" $t 1; done
  sound_start "$WORK/sound" $RATE
  tez_start "$WORK"
  wait_title "^$IDLE\$" 20
  click 15 14
  local d
  d=$(wait_dialog Open 10) || exit 1
  [ "$(driver dialog)" = "Open" ] || fail "the dialog is not tez's"
  import -window root "$WORK/dialog.png"
  mkdir -p "$TEZ_BUILD/app-e2e-shots" && cp "$WORK/dialog.png" "$TEZ_BUILD/app-e2e-shots/"
  dialog_type "$d" "$(winpath "$dir")"
  xdotool key --window "$d" Return
  # The dialog has entered the folder when it empties the field.
  wait_until 10 eval '[ -z "$(dialog_name_field)" ]' || fail "the dialog did not enter $dir"
  dialog_type "$d" '"a.wav" "b.wav" "c.wav"'
  xdotool key --window "$d" Return
  play_through 15
  tez_close_ok
  sound_stop
  audio check "$SOUND_RECORDING" A:44100 B:44100 C:44100 || fail "recording"
}

# Without a sound server DirectSoundCreate fails: the box names it and the
# program ends with 1 once it is closed.
# No sound server when tez starts, or when a later list starts: no box, tez
# runs on, and the track is held with its clock at 0:00, tried again every
# second; once a server appears it plays, and is recorded, from its first
# sample.
case_no_device() {
  audio wav "$WORK/a.wav" A 2
  audio wav "$WORK/b.wav" B 1
  sound_start "$WORK/sound" $RATE
  sound_unplug || fail "the sound server did not stop"
  tez_start "$WORK" "$(winpath "$WORK/a.wav")"
  wait_title '^  0:00 /  0:02$' 20
  held_without_box '  0:00 /  0:02'
  sound_replug || fail "the sound server did not start again"
  play_through 20
  # The list is done and the device let go: the next list finds none.
  sound_unplug || fail "the sound server did not stop"
  driver drop "$(winpath "$WORK/b.wav")"
  wait_title '^  0:00 /  0:01$' 10
  held_without_box '  0:00 /  0:01'
  sound_replug || fail "the sound server did not start again"
  play_through 20
  tez_close_ok
  sound_stop
  audio check "$SOUND_RECORDING" A:88200 B:44100 || fail "recording"
}

# Held: the clock stays at TITLE over two retries, with no box, tez running.
held_without_box() {  # TITLE
  # Nothing to wait for: the clock must not move while no device opens.
  sleep 2
  [ "$(title)" = "$1" ] || fail "the clock ran without a device: [$(title)]"
  driver box 100 >/dev/null && fail "a message box: $(driver box)"
  tez_running || fail "tez ended"
}

# An MP3 heard at its own rate is what the player's own decoding path gives
# for the file, sample for sample; with `wav`, the same MP3 wrapped in a WAV
# is played and must sound the same.
mp3_heard() {  # RATE KHZ BITRATE FIRST_HEADER_BYTE [wav]
  local rate=$1 khz=$2 kbps=$3 second=$4 played=$WORK/t.mp3 tag=
  # ffmpeg writes no Info frame into a WAV: without its count and trim a
  # frame after the data chunk would be heard.
  [ "${5:-}" = wav ] && tag=-t
  command -v lame >/dev/null || fail "lame is needed to make the MP3"
  [ -n "${TEZ_DECODE:-}" ] || TEZ_DECODE=$TEZ_BUILD/tools/tez-decode.exe
  sox -n -r "$rate" -c 2 -b 16 "$WORK/t.wav" synth 3 pluck C3 pluck E4 pinknoise vol 0.5 2>/dev/null ||
    fail "sox"
  lame --quiet --resample "$khz" -b "$kbps" $tag "$WORK/t.wav" "$WORK/t.mp3" || fail "lame"
  [ "$(od -An -tx1 -j1 -N1 "$WORK/t.mp3" | tr -d ' ')" = "$second" ] || fail "not the MPEG version asked for"
  wine "$TEZ_DECODE" "$(winpath "$WORK/t.mp3")" "$(winpath "$WORK/decoded.wav")" >/dev/null 2>&1 ||
    fail "tez-decode"
  audio trim "$WORK/decoded.wav" "$WORK/expected.wav"
  if [ "${5:-}" = wav ]; then
    played=$WORK/t.wav
    audio mp3wav "$WORK/t.mp3" "$played"
  fi
  sound_start "$WORK/sound" "$rate"
  start_playing "$played"
  [[ "$(title)" =~ ^\ +0:0[0-9]\ /\ +0:03$ ]] || fail "title [$(title)]"
  wait_image Pause
  play_through 10
  tez_close_ok
  sound_stop
  pcm compare "$SOUND_RECORDING" "$WORK/expected.wav" || fail "recording"
}

# MPEG-1 at 44.1 kHz, 128 kbit/s.
case_mp3() { mp3_heard $RATE 44.1 128 fb; }

# MPEG-2.5 (lame's choice for 8 kHz at 16 kbit/s) heard at its own rate: the
# sink runs at 8 kHz.
case_mp3_8k() { mp3_heard 8000 8 16 e3; }

# Two lame files joined with cat, each with its Info frame: heard as mpg123
# plays the joined file (the second part whole after the first), the title's
# total that of both.
case_mp3_joined() {
  command -v lame >/dev/null && command -v mpg123 >/dev/null || fail "lame and mpg123 are needed"
  [ -n "${TEZ_DECODE:-}" ] || TEZ_DECODE=$TEZ_BUILD/tools/tez-decode.exe
  sox -n -r $RATE -c 2 -b 16 "$WORK/a.wav" synth 2 pluck C3 pluck E4 pinknoise vol 0.5 2>/dev/null &&
    sox -n -r $RATE -c 2 -b 16 "$WORK/b.wav" synth 2 pluck G3 pluck B4 brownnoise vol 0.5 2>/dev/null || fail "sox"
  lame --quiet -b 128 "$WORK/a.wav" "$WORK/a.mp3" && lame --quiet -b 128 "$WORK/b.wav" "$WORK/b.mp3" || fail "lame"
  cat "$WORK/a.mp3" "$WORK/b.mp3" >"$WORK/t.mp3"
  mpg123 -q -s "$WORK/t.mp3" >"$WORK/mpg123.raw" 2>/dev/null || fail "mpg123"
  wine "$TEZ_DECODE" "$(winpath "$WORK/t.mp3")" "$(winpath "$WORK/decoded.wav")" >/dev/null 2>&1 ||
    fail "tez-decode"
  audio near "$WORK/decoded.wav" "$WORK/mpg123.raw" || fail "the player's decoding is not mpg123's of the joined file"
  audio trim "$WORK/decoded.wav" "$WORK/expected.wav"
  sound_start "$WORK/sound" $RATE
  start_playing "$WORK/t.mp3"
  [[ "$(title)" =~ ^\ +0:0[0-9]\ /\ +0:04$ ]] || fail "title [$(title)]"
  play_through 10
  tez_close_ok
  sound_stop
  pcm compare "$SOUND_RECORDING" "$WORK/expected.wav" || fail "recording"
}

# The 44.1 kHz MP3 inside a WAV, as ffmpeg writes it, with a LIST chunk and
# a copy of the frames after its data.
case_mp3_in_wav() { mp3_heard $RATE 44.1 128 fb wav; }

# The buttons: "Load" pauses and resumes a playing track, "Next" skips; after
# a click the keys reach the window again at once.
case_buttons() {
  audio wav "$WORK/a.wav" A 5
  audio wav "$WORK/b.wav" B 1
  sound_start "$WORK/sound" $RATE
  start_playing "$WORK/a.wav"
  driver drop "$(winpath "$WORK/b.wav")"
  wait_heard 0.2  # a part of A first
  click 15 14  # Load: pause
  wait_image Play
  key p  # the focus is back on the window: resume
  wait_image Pause
  click 49 14  # Next
  wait_title '^ +0:0[0-9] / +0:01$' 5
  play_through 10
  tez_close_ok
  sound_stop
  audio check "$SOUND_RECORDING" A:part B:44100 || fail "recording"
}

# Alt+Space opens the window's system menu, as in any program; Escape closes
# it (the second leaves the menu mode the first leaves in place), and the keys
# act once each as before (P pauses, P resumes).
case_system_menu() {
  audio wav "$WORK/a.wav" A 3
  sound_start "$WORK/sound" $RATE
  start_playing "$WORK/a.wav"
  driver menu && fail "a menu is open before Alt+Space"
  key alt+space
  driver_wait 5 menu || fail "Alt+Space opened no menu"
  key Escape Escape
  wait_until 5 eval '! driver menu' || fail "Escape left the menu open"
  key p
  wait_image Play
  key p
  wait_image Pause
  play_through 10
  tez_close_ok
  sound_stop
  audio check "$SOUND_RECORDING" A:132300 || fail "recording"
}

# A held key repeats: each auto-repeated WM_KEYDOWN is one more 1 dB step.
case_hold_down() {
  audio tone "$WORK/tone.wav" 10
  sound_start "$WORK/sound" $RATE
  start_playing "$WORK/tone.wav"
  wait_heard 1  # a second at full volume
  local w levels
  w=$(tez_xwindow) || exit 1
  xdotool windowfocus "$w"
  xdotool keydown --window "$w" Down
  sleep 1.5  # held for a second and a half: repeats
  xdotool keyup --window "$w" Down
  sleep 1  # the last volume held a second
  tez_close_ok
  sound_stop
  read -r -a levels < <(audio steady "$SOUND_RECORDING" $RATE 32767)
  echo "steady volumes: ${levels[*]}"
  [ "${levels[0]}" = 0 ] && [ "${levels[1]}" = -100 ] || fail "no first step of 1 dB"
  [ "${#levels[@]}" = 3 ] && [ "${levels[2]}" -le -500 ] || fail "holding Down did not repeat"
}

# A bare name handed over by a second start is the file in the second start's
# own folder, not one beside the name it follows: b.wav is in both folders.
case_handoff_bare() {
  local dir=$WORK/music elsewhere=$WORK/elsewhere
  mkdir -p "$dir" "$elsewhere"
  audio wav "$dir/a.wav" A 2
  audio wav "$dir/b.wav" C 1
  audio wav "$elsewhere/b.wav" B 1
  sound_start "$WORK/sound" $RATE
  tez_start "$WORK"
  wait_title "^$IDLE\$" 20
  driver drop "$(winpath "$dir/a.wav")"
  wait_playing 10
  (cd "$elsewhere" && timeout 20 wine "$TEZ_EXE" b.wav >/dev/null 2>&1)
  [ $? -eq 255 ] || fail "second start did not exit with 0xFFFFFFFF"
  play_through 15
  driver box >/dev/null && fail "a message box: $(driver box)"
  tez_close_ok
  sound_stop
  audio check "$SOUND_RECORDING" A:88200 B:44100 || fail "recording"
}

# The sound server goes away mid-track, as a pulled USB or Bluetooth device
# does, and comes back 3 s later. Meanwhile the clock stands still, the window
# answers (P pauses and resumes) and no box comes; then the track goes on from
# where its sound stopped (a fraction of a second heard again at most) and the
# next file plays.
case_device_gone() {
  audio wav "$WORK/a.wav" A 6
  audio wav "$WORK/b.wav" B 1
  sound_start "$WORK/sound" $RATE
  start_playing "$WORK/a.wav"
  driver drop "$(winpath "$WORK/b.wav")"
  wait_heard 2
  sound_unplug || fail "the sound server did not stop"
  # Two half times of missed notifications, then the device is tried again.
  sleep 1
  local t1 t2
  t1=$(title)
  key p
  wait_image Play
  key p
  wait_image Pause
  # Nothing to wait for: the clock must not move while no device opens.
  sleep 1
  t2=$(title)
  [ "$t1" = "$t2" ] || fail "the clock ran without a device: [$t1] then [$t2]"
  driver box 100 >/dev/null && fail "a message box: $(driver box)"
  sound_replug || fail "the sound server did not start again"
  play_through 20
  tez_close_ok
  sound_stop
  # Heard again: at most the half the count runs ahead and the quarter of a
  # second the device may have taken but not played (0.44 s).
  audio check "$SOUND_RECORDING" A:264600 B:44100 --replay 19300 || fail "recording"
}

# The device lost and found at each sample width tez plays, and for an MP3:
# play goes on within half a second before the point last heard, at most once
# and never past it, and the track is heard to its last frame. Noise files
# (tests/wine/pcm.py) in which no frame is silent; what a wide sample must be
# heard as is its value rounded to 16 bits, an 8-bit one x as (x - 128) * 256.
case_device_gone_format() {  # u8 | s16 | s24 | s32 | f32 | f64 | mp3
  local file=$WORK/a.wav expected=$WORK/a.wav settle=0
  case $1 in
    u8) pcm gen "$file" --rate $RATE --bits 8 --seconds 8 ;;
    s16) pcm gen "$file" --rate $RATE --bits 16 --seconds 8 ;;
    s24) pcm gen "$file" --rate $RATE --bits 24 --seconds 8 ;;
    s32) pcm gen "$file" --rate $RATE --bits 32 --seconds 8 ;;
    f32) pcm gen "$file" --rate $RATE --bits 32 --float --seconds 8 ;;
    f64) pcm gen "$file" --rate $RATE --bits 64 --float --seconds 8 ;;
    mp3)
      command -v lame >/dev/null || fail "lame is needed to make the MP3"
      [ -n "${TEZ_DECODE:-}" ] || TEZ_DECODE=$TEZ_BUILD/tools/tez-decode.exe
      pcm gen "$WORK/noise.wav" --rate $RATE --bits 16 --seconds 8 || fail "pcm gen"
      file=$WORK/a.mp3 expected=$WORK/expected.wav
      lame --quiet -b 128 "$WORK/noise.wav" "$file" || fail "lame"
      # What the player's own decoding path gives for the file, from its first sound.
      wine "$TEZ_DECODE" "$(winpath "$file")" "$(winpath "$WORK/decoded.wav")" >/dev/null 2>&1 ||
        fail "tez-decode"
      audio trim "$WORK/decoded.wav" "$expected"
      # Decoding starts afresh inside the stream: its first two frames (1152
      # samples each) lack the overlap and the reservoir of those before.
      settle=2304
      ;;
    *) fail "no format $1" ;;
  esac
  [ -s "$file" ] || fail "no file made for $1"
  sound_start "$WORK/sound" $RATE
  start_playing "$file"
  # Late in the track, so that a resume point taken from a wrongly scaled
  # count lands far from the point last heard.
  wait_heard 4.5
  sound_unplug || fail "the sound server did not stop"
  # The device stays away two seconds: longer than tez takes to miss the
  # notifications and find it gone.
  sleep 2
  sound_replug || fail "the sound server did not start again"
  play_through 20
  tez_close_ok
  sound_stop
  audio resumed "$SOUND_RECORDING" "$expected" --within 0.5 --settle $settle || fail "recording"
}

# The media keys, by WM_APPCOMMAND (tez has the focus) and by the shell hook
# (another window has it): Play/Pause, Play and Pause as P, Next as N, each
# press once, and a handled command answered TRUE.
case_media_keys() {
  audio wav "$WORK/a.wav" A 8
  audio wav "$WORK/b.wav" B 3
  audio wav "$WORK/c.wav" C 1
  sound_start "$WORK/sound" $RATE
  start_playing "$WORK/a.wav"
  driver drop "$(winpath "$WORK/b.wav")" "$(winpath "$WORK/c.wav")"
  wait_heard 0.5
  local WM_APPCOMMAND=0x0319 HSHELL_APPCOMMAND=12 PLAY_PAUSE=$((14 << 16)) NEXT=$((11 << 16))
  local PLAY=$((46 << 16)) PAUSE=$((47 << 16)) VOLUME_UP=$((10 << 16)) path got
  for path in "$WM_APPCOMMAND 0" "SHELLHOOK $HSHELL_APPCOMMAND"; do
    # shellcheck disable=SC2086
    set -- $path
    got=$(driver send "$1" "$2" $PLAY_PAUSE) && [ "$got" = 1 ] || fail "$1: Play/Pause answered [$got]"
    wait_image Play
    got=$(driver send "$1" "$2" $PAUSE) && [ "$got" = 1 ] || fail "$1: Pause answered [$got]"
    got=$(driver send "$1" "$2" $PLAY) && [ "$got" = 1 ] || fail "$1: Play answered [$got]"
    wait_image Pause
    got=$(driver send "$1" "$2" $PLAY) && [ "$got" = 1 ] || fail "$1: Play answered [$got]"
    got=$(driver send "$1" "$2" $PAUSE) && [ "$got" = 1 ] || fail "$1: Pause answered [$got]"
    wait_image Play
    got=$(driver send "$1" "$2" $PLAY_PAUSE) && [ "$got" = 1 ] || fail "$1: Play/Pause answered [$got]"
    wait_image Pause
    got=$(driver send "$1" "$2" $VOLUME_UP) && [ "$got" = 0 ] || fail "$1: a command tez does not take answered [$got]"
  done
  got=$(driver send $WM_APPCOMMAND 0 $NEXT) && [ "$got" = 1 ] || fail "Next answered [$got]"
  wait_title '^  0:01 /  0:03$' 5
  got=$(driver send SHELLHOOK $HSHELL_APPCOMMAND $NEXT) && [ "$got" = 1 ] || fail "Next answered [$got]"
  wait_title '^ +0:0[0-9] / +0:01$' 5
  play_through 10
  tez_close_ok
  sound_stop
  audio check "$SOUND_RECORDING" A:part B:part C:44100 || fail "recording"
}

# A second start message for the same list (as when a hand-off arrives while
# the open dialog runs and both post one) must not start the track again.
case_second_start_message() {
  audio wav "$WORK/a.wav" A 3
  sound_start "$WORK/sound" $RATE
  start_playing "$WORK/a.wav"
  wait_heard 1  # a second into the track
  driver post 0x8000
  play_through 10
  tez_close_ok
  sound_stop
  audio check "$SOUND_RECORDING" A:132300 || fail "recording"
}

session_load || exit 1
work_start "app_$(echo "$*" | tr -c 'A-Za-z0-9\n' '_')"
"case_$1" "${@:2}"
