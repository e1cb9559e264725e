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


def soft_rounded_rect(width, height, radius, fill, border=None, border_width=0):
    """A rectangle with rounded corners whose edges are smoothed over one pixel: each pixel takes
    the share of it that lies inside (from its distance to the outline), so a picture drawn at the
    size it is shown at has clean corners instead of stair steps."""
    def distance(px, py, inset):
        # Signed distance from the outline of the rectangle shrunk by `inset` (negative inside).
        r = max(radius - inset, 0.0)
        hx, hy = width / 2.0 - inset - r, height / 2.0 - inset - r
        qx, qy = abs(px - width / 2.0) - hx, abs(py - height / 2.0) - hy
        outside = math.hypot(max(qx, 0.0), max(qy, 0.0))
        return outside + min(max(qx, qy), 0.0) - r

    def coverage(d):
        return max(0.0, min(1.0, 0.5 - d))

    def pixel(x, y):
        px, py = x + 0.5, y + 0.5
        outer = coverage(distance(px, py, 0))
        if outer <= 0.0:
            # Transparent, but with the edge's colour, so that filtering does not darken the rim.
            edge = border or fill
            return (edge[0], edge[1], edge[2], 0)
        colour = fill
        if border:
            inner = coverage(distance(px, py, border_width))
            colour = tuple(b + (f - b) * inner for f, b in zip(fill, border))
        return tuple(int(round(c)) for c in colour[:3]) + (int(round(colour[3] * outer)),)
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
    # A plain button face: the UI colour tints it, and the scenes slice it with its corner radius
    # (18) as border.
    "pictures/boton.png": (256, 72, soft_rounded_rect(256, 72, 18, (255, 255, 255, 255),
                                                       (200, 205, 215, 255), 3)),
    # Panels (credits, information, agreement text).
    "pictures/panel.png": (128, 128, soft_rounded_rect(128, 128, 16, (250, 250, 252, 240),
                                                        (26, 115, 232, 255), 4)),
    # The cover's panels (credits, information): opaque, so that the buttons under them do not
    # show through. The scenes slice it with its corner radius as border, so its corners stay
    # round on a landscape and an upright screen alike.
    "pictures/panel_portada.png": (384, 384, rounded_rect(384, 384, 24, (250, 250, 252, 255),
                                                          (26, 115, 232, 255), 5)),
    # The agreement toggle's box and its tick.
    "pictures/casilla.png": (48, 48, soft_rounded_rect(48, 48, 6, (255, 255, 255, 255),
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


# Activity 2, "Glaciares Cuenca de Aconcagua: Cambios en los últimos 30 años".

def glaciar(k, t):
    """A glacier of the Aconcagua basin seen up its valley, six years a step: the tongue shrinks
    back towards its cirque and thins, the bare ground it leaves is grey gravel between the
    moraines of its old edges and front, a lake fills the hollow behind the front moraine, and the
    snowline on the peaks climbs."""
    r = Raster(SEQUENCE_WIDTH, SEQUENCE_HEIGHT, (0, 0, 0))
    r.vgradient(0, 96, (92, 148, 214), (200, 222, 240))
    # The peaks: snow above the snowline, rock below it. The snowline climbs from y = 64 to 36.
    peaks = [(0, 50), (20, 30), (38, 40), (62, 12), (86, 32), (108, 22), (128, 6), (150, 24),
             (172, 14), (196, 34), (220, 16), (240, 30), (256, 24)]
    ridge = []
    for (xa, ya), (xb, yb) in zip(peaks, peaks[1:]):
        for x in range(xa, xb, 2):
            ridge.append((x, ya + (yb - ya) * (x - xa) / (xb - xa) + (noise(x, 81) - 0.5) * 3))
    ridge.append(peaks[-1])
    r.polygon(ridge + [(256, 100), (0, 100)], (242, 246, 252))
    snowline = 64 - 28 * t
    rock = [(x, max(y, snowline + 4 * math.sin(x / 7.0) + 3 * noise(int(x), 82))) for x, y in ridge]
    r.polygon(rock + [(256, 100), (0, 100)], (112, 104, 98))
    for i in range(26):
        # Gullies in the rock under the snow.
        x = 6 + i * 9.6 + noise(i, 83) * 4
        y0 = max(snowline + 6, 40)
        r.line([(x, y0), (x + (noise(i, 84) - 0.5) * 8, y0 + 10 + noise(i, 85) * 14)], 1.0,
               (90, 84, 80))

    # The valley: its walls in the foreground, the floor between them widening towards the viewer.
    centre = 128

    def half_width(y):
        return 12 + (y - 58) * 0.92

    r.polygon([(0, 64), (60, 56), (centre - 12, 58), (centre - half_width(160), 160), (0, 160)],
              (96, 88, 82))
    r.polygon([(256, 62), (200, 54), (centre + 12, 58), (centre + half_width(160), 160),
               (256, 160)], (104, 94, 86))
    r.polygon([(centre - 12, 58), (centre + 12, 58), (centre + half_width(160), 160),
               (centre - half_width(160), 160)], (150, 142, 130))
    # Gravel on the bare floor.
    for i in range(240):
        y = 60 + noise(i, 86) * 100
        x = centre + (noise(i, 87) - 0.5) * 2 * half_width(y) * 0.95
        s = 0.6 + noise(i, 88) * 1.6
        r.ellipse(x, y, s, s * 0.7, (120, 112, 104) if noise(i, 89) < 0.5 else (178, 170, 158))
    # The green of the valley's mouth, beyond the old front.
    r.polygon([(centre - half_width(150), 150), (centre + half_width(150), 150),
               (centre + half_width(160), 160), (centre - half_width(160), 160)], (98, 128, 72))

    # The moraines the glacier of 1990 left at its edges and its front.
    front0 = 146.0
    edge = 0.8
    for side in (-1, 1):
        r.line([(centre + side * half_width(y) * edge, y) for y in range(60, int(front0) + 1, 4)],
               2.6, (132, 120, 104))
    reach = half_width(front0) * edge
    r.line([(centre - reach + 2 * reach * a / 24, front0 + 4 * math.sin(math.pi * a / 24))
            for a in range(25)], 3.0, (132, 120, 104))

    # The tongue: its front climbs the valley by 70 pixels in 30 years, and it narrows.
    front = front0 - 2 - 70 * t
    width = edge - 0.06 - 0.26 * t
    left, right = [], []
    y = 58.0
    while y <= front:
        taper = min(1.0, math.sqrt(max(0.0, front - y) / 14.0))
        w = half_width(y) * width * (0.55 + 0.45 * taper)
        left.append((centre - w, y))
        right.append((centre + w, y))
        y += 2.0
    left.append((centre, front + 2))
    ice = mix((230, 240, 250), (208, 218, 226), t)
    r.polygon(left + right[::-1], ice)
    # Crevasses and the dark bands of rock dust along the ice.
    for i in range(18):
        yy = 62 + noise(i, 90) * (front - 66)
        hw = half_width(yy) * width * 0.6
        x = centre + (noise(i, 91) - 0.5) * hw
        r.line([(x - 3, yy), (x + 3, yy + 1.2)], 0.9, (150, 176, 204))
    for side in (-1, 1):
        r.line([(centre + side * half_width(yy) * width * 0.35, yy)
                for yy in range(60, int(front) - 4, 4)], 1.2, mix((150, 150, 156), (120, 116, 114), t))
    # The lake behind the front moraine, filling as the ice leaves its hollow.
    if t > 0:
        r.ellipse(centre, front0 - 8, 30 * t + 4, 3 + 4 * t, (70, 128, 170))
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
    "glaciar": (6, glaciar, 1990, 6),        # Actividad02b, CambiarImagen01c, 1990 .. 2020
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
# The cards the tracker looks for, one per activity, printed on the learners' worksheets; a backend
# without a camera image shows them where the camera would see the print. A feature detector finds
# a card by its corners, so every card is dense with small high-contrast marks at several sizes
# (strokes, dots, hatching, small letters, a map-like ground) all over, with no flat area and
# nothing that repeats, and each card's marks come from its own seed so that no two look alike.
# Over that ground each card still shows its activity: an illustration of its theme, a Spanish
# title and a frame with four different corner marks, so that it has one right way up.
# `aula-make-targets` rates them at build time and fails the build when one is poor.

LETTERS = {
    "A": ("01110", "10001", "10001", "11111", "10001", "10001", "10001"),
    "B": ("11110", "10001", "10001", "11110", "10001", "10001", "11110"),
    "C": ("01110", "10001", "10000", "10000", "10000", "10001", "01110"),
    "D": ("11110", "10001", "10001", "10001", "10001", "10001", "11110"),
    "E": ("11111", "10000", "10000", "11110", "10000", "10000", "11111"),
    "F": ("11111", "10000", "10000", "11110", "10000", "10000", "10000"),
    "G": ("01110", "10001", "10000", "10111", "10001", "10001", "01111"),
    "H": ("10001", "10001", "10001", "11111", "10001", "10001", "10001"),
    "I": ("01110", "00100", "00100", "00100", "00100", "00100", "01110"),
    "J": ("00111", "00010", "00010", "00010", "00010", "10010", "01100"),
    "K": ("10001", "10010", "10100", "11000", "10100", "10010", "10001"),
    "L": ("10000", "10000", "10000", "10000", "10000", "10000", "11111"),
    "M": ("10001", "11011", "10101", "10101", "10001", "10001", "10001"),
    "N": ("10001", "10001", "11001", "10101", "10011", "10001", "10001"),
    "O": ("01110", "10001", "10001", "10001", "10001", "10001", "01110"),
    "P": ("11110", "10001", "10001", "11110", "10000", "10000", "10000"),
    "Q": ("01110", "10001", "10001", "10001", "10101", "10010", "01101"),
    "R": ("11110", "10001", "10001", "11110", "10100", "10010", "10001"),
    "S": ("01111", "10000", "10000", "01110", "00001", "00001", "11110"),
    "T": ("11111", "00100", "00100", "00100", "00100", "00100", "00100"),
    "U": ("10001", "10001", "10001", "10001", "10001", "10001", "01110"),
    "V": ("10001", "10001", "10001", "10001", "10001", "01010", "00100"),
    "W": ("10001", "10001", "10001", "10101", "10101", "10101", "01010"),
    "X": ("10001", "10001", "01010", "00100", "01010", "10001", "10001"),
    "Y": ("10001", "10001", "01010", "00100", "00100", "00100", "00100"),
    "Z": ("11111", "00001", "00010", "00100", "01000", "10000", "11111"),
    ":": ("00000", "01100", "01100", "00000", "01100", "01100", "00000"),
    "-": ("00000", "00000", "00000", "11111", "00000", "00000", "00000"),
    ".": ("00000", "00000", "00000", "00000", "00000", "01100", "01100"),
    " ": ("00000",) * 7,
}
LETTERS.update(DIGITS)
# Accented letters: the plain letter with a mark over it.
ACCENTS = {"Á": ("A", "acute"), "Í": ("I", "acute"), "Ó": ("O", "acute"), "Ú": ("U", "acute"),
           "É": ("E", "acute"), "Ñ": ("N", "tilde")}


def text_width(text, dot):
    return len(text) * 6 * dot - dot


def draw_text(r, text, x, y, dot, color):
    """Capital letters of the 5 x 7 font, `dot` pixels to a dot, the top-left at (x, y); accents sit
    in the two dots above."""
    for ch in text:
        base, accent = ACCENTS.get(ch, (ch, None))
        for row, bits in enumerate(LETTERS[base]):
            for col, bit in enumerate(bits):
                if bit == "1":
                    r.rect(x + col * dot, y + row * dot, x + (col + 1) * dot, y + (row + 1) * dot,
                           color)
        if accent == "acute":
            r.rect(x + 2 * dot, y - 2 * dot, x + 4 * dot, y - dot, color)
        elif accent == "tilde":
            r.rect(x + dot, y - 2 * dot, x + 3 * dot, y - 1.4 * dot, color)
            r.rect(x + 3 * dot, y - 1.6 * dot, x + 5 * dot, y - dot, color)
        x += 6 * dot


def luminance_at(r, x, y):
    """The grey level painted so far at picture position (x, y)."""
    i = min(r.w - 1, max(0, int(x * SUPERSAMPLE)))
    j = min(r.h - 1, max(0, int(y * SUPERSAMPLE)))
    red, green, blue = r.data[j][i * 3:i * 3 + 3]
    return (red * 299 + green * 587 + blue * 114) // 1000


class Marks:
    """A card's own stream of fixed pseudo-random numbers."""

    def __init__(self, salt):
        self.salt, self.i = salt, 0

    def next(self, lo=0.0, hi=1.0):
        self.i += 1
        return lo + (hi - lo) * noise(self.i, self.salt)

    def pick(self, items):
        return items[min(len(items) - 1, int(self.next() * len(items)))]


def scatter(r, rng, box, count, dark, light, sizes=(1.0, 6.0), inside=None):
    """`count` small marks over `box` (x0, y0, x1, y1): dots, bent strokes, little squares and
    triangles, each dark where the picture is light there and light where it is dark, so that every
    mark is a high-contrast corner or blob whatever lies under it. `inside(x, y)` limits them."""
    x0, y0, x1, y1 = box
    lo, hi = sizes
    placed = 0
    tries = 0
    while placed < count and tries < count * 4:
        tries += 1
        x, y = rng.next(x0, x1), rng.next(y0, y1)
        if inside is not None and not inside(x, y):
            continue
        placed += 1
        # Sizes spread over the range with more small marks than large ones: detail at every scale.
        size = lo + (hi - lo) * rng.next() ** 2
        color = rng.pick(dark) if luminance_at(r, x, y) > 128 else rng.pick(light)
        kind = rng.next()
        if kind < 0.3:
            r.ellipse(x, y, size * 0.5 + 0.6, size * rng.next(0.3, 0.6) + 0.6, color)
        elif kind < 0.7:
            points = [(x, y)]
            angle = rng.next(0.0, 2.0 * math.pi)
            for _ in range(1 + int(rng.next(0, 3))):
                angle += rng.next(-1.8, 1.8)
                length = size * rng.next(1.0, 2.5) + 2.0
                points.append((points[-1][0] + length * math.cos(angle),
                               points[-1][1] + length * math.sin(angle)))
            r.line(points, max(1.2, size * 0.3), color)
        elif kind < 0.85:
            s = size * 0.7 + 1.0
            r.rect(x - s, y - s * rng.next(0.4, 1.0), x + s, y + s, color)
        else:
            a = rng.next(0.0, 2.0 * math.pi)
            s = size + 1.5
            r.polygon([(x + s * math.cos(a + k * 2.1), y + s * math.sin(a + k * 2.3))
                       for k in range(3)], color)


def hatch(r, rng, box, spacing, angle, width, color, inside=None, jitter=0.5):
    """Hatching across `box`: short parallel strokes with irregular gaps and lengths, so that it
    shades an area without becoming a regular pattern."""
    x0, y0, x1, y1 = box
    dx, dy = math.cos(angle), math.sin(angle)
    nx, ny = -dy, dx
    cx, cy = (x0 + x1) / 2, (y0 + y1) / 2
    reach = math.hypot(x1 - x0, y1 - y0) / 2
    offset = -reach
    while offset < reach:
        t = -reach
        while t < reach:
            length = spacing * rng.next(1.5, 5.0)
            ax, ay = cx + nx * offset + dx * t, cy + ny * offset + dy * t
            bx, by = ax + dx * length, ay + dy * length
            mx, my = (ax + bx) / 2, (ay + by) / 2
            if x0 <= mx <= x1 and y0 <= my <= y1 and (inside is None or inside(mx, my)):
                r.line([(ax, ay), (bx, by)], width, color)
            t += length + spacing * rng.next(0.6, 2.5)
        offset += spacing * rng.next(1.0 - jitter, 1.0 + jitter)


def contours(r, rng, box, count, color, width=1.3):
    """A map-like ground: closed wobbly rings of several sizes, nested in places, like the contour
    lines of hills."""
    x0, y0, x1, y1 = box
    for _ in range(count):
        cx, cy = rng.next(x0, x1), rng.next(y0, y1)
        base = rng.next(8.0, 60.0)
        phases = [rng.next(0, 2 * math.pi) for _ in range(3)]
        for ring in range(1 + int(rng.next(0, 4))):
            radius = base * (1.0 - 0.22 * ring)
            if radius < 4:
                break
            points = []
            for k in range(25):
                a = 2 * math.pi * k / 24
                wobble = 1 + 0.25 * math.sin(2 * a + phases[0]) + \
                    0.15 * math.sin(3 * a + phases[1]) + 0.1 * math.sin(5 * a + phases[2])
                points.append((cx + radius * wobble * math.cos(a),
                               cy + radius * wobble * math.sin(a) * 0.8))
            r.line(points, width, color)


def card_frame(r, rng, ink, paper, accent):
    """The frame, drawn last over the ground: a dark band with ticks of irregular lengths and spacing along its inner edge, and
    four different corner marks (a square, a ring, a checker, a triangle)."""
    w, h = r.width, r.height
    r.rect(0, 0, w, 6, paper)
    r.rect(0, h - 6, w, h, paper)
    r.rect(0, 0, 6, h, paper)
    r.rect(w - 6, 0, w, h, paper)
    r.rect(6 + 14, 6 + 14, w - 20, 26, paper)
    r.rect(6 + 14, h - 26, w - 20, h - 20, paper)
    r.rect(6 + 14, 20, 26, h - 20, paper)
    r.rect(w - 26, 20, w - 20, h - 20, paper)
    band = 14
    r.rect(6, 6, w - 6, 6 + band, ink)
    r.rect(6, h - 6 - band, w - 6, h - 6, ink)
    r.rect(6, 6, 6 + band, h - 6, ink)
    r.rect(w - 6 - band, 6, w - 6, h - 6, ink)
    for edge in range(4):
        along = w if edge < 2 else h
        t = 40.0
        while t < along - 40:
            length = rng.next(3.0, 9.0)
            thick = rng.next(1.5, 3.5)
            if edge == 0:
                r.rect(t, 20, t + thick, 20 + length, ink)
            elif edge == 1:
                r.rect(t, h - 20 - length, t + thick, h - 20, ink)
            elif edge == 2:
                r.rect(20, t, 20 + length, t + thick, ink)
            else:
                r.rect(w - 20 - length, t, w - 20, t + thick, ink)
            if rng.next() < 0.25:
                # A notch of paper in the band itself.
                if edge < 2:
                    y = 9 if edge == 0 else h - 17
                    r.rect(t, y, t + thick + 2, y + 8, paper)
                else:
                    x = 9 if edge == 2 else w - 17
                    r.rect(x, t, x + 8, t + thick + 2, paper)
            t += rng.next(5.0, 16.0)
    # The marks sit a little inside the frame: a detector sees nothing within its patch's reach of
    # the picture's edge, and the corners must count too.
    size, inset = 36, 40
    for kind, (cx, cy) in enumerate([(inset, inset), (w - inset - size, inset),
                                     (inset, h - inset - size), (w - inset - size, h - inset - size)]):
        r.rect(cx - 4, cy - 4, cx + size + 4, cy + size + 4, paper)
        if kind == 0:
            r.rect(cx, cy, cx + size, cy + size, ink)
            r.rect(cx + 8, cy + 8, cx + 20, cy + 20, accent)
            r.rect(cx + 24, cy + 22, cx + 30, cy + 30, paper)
        elif kind == 1:
            r.ellipse(cx + size / 2, cy + size / 2, size / 2, size / 2, ink)
            r.ellipse(cx + size / 2, cy + size / 2, size / 4, size / 4, paper)
            r.rect(cx + size / 2 - 3, cy, cx + size / 2 + 3, cy + size / 2, paper)
            r.rect(cx, cy + size / 2 - 2, cx + size / 3, cy + size / 2 + 4, accent)
        elif kind == 2:
            cell = size / 4
            for i in range(4):
                for j in range(4):
                    if (i + j) % 2 == 0 or (i == 1 and j == 2):
                        r.rect(cx + i * cell, cy + j * cell, cx + (i + 1) * cell,
                               cy + (j + 1) * cell, ink)
        else:
            r.polygon([(cx, cy + size), (cx + size, cy + size), (cx + size, cy)], ink)
            r.polygon([(cx + 12, cy + size - 5), (cx + size - 5, cy + size - 5),
                       (cx + size - 5, cy + 12)], accent)
            r.rect(cx, cy, cx + 9, cy + 9, ink)


def card_title(r, lines, y, dot, band, ink_on_band, subtitle, small_dot):
    """The title centred in a band across the card, and the activity's number under it."""
    height = len(lines) * 9 * dot + 4 * dot + 9 * small_dot
    x0 = 64
    r.rect(x0, y, r.width - x0, y + height, band)
    for k, line in enumerate(lines):
        draw_text(r, line, (r.width - text_width(line, dot)) / 2, y + 2.5 * dot + k * 9 * dot,
                  dot, ink_on_band)
    draw_text(r, subtitle, (r.width - text_width(subtitle, small_dot)) / 2,
              y + height - 8 * small_dot, small_dot, ink_on_band)
    return y + height


def small_words(r, rng, box, words, count, dot, colors, inside=None):
    """Small place names and labels scattered like the lettering of a map."""
    x0, y0, x1, y1 = box
    for _ in range(count):
        word = rng.pick(words)
        x = rng.next(x0, x1 - text_width(word, dot))
        y = rng.next(y0, y1 - 7 * dot)
        if inside is None or inside(x, y):
            draw_text(r, word, x, y, dot, rng.pick(colors))


def finish_ground(r, rng, title_bottom):
    """A last layer of small high-contrast marks over everything but the title, so that the
    detector's strongest corners are spread over the whole card and not only its lettering."""
    scatter(r, rng, (30, title_bottom + 4, r.width - 30, r.height - 30), 900, DARK_MARKS,
            LIGHT_MARKS, (1.5, 7.0))
    scatter(r, rng, (30, 30, r.width - 30, TITLE_TOP - 2), 160, DARK_MARKS, LIGHT_MARKS,
            (1.5, 6.0))
    # The strips along the edges, just inside the detector's reach, get more: they are all it
    # sees of the outer cells.
    w, h = r.width, r.height
    for box in ((30, h - 80, w - 30, h - 30), (30, 30, 80, h - 30), (w - 80, 30, w - 30, h - 30)):
        scatter(r, rng, box, 220, DARK_MARKS, LIGHT_MARKS, (2.0, 7.0))
    scatter(r, rng, (30, 30, 64, title_bottom), 40, DARK_MARKS, LIGHT_MARKS, (1.5, 6.0))
    scatter(r, rng, (r.width - 64, 30, r.width - 30, title_bottom), 40, DARK_MARKS, LIGHT_MARKS,
            (1.5, 6.0))


# Where every card's title band begins: below a strip of the ground, so that the top of the card
# holds detail of its own.
TITLE_TOP = 74
INK = (30, 32, 40)
PAPER = (250, 247, 238)
DARK_MARKS = [(30, 32, 40), (70, 40, 30), (20, 60, 90), (110, 30, 40)]
LIGHT_MARKS = [(250, 247, 238), (255, 230, 160), (200, 235, 255)]


def card_petorca(width, height):
    """Activity 1, the mega-drought of the Petorca river: a valley map with contour lines, the
    river shrinking into pools, cracked earth where the water was, a blazing sun and the reservoir
    with its falling water marks."""
    rng = Marks(101)
    r = Raster(width, height, PAPER)
    inner = (26, 26, width - 26, height - 26)
    r.rect(26, 26, width - 26, height - 26, (236, 220, 180))
    contours(r, rng, inner, 60, (170, 130, 80))
    scatter(r, rng, inner, 1400, DARK_MARKS, LIGHT_MARKS, (1.0, 6.0))
    # The sun, top right, with rays of uneven lengths.
    sx, sy = width - 120, 150
    for k in range(23):
        a = 2 * math.pi * k / 23 + rng.next(-0.05, 0.05)
        reach = rng.next(48, 75)
        r.line([(sx + 34 * math.cos(a), sy + 34 * math.sin(a)),
                (sx + reach * math.cos(a), sy + reach * math.sin(a))], rng.next(2, 5),
               (230, 130, 20))
    r.ellipse(sx, sy, 32, 32, (245, 180, 40))
    hatch(r, rng, (sx - 32, sy - 32, sx + 32, sy + 32), 5, 0.7, 1.4, (200, 90, 20),
          lambda x, y: (x - sx) ** 2 + (y - sy) ** 2 < 900)
    # Cracked earth over the lower left: cracks that branch and wander.
    for c in range(40):
        x, y = rng.next(40, width * 0.55), rng.next(height * 0.55, height - 40)
        a = rng.next(0, 2 * math.pi)
        points = [(x, y)]
        for _ in range(5):
            a += rng.next(-1.0, 1.0)
            step = rng.next(8, 22)
            points.append((points[-1][0] + step * math.cos(a), points[-1][1] + step * math.sin(a)))
        r.line(points, rng.next(1.5, 3.5), (90, 55, 30))
    # The river from the hills to the sea, broken into pools.
    points = wavy_path(30, width - 30, height * 0.62, 28, 55, 6.0, 0.8)
    for run in water_in_pools(points, 0.7, 0.2, 7):
        r.line(run, 9, (40, 90, 170))
        r.line(run, 3, (150, 200, 240))
    # The reservoir with its water marks: the level of each year lower than the last.
    rx, ry = 150, height * 0.42
    r.ellipse(rx, ry, 80, 40, (120, 100, 70))
    r.ellipse(rx, ry + 8, 62, 26, (40, 90, 170))
    for k in range(6):
        yy = ry - 30 + k * 7 + rng.next(-1, 1)
        r.rect(rx + 82, yy, rx + 82 + rng.next(10, 26), yy + 2.5, INK)
    scatter(r, rng, (rx - 62, ry - 18, rx + 62, ry + 34), 60, DARK_MARKS, LIGHT_MARKS, (1, 4),
            lambda x, y: ((x - rx) / 62) ** 2 + ((y - ry - 8) / 26) ** 2 < 1)
    small_words(r, rng, inner, ["PETORCA", "CHINCOLCO", "HIERRO VIEJO", "LA LIGUA", "PEDEGUA",
                                "SEQUIA", "POZO", "RIO", "PALTOS", "ESTERO", "CERRO"],
                34, 2, [INK, (110, 30, 40), (20, 60, 90)])
    bottom = card_title(r, ["RÍO PETORCA", "LA MEGA SEQUÍA"], TITLE_TOP, 5, (150, 60, 30),
                        (255, 240, 210), "ACTIVIDAD 1", 2)
    hatch(r, rng, (64, TITLE_TOP, width - 64, bottom), 7, -0.9, 1.2, (120, 45, 25))
    finish_ground(r, rng, bottom)
    card_frame(r, rng, INK, PAPER, (200, 120, 40))
    return r


def card_corazon(width, height):
    """Activity 5, the heartbeat: the heart in the middle (the heartbeat scene draws its beating
    heart over it), branching vessels, blood cells, and electrocardiogram traces whose beats come
    at uneven intervals, over a pink ground of small marks."""
    rng = Marks(202)
    r = Raster(width, height, PAPER)
    inner = (26, 26, width - 26, height - 26)
    r.rect(26, 26, width - 26, height - 26, (248, 222, 222))
    contours(r, rng, inner, 40, (225, 160, 165), 1.2)
    scatter(r, rng, inner, 1300, [(120, 20, 40), INK, (70, 40, 120)], LIGHT_MARKS, (1.0, 6.0))
    # Vessels reaching in from the sides.
    for x, y, a in ((30, height * 0.5, 0.1), (width - 30, height * 0.55, math.pi - 0.1),
                    (width * 0.3, height - 30, -1.4), (width * 0.7, height - 30, -1.8)):
        vessels(r, (150, 30, 50), x, y, a, rng.next(50, 70), 7, 5, rng.next(0.4, 0.6),
                rng.next(0.35, 0.55), 0.7)
    # Blood cells: discs with a paler middle, of uneven sizes.
    for _ in range(70):
        x, y = rng.next(40, width - 40), rng.next(190, height - 40)
        s = rng.next(4, 11)
        r.ellipse(x, y, s, s * rng.next(0.6, 1.0), (190, 30, 40))
        r.ellipse(x, y, s * 0.45, s * 0.4, (240, 150, 150))

    def in_heart(px, py, cx, cy, scale):
        x, y = (px - cx) / scale, -(py - cy) / scale
        a = x * x + y * y - 1.0
        return a * a * a - x * x * y * y * y <= 0.0

    cx, cy, scale = width / 2, height * 0.56, 110
    for j in range(int(cy - 1.3 * scale), int(cy + 1.3 * scale)):
        xs = [x for x in range(int(cx - 1.3 * scale), int(cx + 1.3 * scale))
              if in_heart(x + 0.5, j + 0.5, cx, cy, scale)]
        if xs:
            r.rect(xs[0], j, xs[-1] + 1, j + 1, (196, 58, 70))
            inner_xs = [x for x in xs if in_heart(x + 0.5, j + 0.5, cx, cy + 3, scale * 0.93)]
            if inner_xs:
                r.rect(inner_xs[0], j, inner_xs[-1] + 1, j + 1, (240, 190, 195))
    hatch(r, rng, (cx - 1.3 * scale, cy - 1.3 * scale, cx + 1.3 * scale, cy + 1.3 * scale), 6,
          0.6, 1.3, (200, 80, 95), lambda x, y: in_heart(x, y, cx, cy + 3, scale * 0.9))
    scatter(r, rng, (cx - 1.3 * scale, cy - 1.3 * scale, cx + 1.3 * scale, cy + 1.3 * scale), 160,
            [(120, 20, 40), INK], LIGHT_MARKS, (1.0, 5.0),
            lambda x, y: in_heart(x, y, cx, cy + 3, scale * 0.9))
    # Two electrocardiogram traces with beats at uneven intervals.
    for base, salt in ((height - 70, 0), (215, 1)):
        points = []
        x = 40.0
        next_beat = 40 + rng.next(10, 60)
        while x < width - 40:
            y = base + rng.next(-1.5, 1.5)
            if next_beat <= x < next_beat + 4:
                y = base + 8
            elif next_beat + 4 <= x < next_beat + 8:
                y = base - 38 * rng.next(0.6, 1.0)
            elif next_beat + 8 <= x < next_beat + 12:
                y = base + 14
            elif x >= next_beat + 12:
                next_beat = x + rng.next(50, 110)
            points.append((x, y))
            x += 2.0
        r.line(points, 2.4, (120, 10, 30))
    small_words(r, rng, inner, ["PULSO", "LATIDO", "AORTA", "VENA", "ARTERIA", "SANGRE",
                                "AURICULA", "VENTRICULO", "72", "PPM", "ECG"],
                30, 2, [INK, (120, 20, 40), (70, 40, 120)])
    bottom = card_title(r, ["EL LATIDO DEL CORAZÓN"], TITLE_TOP, 5, (178, 32, 48), (255, 240, 240),
                        "ACTIVIDAD 5", 2)
    hatch(r, rng, (64, TITLE_TOP, width - 64, bottom), 7, 0.9, 1.2, (140, 20, 35))
    finish_ground(r, rng, bottom)
    card_frame(r, rng, INK, PAPER, (178, 32, 48))
    return r


def card_campana(width, height):
    """Activity 3, the forest of Parque La Campana drying: the bell-shaped hill with hatched
    slopes, trees of many sizes, green where the forest still holds and brown where it dries, and
    a dry creek."""
    rng = Marks(303)
    r = Raster(width, height, PAPER)
    inner = (26, 26, width - 26, height - 26)
    r.vgradient(26, height - 26, (205, 228, 240), (226, 214, 170))
    contours(r, rng, inner, 45, (160, 150, 110))
    scatter(r, rng, inner, 1200, DARK_MARKS, LIGHT_MARKS, (1.0, 6.0))
    # The hill, La Campana's bell shape, with hatched slopes.
    hill = [(26, height - 26)]
    for k in range(41):
        x = 26 + (width - 52) * k / 40
        u = (x - width * 0.45) / (width * 0.22)
        hill.append((x, height * 0.4 + 150 * (1 - math.exp(-u * u)) + rng.next(-6, 6)))
    hill.append((width - 26, height - 26))
    r.polygon(hill, (222, 212, 165))

    def under_hill(x, y):
        k = (x - 26) / (width - 52) * 40
        i = max(0, min(39, int(k)))
        (_, ya), (_, yb) = hill[1 + i], hill[2 + i]
        return y > ya + (yb - ya) * (k - i)
    hatch(r, rng, (26, height * 0.35, width - 26, height - 26), 6, 0.5, 1.6, (50, 42, 25),
          under_hill)
    # Trees: a trunk and a crown, green to the left, drying brown to the right.
    for _ in range(150):
        x = rng.next(40, width - 40)
        y = rng.next(height * 0.45, height - 40)
        if not under_hill(x, y):
            continue
        s = rng.next(5, 16)
        dry = x / width + rng.next(-0.25, 0.25)
        crown = ramp([(30, 110, 50), (90, 140, 50), (170, 130, 50), (120, 70, 30)], dry)
        r.rect(x - s * 0.12, y, x + s * 0.12, y + s * 0.9, (70, 45, 25))
        if rng.next() < 0.5:
            r.polygon([(x - s * 0.7, y + s * 0.2), (x + s * 0.7, y + s * 0.2), (x, y - s * 1.4)],
                      crown)
        else:
            r.ellipse(x, y - s * 0.4, s * 0.75, s * 0.7, crown)
            r.ellipse(x - s * 0.2, y - s * 0.6, s * 0.25, s * 0.2, mix(crown, (255, 255, 200), 0.5))
    scatter(r, rng, (26, height * 0.4, width - 26, height - 26), 500, DARK_MARKS, LIGHT_MARKS,
            (1.5, 6.0), under_hill)
    # The dry creek: a dotted line of stones.
    points = wavy_path(30, width - 30, height * 0.83, 12, 40, 5.0, 2.0)
    for i, (x, y) in enumerate(points):
        if noise(i, 9) < 0.7:
            r.ellipse(x, y + rng.next(-3, 3), rng.next(2, 5), rng.next(1.5, 3.5), (110, 100, 90))
    small_words(r, rng, inner, ["OCOA", "GRANIZO", "ROBLE", "PEUMO", "QUILLAY", "PALMA",
                                "CAMPANA", "ESTERO", "SENDERO", "BOSQUE"],
                30, 2, [INK, (40, 80, 40), (90, 50, 20)])
    bottom = card_title(r, ["PARQUE LA CAMPANA", "EL BOSQUE SE SECA"], TITLE_TOP, 5, (40, 100, 50),
                        (240, 255, 230), "ACTIVIDAD 3", 2)
    hatch(r, rng, (64, TITLE_TOP, width - 64, bottom), 7, -0.5, 1.2, (20, 70, 30))
    finish_ground(r, rng, bottom)
    card_frame(r, rng, INK, PAPER, (40, 120, 60))
    return r


def card_valparaiso(width, height):
    """Activity 4, global change in the Valparaíso metropolitan area: the bay with irregular waves,
    the city climbing the hills block by block, streets, and a thermometer rising."""
    rng = Marks(404)
    r = Raster(width, height, PAPER)
    inner = (26, 26, width - 26, height - 26)
    r.rect(26, 26, width - 26, height - 26, (230, 226, 214))
    contours(r, rng, inner, 50, (170, 160, 140))
    scatter(r, rng, inner, 1100, DARK_MARKS, LIGHT_MARKS, (1.0, 6.0))
    # The bay: a curved shore and waves as short strokes.
    shore = [(26, height - 26), (26, height * 0.6)]
    for k in range(31):
        x = 26 + (width * 0.5) * k / 30
        shore.append((x, height * 0.6 + 90 * math.sin(k / 30 * math.pi * 0.9) ** 2))
    shore.append((width * 0.5 + 26, height - 26))
    r.polygon(shore, (28, 58, 110))
    for _ in range(150):
        x, y = rng.next(30, width * 0.5), rng.next(height * 0.62, height - 30)
        if luminance_at(r, x, y) < 128:
            length = rng.next(5, 16)
            r.line([(x, y), (x + length * 0.5, y - 2.5), (x + length, y)], rng.next(1.3, 2.4),
                   (210, 235, 255))
    # The city: blocks of many sizes and colours on the hills, windows in the larger ones.
    colours = [(220, 80, 60), (240, 190, 60), (70, 150, 200), (120, 180, 90), (200, 120, 180),
               (250, 250, 240), (90, 70, 60)]
    for _ in range(230):
        x = rng.next(40, width - 60)
        y = rng.next(height * 0.32, height - 50)
        if luminance_at(r, x, y) < 128 and rng.next() < 0.9:
            continue
        w, h = rng.next(6, 22), rng.next(6, 26)
        c = rng.pick(colours)
        r.rect(x, y, x + w, y + h, c)
        r.rect(x, y, x + w, y + 1.5, INK)
        if w > 12 and h > 12:
            for wx in range(int(x + 3), int(x + w - 3), 5):
                if rng.next() < 0.6:
                    r.rect(wx, y + 4, wx + 2.5, y + 7, INK)
    # Streets climbing the hills.
    for _ in range(8):
        x, y = rng.next(width * 0.3, width - 60), height - 40
        points = [(x, y)]
        for _ in range(6):
            x += rng.next(-30, 30)
            y -= rng.next(15, 35)
            points.append((x, y))
        r.line(points, 2.5, INK)
    # The thermometer on the right, rising.
    tx, ty = width - 90, height * 0.36
    r.rect(tx - 9, ty, tx + 9, ty + 150, INK)
    r.rect(tx - 5, ty + 4, tx + 5, ty + 146, (250, 250, 250))
    r.rect(tx - 5, ty + 40, tx + 5, ty + 146, (210, 40, 40))
    r.ellipse(tx, ty + 160, 17, 17, INK)
    r.ellipse(tx, ty + 160, 13, 13, (210, 40, 40))
    for k in range(9):
        r.rect(tx + 11, ty + 10 + k * 15 + rng.next(-1, 1), tx + 11 + (12 if k % 3 == 0 else 6),
               ty + 12 + k * 15, INK)
    small_words(r, rng, inner, ["VALPARAISO", "VINA DEL MAR", "QUILPUE", "CONCON", "CERRO",
                                "PUERTO", "BAHIA", "CALOR", "1990", "2020", "CO2"],
                30, 2, [INK, (20, 60, 90), (110, 30, 40)])
    bottom = card_title(r, ["VALPARAÍSO", "CAMBIO GLOBAL"], TITLE_TOP, 5, (30, 70, 140),
                        (230, 240, 255), "ACTIVIDAD 4", 2)
    hatch(r, rng, (64, TITLE_TOP, width - 64, bottom), 7, 0.4, 1.2, (15, 40, 90))
    finish_ground(r, rng, bottom)
    card_frame(r, rng, INK, PAPER, (30, 80, 160))
    return r


def card_glaciar(width, height):
    """Activity 2, the glaciers of the Aconcagua basin: jagged peaks with hatched snowfields, a
    glacier tongue down the middle with crevasses and the dotted lines of its older fronts, the
    moraines at its sides, and the river leaving its front."""
    rng = Marks(252)
    r = Raster(width, height, PAPER)
    inner = (26, 26, width - 26, height - 26)
    r.vgradient(26, height - 26, (214, 230, 246), (222, 214, 196))
    contours(r, rng, inner, 50, (150, 160, 180))
    scatter(r, rng, inner, 1300, DARK_MARKS, LIGHT_MARKS, (1.0, 6.0))
    # The peaks: a jagged ridge with snow hatched on its slopes.
    ridge = [(26, height * 0.55)]
    x = 26.0
    while x < width - 26:
        x += rng.next(18, 46)
        ridge.append((min(x, width - 26), rng.next(height * 0.36, height * 0.52)))
    ridge.append((width - 26, height - 26))
    ridge.append((26, height - 26))
    r.polygon(ridge, (204, 196, 186))

    def under_ridge(px, py):
        for (xa, ya), (xb, yb) in zip(ridge, ridge[1:-2]):
            if xa <= px <= xb:
                return py > ya + (yb - ya) * (px - xa) / max(1e-6, xb - xa)
        return False
    contours(r, rng, (26, height * 0.4, width - 26, height - 26), 40, (90, 80, 74), 1.6)
    for (px, py) in ridge[1:-2]:
        r.polygon([(px - 9, py + 10), (px, py), (px + 9, py + 10)], (250, 252, 255))
    scatter(r, rng, (26, height * 0.34, width - 26, height - 26), 900, DARK_MARKS, LIGHT_MARKS,
            (1.5, 6.0), under_ridge)
    # The glacier's tongue down the middle, its crevasses, and its older fronts as dotted arcs.
    cx = width / 2
    tongue = [(cx - 40, height * 0.45), (cx + 40, height * 0.45), (cx + 70, height * 0.7),
              (cx + 30, height * 0.8), (cx - 30, height * 0.8), (cx - 70, height * 0.7)]
    r.polygon(tongue, (236, 244, 252))
    for _ in range(60):
        y = rng.next(height * 0.47, height * 0.78)
        x = cx + rng.next(-50, 50) * (1 - abs(y - height * 0.62) / (height * 0.4))
        r.line([(x - rng.next(3, 9), y), (x + rng.next(3, 9), y + rng.next(-2, 2))],
               rng.next(1.2, 2.6), (60, 110, 170))
    scatter(r, rng, (cx - 70, height * 0.45, cx + 70, height * 0.8), 160,
            [(20, 60, 110), INK], LIGHT_MARKS, (1.0, 5.0))
    for k in range(4):
        yy = height * 0.8 + 12 + k * 14
        for a in range(0, 24):
            if a % 2 == 0:
                u = a / 23.0
                r.ellipse(cx - 90 - k * 14 + (180 + 28 * k) * u,
                          yy + 10 * math.sin(math.pi * u), 2.2, 2.2, INK)
    for side in (-1, 1):
        r.line([(cx + side * (44 + 30 * u), height * 0.45 + height * 0.36 * u)
                for u in (0, 0.25, 0.5, 0.75, 1.0)], 5, (110, 96, 80))
    # The river leaving the front towards the bottom of the card.
    points = [(cx + 8 * math.sin(j / 9.0), height * 0.8 + j * 2) for j in range(0, 50)]
    r.line(points, 5, (40, 100, 170))
    small_words(r, rng, inner, ["ACONCAGUA", "JUNCAL", "GLACIAR", "MORRENA", "HIELO", "NIEVE",
                                "CUMBRE", "1990", "2020", "RIO", "CUENCA"],
                30, 2, [INK, (20, 60, 110), (90, 60, 40)])
    bottom = card_title(r, ["GLACIARES", "DEL ACONCAGUA"], TITLE_TOP, 5,
                        (30, 90, 150), (235, 245, 255), "ACTIVIDAD 2", 2)
    hatch(r, rng, (64, TITLE_TOP, width - 64, bottom), 7, -0.7, 1.2, (15, 55, 100))
    finish_ground(r, rng, bottom)
    card_frame(r, rng, INK, PAPER, (40, 110, 180))
    return r


CARDS = {
    # The ImageTargets' cards, named as their `targetName`; tools/targets compiles them and the
    # CMake list AULA_TARGET_CARDS holds their printed widths. The heartbeat card keeps the
    # proportions (4:3) that the heartbeat scene's heart is placed over.
    "pictures/fichas/actividad01.png": (768, 544, card_petorca),
    "pictures/fichas/actividad02.png": (768, 544, card_glaciar),
    "pictures/fichas/actividad03.png": (768, 544, card_campana),
    "pictures/fichas/actividad04.png": (768, 544, card_valparaiso),
    "pictures/fichas/actividad05.png": (768, 576, card_corazon),
}


def card_pictures():
    pictures = {}
    for relative, (width, height, draw) in CARDS.items():
        raster = draw(width, height)
        pictures[relative] = (raster.rows(), width, height)
    return pictures


# ---------------------------------------------------------------------------------------------
# The decorative scene (Decorado): drifting clouds, the landscape behind them, the meadow at the
# bottom and the post at the left edge; and panels drawn at the size a scene shows them, so that
# stretching does not spoil their corners.

def smoothstep(t):
    t = max(0.0, min(1.0, t))
    return t * t * (3.0 - 2.0 * t)


# Each cloud: its size in pixels, then its puffs (centre x as a fraction of the width, centre y and
# radius as fractions of the height) and the height of its flat underside. Every one has its own
# outline: a broad heap, a small round one, a double hump, a little puff, a tower and a long bank.
CLOUDS = [
    (256, 112, [(0.22, 0.62, 0.28), (0.40, 0.46, 0.36), (0.60, 0.42, 0.34), (0.78, 0.60, 0.26),
                (0.50, 0.66, 0.28)], 0.86),
    (192, 96, [(0.32, 0.62, 0.28), (0.55, 0.46, 0.34), (0.74, 0.64, 0.24)], 0.84),
    (224, 96, [(0.20, 0.64, 0.24), (0.38, 0.48, 0.30), (0.56, 0.60, 0.26), (0.72, 0.46, 0.30),
               (0.86, 0.66, 0.20)], 0.84),
    (176, 80, [(0.30, 0.62, 0.28), (0.52, 0.48, 0.36), (0.72, 0.62, 0.26)], 0.82),
    (160, 88, [(0.30, 0.68, 0.24), (0.50, 0.42, 0.32), (0.52, 0.66, 0.28), (0.72, 0.68, 0.22)],
     0.86),
    (288, 104, [(0.12, 0.64, 0.20), (0.26, 0.52, 0.28), (0.42, 0.58, 0.26), (0.56, 0.46, 0.32),
                (0.72, 0.58, 0.26), (0.87, 0.64, 0.20)], 0.82),
]
CLOUD_LIGHT = (255, 255, 255)
CLOUD_SHADOW = (196, 210, 236)  # the underside, in the blue of the cover's background


def cloud(width, height, puffs, base):
    """A cloud whose opacity falls off smoothly over its outer rim (a union of discs with a flat
    underside), lit from above: white on top, bluish grey underneath and on each puff's shaded
    side. Transparent pixels keep the cloud's colour, so that filtering leaves no dark fringe."""
    discs = [(x * width, y * height, r * height) for x, y, r in puffs]
    floor = base * height
    feather = 0.12 * height
    blend = 0.18 * height

    def pixel(x, y):
        px, py = x + 0.5, y + 0.5
        # A smooth union of the discs (a polynomial smooth minimum of their distances), so that
        # neighbouring puffs merge into one outline with rounded valleys between them.
        d = None
        for cx, cy, r in discs:
            e = math.hypot(px - cx, py - cy) - r
            if d is None:
                d = e
            else:
                k = blend
                m = max(k - abs(d - e), 0.0) / k
                d = min(d, e) - m * m * k * 0.25
        d = max(d, py - floor)
        alpha = smoothstep(-d / feather)
        # Lit from above: the top white, the lower part and the underside greyer, and a little
        # brighter deep inside than at the rim.
        depth = smoothstep(-d / (0.4 * height))
        shade = 0.8 * smoothstep((py / height - 0.4) / 0.5) + 0.2 * (1.0 - depth)
        colour = mix(CLOUD_LIGHT, CLOUD_SHADOW, shade)
        return colour + (int(round(255 * alpha)),)
    return pixel


def hill_line(width, base, amplitude, waves, step=8):
    """The ridge of a range of hills: points across the picture around height `base`."""
    points = []
    for i in range(0, width + step, step):
        x = float(min(i, width))
        h = sum(a * math.sin(x / period + phase) for a, period, phase in waves)
        points.append((x, base - amplitude * h))
    return points


LANDSCAPE_WIDTH, LANDSCAPE_HEIGHT = 800, 480


def landscape():
    """Decorado's background, at the shape of a landscape screen: a sky in the cover's blues that
    pales towards the horizon, hazy far hills on it, then nearer and greener ranges with a few
    round trees, down to the meadow."""
    w, h = LANDSCAPE_WIDTH, LANDSCAPE_HEIGHT
    r = Raster(w, h, (232, 240, 254))
    r.vgradient(0, 300, (150, 188, 246), (232, 240, 254))
    ranges = [
        # base, amplitude, waves, colour: from the horizon forwards
        (286, 26, [(0.6, 140.0, 0.8), (0.4, 61.0, 2.1)], (176, 200, 238)),
        (322, 30, [(0.7, 170.0, 2.6), (0.3, 47.0, 0.4)], (132, 178, 196)),
        (360, 28, [(0.6, 120.0, 4.0), (0.4, 71.0, 1.3)], (104, 164, 142)),
        (404, 18, [(0.7, 150.0, 1.0), (0.3, 39.0, 3.3)], (80, 144, 104)),
    ]
    for k, (base, amplitude, waves, colour) in enumerate(ranges):
        ridge = hill_line(w, base, amplitude, waves)
        r.polygon(ridge + [(w, h), (0, h)], colour)
        if k >= 2:
            # Round trees along the nearer ridges, a little darker than their hill.
            dark = mix(colour, (30, 70, 50), 0.45)
            for i in range(9 if k == 2 else 6):
                x = 30 + (w - 60) * (i + noise(i, 70 + k)) / (9 if k == 2 else 6)
                j = min(range(len(ridge)), key=lambda n: abs(ridge[n][0] - x))
                y = ridge[j][1] + 6
                size = (7 if k == 2 else 11) * (0.8 + 0.4 * noise(i, 80 + k))
                r.rect(x - 1, y, x + 1, y + size * 0.9, (90, 70, 50))
                r.ellipse(x, y - size * 0.2, size * 0.75, size, dark)
    r.vgradient(430, h, (72, 136, 96), (58, 118, 80))
    return r.rows()


def meadow(width, height):
    """The meadow along the bottom of Decorado: grass whose top edge is a row of soft tufts, darker
    below, with small flowers in the cover's red and white and a yellow."""
    flowers = []
    for i in range(70):
        fx = noise(i, 91) * width
        fy = height * (0.45 + 0.5 * noise(i, 92))
        colour = [(217, 48, 37), (255, 255, 255), (250, 200, 60)][i % 3]
        flowers.append((fx, fy, 1.6 + noise(i, 93), colour))

    def pixel(x, y):
        px, py = x + 0.5, y + 0.5
        top = (height * 0.28 + 3.0 * math.sin(px / 37.0) + 2.0 * math.sin(px / 11.0 + 1.0) +
               2.5 * abs(math.sin(px / 5.3)))
        alpha = smoothstep((py - top) / 2.0)
        t = (py - top) / max(1.0, height - top)
        colour = mix((104, 168, 108), (56, 114, 76), t)
        blade = noise(int(px), 94)
        if blade > 0.8:
            colour = mix(colour, (140, 196, 130), (blade - 0.8) * 3.0 * (1.0 - t))
        for fx, fy, fr, fc in flowers:
            d = math.hypot(px - fx, py - fy)
            if d < fr + 0.5:
                colour = mix(colour, fc, min(1.0, fr + 0.5 - d))
        return colour + (int(round(255 * alpha)),)
    return pixel


def wooden_post(width, height):
    """The post at Decorado's left edge: a round wooden pole (shaded as a cylinder, with grain and a
    few knots) with two metal bands; its sides are smoothed over a pixel."""
    left, right = width * 0.15, width * 0.85
    knots = [(left + (right - left) * (0.3 + 0.4 * noise(i, 95)), height * noise(i, 96))
             for i in range(6)]

    def pixel(x, y):
        px, py = x + 0.5, y + 0.5
        alpha = max(0.0, min(1.0, min(px - left, right - px) + 0.5))
        u = (px - left) / (right - left) * 2.0 - 1.0  # -1 .. 1 across the pole
        light = math.sqrt(max(0.0, 1.0 - u * u)) * (0.75 + 0.25 * -u)
        colour = mix((62, 40, 24), (150, 106, 66), light)
        grain = noise(int(px * 3 + int(py / 37)), 97)
        colour = mix(colour, (70, 46, 28), 0.25 * grain)
        for kx, ky in knots:
            if ((px - kx) / 3.0) ** 2 + ((py - ky) / 6.0) ** 2 < 1.0:
                colour = mix(colour, (52, 32, 18), 0.7)
        if abs(py - height * 0.18) < 5 or abs(py - height * 0.24) < 5:
            colour = mix((90, 96, 104), (200, 206, 214), light)
        return colour + (int(round(255 * alpha)),)
    return pixel


# Panels at the size they are shown at on an 800 x 480 screen, so that their corners stay round;
# Intro slices the agreement panel with its corner radius as border, for other screens.
PANEL_FILL = (250, 250, 252, 240)
PANEL_BORDER = (26, 115, 232, 255)


def decor_pictures():
    """The RGBA pictures of this section, each as PNG bytes under its path."""
    out = {}
    for n, (width, height, puffs, base) in enumerate(CLOUDS, start=1):
        out["pictures/nubes/nube%d.png" % n] = png_bytes(width, height,
                                                         cloud(width, height, puffs, base))
    out["pictures/decorado/suelo.png"] = png_bytes(1024, 64, meadow(1024, 64))
    out["pictures/decorado/poste.png"] = png_bytes(40, 800, wooden_post(40, 800))
    out["pictures/panel_acuerdo.png"] = png_bytes(
        640, 230, soft_rounded_rect(640, 230, 18, PANEL_FILL, PANEL_BORDER, 4))
    out["pictures/panel_rueda.png"] = png_bytes(
        90, 140, soft_rounded_rect(90, 140, 12, (255, 255, 255, 255), PANEL_BORDER, 3))
    out["pictures/decorado/paisaje.png"] = png_rgb(LANDSCAPE_WIDTH, LANDSCAPE_HEIGHT, landscape())
    return out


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

    for relative, (width, height, pixel) in sorted(PICTURES.items()):
        write_bytes(relative, png_bytes(width, height, pixel))
    pictures = sequence_pictures()
    pictures.update(card_pictures())
    for relative, (rows, width, height) in sorted(pictures.items()):
        write_bytes(relative, png_rgb(width, height, rows))
    for relative, data in sorted(decor_pictures().items()):
        write_bytes(relative, data)
    for relative, (rate, samples) in sorted(CLIPS.items()):
        write(relative, lambda path: write_wav(path, rate, samples()))

    for relative in written:
        print(os.path.join(out, relative))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
