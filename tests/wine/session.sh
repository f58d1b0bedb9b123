#!/usr/bin/env bash
# A private Wine session for the Windows-side and end-to-end tests: a Wine
# prefix kept in the build tree, a virtual X display, the prefix's wineserver
# kept alive between programs and a PulseAudio with a silent sink for tests that
# only need a sound device. Every process it starts is remembered by PID and
# stopped by that PID.
#
#   bash tests/wine/session.sh start      # prefix (made once), Xvfb, wineserver, sound
#   bash tests/wine/session.sh stop       # stops exactly what start started
#   bash tests/wine/session.sh status
#   bash tests/wine/session.sh run CMD... # start, CMD with the session's environment, stop
#   bash tests/wine/session.sh exec PROG [ARGS...]
#                                         # wine PROG in a running session (CTest's emulator)
#
# TEZ_BUILD names the Windows build tree (default build/windows). The session
# lives in TEZ_SESSION (default $TEZ_BUILD/wine-session), its environment in
# $TEZ_SESSION/env; the prefix is always $TEZ_BUILD/wineprefix.
#
# Sourced, the file gives the tests their functions: session_load,
# sound_start/sound_stop (a PulseAudio at one rate whose output is recorded
# sample-exact), tez_start/tez_wait/tez_running/tez_close/tez_close_ok/tez_kill,
# tez_play_to_end (play until silent after sound, then close), driver/title/
# wait_title (tez's window read and poked through driver.exe), work_start (a
# test's work folder, cleaned up at its end and kept when it fails) with
# work_remember, fail, pcm (pcm.py: test WAVs and the recording checker) and
# the PID bookkeeping they share.
#
# Tests wait for what they check, never a fixed time: wait_until (any
# condition), wait_title, wait_title_change, wait_box/wait_no_box,
# wait_popup/wait_no_popup, wait_dialog, wait_process_end, wait_shot and
# wait_image (screenshots of the client area until a check passes). Input and
# eyes shared by the scripts: tez_xwindow, client_click, client_keys,
# hover_caption, pointer_away, client_shot and pixels.

TEZ_WINE_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
TEZ_SOURCE=$(cd "$TEZ_WINE_DIR/../.." && pwd)
TEZ_BUILD=${TEZ_BUILD:-$TEZ_SOURCE/build/windows}
TEZ_SESSION=${TEZ_SESSION:-$TEZ_BUILD/wine-session}

# ---------------------------------------------------------------------------
# PID bookkeeping: one file of PIDs per owner (the session, each test's sound
# server, each test's tez). Stopping sends TERM, waits, then KILL.

pid_remember() {  # FILE PID
  echo "$2" >>"$1"
}

pid_alive() {
  [ -n "$1" ] && kill -0 "$1" 2>/dev/null
}

pid_stop_one() {  # PID [GRACE_SECONDS]
  local pid=$1 grace=${2:-3} i
  pid_alive "$pid" || return 0
  kill -TERM "$pid" 2>/dev/null
  for ((i = 0; i < grace * 10; i++)); do
    pid_alive "$pid" || return 0
    sleep 0.1
  done
  kill -KILL "$pid" 2>/dev/null
  for ((i = 0; i < 20; i++)); do
    pid_alive "$pid" || return 0
    sleep 0.1
  done
}

pid_stop_all() {  # FILE: last started is stopped first
  local file=$1 pid
  [ -f "$file" ] || return 0
  for pid in $(tac "$file"); do pid_stop_one "$pid"; done
  rm -f "$file"
}

# ---------------------------------------------------------------------------
# Waiting for what a test checks: polled every 0.1 s up to a limit, never a
# fixed sleep before an assertion.

# Runs CMD until it succeeds; fails when SECONDS (whole) have passed without.
# CMD runs in the caller's variables: with eval, a quoted condition may read
# and set them (but not the caller's positional parameters).
wait_until() {  # SECONDS CMD...
  local wait_until_end=$(($(date +%s%N) + ${1%.*} * 1000000000))
  shift
  until "$@"; do
    [ "$(date +%s%N)" -lt "$wait_until_end" ] || return 1
    sleep 0.1
  done
}

# ---------------------------------------------------------------------------
# The session.

session_env_file() { echo "$TEZ_SESSION/env"; }

