#!/usr/bin/env python3
"""Generates the simple pictures and the clips (click, heartbeat) of the app's scenes, the
activities' picture sequences and the heart's textures.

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
    # The cover's panels (credits, information): opaque, so that the buttons under them do not
    # show through, and square, so that a landscape and an upright screen stretch it alike.
    "pictures/panel_portada.png": (384, 384, rounded_rect(384, 384, 24, (250, 250, 252, 255),
                                                          (26, 115, 232, 255), 5)),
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
# Picture sequences of the activities and the heart's textures
#
# These pictures are drawn as shapes painted over each other (flat areas, gradients, polygons,
# ellipses, thick lines), at twice the final size and then averaged down two by two, so that edges
# come out smooth. Everything is whole numbers and fixed orders, so the bytes are the same on every
# run. Each sequence is a function of the step k (0 .. n - 1) and t = k / (n - 1), and each step
# changes something a learner can see: the water, the trees, the fields, the city.

SEQUENCE_WIDTH = 256
SEQUENCE_HEIGHT = 160
SUPERSAMPLE = 2


def png_rgb(width, height, rows):
    """An 8-bit RGB PNG from `rows`, one bytes-like of width * 3 values per row, top first."""
    raw = bytearray()
    for row in rows:
        raw.append(0)  # filter type: none
        raw.extend(row)

    def chunk(kind, data):
        body = kind + data
        crc = zlib.crc32(body) & 0xFFFFFFFF
        return struct.pack(">I", len(data)) + body + struct.pack(">I", crc)

    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
            chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b""))


def mix(a, b, t):
    """The colour a fraction t of the way from a to b, rounded to whole values."""
    t = max(0.0, min(1.0, t))
    return tuple(int(round(x + (y - x) * t)) for x, y in zip(a, b))


def ramp(stops, t):
    """A colour along several stops, evenly spaced over t from 0 to 1."""
    t = max(0.0, min(1.0, t))
    scaled = t * (len(stops) - 1)
    i = min(int(scaled), len(stops) - 2)
    return mix(stops[i], stops[i + 1], scaled - i)


def noise(i, salt=0):
    """A fixed pseudo-random number in [0, 1) for the whole number i: an integer hash, so that the
    pictures do not depend on a random generator's version."""
    x = (i * 2654435761 + salt * 40503 + 12345) & 0xFFFFFFFF
    x ^= x >> 15
    x = (x * 2246822519) & 0xFFFFFFFF
    x ^= x >> 13
    x = (x * 3266489917) & 0xFFFFFFFF
    x ^= x >> 16
    return x / 4294967296.0


DIGITS = {
    "0": ("01110", "10001", "10011", "10101", "11001", "10001", "01110"),
    "1": ("00100", "01100", "00100", "00100", "00100", "00100", "01110"),
    "2": ("01110", "10001", "00001", "00010", "00100", "01000", "11111"),
    "3": ("11111", "00010", "00100", "00010", "00001", "10001", "01110"),
    "4": ("00010", "00110", "01010", "10010", "11111", "00010", "00010"),
    "5": ("11111", "10000", "11110", "00001", "00001", "10001", "01110"),
    "6": ("00110", "01000", "10000", "11110", "10001", "10001", "01110"),
    "7": ("11111", "00001", "00010", "00100", "01000", "01000", "01000"),
    "8": ("01110", "10001", "10001", "01110", "10001", "10001", "01110"),
    "9": ("01110", "10001", "10001", "01111", "00001", "00010", "01100"),
}


