#!/usr/bin/env python3
"""Draws tez's icon, 32 x 32 in three of the 16 standard colours, and writes
ui/tez.ico: a cyan loudspeaker opening to the right on the left half, a dark
green pair of beamed notes on the right half, transparent ground.

The image in the icon is a PNG (2 bits a pixel, a palette of the three colours
and the transparent one): Windows has read PNG icons of every size since
Vista, and tez needs Windows 7. It takes 185 bytes where the same image as a
16-colour bitmap with its mask took 744.

    python3 tools/make_icon.py [OUTPUT]
"""
import struct
import sys
import zlib

SIZE = 32
# The standard 16-colour palette, as (red, green, blue).
PALETTE = [
    (0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0),
    (0, 0, 128), (128, 0, 128), (0, 128, 128), (192, 192, 192),
    (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0),
    (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255),
]
CLEAR, BLACK, DARK_GREEN, DARK_CYAN, CYAN = None, 0, 2, 6, 14


def draw():
    px = [[CLEAR] * SIZE for _ in range(SIZE)]

    def put(x, y, c):
        if 0 <= x < SIZE and 0 <= y < SIZE:
            px[y][x] = c

    # Loudspeaker: the magnet, then the cone widening from it to the right.
    for y in range(12, 20):
        for x in range(2, 7):
            put(x, y, DARK_CYAN if x in (2, 6) or y in (12, 19) else CYAN)
    for x in range(7, 16):
        spread = (x - 7) * 7 // 8  # half-height grows from 4 to 11 rows
        top, bottom = 12 - spread, 19 + spread
        for y in range(top, bottom + 1):
            edge = y in (top, bottom) or x == 15
            put(x, y, DARK_CYAN if edge else CYAN)

    # Two beamed notes: heads, stems, and a thick beam joining the stem tops.
    def head(cx, cy):
        for y in range(cy - 2, cy + 2):
            for x in range(cx - 3, cx + 3):
                dx, dy = x - cx + 0.5, y - cy + 0.5
                if dx * dx / 9.0 + dy * dy / 4.0 <= 1.1:
                    put(x, y, DARK_GREEN)

    head(20, 25)
    head(28, 23)
    for y in range(8, 25):
        put(22, y, DARK_GREEN)
    for y in range(6, 23):
        put(30, y, DARK_GREEN)
    for x in range(22, 31):
        top = 8 - (x - 22) * 2 // 8
        for y in range(top, top + 3):
            put(x, y, DARK_GREEN)
    return px


def png(px):
    colours = sorted({c for row in px for c in row if c is not None})
    index = {c: i + 1 for i, c in enumerate(colours)}  # 0 is the transparent ground
    rows = b""
    for row in px:
        values = [0 if c is None else index[c] for c in row]
        packed = bytes(values[i] << 6 | values[i + 1] << 4 | values[i + 2] << 2 | values[i + 3]
                       for i in range(0, SIZE, 4))
        rows += b"\0" + packed  # filter type 0

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    palette = bytes(3) + b"".join(bytes(PALETTE[c]) for c in colours)
    return (b"\x89PNG\r\n\x1a\n"
            + chunk(b"IHDR", struct.pack(">IIBBBBB", SIZE, SIZE, 2, 3, 0, 0, 0))
            + chunk(b"PLTE", palette)
            + chunk(b"tRNS", b"\0")  # palette entry 0 fully transparent
            + chunk(b"IDAT", zlib.compress(rows, 9))
            + chunk(b"IEND", b""))


def ico(px):
    image = png(px)
    directory = struct.pack("<HHH", 0, 1, 1)
    entry = struct.pack("<BBBBHHII", SIZE, SIZE, 0, 0, 1, 32, len(image), 6 + 16)
    return directory + entry + image


if __name__ == "__main__":
    out = sys.argv[1] if len(sys.argv) > 1 else "ui/tez.ico"
    with open(out, "wb") as f:
        f.write(ico(draw()))
