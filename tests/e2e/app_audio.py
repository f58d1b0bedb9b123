#!/usr/bin/env python3
"""Signals for the application's end-to-end tests and checks of what was recorded.

Every frame of a test WAV names itself: left = frame index mod 65536, right =
1000 x (tag + 1) + frame index div 65536. A recording (s16 stereo) can thus be
read back as a sequence of (file, frame, right channel negated) runs, with the
silence between them.

  app_audio.py wav OUT TAG SECONDS [RATE]       a self-naming 16-bit stereo WAV
  app_audio.py tone OUT SECONDS [RATE]          a steady square wave at full scale
  app_audio.py check REC EXPECT... [--invert-half H]
        EXPECT is TAG:FRAMES (the whole file) or TAG:part (a prefix of at least
        one half). The sound in REC must be exactly these, in order, each frame
        once; silence anywhere. With --invert-half, the right channel turns
        negated at one half boundary (a multiple of H frames) and stays so.
        With --replay R, once in the recording a file may go back by at most
        R frames and go on from there (a device opened afresh).
  app_audio.py heard REC                        frames of sound recorded so far (not silence)
  app_audio.py once REC EXPECT...
        as check, but the tracks in any order: each heard once, whole
  app_audio.py steady REC RATE PEAK            the steady levels heard, as volumes
                                                (hundredths of a decibel, to 100)
  app_audio.py trim IN.wav OUT.wav              drops the leading silent frames
  app_audio.py levels REC RATE                  peak of each 50 ms block
  app_audio.py volumes REC RATE PEAK VOLUME...  the steady levels heard, in order,
        are PEAK at each VOLUME (hundredths of a decibel); short passing
        levels between them are ignored
"""
import struct
import sys
import wave

# Up to 31 tags: 1000 x 32 still fits the signed right channel.
TAGS = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcde"


def write_stereo16(out, rate, frames):
    with wave.open(out, "wb") as w:
        w.setnchannels(2)
        w.setsampwidth(2)
        w.setframerate(rate)
        w.writeframes(frames)


def wav(out, tag, seconds, rate=44100):
    t = TAGS.index(tag)
    n = int(seconds * rate)
    frames = bytearray()
    for i in range(n):
        frames += struct.pack("<hH", (i & 0xFFFF) - (0x10000 if i & 0x8000 else 0), 1000 * (t + 1) + (i >> 16))
    write_stereo16(out, rate, bytes(frames))