class Raster:
    """An RGB picture of width x height painted with shapes in picture coordinates (origin at the
    top-left, y down), held at SUPERSAMPLE times the size until `rows` averages it down."""

    def __init__(self, width, height, color):
        self.width, self.height = width, height
        self.w, self.h = width * SUPERSAMPLE, height * SUPERSAMPLE
        self.data = [bytearray(bytes(color) * self.w) for _ in range(self.h)]

    def _span(self, j, xa, xb, color):
        """Paints the pixels of supersampled row j whose centres lie in [xa, xb)."""
        i0 = max(0, math.ceil(xa - 0.5))
        i1 = min(self.w, math.ceil(xb - 0.5))
        if i1 > i0:
            self.data[j][i0 * 3:i1 * 3] = bytes(color) * (i1 - i0)

    def rect(self, x0, y0, x1, y1, color):
        s = SUPERSAMPLE
        for j in range(max(0, math.ceil(y0 * s - 0.5)), min(self.h, math.ceil(y1 * s - 0.5))):
            self._span(j, x0 * s, x1 * s, color)

    def vgradient(self, y0, y1, top, bottom):
        s = SUPERSAMPLE
        j0, j1 = max(0, math.ceil(y0 * s - 0.5)), min(self.h, math.ceil(y1 * s - 0.5))
        for j in range(j0, j1):
            t = (j - j0) / max(1, j1 - j0 - 1)
            self._span(j, 0, self.w, mix(top, bottom, t))

    def polygon(self, points, color):
        """A filled polygon (even-odd rule) through `points`."""
        s = SUPERSAMPLE
        pts = [(x * s, y * s) for x, y in points]
        ys = [p[1] for p in pts]
        n = len(pts)
        for j in range(max(0, math.ceil(min(ys) - 0.5)), min(self.h, math.ceil(max(ys) - 0.5))):
            yc = j + 0.5
            xs = []
            for i in range(n):
                (ax, ay), (bx, by) = pts[i], pts[(i + 1) % n]
                if (ay <= yc < by) or (by <= yc < ay):
                    xs.append(ax + (yc - ay) * (bx - ax) / (by - ay))
            xs.sort()
            for a, b in zip(xs[0::2], xs[1::2]):
                self._span(j, a, b, color)

    def ellipse(self, cx, cy, rx, ry, color):
        if rx <= 0 or ry <= 0:
            return
        s = SUPERSAMPLE
        cx, cy, rx, ry = cx * s, cy * s, rx * s, ry * s
        for j in range(max(0, math.ceil(cy - ry - 0.5)), min(self.h, math.ceil(cy + ry - 0.5))):
            dy = (j + 0.5 - cy) / ry
            if dy * dy < 1.0:
                half = rx * math.sqrt(1.0 - dy * dy)
                self._span(j, cx - half, cx + half, color)

    def line(self, points, width, color):
        """A thick polyline: a quadrilateral per segment and a disc at every joint."""
        half = width / 2.0
        if half <= 0:
            return
        for (ax, ay), (bx, by) in zip(points, points[1:]):
            dx, dy = bx - ax, by - ay
            length = math.hypot(dx, dy)
            if length == 0:
                continue
            nx, ny = -dy / length * half, dx / length * half
            self.polygon([(ax + nx, ay + ny), (bx + nx, by + ny), (bx - nx, by - ny),
                          (ax - nx, ay - ny)], color)
        for x, y in points:
            self.ellipse(x, y, half, half, color)

    def year(self, text, digits=True):
        """The year of the step in the top-left corner: white digits, 2 pixels to a dot of the
        5 x 7 font, on a dark box (the box alone without `digits`)."""
        dot, gap, pad = 2, 2, 3
        width = len(text) * 5 * dot + (len(text) - 1) * gap + 2 * pad
        self.rect(4, 4, 4 + width, 4 + 7 * dot + 2 * pad, (24, 28, 38))
        x = 4 + pad
        for ch in text if digits else "":
            for r, bits in enumerate(DIGITS[ch]):
                for c, bit in enumerate(bits):
                    if bit == "1":
                        px, py = x + c * dot, 4 + pad + r * dot
                        self.rect(px, py, px + dot, py + dot, (255, 255, 255))
            x += 5 * dot + gap

    def rows(self):
        """The picture at its final size: each pixel the rounded mean of its 2 x 2 samples."""
        out = []
        for j in range(self.height):
            a, b = self.data[2 * j], self.data[2 * j + 1]
            row = bytearray(self.width * 3)
            for c in range(3):
                row[c::3] = bytes(map(lambda p, q, r, u: (p + q + r + u + 2) >> 2,
                                      a[c::6], a[c + 3::6], b[c::6], b[c + 3::6]))
            out.append(row)
        return out


def wavy_path(x0, x1, y, amplitude, period, step=4.0, phase=0.0):
    """Points along a meandering line from x0 to x1 around height y."""
    points = []
    x = x0
    while x <= x1 + 1e-9:
        points.append((x, y + amplitude * math.sin(x / period + phase) +
                       amplitude * 0.35 * math.sin(x / (period * 0.37) + 1.3 + phase)))
        x += step
    return points


