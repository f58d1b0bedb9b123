#!/usr/bin/env python3
"""Checks a recording of tez across a seek click.

  seek_check.py wav REC.raw IN.wav X WIDTH CLICK_BYTES HALF_BYTES
  seek_check.py mp3 REC.raw DECODED.wav TARGET_BYTES CLICK_BYTES HALF_BYTES
  seek_check.py keys REC.raw IN.wav HALF_BYTES KEY_BYTES:SECONDS...

The recording must hold the track from its start up to some frame (the old
audio), then, after silence if any, the track again from the seek target,
heard within half a second of the click (CLICK_BYTES is how much had been
recorded when the click was made).

WAV: the target is round(X / WIDTH x data size) with its two low bits cleared,
and from there every frame follows in order to the end of the data, then
only silence. MP3: decoding resumes within a few frames after the target
(the reservoir refills, the filter histories settle), and from there one
second of the recording equals the decoder's own output (DECODED.wav, from
tez-decode) exactly.

keys: Right and Left (SECONDS 5 or -5), each pressed when KEY_BYTES had been
recorded. From the track's start, each key ends a run of the track's frames
in order; the next run begins within half a second of the key, SECONDS from
the point heard at the last half event before it: so from where the old run
stopped, SECONDS less at most a half and the device's latency. The last run
goes to the end of the data, then only silence.
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "wine"))
import pcm  # noqa: E402

HEARD_WITHIN = 0.5  # seconds from the click to the new position's first sound


def old_run(expected, rec):
    """(first recorded frame of the track, frames of it recorded in order)."""
    r0 = pcm.first_nonsilent_frame(rec)
    e0 = pcm.first_nonsilent_frame(expected)
    if r0 is None:
        sys.exit("FAIL: the recording is silent")
    n = pcm.first_difference(rec[4 * (r0 - e0):], expected)
    return r0 - e0, n


def new_start(rec, start, n):
    """The first recorded frame of the new position: after the old run and
    any silence between."""
    j = pcm.first_nonsilent_frame(rec, start + n)
    return start + n if j is None else j


def report_old(start, n, click_bytes, half_bytes, jump, rate=44100):
    """jump: the recorded frame where the new position begins."""
    after = 4 * (start + n) - click_bytes
    heard = (4 * jump - click_bytes) / (4 * rate)
    print(f"old audio after the click: {after} bytes, {after / half_bytes:.2f} halves; "
          f"the new position heard {heard:.3f} s after the click")
    if heard > HEARD_WITHIN:
        print(f"FAIL: the new position is heard more than {HEARD_WITHIN} s after the click")
        return False
    return True


def check_wav(rec, wav, x, width, click_bytes, half_bytes):
    _, expected = pcm.expected_frames(wav)
    f = x / width
    target = int(round(f * len(expected))) & ~3
    start, n = old_run(expected, rec)
    print(f"old run: data frames 0..{n - 1}; target byte {target} (frame {target // 4})")
    jump = new_start(rec, start, n)
    ok = report_old(start, n, click_bytes, half_bytes, jump)
    tail = expected[target:]
    got = rec[4 * jump:]
    m = pcm.first_difference(got, tail)
    if m * 4 < len(tail):
        where = pcm.locate(expected, got, m)
        print(f"FAIL: after the jump {m} frames match the target, then frame {target // 4 + m} differs"
              + (f" (recording there is data frame {where})" if where is not None else ""))
        print(pcm.describe_frames(got, max(m - 3, 0), 6, m))
        return False
    rest = got[len(tail):]
    if pcm.first_nonsilent_frame(rest) is not None:
        print("FAIL: sound after the end of the data")
        return False
    print(f"after the jump: all {len(tail) // 4} frames from the target to the end, in order, then silence")
    return ok


def check_mp3(rec, decoded, target, click_bytes, half_bytes):
    _, expected = pcm.expected_frames(decoded)
    start, n = old_run(expected, rec)
    print(f"old run: decoded frames 0..{n - 1}; target byte {target}")
    jump = new_start(rec, start, n)
    ok = report_old(start, n, click_bytes, half_bytes, jump)
    # One second, taken a few frames after the jump, must lie in the decoded
    # track just after the target.
    probe_at = 4 * jump + 4 * 4608
    piece = rec[probe_at:probe_at + 4 * 44100]
    if len(piece) < 4 * 44100:
        print("FAIL: the recording ends too soon after the jump")
        return False
    at = -1
    k = expected.find(piece[:4096], max(target - 4 * 4608, 0))
    while k >= 0 and k % 4 != 0:
        k = expected.find(piece[:4096], k + 1)
    if k >= 0 and expected[k:k + len(piece)] == piece:
        at = k
    if at < 0:
        print("FAIL: one second after the jump is not the decoded track after the target")
        return False
    # Where the resumed stream began, in the decoded track.
    resumed = at - 4 * 4608
    frames = (resumed - target) / 4608
    print(f"resumed {frames:+.2f} frames from the target (the decoder passes over frames while its reservoir refills)")
    if not -1 <= frames <= 4:
        print("FAIL: decoding did not resume at the target frame")
        return False
    return ok


LATENCY = 0.15  # seconds the sound server may play on after the buffer stops


def check_keys(rec, wav, half_bytes, keys, rate=44100):
    _, expected = pcm.expected_frames(wav)
    start, n = old_run(expected, rec)
    print(f"first run: data frames 0..{n - 1}")
    end, ok = n, True
    for key_bytes, seconds in keys:
        jump = new_start(rec, start, end)
        t = pcm.locate(expected, rec, jump)
        if t is None:
            print(f"FAIL: after the key ({seconds:+d} s) the recording at frame {jump} is not the track")
            return False
        heard = (4 * jump - key_bytes) / (4 * rate)
        step = t - end
        low = seconds * rate - half_bytes // 4 - LATENCY * rate
        print(f"key {seconds:+d} s: from data frame {end} to {t} ({step / rate:+.3f} s), heard {heard:.3f} s after the key")
        if heard > HEARD_WITHIN:
            print(f"FAIL: the new position is heard more than {HEARD_WITHIN} s after the key")
            ok = False
        if not low <= step <= seconds * rate:
            print(f"FAIL: the step is not {seconds} s less at most a half from the point heard")
            ok = False
        m = pcm.first_difference(rec[4 * jump:], expected[4 * t:])
        start, end = jump - t, t + m
        print(f"  then data frames {t}..{end - 1} in order")
    if 4 * end != len(expected):
        print(f"FAIL: the last run stops at data frame {end}, not at the end ({len(expected) // 4})")
        return False
    if pcm.first_nonsilent_frame(rec, start + end) is not None:
        print("FAIL: sound after the end of the data")
        return False
    return ok


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    with open(sys.argv[2], "rb") as f:
        rec = f.read()
    if sys.argv[1] == "wav" and len(sys.argv) == 8:
        ok = check_wav(rec, sys.argv[3], int(sys.argv[4]), int(sys.argv[5]), int(sys.argv[6]), int(sys.argv[7]))
    elif sys.argv[1] == "keys" and len(sys.argv) >= 6:
        keys = [tuple(int(v) for v in k.split(":")) for k in sys.argv[5:]]
        ok = check_keys(rec, sys.argv[3], int(sys.argv[4]), keys)
    elif sys.argv[1] == "mp3" and len(sys.argv) == 7:
        ok = check_mp3(rec, sys.argv[3], int(sys.argv[4]), int(sys.argv[5]), int(sys.argv[6]))
    else:
        sys.exit(__doc__)
    sys.exit(0 if ok else 1)


if __name__ == "__main__":
    main()
