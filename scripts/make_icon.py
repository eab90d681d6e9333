#!/usr/bin/env python3
"""Draws the program's own icon (resources/icon.png, 64 x 64 RGBA): a rounded blue tile with a
white play mark. Run it again only to change the icon; the PNG is committed."""
import math
import struct
import sys
import zlib

SIZE = 64


def coverage(x, y):
    """(tile alpha, mark alpha) of pixel (x, y), 4 x 4 samples each."""
    tile = mark = 0
    for sy in range(4):
        for sx in range(4):
            px, py = x + (sx + 0.5) / 4, y + (sy + 0.5) / 4
            # Rounded square with a margin of 2 and corner radius 12.
            r, lo, hi = 12.0, 2.0, SIZE - 2.0
            cx = min(max(px, lo + r), hi - r)
            cy = min(max(py, lo + r), hi - r)
            if math.hypot(px - cx, py - cy) <= r:
                tile += 1
                # A play triangle pointing right, centred.
                ax, ay, bx, by, qx, qy = 24.0, 18.0, 24.0, 46.0, 46.0, 32.0
                d1 = (px - bx) * (ay - by) - (ax - bx) * (py - by)
                d2 = (px - qx) * (by - qy) - (bx - qx) * (py - qy)
                d3 = (px - ax) * (qy - ay) - (qx - ax) * (py - ay)
                if (d1 < 0) == (d2 < 0) == (d3 < 0):
                    mark += 1
    return tile / 16, mark / 16


def pixel(x, y):
    tile, mark = coverage(x, y)
    t = y / (SIZE - 1)
    # A vertical blue gradient under the white mark.
    base = (int(40 + 30 * (1 - t)), int(90 + 50 * (1 - t)), int(190 + 40 * (1 - t)))
    colour = tuple(round(b * (1 - mark / max(tile, 1e-9)) + 255 * (mark / max(tile, 1e-9))) for b in base)
    return colour + (round(255 * tile),)


def png(width, height, rows):
    raw = b"".join(b"\0" + bytes(c for p in row for c in p) for row in rows)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


if __name__ == "__main__":
    out = sys.argv[1] if len(sys.argv) > 1 else "resources/icon.png"
    with open(out, "wb") as f:
        f.write(png(SIZE, SIZE, [[pixel(x, y) for x in range(SIZE)] for y in range(SIZE)]))
