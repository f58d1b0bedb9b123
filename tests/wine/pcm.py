#!/usr/bin/env python3
"""Test WAVs and recordings of what tez played.

  pcm.py gen OUT.wav --rate R --bits 8|16|24|32|64 --channels 1-9 --seconds S
         [--seed N] [--chunks-around] [--float] [--extensible] [--mask M]
  pcm.py compare REC.raw FILE.wav
  pcm.py wait-quiet REC.raw --rate R --quiet S --timeout S [--while-pid PID]
  pcm.py selftest

A recording is what the pipe sink wrote: s16le stereo at the file's rate,
silence before and after. `compare` derives the expected frames from the WAV's
data chunk (16-bit as is, 8-bit x as (x - 128) * 256, 24 and 32-bit and float
converted to 16 bits as tez does: rounded to nearest, ties to even, saturated;
floats x 32768; mono on both channels; three to eight channels mixed down
to stereo as tez mixes them, see `downmix`),
aligns them at the first non-silent frame of the recording and requires every
frame in order, none missing or repeated, and only silence after the last.
"""
import argparse
import os
import random
import re
import struct
import sys
import time


# --------------------------------------------------------------------------
# Generated WAVs: noise in which no sample is silent, so that a slip, a
# repeated or missing half, a lost tail or swapped channels cannot match.

def noise_samples(rng, count, bits):
    if bits == 8:
        # 8-bit silence is 128; every other value.
        out = bytearray(count)
        for i in range(count):
            v = rng.randrange(1, 255)
            out[i] = v if v != 128 else 127
        return bytes(out)
    values = [0] * count
    for i in range(count):
        v = rng.randrange(-30000, 30001)
        values[i] = v if v != 0 else 1
    return struct.pack("<%dh" % count, *values)


def chunk(cid, payload):
    pad = b"\0" if len(payload) % 2 else b""
    return cid + struct.pack("<I", len(payload)) + payload + pad


def list_chunk(text):
    info = chunk(b"ICMT", text)
    return chunk(b"LIST", b"INFO" + info)


