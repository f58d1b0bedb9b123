#!/usr/bin/env python3
"""Checks a screenshot of tez's client area (154 x 24, cropped) against what
the window must draw there, pixel for pixel where the drawing is exact.

  pixels.py strip SHOT P         the progress strip, rows 0-3, with its bar ending at P
  pixels.py gauge SHOT XR        the volume gauge, x 70-153, y 8-21, apex at XR
  pixels.py image SHOT NAME      the "Load" button shows NAME (Pause, Play, Folder)
  pixels.py end SHOT             prints the bar end the strip shows
  pixels.py fits SCREEN X Y W H RIGHT
                                 the text in the item at X, Y (W x H, screen pixels) of a
                                 screenshot ends before the item's right edge, which lies
                                 inside the pop-up (whose right edge is RIGHT)
"""
import subprocess
import sys

BACKGROUND = (184, 155, 236)
BAR = (204, 175, 156)
BLACK = (0, 0, 0)
WIDTH, HEIGHT = 154, 24
PROGRESS_WIDTH = 153


def load(path, size=(WIDTH, HEIGHT)):
    ppm = subprocess.run(["convert", path, "-depth", "8", "ppm:-"], check=True, capture_output=True).stdout
    fields, pos = [], 0
    while len(fields) < 4:
        while ppm[pos:pos + 1].isspace():
            pos += 1
        if ppm[pos:pos + 1] == b"#":
            pos = ppm.index(b"\n", pos)
            continue
        end = pos
        while not ppm[end:end + 1].isspace():
            end += 1
        fields.append(ppm[pos:end])
        pos = end
    pos += 1
    w, h = int(fields[1]), int(fields[2])
    data = ppm[pos:]
    px = [[tuple(data[3 * (y * w + x):3 * (y * w + x) + 3]) for x in range(w)] for y in range(h)]
    if size and (w, h) != size:
        sys.exit(f"{path} is {w} x {h}, not {size[0]} x {size[1]}")
    return px


def name(c):
    return {BACKGROUND: "background", BAR: "bar", BLACK: "black"}.get(c, str(c))


def compare(px, expected, what):
    bad = [(x, y, name(px[y][x]), name(c)) for (x, y), c in sorted(expected.items()) if px[y][x] != c]
    if bad:
        print(f"{what}: {len(bad)} pixels differ; first: " +
              ", ".join(f"({x},{y}) {got} not {want}" for x, y, got, want in bad[:8]))
        return False
    print(f"{what}: {len(expected)} pixels as drawn")
    return True


def expected_strip(p):
    e = {}
    for y in range(4):
        for x in range(PROGRESS_WIDTH + 1):
            on_outline = x <= p and (y in (0, 3) or x in (0, p))
            inside = 1 <= x <= p - 1 and y in (1, 2) and p > 1
            e[(x, y)] = BLACK if on_outline else BAR if inside else BACKGROUND
    return e


def bar_end(px):
    """The bar end p the strip shows: the last black pixel of row 3."""
    xs = [x for x in range(PROGRESS_WIDTH + 1) if px[3][x] == BLACK]
    return xs[-1] if xs else -1


