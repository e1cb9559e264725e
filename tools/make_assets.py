#!/usr/bin/env python3
"""Generates the simple pictures and the clips (click, heartbeat) of the app's scenes.

Standard library only: PNG files are written with zlib and struct, the clips with wave. The output is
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


def sign_button(size, background, sign, plus):
    """A round button with a plus or minus sign: the speed buttons of the heartbeat activity."""
    def pixel(x, y):
        px, py = (x + 0.5) / size, (y + 0.5) / size
        if (px - 0.5) ** 2 + (py - 0.5) ** 2 > 0.25:
            return (0, 0, 0, 0)
        across = abs(py - 0.5) <= 0.07 and abs(px - 0.5) <= 0.28
        down = plus and abs(px - 0.5) <= 0.07 and abs(py - 0.5) <= 0.28
        return sign if across or down else background
    return pixel


def pointing_hand(width, height, skin, outline):
    """A hand with its index finger up, the "touch here" picture of the first scan screen: a palm
    with a rounded top, three folded fingers across it, the thumb at the left and the finger up."""
    def in_capsule(px, py, ax, ay, bx, by, radius):
        dx, dy = bx - ax, by - ay
        t = max(0.0, min(1.0, ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy)))
        qx, qy = ax + t * dx, ay + t * dy
        return (px - qx) ** 2 + (py - qy) ** 2 <= radius * radius

    def shape(px, py, grow):
        finger = in_capsule(px, py, 0.50, 0.10, 0.50, 0.55, 0.075 + grow)
        palm = in_capsule(px, py, 0.50, 0.62, 0.50, 0.80, 0.20 + grow)
        thumb = in_capsule(px, py, 0.27, 0.58, 0.34, 0.72, 0.07 + grow)
        return finger or palm or thumb

    def pixel(x, y):
        px, py = (x + 0.5) / width, (y + 0.5) / height
        if shape(px, py, 0.0):
            # The folds of the three fingers: short dark lines across the palm.
            for fy in (0.60, 0.68, 0.76):
                if abs(py - fy) <= 0.006 and 0.56 <= px <= 0.68:
                    return outline
            return skin
        if shape(px, py, 0.015):
            return outline
        return (0, 0, 0, 0)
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
    # The hand under the title of the first scan screen (Mensaje_a1's mano_touch).
    "pictures/mano_touch.png": (128, 96, pointing_hand(128, 96, (246, 205, 170, 255),
                                                        (90, 60, 40, 255))),
    # The faster and slower buttons of the heartbeat activity.
    "pictures/mas.png": (96, 96, sign_button(96, (200, 40, 60, 255), (255, 255, 255, 255), True)),
    "pictures/menos.png": (96, 96, sign_button(96, (60, 90, 200, 255), (255, 255, 255, 255),
                                               False)),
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


HEARTBEAT_RATE = 44100
HEARTBEAT_FRAMES = 44100  # one beat a second: a length of exactly 1 as a 32-bit float


def heartbeat_samples():
    """One heartbeat, to be looped: a low "lub" at the start and a shorter, higher "dub" 0.3 s
    later, each a tone under a quick attack and an exponential decay, then silence."""
    def thump(t, start, frequency, decay, level):
        if t < start:
            return 0.0
        u = t - start
        return level * min(1.0, u / 0.004) * math.exp(-u / decay) * \
            math.sin(2.0 * math.pi * frequency * u)

    samples = []
    for i in range(HEARTBEAT_FRAMES):
        t = i / HEARTBEAT_RATE
        value = thump(t, 0.0, 55.0, 0.045, 0.8) + thump(t, 0.3, 75.0, 0.035, 0.6)
        samples.append(int(round(max(-1.0, min(1.0, value)) * 32767)))
    return samples


def write_wav(path, rate, samples):
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(rate)
        w.writeframes(b"".join(struct.pack("<h", s) for s in samples))


CLIPS = {
    "audio/click.wav": (CLICK_RATE, click_samples),
    # The heartbeat of the heartbeat activity, looped by its audio source.
    "audio/latido.wav": (HEARTBEAT_RATE, heartbeat_samples),
}


# ---------------------------------------------------------------------------------------------

def main(argv):
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description="Generate the app's pictures and clips.")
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

    for relative, (rate, samples) in sorted(CLIPS.items()):
        path = os.path.join(out, relative)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        write_wav(path, rate, samples())
        written.append(relative)

    for relative in written:
        print(os.path.join(out, relative))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
