#!/usr/bin/env python3
"""Draws the player's window icons (show/icon-32.png, show/icon-16.png): a
moss leaf on night teal with one firefly. Run from the repository root."""
import math
import struct
import zlib

TEAL = (15, 59, 64)
MOSS_LIGHT = (127, 163, 75)
MOSS_DARK = (62, 91, 42)
CYAN = (92, 242, 230)


def coverage(size, x, y, inside, samples=4):
    hits = 0
    for sy in range(samples):
        for sx in range(samples):
            u = (x + (sx + 0.5) / samples) / size
            v = (y + (sy + 0.5) / samples) / size
            hits += inside(u, v)
    return hits / (samples * samples)


def rounded_square(u, v):
    r = 0.22
    dx = max(abs(u - 0.5) - (0.5 - r), 0)
    dy = max(abs(v - 0.5) - (0.5 - r), 0)
    return dx * dx + dy * dy <= r * r


def leaf(u, v):
    # an ellipse leaning 40 degrees, its tip towards the top right
    a = math.radians(40)
    x, y = u - 0.46, v - 0.56
    p = x * math.cos(a) - y * math.sin(a)
    q = x * math.sin(a) + y * math.cos(a)
    return (p / 0.36) ** 2 + (q / 0.17) ** 2 <= 1


def midrib(u, v):
    a = math.radians(40)
    x, y = u - 0.46, v - 0.56
    p = x * math.cos(a) - y * math.sin(a)
    q = x * math.sin(a) + y * math.cos(a)
    return abs(q) < 0.025 and abs(p) < 0.30


def stem(u, v):
    return abs((u - 0.22) + (v - 0.82)) < 0.05 and 0.12 < u < 0.28


def firefly(u, v):
    return (u - 0.78) ** 2 + (v - 0.22) ** 2 <= 0.075 ** 2


def blend(under, over, alpha):
    return tuple(round(a * (1 - alpha) + b * alpha) for a, b in zip(under, over))


def draw(size):
    rows = []
    for y in range(size):
        row = bytearray()
        for x in range(size):
            back = coverage(size, x, y, rounded_square)
            colour = TEAL
            colour = blend(colour, MOSS_LIGHT, coverage(size, x, y, leaf))
            colour = blend(colour, MOSS_DARK, coverage(size, x, y, midrib))
            colour = blend(colour, MOSS_DARK, coverage(size, x, y, stem))
            colour = blend(colour, CYAN, coverage(size, x, y, firefly))
            row += bytes(colour) + bytes([round(255 * back)])
        rows.append(row)
    return rows


def write_png(path, rows):
    size = len(rows)
    raw = b"".join(b"\0" + bytes(r) for r in rows)

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)


for size in (32, 16):
    write_png("show/icon-%d.png" % size, draw(size))
