#!/usr/bin/env python3
"""Signals for the application's end-to-end tests and checks of what was recorded.

Every frame of a test WAV names itself: left = frame index mod 65536, right =
1000 x (tag + 1) + frame index div 65536. A recording (s16 stereo) can thus be
read back as a sequence of (file, frame, right channel negated) runs, with the
silence between them.

  app_audio.py wav OUT TAG SECONDS [RATE]       a self-naming 16-bit stereo WAV
  app_audio.py tone OUT SECONDS [RATE]          a steady square wave at full scale
  app_audio.py check REC EXPECT... [--invert-half H]
        EXPECT is TAG:FRAMES (the whole file), TAG:part (a prefix of at least
        one half) or TAG:N+ (a prefix of at least N frames). The sound in REC must be exactly these, in order, each frame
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
  app_audio.py near IN.wav REF.raw              as many frames as REF, each sample within 1
  app_audio.py mp3wav IN.mp3 OUT.wav            IN.mp3 as ffmpeg wraps it in a WAV (format
                                                0x55, fact, the frames as data), followed
                                                by a LIST chunk and a chunk of IN.mp3's
                                                frames again, which must not be heard
  app_audio.py levels REC RATE                  peak of each 50 ms block
  app_audio.py volumes REC RATE PEAK VOLUME...  the steady levels heard, in order,
        are PEAK at each VOLUME (hundredths of a decibel); short passing
        levels between them are ignored
  app_audio.py resumed REC FILE.wav [--within SECONDS] [--settle FRAMES]
        the sound of FILE.wav (any layout tez plays, as tests/wine/pcm.py
        derives what the 16-bit recording must hold; its first frame not
        silent) heard from its first frame to its last, broken where a device
        was lost: after a break play goes on at most SECONDS (default 0.5)
        before the point last heard, at most once, and never past it. Prints
        how far before that point play resumed. Silence anywhere. With
        --settle, the first FRAMES frames after a break may differ from the
        file's sound (an MP3 decoder started afresh inside the stream has no
        overlap or reservoir from the frames before) and stand for as many of it.
  app_audio.py selftest                         the resumed check fails on each fault it is for
"""
import os
import struct
import sys
import wave

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "wine"))
import pcm  # noqa: E402  (what a WAV of any layout tez plays is heard as)

# Up to 31 tags: 1000 x 32 still fits the signed right channel.
TAGS = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcde"


def mp3wav(src, out):
    mp3 = open(src, "rb").read()

    def chunk(cid, body):
        return cid + struct.pack("<I", len(body)) + body + b"\0" * (len(body) & 1)

    # MPEGLAYER3WAVEFORMAT: WAVEFORMATEX (its rates and block are the
    # writer's guesses; the frames say what is true), then wID, fdwFlags,
    # nBlockSize, nFramesPerBlock, nCodecDelay.
    fmt = struct.pack("<HHIIHHHHIHHH", 0x55, 2, 44100, 16000, 1, 0, 12, 1, 2, 417, 1, 1393)
    info = b"INFO" + chunk(b"ISFT", b"Lavf59.27.100\0")
    body = (b"WAVE" + chunk(b"fmt ", fmt) + chunk(b"fact", struct.pack("<I", 0)) + chunk(b"data", mp3) +
            chunk(b"LIST", info) + chunk(b"junk", mp3))
    with open(out, "wb") as f:
        f.write(b"RIFF" + struct.pack("<I", len(body)) + body)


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
        elif frames.endswith("+"):
            if b < int(frames[:-1]) - 1:
                problems.append(f"{tag} ends at frame {b}, before {int(frames[:-1]) - 1}")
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