def tone(out, seconds, rate=44100):
    n = int(seconds * rate)
    period = 100
    hi = struct.pack("<hh", 32767, 32767)
    lo = struct.pack("<hh", -32767, -32767)
    write_stereo16(out, rate, b"".join(hi if (i % period) < period // 2 else lo for i in range(n)))


def frames_of(path):
    data = open(path, "rb").read()
    data = data[: len(data) // 4 * 4]
    return struct.iter_unpack("<hh", data)


def runs(path):
    """(tag, first, last, inverted) runs and the count of frames that name nothing."""
    out = []
    junk = 0
    for left, right in frames_of(path):
        if left == 0 and right == 0:
            continue
        inverted = right < 0
        r = -right if inverted else right
        t, high = divmod(r, 1000)
        if high >= 1000 or t < 1 or t > len(TAGS):
            junk += 1
            continue
        i = high * 65536 + (left & 0xFFFF)
        tag = TAGS[t - 1]
        if out and out[-1][0] == tag and out[-1][2] + 1 == i and out[-1][3] == inverted:
            out[-1][2] = i
        else:
            out.append([tag, i, i, inverted])
    return out, junk


def check(path, expects, invert_half=None, replay=0):
    got, junk = runs(path)
    shown = " ".join(f"{t}{'~' if inv else ''}:{a}-{b}" for t, a, b, inv in got[:12])
    problems = []
    if junk:
        problems.append(f"{junk} frames belong to no file")
    # Runs of one file that continue each other (a pause, an inversion) join up.
    joined = []
    switch = None
    replayed = None
    for t, a, b, inv in got:
        back = joined[-1][2] + 1 - a if joined and joined[-1][0] == t else -1
        if replayed is None and 0 < back <= replay and b >= joined[-1][2] and inv == joined[-1][3]:
            replayed = (t, a, back)
            joined[-1][2] = b
            continue
        if joined and joined[-1][0] == t and joined[-1][2] + 1 == a:
            if inv and not joined[-1][3]:
                switch = (t, a)
            elif inv != joined[-1][3]:
                problems.append(f"{t} turns back at {a}")
            joined[-1][2] = b
            joined[-1][3] = inv
        else:
            joined.append([t, a, b, inv])
    if len(joined) != len(expects):
        problems.append(f"expected {len(expects)} tracks, heard {len(joined)}")
    for (t, a, b, _), e in zip(joined, expects):
        tag, frames = e.split(":")
        if t != tag or a != 0:
            problems.append(f"expected {tag} from 0, heard {t} from {a}")
        elif frames != "part" and b != int(frames) - 1:
            problems.append(f"{tag} ends at frame {b}, not {int(frames) - 1}")
    if invert_half is not None:
        if switch is None:
            problems.append("the right channel never turned negated")
        elif switch[1] % invert_half:
            problems.append(f"negation starts at {switch[1]}, not at a half boundary of {invert_half}")
    elif switch is not None:
        problems.append(f"the right channel turned negated at {switch}")
    print(f"heard: {shown}{' ...' if len(got) > 12 else ''}")
    if replayed:
        print(f"heard again: {replayed[2]} frames of {replayed[0]} from frame {replayed[1]}")
    for p in problems:
        print("FAIL:", p)
    return not problems


def once(path, expects):
    """Each expected track heard once and whole, in whatever order."""
    got, _ = runs(path)
    order = []
    for t, _, _, _ in got:
        if not order or order[-1] != t:
            order.append(t)
    by_tag = {e.split(":")[0]: e for e in expects}
    if sorted(order) != sorted(by_tag):
        missing = sorted(set(by_tag) - set(order))
        twice = sorted(t for t in set(order) if order.count(t) > 1)
        print(f"heard in order: {''.join(order)}")
        print(f"FAIL: never heard {''.join(missing) or '-'}; heard more than once {''.join(twice) or '-'}")
        return False
    return check(path, [by_tag[t] for t in order])


def block_peaks(path, rate):
    """The peak of each 50 ms block."""
    block = rate // 20
    peaks, peak = [], 0
    for n, (left, right) in enumerate(frames_of(path), 1):
        peak = max(peak, abs(left), abs(right))
        if n % block == 0:
            peaks.append(peak)
            peak = 0
    return peaks


def steady_peaks(path, rate):
    # A level is steady when six blocks in a row (300 ms) have the same peak.
    steady = []
    peaks = block_peaks(path, rate)
    i = 0
    while i < len(peaks):
        j = i
        while j < len(peaks) and peaks[j] == peaks[i]:
            j += 1
        if j - i >= 6 and peaks[i] != 0 and (not steady or steady[-1] != peaks[i]):
            steady.append(peaks[i])
        i = j
    return steady


def volumes(path, rate, peak, expected):
    steady = steady_peaks(path, rate)
    # DirectSound's volume is an attenuation in hundredths of a decibel.
    want = [peak * 10 ** (v / 2000.0) for v in expected]
    print("steady peaks:", steady)
    print("expected:    ", [round(w, 1) for w in want])
    if len(steady) != len(want):
        print("FAIL: expected", len(want), "levels")
        return False
    ok = all(abs(g - w) <= max(2.0, 0.03 * w) for g, w in zip(steady, want))
    if not ok:
        print("FAIL: levels differ")
    return ok


if __name__ == "__main__":
    cmd, args = sys.argv[1], sys.argv[2:]
    if cmd == "wav":
        wav(args[0], args[1], float(args[2]), *(int(a) for a in args[3:]))
    elif cmd == "tone":
        tone(args[0], float(args[1]), *(int(a) for a in args[2:]))
    elif cmd == "check":
        options = {"--invert-half": None, "--replay": 0}
        for o in options:
            if o in args:
                k = args.index(o)
                options[o] = int(args[k + 1])
                args = args[:k] + args[k + 2:]
        sys.exit(0 if check(args[0], args[1:], options["--invert-half"], options["--replay"]) else 1)
    elif cmd == "heard":
        data = open(args[0], "rb").read()
        words = memoryview(data[: len(data) // 4 * 4]).cast("I")
        print(len(words) - words.tolist().count(0))
    elif cmd == "once":
        sys.exit(0 if once(args[0], args[1:]) else 1)
    elif cmd == "steady":
        import math
        peak = int(args[2])
        print(" ".join(str(int(round(2000 * math.log10(p / peak) / 100)) * 100)
                       for p in steady_peaks(args[0], int(args[1]))))
    elif cmd == "trim":
        with wave.open(args[0], "rb") as r:
            params = r.getparams()
            data = r.readframes(r.getnframes())
        step = params.sampwidth * params.nchannels
        first = 0
        while first < len(data) and not any(data[first:first + step]):
            first += step
        with wave.open(args[1], "wb") as w:
            w.setparams(params)
            w.writeframes(data[first:])
    elif cmd == "volumes":
        sys.exit(0 if volumes(args[0], int(args[1]), int(args[2]), [int(v) for v in args[3:]]) else 1)
    elif cmd == "levels":
        print(" ".join(str(p) for p in block_peaks(args[0], int(args[1]))))
    else:
        sys.exit(__doc__)