def water_in_pools(points, t, start, salt):
    """The runs of a river's points that still hold water: all of them while t < start; after it
    the run breaks into pools, fewer and shorter as t grows, until none is left at t = 1."""
    if t < start:
        return [points]
    dry = (t - start) / (1.0 - start)
    runs, run = [], []
    for i, p in enumerate(points):
        wet = noise(i // 4, salt) * 0.85 + 0.15 > dry * 1.05
        if wet:
            run.append(p)
        elif run:
            runs.append(run)
            run = []
    if run:
        runs.append(run)
    return [r for r in runs if len(r) > 1]


# Activity 1, "Río Petorca: La Mega Sequía": the reservoir, the river and the valley's fields.

def embalse(k, t):
    """A reservoir behind its dam, seen across the valley: the water shrinks toward the dam and the
    bare bed and the brown hills grow."""
    r = Raster(SEQUENCE_WIDTH, SEQUENCE_HEIGHT, (0, 0, 0))
    r.vgradient(0, 62, mix((120, 176, 232), (176, 190, 206), t), mix((206, 224, 240),
                                                                       (226, 218, 200), t))
    r.polygon([(0, 62), (22, 40), (48, 52), (80, 28), (112, 48), (146, 24), (182, 46),
               (214, 32), (256, 50), (256, 80), (0, 80)], mix((92, 122, 92), (150, 128, 96), t))
    r.rect(0, 66, 256, 160, mix((104, 146, 74), (192, 164, 108), t))
    # The basin, its wet ring and the water.
    r.ellipse(116, 108, 106, 42, (186, 160, 118))
    level = 1.0 - 0.86 * t
    rx, ry = 102 * level, 39 * level ** 0.75
    r.ellipse(214 - rx * 0.98, 108 + (1 - level) * 4, rx + 4, ry + 3, (140, 122, 96))
    r.ellipse(214 - rx * 0.98, 108 + (1 - level) * 4, rx, ry, mix((36, 98, 172), (78, 112, 120), t))
    # Cracks in the bare bed, more of them as it widens.
    for i in range(int(18 * t)):
        a = noise(i, 11) * 2 * math.pi
        cx, cy = 30 + noise(i, 12) * 150, 86 + noise(i, 13) * 44
        if ((cx - (214 - rx)) / (rx + 6)) ** 2 + ((cy - 108) / (ry + 5)) ** 2 > 1 and \
                ((cx - 116) / 100) ** 2 + ((cy - 108) / 38) ** 2 < 1:
            r.line([(cx, cy), (cx + 7 * math.cos(a), cy + 4 * math.sin(a))], 1.0, (150, 126, 92))
    # The dam.
    r.polygon([(212, 70), (230, 70), (236, 148), (206, 148)], (156, 156, 162))
    r.rect(210, 68, 232, 73, (112, 112, 120))
    # Bushes on the shore: they brown, and one by one they go.
    for i in range(16):
        a = math.pi * (0.15 + 1.7 * i / 15)
        x, y = 116 + 110 * math.cos(a), 108 - 46 * math.sin(a)
        if y < 70 or noise(i, 3) < t * 0.7:
            continue
        r.ellipse(x, y, 5, 4, mix((52, 118, 48), (150, 116, 60), t + noise(i, 4) * 0.2))
    return r


def rio(k, t):
    """The river seen from above: its green banks thin out, the water narrows, breaks into pools
    and at last leaves a dry bed."""
    r = Raster(SEQUENCE_WIDTH, SEQUENCE_HEIGHT, mix((112, 150, 76), (198, 174, 120), t))
    hills = mix((78, 112, 64), (160, 138, 98), t)
    r.polygon([(0, 0), (256, 0), (256, 22), (200, 30), (140, 20), (70, 34), (0, 24)], hills)
    r.polygon([(0, 160), (256, 160), (256, 136), (190, 128), (120, 140), (50, 126), (0, 138)],
              hills)
    path = wavy_path(-10, 266, 82, 20, 30)
    r.line(path, 46 - 26 * t, mix((48, 120, 52), (150, 132, 72), t))
    r.line(path, 18, (214, 194, 150))
    for run in water_in_pools(path, t, 0.55, 21):
        r.line(run, 15 * (1 - t) + 3, mix((44, 108, 192), (88, 128, 150), t))
    # A road and its bridge.
    r.rect(176, 0, 184, 160, (120, 120, 124))
    r.rect(173, 60, 187, 104, (180, 180, 186))
    return r


def cultivos(k, t):
    """The valley's fields from above: plot by plot they dry up, while the hillside orchard on the
    right stays green; the canal along the bottom empties."""
    r = Raster(SEQUENCE_WIDTH, SEQUENCE_HEIGHT, mix((150, 138, 100), (176, 150, 108), t))
    for row in range(4):
        for col in range(7):
            i = row * 7 + col
            x0, y0 = 8 + col * 28, 28 + row * 28
            d = noise(i, 31)
            dry = 0.92 * t
            if d < dry:
                field, furrow = (196, 166, 112), (180, 150, 100)
            elif d < dry + 0.22:
                field, furrow = (164, 166, 78), (146, 148, 70)
            else:
                field, furrow = (70, 150, 62), (52, 124, 50)
            r.rect(x0, y0, x0 + 24, y0 + 24, field)
            for f in range(4):
                r.rect(x0 + 2, y0 + 3 + f * 6, x0 + 22, y0 + 4.5 + f * 6, furrow)
    # The orchard on the hill keeps its water.
    r.polygon([(206, 0), (256, 0), (256, 160), (214, 160), (204, 90)], (128, 122, 88))
    for i in range(22):
        x, y = 214 + (i % 3) * 14 + (i // 3 % 2) * 7, 10 + (i // 3) * 20
        r.ellipse(x, y, 5, 5, (38, 104, 46))
    r.rect(0, 146, 206, 156, (170, 150, 110))
    r.rect(0, 148, 206, 154, mix((50, 110, 190), (176, 156, 114), t))
    return r


# Activity 3, "Parque La Campana: El bosque se seca": the forest, the creek, the park from above.

def bosque(k, t):
    """Hills with trees: the crowns turn from green to brown, and at each step one more tree stands
    bare; the sky gets hazier."""
    r = Raster(SEQUENCE_WIDTH, SEQUENCE_HEIGHT, (0, 0, 0))
    r.vgradient(0, 112, mix((126, 180, 232), (188, 186, 192), t), mix((204, 224, 238),
                                                                        (228, 212, 182), t))
    r.polygon([(0, 70), (40, 44), (84, 62), (130, 30), (176, 56), (220, 40), (256, 58),
               (256, 112), (0, 112)], mix((84, 122, 82), (148, 134, 96), t))
    r.polygon([(0, 104), (60, 92), (128, 100), (196, 88), (256, 98), (256, 160), (0, 160)],
              mix((92, 134, 60), (178, 150, 94), t))
    trees = 18
    # The order in which the trees die: a fixed shuffle.
    order = sorted(range(trees), key=lambda i: noise(i, 41))
    dead = set(order[:k])
    for i in range(trees):
        back = i % 2 == 0
        x = 10 + i * 13.6 + (noise(i, 42) - 0.5) * 6
        base = (108 if back else 150) - noise(i, 43) * 8
        height = (26 if back else 40) + noise(i, 44) * 8
        crown = (9 if back else 13) + noise(i, 45) * 3
        trunk = (96, 74, 54) if i not in dead else (118, 100, 82)
        r.rect(x - 1.5, base - height, x + 1.5, base, trunk)
        top = base - height
        if i in dead:
            r.line([(x, top + 8), (x - crown * 0.7, top - 2)], 1.6, trunk)
            r.line([(x, top + 12), (x + crown * 0.6, top + 2)], 1.6, trunk)
            continue
        green = mix((40, 112, 44), (150, 138, 58), t + (noise(i, 46) - 0.5) * 0.2)
        r.ellipse(x, top, crown, crown * 0.85, green)
        r.ellipse(x - crown * 0.5, top + crown * 0.35, crown * 0.7, crown * 0.6, green)
        r.ellipse(x + crown * 0.5, top + crown * 0.3, crown * 0.7, crown * 0.6, green)
    return r


def estero(k, t):
    """A creek through the park, from above: the trees beside it dry a few at a time and the water
    narrows into pools."""
    r = Raster(SEQUENCE_WIDTH, SEQUENCE_HEIGHT, mix((96, 130, 70), (176, 156, 106), t))
    path = wavy_path(-10, 266, 84, 16, 26, phase=0.8)
    r.line(path, 22, (206, 188, 146))
    for run in water_in_pools(path, t, 0.45, 51):
        r.line(run, 13 * (1 - t) + 3, mix((46, 110, 186), (92, 128, 146), t))
    for i in range(64):
        col, row = i % 16, i // 16
        x = 8 + col * 16 + (noise(i, 52) - 0.5) * 8
        y = (14 if row < 2 else 118) + (row % 2) * 22 + (noise(i, 53) - 0.5) * 8
        d = noise(i, 54)
        if d < t * 0.95:
            crown = (150, 118, 70)
        elif d < t * 0.95 + 0.12:
            crown = (172, 160, 70)
        else:
            crown = (38, 98, 42) if i % 3 else (56, 122, 52)
        r.ellipse(x, y, 8, 8, crown)
    return r


def satelite(k, t):
    """The park from a satellite, as a map of how green each patch is: year by year the patches
    step down from dark green to brown, the valley floor last."""
    palette = [(168, 118, 70), (196, 178, 96), (140, 170, 80), (72, 142, 60), (30, 92, 42)]
    r = Raster(SEQUENCE_WIDTH, SEQUENCE_HEIGHT, (0, 0, 0))
    cell = 8
    for cy in range(SEQUENCE_HEIGHT // cell):
        for cx in range(SEQUENCE_WIDTH // cell):
            x, y = cx * cell + 4, cy * cell + 4
            valley = math.exp(-((y - 80 - 18 * math.sin(x / 40)) / 26) ** 2)
            base = 0.55 + 0.3 * valley + 0.12 * math.sin(x / 23 + y / 31) + \
                (noise(cy * 64 + cx, 61) - 0.5) * 0.18
            g = base - 0.8 * t
            level = 4 if g > 0.62 else 3 if g > 0.42 else 2 if g > 0.26 else 1 if g > 0.1 else 0
            r.rect(cx * cell, cy * cell, cx * cell + cell, cy * cell + cell, palette[level])
    # The creek and the park's edge.
    r.line(wavy_path(-10, 266, 80, 18, 40 / 1.0, step=6), 2.0, mix((60, 120, 200),
                                                                     (150, 140, 110), t))
    for x in range(8, 248, 12):
        r.rect(x, 6, x + 6, 7.5, (240, 240, 240))
        r.rect(x, 152.5, x + 6, 154, (240, 240, 240))
    return r


# Activity 4, "Area Metropolitana de Valparaíso: Cambios Globales".

def valparaiso(k, t):
    """The bay and its hills from above, a decade a step: the city spreads from the port up the
    hills and along the roads, and the beach narrows."""
    r = Raster(SEQUENCE_WIDTH, SEQUENCE_HEIGHT, (36, 92, 158))

    def coast(y):
        return 78 + 26 * math.sin(y / 34 + 0.4) + 8 * math.sin(y / 11)

    land = [(coast(y), y) for y in range(0, 161, 4)]
    r.polygon(land + [(256, 160), (256, 0)], (196, 184, 140))
    beach = 7 - 4 * t
    r.polygon([(x + beach, y) for x, y in land] + [(256, 160), (256, 0)], (120, 150, 84))
    # Hill contours.
    for i in range(3):
        r.line([(coast(y) + 40 + 40 * i + 6 * math.sin(y / 17 + i), y) for y in range(0, 161, 8)],
               1.2, (104, 134, 74))
    # The city: blocks that join it when the city has grown as far as them.
    port_x, port_y = coast(70) + 14, 70.0
    for by in range(0, 160, 8):
        for bx in range(0, 256, 8):
            x, y = bx + 4, by + 4
            if x < coast(y) + beach + 3:
                continue
            road = min(abs(y - 70 - (x - port_x) * 0.25), abs(y - 120 + (x - port_x) * 0.1))
            reach = (x - coast(y)) * 1.1 + abs(y - port_y) * 0.45 + road * 0.5 + \
                noise(by * 32 + bx, 71) * 22
            if reach < 40 + 78 * t:
                shade = (174, 172, 176) if noise(by * 32 + bx, 72) < 0.7 else (196, 150, 128)
                r.rect(bx + 1, by + 1, bx + 7, by + 7, shade)
    # The main roads inland, the second one built in the 2000s.
    r.line([(port_x, 70), (256, 70 + (256 - port_x) * 0.25)], 2.0, (236, 212, 120))
    if k >= 1:
        r.line([(port_x, 120), (256, 120 - (256 - port_x) * 0.1)], 2.0, (236, 212, 120))
    return r


SEQUENCES = {
    # folder under pictures/: (pictures, drawing function, first year, years a step)
    "embalse": (8, embalse, 2008, 2),        # Actividad01b, CambiarImagen01b, 2008 .. 2022
    "rio": (6, rio, 2010, 2),                # Actividad01c, CambiarImagen01c, 2010 .. 2020
    "cultivos": (5, cultivos, 2010, 3),      # Actividad01d, CambiarImagen01d, 2010 .. 2022
    "bosque": (19, bosque, 2005, 1),         # Actividad03b, CambiarImagen03, 2005 .. 2023
    "estero": (18, estero, 2006, 1),         # Actividad03c, CambiarImagen03b, 2006 .. 2023
    "satelite": (30, satelite, 1994, 1),     # Actividad03d, CambiarImagen03c, 1994 .. 2023
    "valparaiso": (4, valparaiso, 1990, 10),  # Actividad04b, CambiarImagen04, 1990 .. 2020
}


# The heart's seven textures, one per position of the texture slider of the scene Modelos. The
# models map the picture flat over their front, so each shows as a pattern across the heart.

TEXTURE_SIZE = 128


def textura_musculo():
    r = Raster(TEXTURE_SIZE, TEXTURE_SIZE, (196, 46, 52))
    for i in range(-8, 24):
        x = i * 8
        r.line([(x, 0), (x + 64, 128)], 2.0, (160, 30, 40))
    return r


def vessels(r, colour, x, y, angle, length, width, depth, left, right, shrink):
    """A vessel from (x, y) that forks `depth` times, turning by `left` and `right` radians at
    each fork, each branch `shrink` times as long and 0.7 times as wide as the one it leaves."""
    x2, y2 = x + length * math.cos(angle), y + length * math.sin(angle)
    r.line([(x, y), (x2, y2)], width, colour)
    if depth > 0:
        for turn in (-left, right):
            vessels(r, colour, x2, y2, angle + turn, length * shrink, width * 0.7, depth - 1,
                    left, right, shrink)


def textura_arterias():
    r = Raster(TEXTURE_SIZE, TEXTURE_SIZE, (188, 52, 56))
    vessels(r, (250, 120, 110), 64, 0, math.pi / 2, 34, 6, 4, 0.5, 0.45, 0.7)
    return r


def textura_venas():
    r = Raster(TEXTURE_SIZE, TEXTURE_SIZE, (150, 40, 56))

    for x, lean in ((20, 0.3), (108, -0.3)):
        vessels(r, (70, 90, 200), x, 128, -math.pi / 2 + lean, 30, 5, 4, 0.55, 0.5, 0.68)
    return r


def textura_capas():
    r = Raster(TEXTURE_SIZE, TEXTURE_SIZE, (240, 200, 190))
    for i, color in enumerate([(230, 150, 150), (210, 80, 90), (170, 40, 60), (240, 200, 190)]):
        radius = 70 - i * 16
        r.ellipse(64, 70, radius, radius * 0.9, color)
    return r


def textura_calor():
    r = Raster(TEXTURE_SIZE, TEXTURE_SIZE, (0, 0, 0))
    stops = [(40, 40, 200), (40, 200, 220), (60, 210, 80), (250, 220, 40), (230, 50, 30)]
    for y in range(TEXTURE_SIZE):
        r.rect(0, y, TEXTURE_SIZE, y + 1, ramp(stops, 1.0 - y / (TEXTURE_SIZE - 1)))
    return r


def textura_zonas():
    r = Raster(TEXTURE_SIZE, TEXTURE_SIZE, (0, 0, 0))
    r.rect(0, 0, 64, 56, (110, 150, 230))     # right atrium (the learner's left)
    r.rect(64, 0, 128, 56, (240, 130, 130))   # left atrium
    r.rect(0, 56, 64, 128, (60, 90, 190))     # right ventricle
    r.rect(64, 56, 128, 128, (200, 50, 60))   # left ventricle
    r.rect(62, 0, 66, 128, (250, 250, 250))
    r.rect(0, 54, 128, 58, (250, 250, 250))
    return r


def textura_malla():
    r = Raster(TEXTURE_SIZE, TEXTURE_SIZE, (40, 20, 30))
    for i in range(0, TEXTURE_SIZE + 1, 16):
        r.rect(i - 1, 0, i + 1, TEXTURE_SIZE, (120, 230, 160))
        r.rect(0, i - 1, TEXTURE_SIZE, i + 1, (120, 230, 160))
    return r


def textura_interior():
    """The inside of the heart for the interior model: the muscle cut open, with the two atria
    above and the two ventricles below, the right side's blood (the learner's left) darker and
    bluer than the left side's."""
    r = Raster(TEXTURE_SIZE, TEXTURE_SIZE, (226, 136, 128))
    r.ellipse(40, 34, 20, 15, (92, 52, 120))     # right atrium
    r.ellipse(88, 34, 20, 15, (176, 30, 44))     # left atrium
    r.ellipse(44, 82, 22, 30, (80, 46, 112))     # right ventricle
    r.ellipse(86, 84, 20, 32, (160, 24, 40))     # left ventricle
    r.rect(62, 16, 66, 120, (240, 170, 160))     # the septum between the two sides
    r.line([(40, 48), (44, 54)], 3, (250, 230, 220))   # the valves between atria and ventricles
    r.line([(88, 48), (86, 54)], 3, (250, 230, 220))
    return r


TEXTURES = {
    # In the order of the slider (t1988 .. t2020 of change_material).
    "pictures/texturas/musculo.png": textura_musculo,
    "pictures/texturas/arterias.png": textura_arterias,
    "pictures/texturas/venas.png": textura_venas,
    "pictures/texturas/capas.png": textura_capas,
    "pictures/texturas/calor.png": textura_calor,
    "pictures/texturas/zonas.png": textura_zonas,
    "pictures/texturas/malla.png": textura_malla,
    # The interior model's own picture (not one of the slider's seven).
    "pictures/texturas/interior.png": textura_interior,
}


def upscaled(rows):
    """Rows at SUPERSAMPLE times the size, each pixel repeated, so that a picture at its final size
    can be drawn on again as a Raster."""
    out = []
    for row in rows:
        wide = bytearray()
        for x in range(0, len(row), 3):
            wide.extend(row[x:x + 3] * SUPERSAMPLE)
        out.extend(bytearray(wide) for _ in range(SUPERSAMPLE))
    return out


def mean_picture(pictures):
    """The pixel-by-pixel mean of pictures of one size (lists of rows), rounded: the backing under a
    sequence's stack. The fade table leaves two neighbouring pictures both half clear for a moment,
    and over their own mean that moment reads as a blend instead of a dip into a flat colour."""
    count = len(pictures)
    return [bytes((sum(values) + count // 2) // count for values in zip(*rows))
            for rows in zip(*pictures)]


def sequence_pictures():
    """Every picture of the sequences and the textures: relative path -> rows of RGB values,
    width, height."""
    pictures = {}
    for folder, (count, draw, first_year, step) in SEQUENCES.items():
        plain = []
        for k in range(count):
            raster = draw(k, k / (count - 1))
            plain.append(raster.rows())
            raster.year(str(first_year + step * k))
            pictures["pictures/%s/%02d.png" % (folder, k + 1)] = (raster.rows(), raster.width,
                                                                  raster.height)
        # The mean is taken without the years, and gets the year's box with no digits in it.
        backing = Raster(SEQUENCE_WIDTH, SEQUENCE_HEIGHT, (0, 0, 0))
        backing.data = [bytearray(row) for row in upscaled(mean_picture(plain))]
        backing.year(str(first_year), digits=False)
        pictures["pictures/%s/promedio.png" % folder] = (backing.rows(), SEQUENCE_WIDTH,
                                                         SEQUENCE_HEIGHT)
    for relative, draw in TEXTURES.items():
        raster = draw()
        pictures[relative] = (raster.rows(), raster.width, raster.height)
    return pictures

# ---------------------------------------------------------------------------------------------
# Printed targets
#
# The pictures the tracker looks for, printed on the learners' worksheets; a backend without a
# camera image shows them where the camera would see the print. High contrast and many corners,
# as a tracker's feature detector wants them, and nothing symmetric enough to be found upside down.

def printed_heartbeat(width, height):
    """The worksheet of the heartbeat activity: a paper card with a dark frame, a crimson band at
    the top, a pale heart in the middle, an electrocardiogram trace over graph paper below it, and
    four different corner marks. Each pixel is the mean of four samples, so edges come out smooth."""
    paper = (250, 247, 240)
    ink = (38, 40, 48)
    crimson = (178, 32, 48)
    pale = (246, 206, 210)
    outline = (196, 58, 70)
    grid = (236, 196, 200)

    def in_heart(u, v):
        # The heart curve (x^2 + y^2 - 1)^3 = x^2 y^3, y up, about 2.3 units wide.
        x, y = u, -v
        a = x * x + y * y - 1.0
        return a * a * a - x * x * y * y * y <= 0.0

    def trace(x):
        # One beat every 96 pixels: a small P wave, the sharp QRS spike, a round T wave.
        p = x % 96.0
        base = 0.0
        if 8 <= p < 20:
            base = -4.0 * math.sin(math.pi * (p - 8) / 12)
        elif 26 <= p < 30:
            base = 6.0 * (p - 26) / 4
        elif 30 <= p < 34:
            base = 6.0 - 40.0 * (p - 30) / 4
        elif 34 <= p < 38:
            base = -34.0 + 40.0 * (p - 34) / 4
        elif 38 <= p < 40:
            base = 6.0 - 6.0 * (p - 38) / 2
        elif 52 <= p < 72:
            base = -9.0 * math.sin(math.pi * (p - 52) / 20)
        return base

    def corner_mark(px, py, kind):
        # Four marks that differ, so that the card has one right way up: a square, a ring, a
        # checker and a triangle, each 30 pixels across.
        if kind == 0:
            return True
        if kind == 1:
            d = (px - 15) ** 2 + (py - 15) ** 2
            return 64 <= d <= 225
        if kind == 2:
            return (int(px // 10) + int(py // 10)) % 2 == 0
        return py >= px

    def color(px, py):
        frame = 10
        if px < frame or py < frame or px >= width - frame or py >= height - frame:
            return paper
        if px < frame + 5 or py < frame + 5 or px >= width - frame - 5 or py >= height - frame - 5:
            return ink
        for kind, (cx, cy) in enumerate([(22, 22), (width - 52, 22), (22, height - 52),
                                         (width - 52, height - 52)]):
            if cx <= px < cx + 30 and cy <= py < cy + 30:
                return ink if corner_mark(px - cx, py - cy, kind) else paper
        if 62 <= px < width - 62 and 24 <= py < 48:
            # The band, with a row of notches that reads like a title.
            if 30 <= py < 42 and int((px - 74) // 9) % 3 != 2 and 74 <= px < 74 + 180:
                return paper
            return crimson
        # The heart, about 150 pixels wide, over the middle of the card.
        u, v = (px - width / 2) / 66.0, (py - 128.0) / 66.0
        if in_heart(u, v):
            return pale if in_heart(u * 1.08, (v + 0.03) * 1.08) else outline
        top, bottom = 214, 266
        if 24 <= px < width - 24 and top <= py < bottom:
            line = top + 30 + trace(px - 24)
            if abs(py - line) <= 1.6 or \
                    min(line, top + 30 + trace(px - 23)) - 1.6 <= py <= \
                    max(line, top + 30 + trace(px - 23)) + 1.6:
                return crimson
            if int(px - 24) % 12 == 0 or int(py - top) % 12 == 0:
                return grid
            return paper
        return paper

    def pixel(x, y):
        samples = [color(x + dx, y + dy) for dx in (0.25, 0.75) for dy in (0.25, 0.75)]
        return tuple(int(round(sum(s[i] for s in samples) / 4.0)) for i in range(3)) + (255,)
    return pixel


TARGETS = {
    # The ImageTarget "actividad02" of the heartbeat activity: 384 x 288, shown 8 units wide.
    "pictures/fichas/actividad02.png": (384, 288, printed_heartbeat(384, 288)),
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

    def write(relative, make):
        """Writes the file `relative` under the output folder with `make(path)`."""
        path = os.path.join(out, relative)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        make(path)
        written.append(relative)

    def write_bytes(relative, data):
        def make(path):
            with open(path, "wb") as f:
                f.write(data)
        write(relative, make)

    for table in (PICTURES, TARGETS):
        for relative, (width, height, pixel) in sorted(table.items()):
            write_bytes(relative, png_bytes(width, height, pixel))
    for relative, (rows, width, height) in sorted(sequence_pictures().items()):
        write_bytes(relative, png_rgb(width, height, rows))
    for relative, (rate, samples) in sorted(CLIPS.items()):
        write(relative, lambda path: write_wav(path, rate, samples()))

    for relative in written:
        print(os.path.join(out, relative))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
