#!/usr/bin/env bash
# The window's display, the seek click and the track pop-up on the real
# tez.exe under Wine: the title read back through Win32, screenshots of the
# client area compared pixel for pixel, clicks and hover through xdotool, the
# sound recorded through the session's pipe sink.
#
#   display_test.sh clock | bar | gauge | images | seek-wav | seek-keys | seek-mp3 |
#                   mp3-end | paused-click | clicks | popup | popup-name | popup-keys |
#                   popup-idle |
#                   screenshots DIR
#
# Needs a running session (tests/wine/session.sh start); TEZ_BUILD, TEZ_EXE,
# TEZ_DRIVER and TEZ_DECODE come from CTest. The work folder is kept when
# a test fails.
set -uo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
. "$HERE/../../wine/session.sh"
session_load || exit 1
TEZ_DECODE=${TEZ_DECODE:-$TEZ_BUILD/tools/tez-decode.exe}
work_start "display_${1:-none}"

click() { client_click "$@"; }

# Starts tez with a sound server at RATE and waits for its X window.
start() {  # RATE FILE...
  local rate=$1
  shift
  sound_start "$WORK" "$rate" || return 1
  tez_start "$WORK" "$@"
  tez_xwindow >/dev/null || exit 1
}

# The strip holds exactly the bar to P: waited for, as the window repaints
# after the click.
wait_strip() {  # NAME P
  wait_shot 5 "$WORK/$1.png" pixels strip "$WORK/$1.png" "$2"
}

wait_gauge() {  # NAME XR
  wait_shot 5 "$WORK/$1.png" pixels gauge "$WORK/$1.png" "$2"
}

# The bar's end as the strip shows it is past P.
bar_past() {  # P
  client_shot "$WORK/grown.png" && [ "$(pixels end "$WORK/grown.png")" -gt "$1" ]
}

stop() { tez_close_ok 15; }

noise_wav() {  # OUT SECONDS
  pcm gen "$1" --rate 44100 --bits 16 --channels 2 --seconds "$2" --seed 7
}

# lame's CBR stream without a Xing frame, so that the bit rate is the
# header's: a tone that glides, so that every stretch of it differs.
make_mp3() {  # OUT SECONDS
  sox -n -r 44100 -b 16 -c 2 "$WORK/tone.wav" synth "$2" sine 200-900 sine 300-1300 remix 1 2 gain -6 2>/dev/null &&
    lame --quiet -t --cbr -b 128 "$WORK/tone.wav" "$1"
}

# ---------------------------------------------------------------------------

# The clock steps through every shown second of a 3-second track, one title
# change per second, and goes idle after the end.
test_clock() {
  noise_wav "$WORK/three.wav" 3.0 || return 1
  start 44100 "$WORK/three.wav" || return 1
  driver watch-title 30000 "^$TEZ_IDLE_TITLE\$" >"$WORK/titles.txt" || { cat "$WORK/titles.txt"; fail "never idle"; }
  cat "$WORK/titles.txt"
  cut -f2 "$WORK/titles.txt" >"$WORK/seen.txt"
  printf '%s\n' '  0:00 /  0:03' '  0:01 /  0:03' '  0:02 /  0:03' '  0:03 /  0:03' "$TEZ_IDLE_TITLE" >"$WORK/want.txt"
  # The watch starts a moment after the window: its first title may already be
  # a later second, never an earlier one, and never a skipped one after it.
  local first
  first=$(grep -nxF -f <(head -n 1 "$WORK/seen.txt") "$WORK/want.txt" | cut -d: -f1)
  [ -n "$first" ] || fail "first title '$(head -n 1 "$WORK/seen.txt")' is not one of the track's"
  [ "$first" -le 2 ] || fail "the watch began too late to see the clock step"
  tail -n +"$first" "$WORK/want.txt" >"$WORK/want.tail"
  diff "$WORK/want.tail" "$WORK/seen.txt" || fail "the titles are not each shown second in turn, then idle"
  stop
}