def wide_samples(rng, count, bits):
    """Integer samples over the whole range, the extremes included."""
    top = 1 << (bits - 1)
    values = [rng.randrange(-top, top) for _ in range(count)]
    values[:4] = [top - 1, -top, top - 1, -top][:count]
    values = [v if abs(v) >= 1 << (bits - 16) else top // 2 for v in values]
    return b"".join(v.to_bytes(bits // 8, "little", signed=True) for v in values)


def cmd_gen(a):
    rng = random.Random(a.seed)
    frames = int(round(a.rate * a.seconds))
    bits = a.bits if not a.float or a.bits in (32, 64) else 32
    align = a.channels * bits // 8
    tag = 3 if a.float else 1
    fmt = struct.pack("<HHIIHH", 0xFFFE if a.extensible else tag, a.channels, a.rate, a.rate * align, align, bits)
    if a.extensible:
        mask = a.mask if a.mask is not None else USUAL_MASKS.get(a.channels, 0)
        fmt += struct.pack("<HHIH", 22, bits, mask, tag) + bytes.fromhex("000000001000800000aa00389b71")
    if a.float:
        # Past full scale too: those are clipped. No value rounds to silence.
        vals = [rng.choice((-1, 1)) * rng.uniform(0.001, 1.2) for _ in range(frames * a.channels)]
        data = struct.pack("<%d%s" % (len(vals), "f" if bits == 32 else "d"), *vals)
    elif bits > 16:
        data = wide_samples(rng, frames * a.channels, bits)
    else:
        data = noise_samples(rng, frames * a.channels, bits)
    body = b"WAVE" + chunk(b"fmt ", fmt)
    if a.chunks_around:
        # Loud bytes in the trailing chunk: played as samples they would be heard.
        body += list_chunk(b"before the data\0")
        body += chunk(b"data", data)
        body += list_chunk(bytes(rng.randrange(1, 256) for _ in range(4001)))
    else:
        body += chunk(b"data", data)
    with open(a.out, "wb") as f:
        f.write(b"RIFF" + struct.pack("<I", len(body)) + body)
    return 0


# --------------------------------------------------------------------------
# Reading a WAV's format and data chunk.

def read_wav(path, with_mask=False):
    with open(path, "rb") as f:
        raw = f.read()
    if raw[0:4] != b"RIFF" or raw[8:12] != b"WAVE":
        raise SystemExit("%s: not a RIFF/WAVE file" % path)
    pos, fmt, data = 12, None, None
    while pos + 8 <= len(raw):
        cid = raw[pos:pos + 4]
        size = struct.unpack_from("<I", raw, pos + 4)[0]
        body = raw[pos + 8:pos + 8 + size]
        if cid == b"fmt ":
            fmt = struct.unpack_from("<HHIIHH", body)
            mask = 0
            if fmt[0] == 0xFFFE:  # the sub-format's first two bytes are the plain tag
                mask = struct.unpack_from("<I", body, 20)[0]
                fmt = (struct.unpack_from("<H", body, 24)[0],) + fmt[1:]
        elif cid == b"data":
            data = body
        pos += 8 + size + (size & 1)
    if fmt is None or data is None:
        raise SystemExit("%s: no fmt or data chunk" % path)
    return (fmt, data, mask) if with_mask else (fmt, data)


def to16(v):
    return max(-32768, min(32767, round(v)))


# The speakers of a channel mask: front left and right, then the others that
# are heard on one side, and the LFE; any other is heard on both.
FRONT = 0x3
LEFT_ONLY = 0x1 | 0x10 | 0x40 | 0x200 | 0x1000 | 0x8000       # FL BL FLC SL TFL TBL
RIGHT_ONLY = 0x2 | 0x20 | 0x80 | 0x400 | 0x4000 | 0x20000     # FR BR FRC SR TFR TBR
LFE = 0x8
# Without a mask: 3.0, quad, 5.0, 5.1, 6.1, 7.1.
USUAL_MASKS = {1: 0x4, 2: 0x3, 3: 0x7, 4: 0x33, 5: 0x37, 6: 0x3F, 7: 0x70F, 8: 0x63F}


def downmix(channels, mask):
    """Each channel's share of the left and the right, and the scale: the
    front pair at 1, every other speaker heard at 1/sqrt(2) (the centre and
    speakers of no known place on both sides), the LFE not at all; the scale
    brings the side with the most to 1."""
    if mask == 0:
        mask = USUAL_MASKS[channels]
    shares, sums = [], [0.0, 0.0]
    for _ in range(channels):
        speaker = mask & -mask
        mask ^= speaker
        level = 1.0 if speaker & FRONT else 0.70710678118654752
        row = [0.0 if speaker & (RIGHT_ONLY | LFE) else level, 0.0 if speaker & (LEFT_ONLY | LFE) else level]
        sums = [sums[0] + row[0], sums[1] + row[1]]
        shares.append(row)
    return shares, 1.0 / max(sums)


def expected_frames(path):
    """The data chunk as the recording must hold it: s16le stereo bytes."""
    (tag, channels, rate, _, _, bits), data, mask = read_wav(path, with_mask=True)
    if (tag, bits) not in ((1, 8), (1, 16), (1, 24), (1, 32), (3, 32), (3, 64)) or not 1 <= channels <= 8:
        raise SystemExit("%s: not a layout tez plays" % path)
    width = bits // 8
    data = data[:len(data) // width * width]
    if channels > 2:
        # Each sample in 16-bit units (floats held at full scale, NaN as 0),
        # summed per side in channel order, scaled, rounded and saturated.
        if bits == 8:
            v = [float((b - 128) * 256) for b in data]
        elif tag == 3:
            v = [0.0 if x != x else max(-1.0, min(1.0, x)) * 32768
                 for x in struct.unpack("<%d%s" % (len(data) // width, "f" if bits == 32 else "d"), data)]
        else:
            v = [int.from_bytes(data[i:i + width], "little", signed=True) / float(1 << (bits - 16))
                 for i in range(0, len(data), width)]
        shares, scale = downmix(channels, mask)
        s = []
        for f in range(len(v) // channels):
            frame = v[f * channels:(f + 1) * channels]
            for k in (0, 1):
                side = 0.0
                for c in range(channels):
                    side += frame[c] * shares[c][k]
                s.append(to16(side * scale))
        return rate, struct.pack("<%dh" % len(s), *s)
    if bits == 8:
        s = [(b - 128) * 256 for b in data]
    elif bits == 16:
        s = list(struct.unpack("<%dh" % (len(data) // 2), data))
    elif tag == 3:
        s = [to16(v * 32768) for v in struct.unpack("<%d%s" % (len(data) // width, "f" if bits == 32 else "d"), data)]
    else:
        s = [to16(int.from_bytes(data[i:i + width], "little", signed=True) / float(1 << (bits - 16)))
             for i in range(0, len(data), width)]
    if channels == 1:
        s = [v for v in s for _ in (0, 1)]
    s = s[:len(s) // 2 * 2]
    return rate, struct.pack("<%dh" % len(s), *s)


# --------------------------------------------------------------------------
# Comparing.

def frame_at(buf, i):
    return struct.unpack_from("<hh", buf, 4 * i) if 4 * i + 4 <= len(buf) else None


NONZERO = re.compile(b"[^\x00]")


def first_nonsilent_frame(buf, start=0):
    m = NONZERO.search(buf, 4 * start)
    return m.start() // 4 if m else None


def first_difference(a, b):
    """Index of the first frame that differs between two frame buffers (the
    shorter length when one is a prefix of the other)."""
    n = min(len(a), len(b))
    step = 1 << 14
    for k in range(0, n, step):
        if a[k:k + step] != b[k:k + step]:
            for j in range(k, min(k + step, n)):
                if a[j] != b[j]:
                    return j // 4
    return n // 4


def locate(expected, rec, r, span=16):
    """Where the span of recorded frames starting at r occurs in the
    expected data, or None."""
    needle = rec[4 * r:4 * (r + span)]
    if len(needle) < 4 * span:
        return None
    hits = []
    start = 0
    while True:
        k = expected.find(needle, start)
        if k < 0 or len(hits) > 3:
            break
        if k % 4 == 0:
            hits.append(k // 4)
        start = k + 1
    return hits[0] if hits else None


def describe_frames(buf, first, count, mark=None):
    rows = []
    for i in range(max(first, 0), first + count):
        f = frame_at(buf, i)
        if f is None:
            break
        rows.append("%s%8d: %6d %6d" % ("->" if i == mark else "  ", i, f[0], f[1]))
    return "\n".join(rows)


def cmd_compare(a):
    rate, expected = expected_frames(a.wav)
    with open(a.recording, "rb") as f:
        rec = f.read()
    rec = rec[:len(rec) // 4 * 4]
    n_exp = len(expected) // 4
    n_rec = len(rec) // 4
    secs = lambda frames: frames / float(rate)
    start = first_nonsilent_frame(rec)
    print("expected: %d frames (%.3f s at %d Hz); recording: %d frames (%.3f s)"
          % (n_exp, secs(n_exp), rate, n_rec, secs(n_rec)))
    if start is None:
        print("FAIL: the recording is silent throughout")
        return 1
    print("first sound at recorded frame %d (%.3f s)" % (start, secs(start)))
    got = rec[4 * start:4 * (start + n_exp)]
    if got != expected:
        m = first_difference(got, expected)
        print("FAIL: %d frames match, then data frame %d (%.4f s into the data, recorded frame %d) differs"
              % (m, m, secs(m), start + m))
        if m >= len(got) // 4:
            print("  the recording ends after %d of %d data frames: %d missing at the end"
                  % (len(got) // 4, n_exp, n_exp - len(got) // 4))
        else:
            e, g = frame_at(expected, m), frame_at(got, m)
            print("  expected %6d %6d, recorded %6d %6d" % (e[0], e[1], g[0], g[1]))
            if g == (0, 0):
                t = first_nonsilent_frame(got, m)
                gap = (t - m) if t is not None else len(got) // 4 - m
                print("  the recording has %d frames (%.4f s) of silence there" % (gap, secs(gap)))
            else:
                swapped = e is not None and g == (e[1], e[0])
                if swapped:
                    print("  left and right are swapped")
                where = locate(expected, got, m)
                if where is not None and where != m:
                    if where < m:
                        print("  the recording goes on with data frame %d: %d frames repeated" % (where, m - where))
                    else:
                        print("  the recording goes on with data frame %d: %d frames missing" % (where, where - m))
            print("  expected around it:\n" + describe_frames(expected, m - 2, 6, m))
            print("  recorded around it:\n" + describe_frames(got, m - 2, 6, m))
        return 1
    tail = rec[4 * (start + n_exp):]
    after = first_nonsilent_frame(tail)
    if after is not None:
        print("FAIL: all %d frames exact, but sound follows the data: recorded frame %d, %d frames after its end"
              % (n_exp, start + n_exp + after, after))
        print(describe_frames(tail, after, 4))
        return 1
    print("OK: all %d frames exact, %d silent frames (%.3f s) after the last"
          % (n_exp, len(tail) // 4, secs(len(tail) // 4)))
    return 0


# --------------------------------------------------------------------------
# Waiting for the end of sound in a growing recording.

def cmd_wait_quiet(a):
    """0 once the recording has had --quiet seconds of silence after sound
    (counted in recorded frames, or in wall time when the sink writes nothing
    while idle); 1 on the time limit; 2 when --while-pid ended without any sound."""
    need = int(a.quiet * a.rate) * 4
    t0 = time.monotonic()
    pos = 0
    last_sound_end = None      # byte offset after the last non-zero byte seen
    last_sound_time = None
    pid_gone_at = None
    while True:
        try:
            size = os.path.getsize(a.recording)
        except OSError:
            size = 0
        if size > pos:
            with open(a.recording, "rb") as f:
                f.seek(pos)
                new = f.read(size - pos)
            stripped = new.rstrip(b"\0")
            if stripped:
                last_sound_end = pos + len(stripped)
                last_sound_time = time.monotonic()
            pos += len(new)
        now = time.monotonic()
        if last_sound_end is not None:
            if pos - last_sound_end >= need or now - last_sound_time >= a.quiet + 1.0:
                return 0
        if a.while_pid:
            try:
                os.kill(a.while_pid, 0)
            except OSError:
                if pid_gone_at is None:
                    pid_gone_at = now
                if last_sound_end is None and now - pid_gone_at > 2.0:
                    return 2
        if now - t0 > a.timeout:
            return 1
        time.sleep(0.1)


# --------------------------------------------------------------------------
# The checker must fail on each fault it exists for.

def cmd_selftest(_):
    import contextlib
    import io
    import tempfile
    failures = 0
    with tempfile.TemporaryDirectory() as d:
        def gen(name, rate, bits, channels):
            path = os.path.join(d, name)
            ns = argparse.Namespace(out=path, rate=rate, bits=bits, channels=channels, seconds=0.5,
                                    seed=7, chunks_around=False, float=False, extensible=False, mask=None)
            cmd_gen(ns)
            return path

        def check(label, wav, rec, want_ok, words=()):
            nonlocal failures
            rpath = os.path.join(d, "rec.raw")
            with open(rpath, "wb") as f:
                f.write(rec)
            out = io.StringIO()
            with contextlib.redirect_stdout(out):
                rc = cmd_compare(argparse.Namespace(recording=rpath, wav=wav))
            text = out.getvalue()
            good = (rc == 0) == want_ok and all(w in text for w in words)
            print("%s %s" % ("ok  " if good else "BAD ", label))
            if not good:
                print("    " + text.replace("\n", "\n    "))
                failures += 1

        silence = b"\0" * 4 * 3000
        for rate, bits, channels in ((44100, 16, 2), (8000, 8, 1), (22050, 16, 1), (48000, 24, 6)):
            wav = gen("t.wav", rate, bits, channels)
            exp = expected_frames(wav)[1]
            n = len(exp) // 4
            half = 1500 * 4
            tag = "%d Hz %d-bit %d ch: " % (rate, bits, channels)
            fr = lambda i, j: exp[4 * i:4 * j]
            check(tag + "exact", wav, silence + exp + silence, True)
            check(tag + "one frame slipped", wav, silence + fr(0, 700) + fr(701, n) + silence, False, ["missing"])
            check(tag + "a half repeated", wav, silence + exp[:2 * half] + exp[half:] + silence, False,
                  ["repeated"])
            check(tag + "a gap of silence", wav, silence + fr(0, 900) + b"\0" * 880 + fr(900, n) + silence,
                  False, ["silence"])
            check(tag + "the tail missing", wav, silence + fr(0, n - 1) + silence, False)
            check(tag + "the recording cut short", wav, silence + fr(0, n - 200), False, ["missing at the end"])
            swapped = b"".join(exp[i + 2:i + 4] + exp[i:i + 2] for i in range(0, len(exp), 4))
            if channels >= 2:
                check(tag + "channels swapped", wav, silence + swapped + silence, False, ["swapped"])
            check(tag + "8-bit zero bytes played after the data", wav,
                  silence + exp + struct.pack("<hh", -32768, -32768) * 1280 + silence, False, ["follows"])
            check(tag + "right channel silent", wav,
                  silence + b"".join(exp[i:i + 2] + b"\0\0" for i in range(0, len(exp), 4)) + silence, False)
    print("%d checks failed" % failures if failures else "all checks passed")
    return 1 if failures else 0


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    sub = p.add_subparsers(dest="cmd", required=True)
    g = sub.add_parser("gen")
    g.add_argument("out")
    g.add_argument("--rate", type=int, required=True)
    g.add_argument("--bits", type=int, default=16)
    g.add_argument("--channels", type=int, default=2)
    g.add_argument("--seconds", type=float, default=2.0)
    g.add_argument("--seed", type=int, default=1)
    g.add_argument("--chunks-around", action="store_true", help="LIST chunks before and after data")
    g.add_argument("--float", action="store_true", help="IEEE float data (format tag 3), 32 or 64 bits")
    g.add_argument("--extensible", action="store_true", help="WAVE_FORMAT_EXTENSIBLE format chunk")
    g.add_argument("--mask", type=lambda t: int(t, 0), help="its dwChannelMask (default: the usual one for the count)")
    c = sub.add_parser("compare")
    c.add_argument("recording")
    c.add_argument("wav")
    w = sub.add_parser("wait-quiet")
    w.add_argument("recording")
    w.add_argument("--rate", type=int, required=True)
    w.add_argument("--quiet", type=float, default=1.0)
    w.add_argument("--timeout", type=float, default=30.0)
    w.add_argument("--while-pid", type=int, default=0)
    sub.add_parser("selftest")
    a = p.parse_args()
    return {"gen": cmd_gen, "compare": cmd_compare, "wait-quiet": cmd_wait_quiet,
            "selftest": cmd_selftest}[a.cmd](a)


if __name__ == "__main__":
    sys.exit(main())
