#!/usr/bin/env python3
"""The seek in a long MP3 made of copies of one short stream.

  long_seek_check.py plan SHORT.mp3 FRAMECOUNT
      prints "X N FRAMES 'TITLE'": the click x (of 153) whose target frame N
      lies well inside a copy, the frames of one copy, and the title the
      click must show at once
  long_seek_check.py check REC.raw PAIR_DECODED.wav COPY_FRAMES N CLICK_BYTES HALF_BYTES

PAIR_DECODED.wav is the decoder's output for two copies back to back: the
long stream's sound from its start, and from inside any later copy. The
recording must hold the track from its start up to some frame (at most four
halves and the server's latency after the click, as in a short file), then,
within a few frames of the target, the track from there on in order to the
end of the sound: no stretch of it is heard twice.
"""
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "wine"))
sys.path.insert(0, os.path.join(HERE, "display"))
import pcm  # noqa: E402
import seek_check  # noqa: E402

WIDTH = 153
FRAME_BYTES = 4608  # MPEG-1: output bytes of one frame
RATE = 44100
BITRATES = (0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0)


def count_frames(path):
    """MPEG-1 Layer III frames at 44.1 kHz, walked header by header."""
    data = open(path, "rb").read()
    p = n = 0
    while p + 4 <= len(data) and data[p] == 0xFF and (data[p + 1] & 0xFE) == 0xFA:
        p += 144000 * BITRATES[data[p + 2] >> 4] // RATE + ((data[p + 2] >> 1) & 1)
        n += 1
    if p != len(data):
        sys.exit(f"{path}: no frame at byte {p}")
    return n


def clock(s):
    """The title's five characters for s seconds."""
    if s < 6000:
        return f"{s // 60:2d}:{s % 60:02d}"
    if s < 36000:
        return f"{s // 3600}h{s // 60 % 60:02d}m"
    return f"{min(s // 3600, 9999):4d}h"


def plan(short, frame_count):
    copy = count_frames(short)
    for x in range(150, 100, -1):
        n = round(x / WIDTH * frame_count)
        inside = (n - 1) % copy * 1152 / RATE
        # One second in, and room for the seconds recorded after the jump.
        if 1.0 <= inside <= copy * 1152 / RATE - 8:
            shown = round((n - 1) * FRAME_BYTES / (4 * RATE))
            total = round(frame_count * 1152 / RATE)
            print(x, n, copy, f"'{' ' + clock(shown) + ' / ' + clock(total)}'")
            return
    sys.exit("no click lands well inside a copy")


def check(rec, decoded, copy, n, click_bytes, half_bytes):
    _, expected = pcm.expected_frames(decoded)
    start, old = seek_check.old_run(expected, rec)
    print(f"old run: decoded frames 0..{old - 1}")
    ok = seek_check.report_old(start, old, click_bytes, half_bytes)
    # The target in the second copy of the pair.
    target = (copy + (n - 1) % copy) * FRAME_BYTES
    jump = 4 * (start + old)
    probe_at = jump + 4 * FRAME_BYTES
    piece = rec[probe_at:probe_at + 4 * RATE]
    if len(piece) < 4 * RATE:
        print("FAIL: the recording ends too soon after the jump")
        return False
    at = expected.find(piece[:4096], max(target - 4 * FRAME_BYTES, 0))
    while at >= 0 and at % 4 != 0:
        at = expected.find(piece[:4096], at + 1)
    if at < 0 or expected[at:at + len(piece)] != piece:
        print("FAIL: one second after the jump is not the track after the target")
        return False
    frames = (at - 4 * FRAME_BYTES - target) / FRAME_BYTES
    print(f"resumed {frames:+.2f} frames from the target, "
          f"{(jump - click_bytes) / (4 * RATE):.2f} s of sound after the click")
    if not -1 <= frames <= 4:
        print("FAIL: decoding did not resume at the target frame")
        return False
    # From there to the end of the sound, the track in order.
    after = rec[probe_at:]
    m = pcm.first_difference(after, expected[at:])
    rest = pcm.first_nonsilent_frame(after, m)
    print(f"after the jump: {m * 4 / (4 * RATE) + 4 * FRAME_BYTES / (4 * RATE):.2f} s of the track in order")
    if rest is not None:
        where = pcm.locate(expected, after, m)
        print(f"FAIL: {m} frames after the jump the recording leaves the track"
              + (f" (it is decoded frame {where} there)" if where is not None else ""))
        return False
    if m < 3 * RATE:
        print("FAIL: less than three seconds after the jump")
        return False
    return ok


def main():
    if len(sys.argv) == 4 and sys.argv[1] == "plan":
        plan(sys.argv[2], int(sys.argv[3]))
        return
    if len(sys.argv) != 8 or sys.argv[1] != "check":
        sys.exit(__doc__)
    with open(sys.argv[2], "rb") as f:
        rec = f.read()
    a = [int(v) for v in sys.argv[4:]]
    sys.exit(0 if check(rec, sys.argv[3], *a) else 1)


if __name__ == "__main__":
    main()
