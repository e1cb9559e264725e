#!/usr/bin/env python3
"""Generates the simple pictures and the click clip of the app's scenes.

Standard library only: PNG files are written with zlib and struct, the clip with wave. The output is
deterministic (no time stamps, fixed compression level, sample values computed and rounded the same
way on every run), so running it again changes nothing in the repository.

    python3 tools/make_assets.py            # writes into assets/ next to this folder
    python3 tools/make_assets.py --out DIR  # writes into DIR/pictures and DIR/audio
"""

import argparse
import math
import os
import struct
import sys
import wave
import zlib

# ---------------------------------------------------------------------------------------------
# PNG

def png_bytes(width, height, pixel):
    """An 8-bit RGBA PNG whose pixel (x, y), y from the top, is pixel(x, y) -> (r, g, b, a)."""
    rows = bytearray()
    for y in range(height):
        rows.append(0)  # filter type: none
        for x in range(width):
            rows.extend(bytes(pixel(x, y)))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
            chunk(b"IDAT", zlib.compress(bytes(rows), 9)) + chunk(b"IEND", b""))


def rounded_rect(width, height, radius, fill, border=None, border_width=0):
    """A rectangle with rounded corners, transparent outside; an optional border inside its edge."""
    def inside(x, y, inset):
        # Distance test against the rounded rectangle shrunk by `inset`, at the pixel's centre.
        px, py = x + 0.5, y + 0.5
        r = max(radius - inset, 0.0)
        left, top = inset + r, inset + r
        right, bottom = width - inset - r, height - inset - r
        cx = min(max(px, left), right)
        cy = min(max(py, top), bottom)
        return (px - cx) ** 2 + (py - cy) ** 2 <= r * r and \
            inset <= px <= width - inset and inset <= py <= height - inset

    def pixel(x, y):
        if not inside(x, y, 0):
            return (0, 0, 0, 0)
        if border and not inside(x, y, border_width):
            return border
        return fill
    return pixel


def home_icon(size, background, house):
    """A round button with a house: a triangle roof over a square body with a door."""
    def pixel(x, y):
        px, py = (x + 0.5) / size, (y + 0.5) / size
        if (px - 0.5) ** 2 + (py - 0.5) ** 2 > 0.25:
            return (0, 0, 0, 0)
        roof = 0.22 <= py <= 0.48 and abs(px - 0.5) <= (py - 0.22) * (0.3 / 0.26)
        body = 0.48 <= py <= 0.76 and 0.30 <= px <= 0.70
        door = 0.58 <= py <= 0.76 and 0.45 <= px <= 0.55
        if (roof or body) and not door:
            return house
        return background
    return pixel


def check_mark(size, box, border, tick):
    """The tick of the agreement toggle: a box with a check mark drawn as two thick strokes."""
    def near_segment(px, py, ax, ay, bx, by, width):
        dx, dy = bx - ax, by - ay
        t = max(0.0, min(1.0, ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy)))
        qx, qy = ax + t * dx, ay + t * dy
        return (px - qx) ** 2 + (py - qy) ** 2 <= width * width

    def pixel(x, y):
        px, py = (x + 0.5) / size, (y + 0.5) / size
        if near_segment(px, py, 0.22, 0.52, 0.42, 0.72, 0.07) or \
                near_segment(px, py, 0.42, 0.72, 0.80, 0.28, 0.07):
            return tick
        if px < 0.08 or px > 0.92 or py < 0.08 or py > 0.92:
            return border
        return box
    return pixel


def vertical_gradient(width, height, top, bottom):
    def pixel(x, y):
        t = y / (height - 1) if height > 1 else 0.0
        return tuple(int(round(a + (b - a) * t)) for a, b in zip(top, bottom))
    return pixel


PICTURES = {
    # The home button of Interfaz and the home buttons of the scenes.
    "pictures/inicio.png": (96, 96, home_icon(96, (26, 115, 232, 255), (255, 255, 255, 255))),
    # A plain button face: the UI colour tints it.
    "pictures/boton.png": (256, 72, rounded_rect(256, 72, 18, (255, 255, 255, 255),
                                                  (200, 205, 215, 255), 3)),
    # Panels (credits, information, agreement text).
    "pictures/panel.png": (128, 128, rounded_rect(128, 128, 16, (250, 250, 252, 240),
                                                   (26, 115, 232, 255), 4)),
    # The agreement toggle's box and its tick.
    "pictures/casilla.png": (48, 48, rounded_rect(48, 48, 6, (255, 255, 255, 255),
                                                   (60, 64, 72, 255), 4)),
    "pictures/marca.png": (48, 48, check_mark(48, (0, 0, 0, 0), (0, 0, 0, 0),
                                              (30, 142, 62, 255))),
    # Backgrounds of the screens.
    "pictures/fondo.png": (64, 256, vertical_gradient(64, 256, (232, 240, 254, 255),
                                                      (174, 203, 250, 255))),
    "pictures/fondo_carga.png": (64, 256, vertical_gradient(64, 256, (32, 33, 36, 255),
                                                            (60, 64, 67, 255))),
}

# ---------------------------------------------------------------------------------------------
# WAV

CLICK_RATE = 44100
CLICK_FRAMES = 6615  # 0.15 s: 6615 / 44100 is 0.15 as a 32-bit float, the wait the buttons use


def click_samples():
    """A short click: a 1.8 kHz tone under a fast exponential decay with a 2 ms attack."""
    samples = []
    for i in range(CLICK_FRAMES):
        t = i / CLICK_RATE
        attack = min(1.0, t / 0.002)
        envelope = attack * math.exp(-t / 0.025)
        value = 0.6 * envelope * math.sin(2.0 * math.pi * 1800.0 * t)
        samples.append(int(round(value * 32767)))
    return samples


def write_click(path):
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(CLICK_RATE)
        w.writeframes(b"".join(struct.pack("<h", s) for s in click_samples()))


# ---------------------------------------------------------------------------------------------

def main(argv):
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description="Generate the app's pictures and click clip.")
    parser.add_argument("--out", default=os.path.join(here, "..", "assets"),
                        help="the asset folder to write into (default: assets/)")
    args = parser.parse_args(argv)
    out = os.path.normpath(args.out)

    written = []
    for relative, (width, height, pixel) in sorted(PICTURES.items()):
        path = os.path.join(out, relative)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(png_bytes(width, height, pixel))
        written.append(relative)

    click = os.path.join(out, "audio", "click.wav")
    os.makedirs(os.path.dirname(click), exist_ok=True)
    write_click(click)
    written.append("audio/click.wav")

    for relative in written:
        print(os.path.join(out, relative))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
