#!/usr/bin/env python3
"""Draws the Vaspen padlock and packs it into resources/Vaspen.ico.

Seven images, 16, 24, 32, 48, 64, 128 and 256 pixels square, 32 bits per
pixel (RGBA), each stored as PNG inside the ICO container. Standard library
only: the shapes are drawn with 4x4 supersampling and encoded with zlib.

Usage: python3 scripts/make-icon.py [OUTPUT]   (default resources/Vaspen.ico)
"""
import os
import struct
import sys
import zlib

SIZES = (16, 24, 32, 48, 64, 128, 256)
SUPERSAMPLE = 4

BODY = (0x19, 0x87, 0x54)       # green of the unlocked padlock
BODY_EDGE = (0x0F, 0x5B, 0x38)
SHACKLE = (0x6C, 0x75, 0x7D)    # neutral grey
KEYHOLE = (0xFF, 0xFF, 0xFF)


def inside_rounded_rect(x, y, left, top, right, bottom, radius):
    if x < left or x > right or y < top or y > bottom:
        return False
    cx = min(max(x, left + radius), right - radius)
    cy = min(max(y, top + radius), bottom - radius)
    return (x - cx) ** 2 + (y - cy) ** 2 <= radius ** 2


def colour_at(x, y):
    """The colour at a point of the unit square, or None when transparent."""
    # Keyhole: a circle and a tapering slot in the body.
    if (x - 0.5) ** 2 + (y - 0.66) ** 2 <= 0.075 ** 2:
        return KEYHOLE
    if 0.66 <= y <= 0.84 and abs(x - 0.5) <= 0.03 + (y - 0.66) * 0.12:
        return KEYHOLE
    # Body with a darker rim.
    if inside_rounded_rect(x, y, 0.14, 0.44, 0.86, 0.95, 0.09):
        if inside_rounded_rect(x, y, 0.18, 0.48, 0.82, 0.91, 0.06):
            return BODY
        return BODY_EDGE
    # Shackle: the upper half of a ring, with straight legs down into the body.
    outer, inner = 0.27, 0.17
    cx, cy = 0.5, 0.32
    if y <= cy:
        distance = ((x - cx) ** 2 + (y - cy) ** 2) ** 0.5
        if inner <= distance <= outer:
            return SHACKLE
    elif y <= 0.46 and (cx - outer <= x <= cx - inner or cx + inner <= x <= cx + outer):
        return SHACKLE
    return None


def render(size):
    """RGBA rows of one image, averaged over SUPERSAMPLE^2 samples a pixel."""
    rows = []
    n = SUPERSAMPLE
    for py in range(size):
        row = bytearray()
        for px in range(size):
            r = g = b = a = 0
            for sy in range(n):
                for sx in range(n):
                    c = colour_at((px + (sx + 0.5) / n) / size, (py + (sy + 0.5) / n) / size)
                    if c is not None:
                        r += c[0]
                        g += c[1]
                        b += c[2]
                        a += 1
            if a:
                row += bytes((r // a, g // a, b // a, round(255 * a / (n * n))))
            else:
                row += b"\0\0\0\0"
        rows.append(bytes(row))
    return rows


def png(size, rows):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)  # 8-bit RGBA
    raw = b"".join(b"\0" + row for row in rows)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def ico(images):
    directory = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    data = b""
    for size, blob in images:
        dimension = 0 if size >= 256 else size
        directory += struct.pack("<BBBBHHII", dimension, dimension, 0, 0, 1, 32,
                                 len(blob), offset + len(data))
        data += blob
    return directory + data


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    output = sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "resources", "Vaspen.ico")
    images = [(size, png(size, render(size))) for size in SIZES]
    with open(output, "wb") as f:
        f.write(ico(images))


if __name__ == "__main__":
    main()