# The bar: after clicks at x the strip holds exactly the bar to x (outline,
# two inner rows, nothing past it), also after a seek backwards; the bar
# grows with play a pixel at a time; a title change happens at once.
test_bar() {
  # Ten minutes: the bar moves a pixel every 3.9 s, so that after a click at
  # x it stays there for 2 s at least (x stands for the middle of its pixel).
  sox -n -r 8000 -c 1 -b 8 "$WORK/long.wav" synth 600 sine 300 gain -10 2>/dev/null || return 1
  start 8000 "$WORK/long.wav" || return 1
  wait_title '^  0:01' 10
  local x p
  for x in 119 50 96 27; do
    click "$x" 2
    wait_strip "bar_$x" "$x"
  done
  # Play goes on from x = 27: the bar is drawn again as soon as its end moves,
  # one pixel on, and stays there for 3.9 s.
  wait_until 15 bar_past 27 || fail "the bar did not grow with play"
  p=$(pixels end "$WORK/grown.png")
  echo "bar end once past 27: $p"
  [ "$p" -eq 28 ] || fail "the bar jumped to $p"
  pixels strip "$WORK/grown.png" "$p" || return 1
  stop
}

# The gauge at volumes 0, -3200 and -6400, set by clicks on it.
test_gauge() {
  noise_wav "$WORK/g.wav" 8.0 || return 1
  start 44100 "$WORK/g.wav" || return 1
  wait_title '^  0:01' 10
  wait_gauge full 151
  local at x y
  # A click at x puts the gauge's apex at x.
  for at in "110 15" "70 21" "151 10"; do
    read -r x y <<<"$at"
    click "$x" "$y"
    wait_gauge "gauge_$x" "$x"
  done
  stop
}

# "Load" shows the folder while idle, the pause bars while playing, the
# triangle while paused, and the folder again after the list has ended.
test_images() {
  noise_wav "$WORK/i.wav" 4.0 || return 1
  start 44100 || return 1
  wait_image Folder
  stop || return 1
  sound_stop
  start 44100 "$WORK/i.wav" || return 1
  wait_title '^  0:01' 10
  wait_image Pause
  driver key 0x50 || return 1
  wait_image Play
  driver key 0x50 || return 1
  wait_image Pause
  wait_title "^$TEZ_IDLE_TITLE\$" 15
  wait_image Folder
  stop
}

# A click at x = 76 during a WAV: the title shows the target's time at once,
# and the recording jumps there after at most four halves of old audio.
test_seek_wav() {
  noise_wav "$WORK/s.wav" 8.0 || return 1
  start 44100 "$WORK/s.wav" || return 1
  wait_title '^  0:02' 10
  local before after want
  before=$(stat -c %s "$SOUND_RECORDING")
  local old
  old=$(title)
  click 76 2
  # The next title is the target's: play alone would show 0:03 first.
  after=$(wait_title_change "$old" 5) || exit 1
  # 76 / 153 of 8 s: 3.974 s shows 0:04.
  want='  0:04 /  0:08'
  echo "title after the click: '$after'"
  [ "$after" = "$want" ] || fail "title '$after', not '$want'"
  tez_play_to_end 30 1.0
  local rc=$?
  [ "$rc" -eq 0 ] || fail "tez exit code $rc"
  # 44.1 kHz 16-bit stereo: halves of 33,072 bytes.
  python3 "$HERE/seek_check.py" wav "$SOUND_RECORDING" "$WORK/s.wav" 76 153 "$before" 33072
}

# Right at 0:02 and Left at 0:09: each goes on 5 s on or back from the point
# heard, as a click does (every frame from there in order, heard within half a
# second, nothing of the old position after the key).
test_seek_keys() {
  noise_wav "$WORK/s.wav" 14.0 || return 1
  start 44100 "$WORK/s.wav" || return 1
  local right left old
  wait_title '^  0:02' 10
  old=$(title)
  right=$(stat -c %s "$SOUND_RECORDING")
  client_keys Right
  wait_title_change "$old" 5 >/dev/null || exit 1
  wait_title '^  0:09' 10
  old=$(title)
  left=$(stat -c %s "$SOUND_RECORDING")
  client_keys Left
  wait_title_change "$old" 5 >/dev/null || exit 1
  tez_play_to_end 30 1.0
  local rc=$?
  [ "$rc" -eq 0 ] || fail "tez exit code $rc"
  python3 "$HERE/seek_check.py" keys "$SOUND_RECORDING" "$WORK/s.wav" 33072 "$right:5" "$left:-5"
}

