#!/usr/bin/env python3
"""Checks the buttons in a screenshot of tez's client area (154 x 24, cropped).

  app_shot.py next SHOT     the "Next" button shows NextImage
  app_shot.py shown SHOT    prints the figure the "Next" button shows, as rows
  app_shot.py icon SHOT     the caption's icon (SHOT: the window's top-left
                            24 x 22 pixels) has cyan on its left, dark green
                            on its right

The figure is the set of dark pixels inside the button's face, compared with
the image's bits (0 = figure) wherever the button centres it.
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "display"))
from pixels import load  # noqa: E402

# NextImage, 26 x 9: rows of 32 bits, the leftmost pixel in the top bit.
NEXT = (26, [0x3FE7FC7F, 0x0FE1FC7F, 0x03E07C7F, 0x00E01C7F, 0x0020047F,
             0x00E01C7F, 0x03E07C7F, 0x0FE1FC7F, 0x3FE7FC7F])
# The "Next" button: x 31 to 66, y 6 to 21, inside a 2-pixel frame.
FACE = (33, 8, 65, 20)


def normalised(points):
    if not points:
        return set()
    x0 = min(x for x, _ in points)
    y0 = min(y for _, y in points)
    return {(x - x0, y - y0) for x, y in points}


def shown(px):
    x0, y0, x1, y1 = FACE
    return normalised({(x, y) for y in range(y0, y1) for x in range(x0, x1) if sum(px[y][x]) < 3 * 64})


def wanted():
    width, rows = NEXT
    return normalised({(x, y) for y, r in enumerate(rows) for x in range(width) if not (r >> (31 - x)) & 1})


def check_icon(path):
    px = load(path, (24, 22))
    cyan = [x for row in px for x, c in enumerate(row) if c == (0, 255, 255)]
    green = [x for row in px for x, c in enumerate(row) if c == (0, 128, 0)]
    ok = bool(cyan) and bool(green) and sum(cyan) / len(cyan) < sum(green) / len(green)
    print(f"caption icon: {len(cyan)} cyan, {len(green)} dark green pixels" + ("" if ok else ": not the icon"))
    return ok


if __name__ == "__main__":
    cmd, shot = sys.argv[1], sys.argv[2]
    if cmd == "icon":
        sys.exit(0 if check_icon(shot) else 1)
    got = shown(load(shot))
    if cmd == "shown":
        for y in range(max((b for _, b in got), default=-1) + 1):
            print("".join("#" if (x, y) in got else "." for x in range(27)))
        sys.exit(0)
    ok = got == wanted()
    print("Next button shows NextImage" if ok else "Next button does not show NextImage")
    sys.exit(0 if ok else 1)
