#!/usr/bin/env python3
"""Draws the app's icon, packaging/aula.png (256x256): an amber card on a teal tile, with the
tracker's white corner marks around it, as the app frames a card it sees.

Standard library only and deterministic, so running it again changes nothing in the repository.

    python3 tools/make_icon.py            # writes packaging/aula.png next to this folder
    python3 tools/make_icon.py --out FILE
"""

import argparse
import os
import struct
import zlib

SIZE = 256
TEAL = (18, 120, 128, 255)
AMBER = (242, 170, 40, 255)
WHITE = (255, 255, 255, 255)
CLEAR = (0, 0, 0, 0)


def inside_rounded(x, y, left, top, right, bottom, radius):
    """Whether pixel centre (x, y) lies in the rectangle with rounded corners."""
    cx = min(max(x, left + radius), right - radius)
    cy = min(max(y, top + radius), bottom - radius)
    return (x - cx) ** 2 + (y - cy) ** 2 <= radius ** 2


def pixel(x, y):
    px, py = x + 0.5, y + 0.5
    if not inside_rounded(px, py, 8, 8, SIZE - 8, SIZE - 8, 40):
        return CLEAR
    # The corner marks: L shapes 14 px thick, 52 px long, 40 px in from the tile's edge.
    lo, hi, arm, thick = 40, SIZE - 40, 52, 14
    for ex, ey in ((lo, lo), (hi, lo), (lo, hi), (hi, hi)):
        dx = px - ex if ex == lo else ex - px
        dy = py - ey if ey == lo else ey - py
        if 0 <= dx <= arm and 0 <= dy <= thick or 0 <= dy <= arm and 0 <= dx <= thick:
            return WHITE
    if inside_rounded(px, py, 76, 68, SIZE - 76, SIZE - 68, 12):
        # A white stripe across the card, as the printed worksheets have a title band.
        if 92 <= py <= 108 and 92 <= px <= SIZE - 92:
            return WHITE
        return AMBER
    return TEAL


def png_bytes(width, height):
    rows = bytearray()
    for y in range(height):
        rows.append(0)
        for x in range(width):
            rows.extend(bytes(pixel(x, y)))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
            chunk(b"IDAT", zlib.compress(bytes(rows), 9)) + chunk(b"IEND", b""))


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--out", default=os.path.join(here, "..", "packaging", "aula.png"))
    args = parser.parse_args()
    with open(args.out, "wb") as f:
        f.write(png_bytes(SIZE, SIZE))


if __name__ == "__main__":
    main()