# The same on an MP3, checked against the decoder's own output.
test_seek_mp3() {
  make_mp3 "$WORK/s.mp3" 10 || return 1
  wine "$TEZ_DECODE" "$WORK/s.mp3" "$WORK/s_decoded.wav" >"$WORK/decode.log" 2>&1 || fail "tez-decode"
  local frames
  frames=$(wine "$TEZ_DECODE" --info "$WORK/s.mp3" 2>/dev/null | tr -d '\r' | sed -n 's/.*frames=\([0-9]*\).*/\1/p')
  start 44100 "$WORK/s.mp3" || return 1
  wait_title '^  0:02' 10
  local before after
  before=$(stat -c %s "$SOUND_RECORDING")
  local old
  old=$(title)
  click 76 2
  after=$(wait_title_change "$old" 5) || exit 1
  echo "title after the click: '$after'"
  [ "${after:0:7}" = '  0:04 ' ] || [ "${after:0:7}" = '  0:05 ' ] || fail "title '$after' is not near 0:05"
  tez_play_to_end 40 1.0
  local rc=$?
  [ "$rc" -eq 0 ] || fail "tez exit code $rc"
  [ -n "$frames" ] || fail "no frame count from tez-decode --info"
  local n target
  n=$(python3 -c "print(round(76 / 153 * $frames))")
  target=$(((n - 1) * 4608))
  echo "FrameCount $frames, n $n, target byte $target"
  python3 "$HERE/seek_check.py" mp3 "$SOUND_RECORDING" "$WORK/s_decoded.wav" "$target" "$before" 46080
}

# x = 153 walks to the last frame: the MP3 track ends at once.
test_mp3_end() {
  make_mp3 "$WORK/e.mp3" 30 || return 1
  start 44100 "$WORK/e.mp3" || return 1
  wait_title '^  0:01' 10
  click 153 2
  wait_title "^$TEZ_IDLE_TITLE\$" 5
  stop
}

# While paused a click on the strip changes nothing.
test_paused_click() {
  noise_wav "$WORK/p.wav" 10.0 || return 1
  start 44100 "$WORK/p.wav" || return 1
  wait_title '^  0:02' 10
  driver key 0x50 || return 1
  wait_image Play
  # The last half event before the stop may still set the clock.
  sleep 0.5
  local t1 t2
  t1=$(title)
  client_shot "$WORK/before.png"
  click 120 2
  # Nothing to wait for: the click must change nothing, now or half a second on.
  sleep 0.5
  t2=$(title)
  client_shot "$WORK/after.png"
  echo "paused: '$t1', after the click: '$t2'"
  [ "$t1" = "$t2" ] || fail "the title moved"
  cmp -s <(convert "$WORK/before.png" rgb:-) <(convert "$WORK/after.png" rgb:-) || fail "the window changed"
  driver key 0x50 || return 1
  wait_title_change "$t1" 10 >/dev/null || fail "did not resume"
  stop
}

# A thousand clicks at random places on the strip during play (kept short of
# the end, which would end the track): every one answered, still playing.
test_clicks() {
  noise_wav "$WORK/c.wav" 30.0 || return 1
  start 44100 "$WORK/c.wav" || return 1
  wait_title '^  0:01' 10
  local t0
  t0=$(date +%s.%N)
  driver clicks 1000 12345 130 || fail "clicks not answered"
  echo "1000 clicks in $(python3 -c "print(round($(date +%s.%N) - $t0, 1))") s"
  local a b
  a=$(title)
  b=$(wait_title_change "$a" 10) || fail "not playing after the clicks"
  echo "titles: '$a' then '$b'"
  tez_running || fail "tez ended"
  stop
}

# Resting on the title bar during a 3-minute 128 kbit/s MP3 shows the name
# without its directory, 44,100, 128,000 and " 3:00"; leaving destroys it;
# a new rest shows it again.
POPUP_SHOT=
test_popup() {
  mkdir -p "$WORK/a folder"
  make_mp3 "$WORK/a folder/three minutes.mp3" 180 || return 1
  start 44100 "$WORK/a folder/three minutes.mp3" || return 1
  wait_title '^  0:01' 10
  local round
  for round in 1 2; do
    hover_caption
    local texts
    texts=$(wait_popup 5) || exit 1
    echo "$texts"
    grep -qxF $'105\tthree minutes.mp3' <<<"$texts" || fail "name"
    grep -qxF $'106\t44,100    ' <<<"$texts" || fail "sample rate"
    grep -qxF $'107\t128,000   ' <<<"$texts" || fail "bit rate"
    grep -qxF $'108\t 3:00     ' <<<"$texts" || fail "time"
    if [ "$round" = 1 ]; then
      import -window root "$WORK/popup_screen.png"
      POPUP_SHOT=$WORK/popup_screen.png
    fi
    pointer_away
    wait_no_popup 5
  done
  stop
}