session_running() {
  local pid
  [ -f "$TEZ_SESSION/pids" ] || return 1
  for pid in $(cat "$TEZ_SESSION/pids"); do pid_alive "$pid" || return 1; done
  return 0
}

session_wine_env() {
  export WINEPREFIX=$TEZ_BUILD/wineprefix
  export WINEDEBUG=-all
  # No Mono or Gecko installer prompts: tez needs neither.
  export WINEDLLOVERRIDES="mscoree,mshtml="
}

# A new prefix takes 20 to 50 s and about 700 MB, so it is made once and kept.
# The marker is written last: a prefix whose making was cut short is made again.
session_make_prefix() {
  local marker=$WINEPREFIX/.tez-prefix-ready
  [ -f "$marker" ] && return 0
  echo "session: creating the Wine prefix $WINEPREFIX"
  rm -rf "$WINEPREFIX"
  wineboot -i >"$TEZ_SESSION/wineboot.log" 2>&1 || { cat "$TEZ_SESSION/wineboot.log" >&2; return 1; }
  wineserver -w
  # Wine 8 does not look in /usr/share/wine/fonts: without these, captions and
  # dialogs have no glyphs.
  cp /usr/share/wine/fonts/*.ttf "$WINEPREFIX/drive_c/windows/Fonts/"
  # Wine draws the frame and caption itself: no window manager runs here, and
  # the caption's non-client hover messages only arrive this way.
  wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f >/dev/null 2>&1 || return 1
  wineserver -w
  touch "$marker"
}

# Wine picks its audio driver once in a process, the first time the process
# asks for a device, from the prefix's list (default: pulse, alsa, ...). With
# no sound server at that moment it settles on ALSA for good and never finds a
# server that comes later; with PulseAudio named alone nothing is chosen, and
# the next ask tries again. Kept apart from the prefix's marker, so that a
# prefix made before it gets it too.
session_prefer_pulse() {
  local marker=$WINEPREFIX/.tez-audio-pulse
  [ -f "$marker" ] && return 0
  wine reg add 'HKCU\Software\Wine\Drivers' /v Audio /t REG_SZ /d pulse /f >/dev/null 2>&1 || return 1
  wineserver -w
  touch "$marker"
}

# Starts Xvfb on a display it finds free itself; prints the display number.
session_start_display() {
  local file=$TEZ_SESSION/display i
  : >"$file"
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$file" >"$TEZ_SESSION/xvfb.log" 2>&1 &
  pid_remember "$TEZ_SESSION/pids" $!
  for ((i = 0; i < 100; i++)); do
    if [ -s "$file" ] && grep -q '^[0-9]' "$file"; then
      head -n 1 "$file"
      return 0
    fi
    sleep 0.1
  done
  echo "session: Xvfb did not start" >&2
  cat "$TEZ_SESSION/xvfb.log" >&2
  return 1
}

# A PulseAudio of our own: RUNTIME is its private runtime directory, the rest
# are module arguments. Waits until it answers. Prints its PID.
sound_server_launch() {  # RUNTIME RATE SINK_MODULE_ARGS
  local runtime=$1 rate=$2 sink=$3 i pid
  mkdir -p "$runtime/config"
  chmod 700 "$runtime"
  # The server's own rate must be the file's too: otherwise Wine opens its
  # stream at another rate and the sound is resampled.
  printf 'default-sample-rate = %s\nalternate-sample-rate = %s\navoid-resampling = yes\n' "$rate" "$rate" \
    >"$runtime/config/daemon.conf"
  # A client that finds no server must not start one of its own.
  printf 'autospawn = no\n' >"$runtime/client.conf"
  XDG_RUNTIME_DIR=$runtime PULSE_RUNTIME_PATH=$runtime/pulse PULSE_STATE_PATH=$runtime/state \
    PULSE_CONFIG_PATH=$runtime/config PULSE_CLIENTCONFIG=$runtime/client.conf \
    pulseaudio -n --daemonize=no --exit-idle-time=-1 --use-pid-file=no --disallow-exit \
    --load="$sink" --load="module-native-protocol-unix socket=$runtime/native auth-anonymous=1" \
    >"$runtime/pulseaudio.log" 2>&1 &
  pid=$!
  for ((i = 0; i < 100; i++)); do
    if [ -S "$runtime/native" ] &&
      PULSE_SERVER=unix:$runtime/native PULSE_CLIENTCONFIG=$runtime/client.conf pactl info >/dev/null 2>&1; then
      echo "$pid"
      return 0
    fi
    pid_alive "$pid" || break
    sleep 0.1
  done
  echo "sound: PulseAudio did not start" >&2
  cat "$runtime/pulseaudio.log" >&2
  pid_stop_one "$pid"
  return 1
}

# Whether the wineserver PID has decided: it holds the POSIX lock on its
# server folder's lock file (the only lock it takes), or it has exited.
session_wineserver_decided() {  # PID
  ! pid_alive "$1" || grep -Eq "^[0-9]+: POSIX +ADVISORY +WRITE +$1 " /proc/locks
}

session_stop() {
  if [ -f "$TEZ_SESSION/pids" ]; then
    session_wine_env
    # Ends the Wine processes of this prefix (the desktop, services, any test
    # program left behind), then the wineserver itself; the prefix is ours.
    local ws
    ws=$(cat "$TEZ_SESSION/wineserver.pid" 2>/dev/null)
    if pid_alive "$ws"; then wineserver -k 2>/dev/null; fi
    pid_stop_all "$TEZ_SESSION/pids"
  fi
  rm -f "$TEZ_SESSION/env" "$TEZ_SESSION/wineserver.pid"
  local runtime
  runtime=$(cat "$TEZ_SESSION/sound-runtime" 2>/dev/null)
  case "$runtime" in /tmp/tez-sound.*) rm -rf "$runtime" ;; esac
  rm -f "$TEZ_SESSION/sound-runtime"
}

session_start() {
  mkdir -p "$TEZ_SESSION"
  if session_running; then
    echo "session: already running in $TEZ_SESSION (PIDs $(tr '\n' ' ' <"$TEZ_SESSION/pids")); stop it first" >&2
    return 1
  fi
  session_stop  # what a killed run left behind
  trap 'session_stop; exit 1' INT TERM
  session_wine_env
  local display pid runtime
  display=$(session_start_display) || { session_stop; return 1; }
  export DISPLAY=:$display
  (
    exec 9>"$TEZ_BUILD/wineprefix.lock"
    flock 9
    session_make_prefix && session_prefer_pulse
  ) || { echo "session: the Wine prefix could not be made" >&2; session_stop; return 1; }
  wineserver -f -p >"$TEZ_SESSION/wineserver.log" 2>&1 &
  pid=$!
  # It either becomes the prefix's server, holding the lock of the prefix's
  # server folder, or finds another one holding it and exits.
  wait_until 30 session_wineserver_decided "$pid" ||
    { echo "session: the wineserver neither served nor exited" >&2; session_stop; return 1; }
  if pid_alive "$pid"; then
    pid_remember "$TEZ_SESSION/pids" "$pid"
    echo "$pid" >"$TEZ_SESSION/wineserver.pid"
  else
    # Another session of the same prefix already keeps a wineserver: share it
    # (and leave it to that session to stop).
    wait "$pid"
    echo "session: sharing the running wineserver of $WINEPREFIX"
  fi
  # A Unix socket path is limited to 108 bytes, too few for a deep build tree,
  # so the sound server's runtime directory is a private one under /tmp.
  runtime=$(mktemp -d /tmp/tez-sound.XXXXXX)
  echo "$runtime" >"$TEZ_SESSION/sound-runtime"
  pid=$(sound_server_launch "$runtime" 44100 "module-null-sink sink_name=silent rate=44100 channels=2") ||
    { session_stop; return 1; }
  pid_remember "$TEZ_SESSION/pids" "$pid"
  {
    echo "export DISPLAY=$DISPLAY"
    echo "export WINEPREFIX='$WINEPREFIX'"
    echo "export WINEDEBUG=$WINEDEBUG"
    echo "export WINEDLLOVERRIDES='$WINEDLLOVERRIDES'"
    echo "export XDG_RUNTIME_DIR='$runtime'"
    echo "export PULSE_SERVER='unix:$runtime/native'"
    echo "export PULSE_CLIENTCONFIG='$runtime/client.conf'"
    echo "export PULSE_LATENCY_MSEC=150"
    echo "export TEZ_BUILD='$TEZ_BUILD'"
    echo "export TEZ_SESSION='$TEZ_SESSION'"
  } >"$TEZ_SESSION/env.new"
  mv "$TEZ_SESSION/env.new" "$TEZ_SESSION/env"
  # The first program after a new prefix or a cold wineserver is slow to start
  # (up to 10 s); let that happen here, not inside a timed test.
  timeout 60 wine cmd /c exit >/dev/null 2>&1
  trap - INT TERM
  echo "session: DISPLAY=$DISPLAY WINEPREFIX=$WINEPREFIX; environment in $TEZ_SESSION/env"
}

# For tests: takes the running session's environment, or fails saying why.
session_load() {
  local env=$TEZ_SESSION/env
  if [ ! -f "$env" ] || ! session_running; then
    echo "no Wine session for $TEZ_BUILD: run 'bash tests/wine/session.sh start' first" >&2
    return 1
  fi
  # shellcheck disable=SC1090
  . "$env"
}

# ---------------------------------------------------------------------------
# A recorded sound server for one test: PulseAudio at RATE whose default sink
# writes everything played into a FIFO, drained by cat into $SOUND_DIR/rec.raw
# (s16le stereo at RATE). A monitor recorder misses the start; this does not.
# The rate must be the file's, so that nothing is resampled.

sound_start() {  # DIR RATE
  SOUND_DIR=$1
  SOUND_RATE=$2
  mkdir -p "$SOUND_DIR"
  SOUND_RUNTIME=$(mktemp -d /tmp/tez-sound.XXXXXX)
  SOUND_PIDS=$SOUND_DIR/sound.pids
  : >"$SOUND_PIDS"
  local pid
  pid=$(sound_server_launch "$SOUND_RUNTIME" "$SOUND_RATE" \
    "module-pipe-sink sink_name=out file=$SOUND_RUNTIME/out.fifo rate=$SOUND_RATE channels=2 format=s16le use_system_clock_for_timing=yes") ||
    return 1
  pid_remember "$SOUND_PIDS" "$pid"
  export XDG_RUNTIME_DIR=$SOUND_RUNTIME
  export PULSE_SERVER=unix:$SOUND_RUNTIME/native
  export PULSE_CLIENTCONFIG=$SOUND_RUNTIME/client.conf
  pactl set-default-sink out
  # The reader runs before anything plays.
  cat "$SOUND_RUNTIME/out.fifo" >"$SOUND_DIR/rec.raw" &
  pid_remember "$SOUND_PIDS" $!
  SOUND_RECORDING=$SOUND_DIR/rec.raw
}

# The sound server goes away as a pulled device does, and comes back on the
# same socket with the same sink: what plays then is recorded after what was.
sound_unplug() {
  pid_stop_one "$(sed -n 1p "$SOUND_PIDS")"
  # The reader ends at the end of its fifo.
  wait_until 5 eval '! pid_alive "$(sed -n 2p "$SOUND_PIDS")"' || return 1
}
sound_replug() {
  local pid
  pid=$(sound_server_launch "$SOUND_RUNTIME" "$SOUND_RATE" \
    "module-pipe-sink sink_name=out file=$SOUND_RUNTIME/out.fifo rate=$SOUND_RATE channels=2 format=s16le use_system_clock_for_timing=yes") ||
    return 1
  pactl set-default-sink out
  cat "$SOUND_RUNTIME/out.fifo" >>"$SOUND_DIR/rec.raw" &
  # First the server, then its reader, as sound_start keeps them.
  printf '%s\n%s\n' "$pid" $! >"$SOUND_PIDS"
}
# Waits until the recording holds SECONDS of sound (frames that are not
# silence): what the sink has really been given, which on a loaded machine
# lags well behind the title's clock.
wait_heard() {  # SECONDS [LIMIT_SECONDS], default 20
  local want
  want=$(python3 -c "print(int($1 * $SOUND_RATE))")
  wait_until "${2:-20}" eval '[ "$(python3 "$TEZ_SOURCE/tests/e2e/app_audio.py" heard "$SOUND_RECORDING")" -ge "$want" ]' ||
    fail "not $1 s of sound heard"
}

sound_stop() {
  [ -n "${SOUND_PIDS:-}" ] && pid_stop_all "$SOUND_PIDS"
  case "${SOUND_RUNTIME:-}" in /tmp/tez-sound.*) rm -rf "$SOUND_RUNTIME" ;; esac
  SOUND_RUNTIME=
}

# ---------------------------------------------------------------------------
# tez.exe under Wine. One per test at a time; its PID is in TEZ_PID.

# The Windows path of a Unix path, as tez and the dialog see it.
winpath() { echo "Z:${1//\//\\}"; }

TEZ_EXE=${TEZ_EXE:-$TEZ_BUILD/tez.exe}
TEZ_DRIVER=${TEZ_DRIVER:-$TEZ_BUILD/driver.exe}

tez_start() {  # DIR ARGS...: stdout and stderr go to DIR/tez.out, DIR/tez.err
  local dir=$1
  shift
  PULSE_LATENCY_MSEC=150 wine "$TEZ_EXE" "$@" >"$dir/tez.out" 2>"$dir/tez.err" &
  TEZ_PID=$!
  TEZ_DIR=$dir
}

# Waits up to SECONDS for tez to end; its exit code, or 124 if it still runs.
tez_wait() {  # SECONDS
  local i
  for ((i = 0; i < $1 * 10; i++)); do
    if ! pid_alive "$TEZ_PID"; then
      wait "$TEZ_PID"
      return $?
    fi
    sleep 0.1
  done
  return 124
}

tez_running() { pid_alive "${TEZ_PID:-}"; }

# driver.exe on tez's window (tests/e2e/driver.cpp lists its subcommands);
# what it says on stderr goes to driver.log in the test's work folder.
# Its own answers are 0, 1 and 2; any other code is a driver that did not run
# to its end (a crash under Wine's -all debug channels says nothing): noted,
# and a command that only reads is run once more.
driver() {
  local log=${WORK:-${TEZ_DIR:-/tmp}}/driver.log rc again=
  case "$1" in title | geometry | pid | box | dialog | dialog-edits | popup | popup-rect | popup-item-hex) again=1 ;; esac
  while :; do
    wine "$TEZ_DRIVER" "$@" 2>>"$log" | tr -d '\r'
    rc=${PIPESTATUS[0]}
    [ "$rc" -le 2 ] && return "$rc"
    echo "driver $1: exit code $rc" >>"$log"
    [ -n "$again" ] || return "$rc"
    again=
  done
}

# A driver wait (SUBCOMMAND ARGS... MS) given SECONDS in all: a driver that
# ends before its time without the answer is asked again for the time left.
driver_wait() {  # SECONDS SUBCOMMAND ARGS...
  local end=$(($(date +%s%N) / 1000000 + $1 * 1000)) left
  shift
  while :; do
    left=$((end - $(date +%s%N) / 1000000))
    [ "$left" -gt 0 ] || left=1
    driver "$@" "$left" && return 0
    [ "$(date +%s%N)" -lt "$((end * 1000000))" ] || return 1
    sleep 0.1
  done
}

title() { driver title; }

# Waits until the title matches the extended regular expression, or fails.
wait_title() {  # REGEX SECONDS
  driver_wait "$2" wait-title "$1" >/dev/null || fail "title [$(title)] did not match [$1] within $2 s"
}

# Waits until the title differs from OLD and prints the new one, or fails.
wait_title_change() {  # OLD SECONDS
  local old=$1 t
  wait_until "$2" eval 't=$(title) && [ -n "$t" ] && [ "$t" != "$old" ]' ||
    fail "title still [$old] after $2 s"
  echo "$t"
}

# The message box tez shows: waits for it and prints its text, or fails.
wait_box() {  # SECONDS
  driver_wait "$1" box || fail "no message box within $1 s"
}

wait_no_box() {  # SECONDS
  wait_until "$1" eval '! driver box >/dev/null' || fail "the message box is still there after $1 s"
}

# The track pop-up: waits for it and prints what driver popup reads (its
# rectangle and items), or fails; and waits for it to be gone.
wait_popup() {  # SECONDS
  local texts
  wait_until "$1" eval 'texts=$(driver popup)' || fail "no pop-up within $1 s"
  echo "$texts"
}

wait_no_popup() {  # SECONDS
  wait_until "$1" eval '! driver popup >/dev/null' || fail "the pop-up is still there after $1 s"
}

# A visible X window titled exactly NAME (a dialog): waits and prints its id.
wait_dialog() {  # NAME SECONDS
  local name=$1 w=
  wait_until "$2" eval 'w=$(xdotool search --onlyvisible --name "^$name\$" 2>/dev/null | head -n 1) && [ -n "$w" ]' ||
    fail "no window [$name] within $2 s"
  echo "$w"
}

# Waits until the process PID has ended (not for tez: tez_wait gives its code).
wait_process_end() {  # PID SECONDS
  local pid=$1
  wait_until "$2" eval '! pid_alive "$pid"'
}

# The X window of tez's main window, found by the shape of its title (which
# ticks while a track plays). With Managed=N it is the whole window, frame
# included. It can be mapped well after Win32 shows the title.
tez_xwindow() {  # [SECONDS], default 30
  local w=
  wait_until "${1:-30}" eval 'w=$(xdotool search --onlyvisible --name "^ *[0-9hm:]+ / +[0-9hm:]+\$" 2>/dev/null |
    head -n 1) && [ -n "$w" ]' || fail "no X window for tez"
  echo "$w"
}

# Client coordinates on the X window: Wine's frame is 3 pixels, its caption 22.
TEZ_FRAME_X=3
TEZ_FRAME_Y=22

# A real click at client (X, Y) through X.
client_click() {  # X Y
  local w
  w=$(tez_xwindow) || exit 1
  xdotool mousemove --window "$w" $(($1 + TEZ_FRAME_X)) $(($2 + TEZ_FRAME_Y)) click 1
}

# Keys typed into tez's window through X, one after the other.
client_keys() {  # KEY...
  local w k
  w=$(tez_xwindow) || exit 1
  xdotool windowfocus "$w"
  for k in "$@"; do
    xdotool key --window "$w" "$k"
    sleep 0.05  # paces the keys, as a typist would
  done
}

# The pointer comes to rest on the caption over two positions: Wine's hover
# tracking misses a single jump from outside once a pop-up has been shown.
hover_caption() {
  local w
  w=$(tez_xwindow) || exit 1
  xdotool mousemove --window "$w" 40 12
  sleep 0.1  # two separate moves, not one
  xdotool mousemove --window "$w" 60 10
}

# The pointer leaves the window.
pointer_away() { xdotool mousemove 500 600; }

# A screenshot of the whole screen (SCREEN) and of tez's client area (OUT),
# 154 x 24, placed by the window's own client rectangle.
client_shot() {  # OUT.png [SCREEN.png]
  local g screen=${2:-${WORK:-/tmp}/screen.png}
  read -r -a g < <(driver geometry) || return 1
  [ "${#g[@]}" -ge 8 ] || return 1
  import -window root "$screen" &&
    convert "$screen" -crop "${g[6]}x${g[7]}+${g[4]}+${g[5]}" +repage "$1"
}

pixels() { python3 "$TEZ_SOURCE/tests/e2e/display/pixels.py" "$@"; }

# Takes client-area shots into OUT until CMD (which reads OUT) succeeds; fails
# with CMD's last words after SECONDS.
wait_shot() {  # SECONDS OUT CMD...
  local limit=$1 out=$2
  shift 2
  WAIT_SHOT_OUT=$out
  WAIT_SHOT_CMD=("$@")
  if ! wait_until "$limit" wait_shot_once; then
    cat "$out.said" >&2 2>/dev/null
    fail "the window did not show it within $limit s: $*"
  fi
  cat "$out.said"
}

wait_shot_once() {
  client_shot "$WAIT_SHOT_OUT" && "${WAIT_SHOT_CMD[@]}" >"$WAIT_SHOT_OUT.said" 2>&1
}

# Waits until the "Load" button shows IMAGE: Folder, Pause or Play.
wait_image() {  # IMAGE [SECONDS], default 10
  local out=${WORK:-/tmp}/load_$1.png
  wait_shot "${2:-10}" "$out" pixels image "$out" "$1" >/dev/null
}

# Asks tez's window to close (WM_CLOSE); the exit code follows through tez_wait.
tez_close() { driver close; }

# Closes the window and fails unless tez then exits with 0 within SECONDS.
tez_close_ok() {  # [SECONDS], default 10
  tez_close
  tez_wait "${1:-10}"
  local rc=$?
  [ "$rc" -eq 0 ] || fail "tez exit code $rc after closing"
}

tez_kill() {
  [ -n "${TEZ_PID:-}" ] && pid_stop_one "$TEZ_PID"
  TEZ_PID=
}

# The title while no track plays (ui::IdleTitle).
TEZ_IDLE_TITLE="  0:00 /  0:00"

# Plays until tez ends by itself or, for a player that stays open after its
# playlist, until the recording has been silent for QUIET seconds after sound;
# then closes the window. With "idle" as third argument, the open player must
# first show the idle title: the end of the track was handled and the list
# cleared. Returns tez's exit code, 124 on a hang (tez killed), 3 when the
# title did not go idle.
tez_play_to_end() {  # LIMIT_SECONDS QUIET_SECONDS [idle]
  local limit=$1 quiet=$2 idle=${3:-} rc title
  pcm wait-quiet "$SOUND_RECORDING" --rate "$SOUND_RATE" --quiet "$quiet" --timeout "$limit" \
    --while-pid "$TEZ_PID"
  rc=$?
  if tez_running; then
    [ "$rc" -eq 0 ] || { echo "tez: no end of sound within ${limit} s" >&2; tez_kill; return 124; }
    if [ "$idle" = idle ]; then
      if ! wait_until 5 eval 'title=$(title) && [ "$title" = "$TEZ_IDLE_TITLE" ]'; then
        echo "tez: the title is [$title] after the end, not the idle [$TEZ_IDLE_TITLE]" >&2
        tez_kill
        return 3
      fi
    fi
    tez_close
  fi
  tez_wait 15
  rc=$?
  [ "$rc" -ne 124 ] || { echo "tez: did not exit" >&2; tez_kill; }
  return "$rc"
}

pcm() { python3 "$TEZ_WINE_DIR/pcm.py" "$@"; }

# ---------------------------------------------------------------------------
# A test's work folder and its end.

fail() {  # MESSAGE: ends the test
  echo "FAIL: $*" >&2
  exit 1
}

# WORK, a new folder under $TEZ_BUILD/tests/e2e/work. However the script ends,
# tez and the test's sound server are stopped; the folder is removed when the
# script exits with 0 (unless KEEP is set), otherwise kept and its logs shown.
work_start() {  # NAME
  mkdir -p "$TEZ_BUILD/tests/e2e/work"
  WORK=$(mktemp -d "$TEZ_BUILD/tests/e2e/work/${1}_XXXXXX")
  trap work_finish EXIT
  trap 'exit 1' INT TERM
}

# A process the test started besides tez and its sound server, stopped at the
# test's end however it ends.
work_remember() {  # PID
  pid_remember "$WORK/work.pids" "$1"
}

work_finish() {
  local rc=$? f
  pid_stop_all "$WORK/work.pids"
  tez_kill
  sound_stop
  if [ "$rc" -eq 0 ] && [ -z "${KEEP:-}" ]; then
    rm -rf "$WORK"
    return
  fi
  echo "kept for inspection: $WORK"
  [ "$rc" -eq 0 ] && return
  for f in tez.out tez.err driver.log decode.log; do
    [ -s "$WORK/$f" ] && { echo "--- $f"; head -c 2000 "$WORK/$f"; }
  done
}

# ---------------------------------------------------------------------------

session_main() {
  local cmd=${1:-}
  shift || true
  case "$cmd" in
    start) session_start ;;
    stop) session_stop ;;
    status)
      if session_running; then
        echo "running: $(tr '\n' ' ' <"$TEZ_SESSION/pids")"
        cat "$TEZ_SESSION/env"
      else
        echo "not running"
        return 1
      fi
      ;;
    run)
      session_start || return 1
      trap 'session_stop' EXIT
      trap 'exit 130' INT TERM
      (
        set -a
        . "$TEZ_SESSION/env"
        set +a
        "$@"
      )
      ;;
    exec)
      session_load || return 1
      exec wine "$@"
      ;;
    *)
      echo "usage: $0 start|stop|status|run CMD...|exec PROG [ARGS...]" >&2
      return 2
      ;;
  esac
}

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
  session_main "$@"
  exit $?
fi
