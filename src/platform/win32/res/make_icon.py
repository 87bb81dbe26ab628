#!/usr/bin/env python3
"""Draws cirrel.ico: falling streaks of green on black, at 16 and 32 pixels.

Run it again after changing the drawing; the icon it writes is kept in the repository so that
the build needs nothing but the compilers.
"""

import struct
import sys

BLACK = (0, 0, 0)
DIM = (0, 68, 0)
TRAIL = (0, 136, 0)
HEAD = (136, 255, 136)

# Streaks as (column, first row, length) on a 16-pixel grid; each ends in a bright head.
STREAKS = [(1, 0, 6), (4, 3, 9), (7, 0, 4), (9, 6, 8), (12, 1, 11), (14, 8, 5)]


def draw(size):
    scale = size // 16
    pixels = [[BLACK] * size for _ in range(size)]
    for column, first, length in STREAKS:
        for k in range(length):
            colour = HEAD if k == length - 1 else (TRAIL if k >= length - 4 else DIM)
            for dy in range(scale):
                for dx in range(scale):
                    pixels[(first + k) * scale + dy][column * scale + dx] = colour
    return pixels


def bitmap(pixels):
    size = len(pixels)
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    rows = b"".join(
        bytes(b for (r, g, bl) in row for b in (bl, g, r, 255)) for row in reversed(pixels))
    mask_row = b"\0" * (((size + 31) // 32) * 4)
    return header + rows + mask_row * size


def icon(sizes):
    images = [bitmap(draw(s)) for s in sizes]
    out = struct.pack("<HHH", 0, 1, len(sizes))
    offset = 6 + 16 * len(sizes)
    for s, image in zip(sizes, images):
        out += struct.pack("<BBBBHHII", s, s, 0, 0, 1, 32, len(image), offset)
        offset += len(image)
    return out + b"".join(images)


if __name__ == "__main__":
    with open(sys.argv[1] if len(sys.argv) > 1 else "cirrel.ico", "wb") as f:
        f.write(icon([16, 32]))
