#!/usr/bin/env python3
"""Sets of tracks cut from one signal, and the recording compared with them.

  gapless_audio.py split WHOLE.wav OUT_PREFIX FRAMES...
      writes OUT_PREFIX1.wav, OUT_PREFIX2.wav, ...: the first FRAMES frames,
      the next FRAMES, ..., the rest in the last.
  gapless_audio.py expect REC.raw [--tolerance T] RUN [--gap RUN]...
      RUN is one or more files (.wav, or .raw s16le stereo) heard one after
      the other without a single frame between them. Each run is aligned on
      its first sound; --gap allows silence (a stop and a new start) between
      two runs; after the last run only silence. Every frame of every run
      must be heard once, in order, each sample within T (default 0).

The recording is s16le stereo at the files' rate: 8-bit x as (x - 128) * 256,
mono on both channels, as the pipe sink records what tez played.
"""
import struct
import sys
import wave


def frames_of_wav(path):
    with wave.open(path, "rb") as r:
        ch, width, n = r.getnchannels(), r.getsampwidth(), r.getnframes()
        data = r.readframes(n)
    if width == 1:
        s = [(b - 128) * 256 for b in data]
    else:
        s = list(struct.unpack("<%dh" % (len(data) // 2), data))
    if ch == 1:
        return [(v, v) for v in s]
    return list(zip(s[0::2], s[1::2]))


def frames_of_raw(path):
    data = open(path, "rb").read()
    data = data[: len(data) // 4 * 4]
    s = struct.unpack("<%dh" % (len(data) // 2), data)
    return list(zip(s[0::2], s[1::2]))


def frames(path):
    return frames_of_wav(path) if path.endswith(".wav") else frames_of_raw(path)


def split(whole, prefix, counts):
    with wave.open(whole, "rb") as r:
        params = r.getparams()
        data = r.readframes(r.getnframes())
    step = params.sampwidth * params.nchannels
    cuts = [0]
    for c in counts:
        cuts.append(cuts[-1] + c * step)
    cuts.append(len(data))
    for i in range(len(cuts) - 1):
        with wave.open(f"{prefix}{i + 1}.wav", "wb") as w:
            w.setparams(params)
            w.writeframes(data[cuts[i]:cuts[i + 1]])


def close(a, b, t):
    return abs(a[0] - b[0]) <= t and abs(a[1] - b[1]) <= t


def expect(rec, runs, tolerance):
    got = frames_of_raw(rec)
    at = 0
    for k, run in enumerate(runs):
        want = []
        for f in run:
            want += frames(f)
        # The run's first sound, and where the recording's next sound is;
        # near silence the two decoders may differ by the tolerance.
        first = next((i for i, w in enumerate(want) if abs(w[0]) > tolerance or abs(w[1]) > tolerance), None)
        if first is None:
            print(f"FAIL: run {k + 1} holds no sound")
            return False
        while at < len(got) and got[at] == (0, 0):
            at += 1
        start = None
        for lead in range(0, first + 64):
            o = at + lead - first
            if o < 0 or o + first + 256 > len(got):
                continue
            if all(close(got[o + i], want[i], tolerance) for i in range(first, min(len(want), first + 256))):
                start = o
                break
        if start is None:
            print(f"FAIL: run {k + 1} ({' '.join(run)}) is not heard from recorded frame {at}")
            return False
        for i, w in enumerate(want):
            if start + i >= len(got) or not close(got[start + i], w, tolerance):
                g = got[start + i] if start + i < len(got) else "nothing"
                print(f"FAIL: run {k + 1}: frame {i} of {len(want)} is {g}, not {w} (recorded frame {start + i})")
                return False
        at = start + len(want)
        print(f"run {k + 1}: {len(want)} frames heard from recorded frame {start}, each within {tolerance}")
    rest = sum(1 for g in got[at:] if g != (0, 0))
    if rest:
        print(f"FAIL: {rest} frames of sound after the last run")
        return False
    return True


if __name__ == "__main__":
    cmd, args = sys.argv[1], sys.argv[2:]
    if cmd == "split":
        split(args[0], args[1], [int(a) for a in args[2:]])
    elif cmd == "expect":
        rec, args = args[0], args[1:]
        tolerance = 0
        if args[:1] == ["--tolerance"]:
            tolerance, args = int(args[1]), args[2:]
        runs = [[]]
        for a in args:
            if a == "--gap":
                runs.append([])
            else:
                runs[-1].append(a)
        sys.exit(0 if expect(rec, runs, tolerance) else 1)
    else:
        sys.exit(__doc__)