def resumed(rec, expected, rate, within, settle=0):
    """rec and expected are s16le stereo bytes; True when rec is expected
    heard whole with breaks that go back at most once, by at most `within`
    seconds, and never forward."""
    rec = rec[: len(rec) // 4 * 4]
    n = len(expected) // 4
    secs = lambda frames: frames / float(rate)
    problems = []
    # Runs of the file as heard: (first data frame, data frame after the last).
    heard = []
    pos = pcm.first_nonsilent_frame(rec)
    if pos is None:
        problems.append("the recording is silent throughout")
    while pos is not None:
        for unlike in range(settle + 1 if heard else 1):
            at = pcm.locate(expected, rec, pos + unlike, 64)
            if at is None:
                # What is left may be too short to place: is it the file's end?
                tail = rec[4 * (pos + unlike):]
                at = n - len(tail) // 4 if len(tail) < 4 * 64 and expected.endswith(tail) else None
            if at is not None:
                break
        if at is None:
            problems.append(f"recorded frame {pos} ({secs(pos):.3f} s) on is no part of the file")
            break
        if unlike:
            print(f"after the break {unlike} frames unlike the file's sound, then its frame {at}")
        # The settling frames stand for as many of the file's before `at`.
        end = at + pcm.first_difference(rec[4 * (pos + unlike):], expected[4 * at:])
        heard.append((at - unlike, end))
        pos = pcm.first_nonsilent_frame(rec, pos + unlike + end - at)
        if end == n:
            if pos is not None:
                problems.append(f"sound follows the file's last frame: recorded frame {pos}")
            break
    for a, b in heard[:12]:
        print(f"heard data frames {a}-{b - 1} ({secs(a):.3f} s to {secs(b):.3f} s)")
    if heard and heard[0][0] != 0:
        problems.append(f"play started at data frame {heard[0][0]}, not at the first")
    if heard and heard[-1][1] != n and not problems:
        problems.append(f"the recording ends after data frame {heard[-1][1] - 1} of {n}: the rest never heard")
    replays = 0
    for (_, last), (again, _) in zip(heard, heard[1:]):
        back = last - again
        if back < 0:
            problems.append(f"{-back} frames ({secs(-back):.3f} s) skipped after data frame {last - 1}")
        elif back > 0:
            replays += 1
            print(f"play resumed {secs(back):.3f} s before the point last heard "
                  f"(last heard {secs(last):.3f} s into the track, resumed at {secs(again):.3f} s)")
            if secs(back) > within:
                problems.append(f"resumed {secs(back):.3f} s before the point last heard, more than {within} s")
        else:
            print(f"play resumed at the point last heard, {secs(last):.3f} s into the track")
    if replays > 1:
        problems.append(f"went back {replays} times")
    for p in problems:
        print("FAIL:", p)
    return not problems


def selftest():
    """The resumed check passes a clean resume and fails on each fault it is for."""
    import contextlib
    import io
    import random
    rng = random.Random(3)
    rate = 8000
    exp = b"".join(struct.pack("<hh", rng.choice((-1, 1)) * rng.randrange(1, 30000),
                               rng.randrange(-30000, 30000)) for _ in range(4 * rate))
    fr = lambda i, j: exp[4 * i:4 * j]
    silence = b"\0" * 4 * 500
    noise = lambda frames: b"".join(struct.pack("<hh", rng.randrange(1, 30000), rng.randrange(1, 30000))
                                    for _ in range(frames))
    n = len(exp) // 4
    cut = 2 * rate
    cases = [
        ("whole, no break", silence + exp + silence, True),
        ("resumed 0.4 s before, across silence", silence + fr(0, cut) + silence + fr(cut - 3200, n) + silence, True),
        ("resumed 0.4 s before, no silence between", fr(0, cut) + fr(cut - 3200, n), True),
        ("resumed at the point last heard", fr(0, cut) + silence + fr(cut, n), True),
        ("resumed 0.6 s before", fr(0, cut) + fr(cut - 4800, n) + silence, False),
        ("resumed 1.7 s before", fr(0, cut) + silence + fr(cut - 13600, n), False),
        ("one frame skipped", fr(0, cut) + fr(cut + 1, n), False),
        ("resumed twice", fr(0, cut) + fr(cut - 800, cut + 800) + fr(cut, n), False),
        ("noise after the break", fr(0, cut) + bytes(rng.randrange(256) for _ in range(4000)) + fr(cut - 100, n), False),
        ("the last frame missing", fr(0, cut) + fr(cut - 100, n - 1) + silence, False),
        ("sound after the end", fr(0, cut) + fr(cut - 100, n) + fr(0, 10), False),
        ("started late", fr(1, cut) + fr(cut - 100, n), False),
        ("settling after the break", fr(0, cut) + noise(300) + fr(cut - 2000, n), True, 300),
        ("settling longer than allowed", fr(0, cut) + noise(301) + fr(cut - 2000, n), False, 300),
        ("settling hides no skip", fr(0, cut) + noise(300) + fr(cut + 301, n), False, 300),
        ("sound after the end, after settling", fr(0, cut) + noise(300) + fr(cut - 2000, n) + noise(5), False, 300),
        ("settling only after a break", noise(300) + fr(300, cut) + fr(cut - 100, n), False, 300),
        ("silent", silence, False),
    ]
    failures = 0
    for label, rec, want, *settle in cases:
        with contextlib.redirect_stdout(io.StringIO()) as out:
            ok = resumed(rec, exp, rate, 0.5, *settle)
        good = ok == want
        print(f"{'ok  ' if good else 'BAD '} {label}")
        if not good:
            failures += 1
            print("    " + out.getvalue().replace("\n", "\n    "))
    print(f"{failures} checks failed" if failures else "all checks passed")
    return not failures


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
    elif cmd == "near":
        # The WAV's 16-bit stereo frames against a raw s16 stereo decode:
        # as many, and every sample within 1.
        with wave.open(args[0], "rb") as r:
            ours = memoryview(r.readframes(r.getnframes())).cast("h")
        theirs = memoryview(open(args[1], "rb").read()).cast("h")
        worst = max((abs(a - b) for a, b in zip(ours, theirs)), default=0)
        print("frames %d and %d, largest difference %d" % (len(ours) // 2, len(theirs) // 2, worst))
        sys.exit(0 if len(ours) == len(theirs) and worst <= 1 else 1)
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
    elif cmd == "mp3wav":
        mp3wav(args[0], args[1])
    elif cmd == "volumes":
        sys.exit(0 if volumes(args[0], int(args[1]), int(args[2]), [int(v) for v in args[3:]]) else 1)
    elif cmd == "resumed":
        options = {"--within": 0.5, "--settle": 0}
        for o in options:
            if o in args:
                k = args.index(o)
                options[o] = type(options[o])(args[k + 1])
                args = args[:k] + args[k + 2:]
        rate, expected = pcm.expected_frames(args[1])
        sys.exit(0 if resumed(open(args[0], "rb").read(), expected, rate, options["--within"], options["--settle"]) else 1)
    elif cmd == "selftest":
        sys.exit(0 if selftest() else 1)
    elif cmd == "levels":
        print(" ".join(str(p) for p in block_peaks(args[0], int(args[1]))))
    else:
        sys.exit(__doc__)
