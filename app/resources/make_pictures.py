#!/usr/bin/env python3
"""Draws the window's pictures (banner, logo, close glyph, tray and application
icons) as PNG files. Run it again after changing a drawing; the PNGs are
committed so that the build needs no Python."""
import math
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
SS = 4  # supersampling factor for smooth edges


def write_png(path, w, h, pixels):
    raw = b"".join(b"\x00" + bytes(v for px in pixels[y * w:(y + 1) * w] for v in px)
                   for y in range(h))
    def chunk(tag, data):
        return struct.pack(">I", len(data)) + tag + data + struct.pack(">I", zlib.crc32(tag + data) & 0xFFFFFFFF)
    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)


class Canvas:
    """An RGBA canvas drawn at SS times the size and averaged down."""

    def __init__(self, w, h, bg=(0, 0, 0, 0)):
        self.w, self.h = w, h
        self.W, self.H = w * SS, h * SS
        self.px = [bg] * (self.W * self.H)

    def put(self, x, y, c):
        if 0 <= x < self.W and 0 <= y < self.H:
            i = y * self.W + x
            a = c[3] / 255.0
            o = self.px[i]
            oa = o[3] / 255.0
            na = a + oa * (1 - a)
            if na == 0:
                return
            self.px[i] = tuple(int((c[k] * a + o[k] * oa * (1 - a)) / na) for k in range(3)) + (int(na * 255),)

    def fill(self, inside, c, box=None):
        x0, y0, x1, y1 = box or (0, 0, self.w, self.h)
        for Y in range(max(0, int(y0 * SS)), min(self.H, int(math.ceil(y1 * SS)))):
            for X in range(max(0, int(x0 * SS)), min(self.W, int(math.ceil(x1 * SS)))):
                x, y = (X + 0.5) / SS, (Y + 0.5) / SS
                col = c(x, y) if callable(c) else c
                if inside(x, y):
                    self.put(X, Y, col)

    def rect(self, x0, y0, x1, y1, c, r=0):
        def inside(x, y):
            if not (x0 <= x <= x1 and y0 <= y <= y1):
                return False
            cx = min(max(x, x0 + r), x1 - r)
            cy = min(max(y, y0 + r), y1 - r)
            return (x - cx) ** 2 + (y - cy) ** 2 <= r * r
        self.fill(inside, c, (x0, y0, x1 + 1, y1 + 1))

    def circle(self, cx, cy, rad, c, inner=0):
        self.fill(lambda x, y: inner ** 2 <= (x - cx) ** 2 + (y - cy) ** 2 <= rad ** 2, c,
                  (cx - rad, cy - rad, cx + rad + 1, cy + rad + 1))

    def polygon(self, pts, c):
        def inside(x, y):
            n, ok = len(pts), False
            for i in range(n):
                (xa, ya), (xb, yb) = pts[i], pts[(i + 1) % n]
                if (ya > y) != (yb > y) and x < (xb - xa) * (y - ya) / (yb - ya) + xa:
                    ok = not ok
            return ok
        xs = [p[0] for p in pts]
        ys = [p[1] for p in pts]
        self.fill(inside, c, (min(xs), min(ys), max(xs) + 1, max(ys) + 1))

    def save(self, name):
        out = []
        for y in range(self.h):
            for x in range(self.w):
                acc = [0, 0, 0, 0]
                for dy in range(SS):
                    for dx in range(SS):
                        p = self.px[(y * SS + dy) * self.W + x * SS + dx]
                        a = p[3]
                        acc[0] += p[0] * a
                        acc[1] += p[1] * a
                        acc[2] += p[2] * a
                        acc[3] += a
                n = SS * SS
                a = acc[3]
                out.append((acc[0] // a, acc[1] // a, acc[2] // a, a // n) if a else (0, 0, 0, 0))
        write_png(os.path.join(HERE, name), self.w, self.h, out)


ORANGE = (230, 110, 30, 255)
RED = (200, 50, 30, 255)
CREAM = (250, 244, 230, 255)
DARK = (60, 45, 40, 255)
PAPER = (255, 255, 255, 255)


def ticket(c, x, y, w, h):
    """A kitchen ticket with a torn edge and printed lines."""
    teeth = 6
    pts = [(x, y), (x + w, y)]
    for i in range(teeth, 0, -1):
        pts.append((x + w * i / teeth, y + h))
        pts.append((x + w * (i - 0.5) / teeth, y + h - h * 0.06))
    pts.append((x, y + h))
    c.polygon([(px + w * 0.04, py + h * 0.04) for px, py in pts], (0, 0, 0, 60))
    c.polygon(pts, PAPER)
    for i, frac in enumerate((0.7, 0.5, 0.8, 0.6)):
        ly = y + h * (0.18 + i * 0.17)
        c.rect(x + w * 0.15, ly, x + w * (0.15 + 0.7 * frac), ly + max(1, h * 0.06), DARK)


def flame(c, cx, base, size, col=ORANGE):
    pts = []
    for i in range(41):
        t = i / 40 * 2 * math.pi
        r = size * (0.5 + 0.5 * math.sin(t / 2))  # teardrop
        pts.append((cx + math.sin(t) * r * 0.55, base - size + math.cos(t) * -r * 0.9 + size * 0.1))
    c.polygon(pts, col)


def icon(size, name):
    c = Canvas(size, size)
    c.rect(1, 1, size - 2, size - 2, ORANGE, r=size * 0.18)
    ticket(c, size * 0.22, size * 0.14, size * 0.56, size * 0.72)
    c.circle(size * 0.72, size * 0.74, size * 0.2, RED)
    c.circle(size * 0.72, size * 0.74, size * 0.12, CREAM)
    c.save(name)


def banner():
    w, h = 400, 51
    c = Canvas(w, h, (0, 0, 0, 255))
    def grad(x, y):
        t = x / w
        return (int(120 + 110 * t), int(40 + 70 * t), int(20 + 10 * t), 255)
    c.fill(lambda x, y: True, grad)
    for i in range(12):
        c.circle(20 + i * 34, 44 + 6 * math.sin(i), 14, (255, 255, 255, 25))
    c.save("banner.png")


def logo():
    w, h = 194, 39
    c = Canvas(w, h)
    c.rect(0, 0, w - 1, h - 1, CREAM, r=8)
    ticket(c, 8, 5, 22, 29)
    # three bars suggesting a printed heading, then a flame at the right
    for i, l in enumerate((120, 95, 140)):
        c.rect(40, 8 + i * 9, 40 + l, 12 + i * 9, DARK if i != 1 else ORANGE, r=2)
    c.circle(w - 18, h / 2, 12, RED)
    c.circle(w - 18, h / 2, 7, CREAM)
    c.save("logo.png")


def close_glyph():
    """A red disc with a white cross: quitting the controller."""
    s = 20
    c = Canvas(s, s)
    c.circle(s / 2, s / 2, s / 2 - 0.5, RED)
    d = 1.1  # half the bar's thickness, along each axis
    c.polygon([(5 - d, 5 + d), (5 + d, 5 - d), (15 + d, 15 - d), (15 - d, 15 + d)], CREAM)
    c.polygon([(5 - d, 15 - d), (5 + d, 15 + d), (15 + d, 5 + d), (15 - d, 5 - d)], CREAM)
    c.save("close.png")


def check_mark():
    """The tick of "Timer ativo": white, thick, over the box's green fill."""
    s = 16
    c = Canvas(s, s)
    d = 1.3  # half the stroke
    c.polygon([(3, 8.2 - d), (6.6, 11.6 - d), (12.8, 3.6 - d * 1.2), (12.8 + d * 1.4, 3.6 + d * 0.6),
               (6.6, 11.6 + d * 1.4), (3 - d * 0.9, 8.2 + d * 0.5)], PAPER)
    c.save("check.png")


if __name__ == "__main__":
    banner()
    logo()
    close_glyph()
    check_mark()
    icon(32, "tray.png")
    icon(64, "app.png")