# The whole name is shown: names whose letters are wider in the pop-up's
# font than in the font that measured them are not cut off.
test_popup_name() {
  local name
  for name in t200.wav WWWMMM.wav; do
    noise_wav "$WORK/$name" 5.0 || return 1
    start 44100 "$WORK/$name" || return 1
    wait_title '^  0:01' 10
    hover_caption
    local rect item
    rect=$(wait_popup 5 | sed -n 's/^rect\t//p')
    [ -n "$rect" ] || fail "no pop-up"
    item=$(driver popup-rect 105)
    local px py pw ph
    read -r px py pw ph <<<"$rect"
    echo "$name: pop-up $rect, name item $item"
    # The pop-up paints when its own paint message comes: shot until it has.
    # shellcheck disable=SC2016
    wait_until 5 eval 'import -window root "$WORK/name.png" &&
      pixels fits "$WORK/name.png" $item $((px + pw)) >"$WORK/name.said" 2>&1' || {
      cat "$WORK/name.said"
      return 1
    }
    cat "$WORK/name.said"
    pointer_away
    stop || return 1
    sound_stop
  done
}

# Keys pressed while the pop-up shows still reach the window: two presses of
# Down lower the volume by 2 dB (the gauge's apex moves from 151 to 148).
test_popup_keys() {
  noise_wav "$WORK/k.wav" 10.0 || return 1
  start 44100 "$WORK/k.wav" || return 1
  wait_title '^  0:01' 10
  hover_caption
  wait_popup 5 >/dev/null || exit 1
  # Keys go where the system's focus is, as a user's would.
  xdotool key Down
  sleep 0.2  # two presses, not one held key
  xdotool key Down
  # The pop-up may cover the gauge: it is looked at once the pop-up has gone.
  pointer_away
  wait_no_popup 5
  wait_gauge gauge 148
  stop
}

# Idle: resting on the title bar shows nothing.
test_popup_idle() {
  start 44100 || return 1
  hover_caption
  # Nothing to wait for: no pop-up may come in 2 s, five times the hover delay.
  sleep 2
  driver popup && fail "a pop-up while idle"
  pointer_away
  stop
}

# The pictures for the README: the playing window with the bar part-way,
# and the pop-up.
screenshots() {  # DIR
  local dir=$1 X Y WIDTH HEIGHT rest
  mkdir -p "$dir"
  make_mp3 "$WORK/Three minutes.mp3" 180 || return 1
  start 44100 "$WORK/Three minutes.mp3" || return 1
  wait_title '^  0:01' 10
  click 60 2
  wait_until 5 bar_past 59 || fail "no bar"
  read -r X Y WIDTH HEIGHT rest < <(driver geometry)
  import -window root "$WORK/s.png"
  convert "$WORK/s.png" -crop "${WIDTH}x${HEIGHT}+$X+$Y" +repage "$dir/playing.png"
  hover_caption
  local rect px py pw ph
  rect=$(wait_popup 5 | sed -n 's/^rect\t//p')
  [ -n "$rect" ] || fail "no pop-up"
  read -r px py pw ph <<<"$rect"
  import -window root "$WORK/p.png"
  # The window and the pop-up below its caption.
  local right=$((px + pw > X + WIDTH ? px + pw : X + WIDTH)) bottom=$((py + ph > Y + HEIGHT ? py + ph : Y + HEIGHT))
  convert "$WORK/p.png" -crop "$((right - X))x$((bottom - Y))+$X+$Y" +repage "$dir/popup.png"
  pointer_away
  stop
}

case "${1:-}" in
  clock | bar | gauge | images | seek-wav | seek-keys | seek-mp3 | mp3-end | paused-click | clicks | popup | popup-name | popup-keys | popup-idle)
    "test_${1//-/_}"
    ;;
  screenshots) screenshots "${2:?DIR}" ;;
  *)
    echo "usage: $0 clock|bar|gauge|images|seek-wav|seek-keys|seek-mp3|mp3-end|paused-click|clicks|popup|popup-name|popup-keys|popup-idle|screenshots DIR" >&2
    exit 2
    ;;
esac
