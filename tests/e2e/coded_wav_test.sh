#!/usr/bin/env bash
# End-to-end compressed WAV: the real tez.exe under Wine plays a WAV that sox
# encoded, through Windows' codecs (Wine's builtin ones), recorded
# sample-exact. The recording must be sox's decoding of the file cut at its
# fact chunk's count, every frame in order and silence after it; the clock's
# total is that count's seconds.
#
#   coded_wav_test.sh ENCODING RATE CHANNELS SECONDS TOTAL
#       ENCODING is sox's (ima-adpcm, gsm-full-rate, ...), TOTAL the clock's
#       total as the title shows it (m:ss).
#
# Needs a running session (tests/wine/session.sh start); TEZ_BUILD, TEZ_EXE
# and TEZ_DRIVER come from CTest. The work folder is kept when a test fails.
set -uo pipefail
. "$(dirname "$0")/../wine/session.sh"
session_load || exit 1
[ $# -eq 5 ] || fail "usage: $0 ENCODING RATE CHANNELS SECONDS TOTAL"
encoding=$1 rate=$2 channels=$3 seconds=$4 total=$5
work_start "coded_wav_${encoding}_$rate"

pcm gen "$WORK/src.wav" --rate "$rate" --bits 16 --channels "$channels" --seconds "$seconds" --seed "$rate$channels" ||
  fail "pcm gen"
sox "$WORK/src.wav" -e "$encoding" "$WORK/in.wav" || fail "sox could not encode $encoding"
# What the recording must hold: sox's decoding cut at the fact chunk's count,
# less the silent frames it may begin with (a GSM decoder's first ones),
# which the silence before play hides.
sox "$WORK/in.wav" -t raw -e signed -b 16 "$WORK/sox.raw" || fail "sox could not decode"
python3 - "$WORK/in.wav" "$WORK/sox.raw" "$WORK/want.wav" "$rate" "$channels" <<'PY' || fail "no fact chunk"
import struct, sys, wave
raw = open(sys.argv[1], "rb").read()
at, frames = 12, None
while at + 8 <= len(raw):
    cid, size = raw[at:at + 4], struct.unpack_from("<I", raw, at + 4)[0]
    if cid == b"fact":
        frames = struct.unpack_from("<I", raw, at + 8)[0]
    at += 8 + size + (size & 1)
frame = 2 * int(sys.argv[5])
pcm = open(sys.argv[2], "rb").read()[:frames * frame]
first = next(i for i in range(0, len(pcm), frame) if any(pcm[i:i + frame]))
with wave.open(sys.argv[3], "wb") as w:
    w.setnchannels(int(sys.argv[5]))
    w.setsampwidth(2)
    w.setframerate(int(sys.argv[4]))
    w.writeframes(pcm[first:])
print("fact: %d frames; %d silent frames first" % (frames, first // frame))
PY

sound_start "$WORK" "$rate" || exit 1
tez_start "$WORK" "$WORK/in.wav"
wait_title "^ +[0-9]+:[0-9]{2} / +$total\$" 20
tez_play_to_end "$(python3 -c "print(int($seconds + 25))")" 1.0 idle
rc=$?
sound_stop
[ "$rc" -eq 0 ] || { pcm compare "$WORK/rec.raw" "$WORK/want.wav"; fail "tez ended with exit code $rc"; }
pcm compare "$WORK/rec.raw" "$WORK/want.wav" || fail "the recording differs from sox's decoding"
