#!/usr/bin/env python3
"""The seek in a long MP3 made of copies of one short stream.

  long_seek_check.py plan SHORT.mp3 FRAMECOUNT RATE
      prints "X N FRAMES R 'TITLE'": the click x (of 153) whose target frame
      N lies well inside a copy, the frames of one copy, the frame R of the
      long stream that play resumes with, and the title the click must show
  long_seek_check.py check REC.raw PAIR_DECODED.wav COPY_FRAMES R CLICK_BYTES HALF_BYTES RATE

The stream is of constant bit rate: frame N's offset is computed, and play
resumes with the first frame within half a frame of it (the copies drift
from the mean frame length by part of a byte at each join, so that is not
always frame N counted from the start). PAIR_DECODED.wav is the decoder's output for two
copies back to back: the long stream's sound from its start, and from inside
any later copy. The recording must hold the track from its start up to some
frame, then, heard within half a second of the click, the track from within a
few frames of R on, in order to the end of the sound: no stretch of it twice.
"""
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "wine"))
sys.path.insert(0, os.path.join(HERE, "display"))
import pcm  # noqa: E402
import seek_check  # noqa: E402

WIDTH = 153
BITRATES = {1: (0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0),
            0: (0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0)}


def mpeg1(rate):
    return rate >= 32000


def samples(rate):
    return 1152 if mpeg1(rate) else 576


def frame_starts(path, rate):
    """Offsets of the Layer III frames at `rate`, walked header by header."""
    data = open(path, "rb").read()
    c = 144000 if mpeg1(rate) else 72000
    p, starts = 0, []
    while p + 4 <= len(data) and data[p] == 0xFF and (data[p + 1] & 0xF6) == 0xF2:
        starts.append(p)
        p += c * BITRATES[(data[p + 1] >> 3) & 1][data[p + 2] >> 4] // rate + ((data[p + 2] >> 1) & 1)
    if p != len(data):
        sys.exit(f"{path}: no frame at byte {p}")
    return starts, len(data), BITRATES[(data[1] >> 3) & 1][data[2] >> 4]


def clock(s):
    """The title's five characters for s seconds."""
    if s < 6000:
        return f"{s // 60:2d}:{s % 60:02d}"
    if s < 36000:
        return f"{s // 3600}h{s // 60 % 60:02d}m"
    return f"{min(s // 3600, 9999):4d}h"


def plan(short, frame_count, rate):
    starts, size, kbps = frame_starts(short, rate)
    copy = len(starts)
    per_frame = (144000 if mpeg1(rate) else 72000) * kbps  # frame bytes x rate
    for x in range(150, 100, -1):
        n = round(x / WIDTH * frame_count)
        # The first header from half a frame before the computed offset on.
        o = max(n, 1) * per_frame // rate - (per_frame // rate // 2 + 1)
        q, within = divmod(o, size)
        r = q * copy + next(i for i, p in enumerate(starts + [size]) if p >= within)
        inside = r % copy * samples(rate) / rate
        # One second in, and room for the seconds recorded after the jump.
        if 1.0 <= inside <= copy * samples(rate) / rate - 8:
            shown = round((n - 1) * samples(rate) / rate)
            total = round(frame_count * samples(rate) / rate)
            print(x, n, copy, r, f"'{' ' + clock(shown) + ' / ' + clock(total)}'")
            return
    sys.exit("no click lands well inside a copy")


def check(rec, decoded, copy, r, click_bytes, half_bytes, rate):
    frame_bytes = 4 * samples(rate)
    _, expected = pcm.expected_frames(decoded)
    start, old = seek_check.old_run(expected, rec)
    print(f"old run: decoded frames 0..{old - 1}")
    jump = seek_check.new_start(rec, start, old)
    ok = seek_check.report_old(start, old, click_bytes, half_bytes, jump, rate)
    # Frame R in the second copy of the pair.
    target = (copy + r % copy) * frame_bytes
    probe_at = 4 * jump + 4 * frame_bytes
    piece = rec[probe_at:probe_at + 4 * rate]
    if len(piece) < 4 * rate:
        print("FAIL: the recording ends too soon after the jump")
        return False
    at = expected.find(piece[:4096], max(target - 4 * frame_bytes, 0))
    while at >= 0 and at % 4 != 0:
        at = expected.find(piece[:4096], at + 1)
    if at < 0 or expected[at:at + len(piece)] != piece:
        print("FAIL: one second after the jump is not the track after the resumed frame")
        return False
    frames = (at - 4 * frame_bytes - target) / frame_bytes
    print(f"resumed {frames:+.2f} frames from frame {r} (the decoder passes over frames while its reservoir refills)")
    if not 0 <= frames <= 4:
        print("FAIL: decoding did not resume at the frame placed")
        return False
    # From there to the end of the sound, the track in order.
    after = rec[probe_at:]
    m = pcm.first_difference(after, expected[at:])
    rest = pcm.first_nonsilent_frame(after, m)
    print(f"after the jump: {m / rate + 4 * frame_bytes / (4 * rate):.2f} s of the track in order")
    if rest is not None:
        where = pcm.locate(expected, after, m)
        print(f"FAIL: {m} frames after the jump the recording leaves the track"
              + (f" (it is decoded frame {where} there)" if where is not None else ""))
        return False
    if m < 3 * rate:
        print("FAIL: less than three seconds after the jump")
        return False
    return ok


def main():
    if len(sys.argv) == 5 and sys.argv[1] == "plan":
        plan(sys.argv[2], int(sys.argv[3]), int(sys.argv[4]))
        return
    if len(sys.argv) != 9 or sys.argv[1] != "check":
        sys.exit(__doc__)
    with open(sys.argv[2], "rb") as f:
        rec = f.read()
    a = [int(v) for v in sys.argv[4:]]
    sys.exit(0 if check(rec, sys.argv[3], *a) else 1)


if __name__ == "__main__":
    main()
