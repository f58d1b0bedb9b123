#!/usr/bin/env python3
"""Files and recording checks for the robustness tests of the real player.

  robust_audio.py make DIR
        Writes the twenty files of the playlist test into DIR (good, damaged
        but playable, and unplayable ones, all at 44.1 kHz) and DIR/list.txt,
        one "kind path" a line in play order: kind is wav or mp3 for files
        that play, bad for files that must be reported. The MP3s are made with
        sox and lame; DIR/<name>.decoded.wav must then be made by tez-decode.
  robust_audio.py music OUT.wav SECONDS
        A busy stereo signal (chords, noise bursts, a sweep) for the load test.
  robust_audio.py check REC DIR
        The sound in REC must be, in order, each playing file of DIR/list.txt
        exactly (WAV: its data chunk; MP3: tez-decode's output), with silence
        everywhere else.
  robust_audio.py check-one REC EXPECTED.wav
        REC holds EXPECTED.wav's samples exactly, once, and silence around them.

A recording is s16le stereo at 44.1 kHz. The decoder keeps its filter
histories from one MP3 track to the next, so the first 1,152 frames of an MP3
after another MP3 may differ from a fresh decode: the check looks for the rest
and allows sound in those frames only.
"""
import os
import random
import struct
import subprocess
import sys
import wave

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "wine"))
import pcm  # noqa: E402  (a surround WAV's downmix)

RATE = 44100
MP3_SETTLE = 1152  # frames


def riff(chunks):
    body = b"WAVE" + b"".join(chunks)
    return b"RIFF" + struct.pack("<I", len(body)) + body


def chunk(cid, payload, size=None):
    n = len(payload) if size is None else size
    return cid + struct.pack("<I", n) + payload + (b"\0" if len(payload) & 1 else b"")


def fmt(tag=1, channels=2, rate=RATE, bits=16, avg=None, align=None):
    align = channels * bits // 8 if align is None else align
    avg = rate * align if avg is None else avg
    return struct.pack("<HHIIHH", tag, channels, rate, avg, align, bits)


def noise(n, seed):
    rng = random.Random(seed)
    out = bytearray(n)
    for i in range(n):
        v = rng.randrange(1, 256)
        out[i] = v
    return bytes(out)


def write(path, data):
    with open(path, "wb") as f:
        f.write(data)


def sox_tone(out, seconds, freqs):
    # The tone, then 0.2 s of digital silence: an MP3 made of it ends with
    # frames that leave the decoder's histories at zero.
    synth = []
    for f in freqs:
        synth += ["sine", str(f)]
    subprocess.run(["sox", "-n", "-r", str(RATE), "-c", "2", "-b", "16", out, "synth", str(seconds)] + synth
                   + ["gain", "-6", "pad", "0", "0.2"], check=True)


def lame(src, out, *args):
    subprocess.run(["lame", "--quiet"] + list(args) + [src, out], check=True)


def frames(b):
    """Offsets of the frames of a clean MPEG-1 Layer III stream."""
    rates = [0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0]
    p = 0
    out = []
    while p + 4 <= len(b) and b[p] == 0xFF and (b[p + 1] & 0xF6) == 0xF2:
        kbps = rates[b[p + 2] >> 4]
        if kbps == 0:
            break
        length = 144000 * kbps // RATE + ((b[p + 2] >> 1) & 1)
        out.append(p)
        p += length
    return out


def silent_frames(b1, b2, count=40):
    f = bytearray(417)
    f[0], f[1], f[2] = 0xFF, b1, b2
    return bytes(f) * count


