#!/usr/bin/env python3
"""Writes the pictures and texts that scripts/bench-windows.sh measures the windows with.

window_fixtures.py FOLDER: in FOLDER, preview/a.bmp (4000 x 3000, 24-bit), preview/b.bmp
(the same size, 8-bit RLE8), cover.bmp (4000 x 3000, 24-bit), huge.bmp (10000 x 10000,
24-bit), words.txt (999,999 characters of words, no line break) and word.txt (one
999,999-character word).
"""
import os
import struct
import sys


def headers(width, height, bits, compression, image, colours=0):
    offset = 14 + 40 + 4 * colours
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, bits, compression, image, 2835, 2835, colours, 0)
    return b"BM" + struct.pack("<IHHI", offset + image, 0, 0, offset) + info


def write_24(path, width, height):
    stride = (width * 3 + 3) & ~3
    with open(path, "wb") as f:
        f.write(headers(width, height, 24, 0, stride * height))
        # Bands of colour that change from row to row, so a preview shows a picture.
        # Even channels: no row follows the marker.
        base = bytes((x * 6 + c * 50) & 0xFF for x in range(width) for c in range(3))
        base += b"\0" * (stride - width * 3)
        for y in range(height):
            shift = (y * 3) % (width * 3)
            row = base[shift:width * 3] + base[:shift] + base[width * 3:]
            f.write(row)


def write_rle8(path, width, height):
    palette = b"".join(bytes((i, 255 - i, (i * 5) & 0xFF, 0)) for i in range(256))
    data = bytearray()
    for y in range(height):
        x = 0
        while x < width:
            run = min(255, width - x)
            data += bytes((run, (x // 255 + y // 16) & 0xFF))
            x += run
        data += b"\0\0"
    data += b"\0\1"
    with open(path, "wb") as f:
        f.write(headers(width, height, 8, 1, len(data), 256))
        f.write(palette)
        f.write(data)


def main():
    folder = sys.argv[1]
    os.makedirs(os.path.join(folder, "preview"), exist_ok=True)
    write_24(os.path.join(folder, "preview", "a.bmp"), 4000, 3000)
    write_rle8(os.path.join(folder, "preview", "b.bmp"), 4000, 3000)
    write_24(os.path.join(folder, "cover.bmp"), 4000, 3000)
    write_24(os.path.join(folder, "huge.bmp"), 10000, 10000)
    words = ("lorem ipsum dolor sit amet, consectetur adipiscing elit, sed do eiusmod tempor " * 20000)[:999999]
    with open(os.path.join(folder, "words.txt"), "w") as f:
        f.write(words)
    with open(os.path.join(folder, "word.txt"), "w") as f:
        f.write("w" * 999999)


main()