def check_gauge(px, xr):
    ok = True
    e = {}
    # Exact: the vertical side, the base, and nothing right of the apex.
    for y in range(8, 22):
        e[(xr, y)] = BLACK
        for x in range(xr + 1, 154):
            e[(x, y)] = BACKGROUND
    for x in range(70, xr + 1):
        e[(x, 21)] = BLACK
    ok &= compare(px, e, f"gauge sides, apex {xr}")
    if xr == 70:
        return ok
    # The slope: each row is background, then black, then bar up to the side,
    # and the black run lies on the line from (70, 21) to (xr, 8) within a pixel.
    for y in range(8, 21):
        row = [px[y][x] for x in range(70, xr)]
        i = 0
        while i < len(row) and row[i] == BACKGROUND:
            i += 1
        j = i
        while j < len(row) and row[j] == BLACK:
            j += 1
        rest = row[j:]
        ideal = 70 + (21 - y) * (xr - 70) / 13
        if any(c != BAR for c in rest):
            print(f"gauge row {y}: after the slope not all bar: {[name(c) for c in rest][:6]}")
            ok = False
        if j == i and y != 8:
            print(f"gauge row {y}: no slope pixel")
            ok = False
        elif y != 8 and not (70 + i - 1.5 <= ideal <= 70 + j + 0.5):
            print(f"gauge row {y}: slope at {70 + i}..{70 + j - 1}, line at {ideal:.1f}")
            ok = False
        if any(c not in (BACKGROUND, BLACK, BAR) for c in row):
            ok = False
            print(f"gauge row {y}: foreign colour")
    if ok:
        print(f"gauge slope and fill as drawn, apex {xr}")
    return ok


IMAGES = {
    "Pause": (9, ["1C7F"] * 9),
    "Play": (10, ["3FFF", "0FFF", "03FF", "00FF", "003F", "00FF", "03FF", "0FFF", "3FFF"]),
    "Folder": (16, ["FFC7", "FFBA", "8FFC", "7018", "7FDF", "7FDF", "7801", "77FD", "6FFB", "5FF7", "3FEF", "001F"]),
}


def figure(name):
    width, rows = IMAGES[name]
    out = set()
    for y, r in enumerate(rows):
        bits = int(r, 16)
        nbits = 4 * len(r)
        for x in range(width):
            if not (bits >> (nbits - 1 - x)) & 1:
                out.add((x, y))
    return out


def check_image(px, name):
    # The "Load" button: x 3 to 27, y 6 to 21; its frame is 2 pixels wide.
    dark = {(x, y) for y in range(8, 20) for x in range(5, 26) if sum(px[y][x]) < 3 * 64}
    if not dark:
        print(f"Load button shows no figure (wanted {name})")
        return False
    fx = min(x for x, _ in dark)
    fy = min(y for _, y in dark)
    shown = {(x - fx, y - fy) for x, y in dark}
    want = figure(name)
    wx = min(x for x, _ in want)
    wy = min(y for _, y in want)
    want = {(x - wx, y - wy) for x, y in want}
    if shown == want:
        print(f"Load button shows {name}")
        return True
    others = [n for n in IMAGES if n != name and {(x - min(a for a, _ in figure(n)), y - min(b for _, b in figure(n)))
                                                  for x, y in figure(n)} == shown]
    print(f"Load button does not show {name}" + (f" but {others[0]}" if others else ""))
    return False


def check_fits(px, x, y, w, h, right):
    dark = [c for c in range(x, x + w) for r in range(y, y + h) if sum(px[r][c]) < 3 * 100]
    if not dark:
        print("the item shows no text")
        return False
    last = max(dark)
    print(f"text ends at x {last}, item {x}..{x + w - 1}, pop-up right edge {right}")
    if last >= x + w - 1:
        print("FAIL: the text runs to the item's edge: it is cut off")
        return False
    if x + w > right:
        print("FAIL: the item reaches past the pop-up")
        return False
    return True


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    cmd = sys.argv[1]
    if cmd == "fits":
        a = [int(v) for v in sys.argv[3:9]]
        sys.exit(0 if check_fits(load(sys.argv[2], None), *a) else 1)
    px = load(sys.argv[2])
    if cmd == "strip":
        ok = compare(px, expected_strip(int(sys.argv[3])), f"strip, bar to {sys.argv[3]}")
    elif cmd == "gauge":
        ok = check_gauge(px, int(sys.argv[3]))
    elif cmd == "image":
        ok = check_image(px, sys.argv[3])
    elif cmd == "end":
        print(bar_end(px))
        ok = True
    else:
        sys.exit(__doc__)
    sys.exit(0 if ok else 1)


if __name__ == "__main__":
    main()
