#!/usr/bin/env python3
"""Draws tez's icon, 32 x 32 in the 16 standard colours, and writes ui/tez.ico:
a cyan loudspeaker opening to the right on the left half, a dark green pair of
beamed notes on the right half, transparent ground.

    python3 tools/make_icon.py [OUTPUT]
"""
import struct
import sys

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


def ico(px):
    xor_rows, and_rows = [], []
    for row in reversed(px):  # bottom-up
        nibbles = [0 if c is None else c for c in row]
        xor_rows.append(bytes((nibbles[i] << 4) | nibbles[i + 1] for i in range(0, SIZE, 2)))
        mask = 0
        for c in row:
            mask = (mask << 1) | (1 if c is None else 0)
        and_rows.append(mask.to_bytes(SIZE // 8, "big"))
    palette = b"".join(struct.pack("<BBBB", b, g, r, 0) for r, g, b in PALETTE)
    header = struct.pack("<IiiHHIIiiII", 40, SIZE, 2 * SIZE, 1, 4, 0, 0, 0, 0, 16, 0)
    image = header + palette + b"".join(xor_rows) + b"".join(and_rows)
    directory = struct.pack("<HHH", 0, 1, 1)
    entry = struct.pack("<BBBBHHII", SIZE, SIZE, 16, 0, 1, 4, len(image), 6 + 16)
    return directory + entry + image


if __name__ == "__main__":
    out = sys.argv[1] if len(sys.argv) > 1 else "ui/tez.ico"
    with open(out, "wb") as f:
        f.write(ico(draw()))