def cmd_make(d):
    os.makedirs(d, exist_ok=True)
    p = lambda name: os.path.join(d, name)
    tmp = p("tone.src.wav")
    sox_tone(tmp, 1.6, [440, 660])
    lame(tmp, p("tone.mp3"), "-b", "128")
    sox_tone(tmp, 2.0, [330, 495, 990])
    lame(tmp, p("chord.mp3"), "-b", "160", "-m", "j")
    tone = open(p("tone.mp3"), "rb").read()
    chord = open(p("chord.mp3"), "rb").read()
    os.remove(tmp)

    write(p("a.wav"), riff([chunk(b"fmt ", fmt()), chunk(b"data", noise(RATE * 4 * 3 // 2, 1))]))
    write(p("mono8.wav"), riff([chunk(b"fmt ", fmt(channels=1, bits=8)), chunk(b"data", noise(RATE * 3 // 2, 2))]))
    write(p("past-end.wav"), riff([chunk(b"fmt ", fmt()), chunk(b"data", noise(RATE * 4 * 3 // 2 + 8, 3), 0x7FFFFFF0)]))
    write(p("truncated.mp3"), chord[: len(chord) * 3 // 4])
    f = frames(chord)
    junk = bytes(noise(20 * 1024, 4))
    write(p("junk-between.mp3"), chord[: f[12]] + junk + chord[f[12]:])
    b = bytearray(tone)
    b[2] = (b[2] & 0x0F) | 0xF0  # bitrate_index 15 in the first header
    write(p("bad-first-header.mp3"), bytes(b))

    write(p("empty.mp3"), b"")
    write(p("empty.wav"), b"")
    os.makedirs(p("album.mp3"), exist_ok=True)
    write(p("only-tag.mp3"), b"ID3\x03\x00\x00\x00\x00\x0b\x36" + bytes(1462))
    write(p("layer2.mp3"), silent_frames(0xFD, 0x90))
    write(p("reserved-version.mp3"), silent_frames(0xEB, 0x90))
    write(p("free-format.mp3"), silent_frames(0xFB, 0x00))
    write(p("junk.mp3"), bytes(x & 0xFE for x in noise(30000, 5)))
    # A writer's slip that plays: the byte rate follows from the rest of the format.
    write(p("avg0.wav"), riff([chunk(b"fmt ", fmt(avg=0)), chunk(b"data", noise(RATE * 4 * 3 // 2, 6))]))
    write(p("fmt14.wav"), riff([chunk(b"fmt ", fmt()[:14]), chunk(b"data", noise(20000, 7))]))
    # Seven channels: mixed down to stereo, it plays.
    write(p("seven.wav"), riff([chunk(b"fmt ", fmt(channels=7)), chunk(b"data", noise(RATE * 14 * 3 // 2, 8))]))
    # A name of 300 characters: too long for the system, or not ".MP3" in
    # the first 256 bytes the kind test looks at.
    deep = d
    while len(deep) < 300 - 110:
        deep = os.path.join(deep, "d" * 100)
    os.makedirs(deep, exist_ok=True)
    long_name = os.path.join(deep, "n" * (300 - len(deep) - 1 - 4) + ".mp3")
    write(long_name, tone)

    order = [
        ("wav", p("a.wav")), ("bad", p("empty.mp3")), ("mp3", p("tone.mp3")), ("bad", p("album.mp3")),
        ("bad", p("missing.wav")), ("mp3", p("truncated.mp3")), ("bad", p("only-tag.mp3")),
        ("wav", p("mono8.wav")), ("bad", p("layer2.mp3")), ("bad", p("reserved-version.mp3")),
        ("mp3", p("junk-between.mp3")), ("bad", p("free-format.mp3")), ("bad", p("empty.wav")),
        ("wav", p("past-end.wav")), ("wav", p("avg0.wav")), ("mp3", p("bad-first-header.mp3")),
        ("bad", p("fmt14.wav")), ("bad", p("junk.mp3")), ("wav", p("seven.wav")), ("bad", long_name),
    ]
    with open(p("list.txt"), "w") as f:
        for kind, path in order:
            f.write("%s %s\n" % (kind, path))
    return 0


def cmd_music(out, seconds):
    n = int(float(seconds) * RATE)
    rng = random.Random(11)
    import math
    data = bytearray()
    for i in range(n):
        t = i / RATE
        section = int(t * 2) % 4
        l = 0.25 * math.sin(2 * math.pi * 220 * t) + 0.15 * math.sin(2 * math.pi * (330 + 200 * (t % 3)) * t)
        r = 0.25 * math.sin(2 * math.pi * 277 * t) + 0.1 * math.sin(2 * math.pi * 554 * t)
        if section == 3:
            l += rng.uniform(-0.2, 0.2)
            r += rng.uniform(-0.2, 0.2)
        data += struct.pack("<hh", int(l * 32767), int(r * 32767))
    with wave.open(out, "wb") as w:
        w.setnchannels(2)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(bytes(data))
    return 0


def wav_data(path):
    """(channels, bits, data) of a WAV's data chunk, as much as the file holds."""
    b = open(path, "rb").read()
    pos, fmt_ = 12, None
    while pos + 8 <= len(b):
        cid, size = b[pos:pos + 4], struct.unpack_from("<I", b, pos + 4)[0]
        if cid == b"fmt ":
            fmt_ = struct.unpack_from("<HHIIHH", b, pos + 8)
        if cid == b"data":
            return fmt_[1], fmt_[5], b[pos + 8:pos + 8 + size]
        pos += 8 + size + (size & 1)
    raise SystemExit("%s: no data chunk" % path)


def as_recorded(path):
    """A file's samples as the sink writes them: s16le stereo."""
    channels, bits, data = wav_data(path)
    if channels > 2:
        return pcm.expected_frames(path)[1]
    if bits == 8:
        s = [(x - 128) * 256 for x in data]
    else:
        s = list(struct.unpack("<%dh" % (len(data) // 2), data[: len(data) // 2 * 2]))
    if channels == 1:
        s = [v for v in s for _ in (0, 1)]
    return struct.pack("<%dh" % (len(s) // 2 * 2), *s[: len(s) // 2 * 2])


def trim(pcm):
    """Without the silent frames at both ends; the number dropped in front."""
    z = b"\0\0\0\0"
    a, e = 0, len(pcm) // 4
    while a < e and pcm[4 * a:4 * a + 4] == z:
        a += 1
    while e > a and pcm[4 * e - 4:4 * e] == z:
        e -= 1
    return pcm[4 * a:4 * e], a


def silent(pcm):
    return pcm.count(0) == len(pcm)


def find_in_order(rec, parts):
    """Finds each (label, pcm, settle) in rec in order; returns the list of
    (label, first frame, end frame) or raises with what went wrong."""
    at = 0
    spans = []
    for label, pcm, settle in parts:
        # lead: frames of the file's sound in front of what is looked for.
        body, lead = trim(pcm)
        if settle:
            body, more = trim(body[4 * settle:])
            lead += settle + more
        k = -1
        while True:
            k = rec.find(body, at if k < 0 else k + 1)
            if k < 0 or k % 4 == 0:
                break
        if k < 0:
            # How much of it is there: the longest prefix found after `at`.
            lo, hi = 0, len(body) // 4
            while lo < hi:
                mid = (lo + hi + 1) // 2
                if rec.find(body[: 4 * mid], at) >= 0:
                    lo = mid
                else:
                    hi = mid - 1
            raise SystemExit("FAIL: %s not heard whole: only its first %d of %d frames follow the previous file"
                             % (label, lo, len(body) // 4))
        start, end = k // 4, (k + len(body)) // 4
        spans.append((label, start - lead, end))
        at = k + len(body)
    return spans


def check_silence_between(rec, spans):
    edges = [0] + [x for _, s, e in spans for x in (max(s, 0), e)] + [len(rec) // 4]
    for i in range(0, len(edges), 2):
        a, b = edges[i], edges[i + 1]
        if a < b and not silent(rec[4 * a:4 * b]):
            off = next(j for j in range(a, b) if rec[4 * j:4 * j + 4] != b"\0\0\0\0")
            raise SystemExit("FAIL: sound at recorded frame %d, outside every file that plays" % off)


def cmd_check(rec_path, d):
    rec = open(rec_path, "rb").read()
    rec = rec[: len(rec) // 4 * 4]
    parts = []
    previous_mp3 = False
    for line in open(os.path.join(d, "list.txt")):
        kind, path = line.rstrip("\n").split(" ", 1)
        if kind == "bad":
            continue
        name = os.path.basename(path)
        if kind == "wav":
            parts.append((name, as_recorded(path), 0))
        else:
            parts.append((name, as_recorded(path[:-4] + ".decoded.wav"), MP3_SETTLE if previous_mp3 else 0))
            previous_mp3 = True
    spans = find_in_order(rec, parts)
    check_silence_between(rec, spans)
    for label, s, e in spans:
        print("  %-22s frames %8d to %8d" % (label, s, e))
    print("OK: %d files heard exactly, in order, silence elsewhere" % len(spans))
    return 0


def cmd_check_one(rec_path, expected):
    rec = open(rec_path, "rb").read()
    rec = rec[: len(rec) // 4 * 4]
    spans = find_in_order(rec, [(os.path.basename(expected), as_recorded(expected), 0)])
    check_silence_between(rec, spans)
    _, s, e = spans[0]
    print("OK: %d frames (%.3f s) exact from recorded frame %d, no gap, no repeat, silence around"
          % (e - s, (e - s) / RATE, s))
    return 0


def main(argv):
    if len(argv) == 3 and argv[1] == "make":
        return cmd_make(argv[2])
    if len(argv) == 4 and argv[1] == "music":
        return cmd_music(argv[2], argv[3])
    if len(argv) == 4 and argv[1] == "check":
        return cmd_check(argv[2], argv[3])
    if len(argv) == 4 and argv[1] == "check-one":
        return cmd_check_one(argv[2], argv[3])
    sys.stderr.write(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
