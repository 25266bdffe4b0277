#!/usr/bin/env python3
"""Draws the program's window icon: a 256 x 256 RGBA PNG.

A rounded dark tile in the Dusk theme's colours holding a strip of film
with its sprocket holes and, over it, a lens ring in the accent colour
around a warm frame. Deterministic: the same bytes on every run (plain
zlib at a fixed level, no time stamps). Usage: draw_icon.py OUT.png
"""

import math
import os
import struct
import sys
import zlib

SIZE = 256
SAMPLES = 4  # per axis, for smooth edges

BACK_TOP = (52, 42, 34)
BACK_BOTTOM = (20, 17, 14)
FILM = (31, 26, 22)
HOLE = (232, 220, 200)
ACCENT = (210, 115, 58)
FRAME_TOP = (226, 160, 92)
FRAME_BOTTOM = (120, 60, 40)


def rounded_square(x, y, inset, radius):
    """True when (x, y) lies in the square inset from the edges with round corners."""
    lo, hi = inset, SIZE - inset
    cx = min(max(x, lo + radius), hi - radius)
    cy = min(max(y, lo + radius), hi - radius)
    return (x - cx) ** 2 + (y - cy) ** 2 <= radius * radius and lo <= x <= hi and lo <= y <= hi


def colour_at(x, y):
    """The colour (r, g, b, a) of one sample point, or None outside the tile."""
    if not rounded_square(x, y, 8, 44):
        return None
    t = y / SIZE
    col = tuple(BACK_TOP[i] + (BACK_BOTTOM[i] - BACK_TOP[i]) * t for i in range(3))
    # The film strip across the middle, with a row of holes above and below.
    if 70 <= y <= 186:
        col = FILM
        for row in (80, 176):
            if abs(y - row) <= 5:
                phase = (x - 14) % 28
                if 6 <= phase <= 20:
                    col = HOLE
    # The lens ring and the frame inside it.
    d = math.hypot(x - 128, y - 128)
    if 58 <= d <= 74:
        col = ACCENT
    elif d < 58:
        u = (y - 70) / 116
        col = tuple(FRAME_TOP[i] + (FRAME_BOTTOM[i] - FRAME_TOP[i]) * u for i in range(3))
        # Six blades of an aperture as darker wedges.
        angle = math.degrees(math.atan2(y - 128, x - 128)) % 60
        if d > 22 and angle < 14:
            col = tuple(c * 0.72 for c in col)
        if d <= 22:
            col = BACK_BOTTOM
    return (*col, 255)


def pixels():
    rows = []
    step = 1.0 / SAMPLES
    for py in range(SIZE):
        row = bytearray([0])  # filter type: none
        for px in range(SIZE):
            acc = [0.0, 0.0, 0.0, 0.0]
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    c = colour_at(px + (sx + 0.5) * step, py + (sy + 0.5) * step)
                    if c is not None:
                        for i in range(3):
                            acc[i] += c[i]
                        acc[3] += 255
            n = SAMPLES * SAMPLES
            alpha = acc[3] / n
            if alpha > 0:
                cover = acc[3] / 255
                rgb = [round(acc[i] / cover) for i in range(3)]
            else:
                rgb = [0, 0, 0]
            row += bytes([*rgb, round(alpha)])
        rows.append(bytes(row))
    return b"".join(rows)


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: draw_icon.py OUT.png")
    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(pixels(), 9))
    png += chunk(b"IEND", b"")
    out = sys.argv[1]
    tmp = out + ".part"
    with open(tmp, "wb") as f:
        f.write(png)
    os.replace(tmp, out)


if __name__ == "__main__":
    main()
