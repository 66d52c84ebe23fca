#!/usr/bin/env python3
"""Writes small PNG files the way other programs write them, for PngImageTest.

Every colour type and bit depth PNG allows, with transparency chunks, 16-bit samples, Adam7
interlacing, a gamma chunk, text chunks and pixel data split over several chunks: written here
with zlib and struct alone, so that the decoder is tested on files its own encoder never makes
(ours writes only 8-bit RGBA and palettes). The pixels each file must decode to are written out
in the test, not here.

Usage: write_png_fixtures.py FOLDER   (writes FOLDER/<name>.png for every picture below)
"""

import os
import struct
import sys
import zlib

GREY, RGB, PALETTE, GREY_ALPHA, RGBA = 0, 2, 3, 4, 6
CHANNELS = {GREY: 1, RGB: 3, PALETTE: 1, GREY_ALPHA: 2, RGBA: 4}
# (first column, first row, column step, row step) of the seven passes.
ADAM7 = [(0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4), (0, 2, 2, 4), (1, 0, 2, 2), (0, 1, 1, 2)]
GAMMA_ONE = struct.pack(">I", 100000)


def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))


def packed_row(pixels, bit_depth):
    """One scanline, filter type 0 (none) first; samples below 8 bits packed from the high bit."""
    samples = [s for pixel in pixels for s in (pixel if isinstance(pixel, tuple) else (pixel,))]
    if bit_depth == 16:
        return b"\0" + b"".join(struct.pack(">H", s) for s in samples)
    if bit_depth == 8:
        return b"\0" + bytes(samples)
    row = bytearray()
    bits = 0
    count = 0
    for s in samples:
        bits = (bits << bit_depth) | s
        count += bit_depth
        if count == 8:
            row.append(bits)
            bits = count = 0
    if count:
        row.append(bits << (8 - count))
    return b"\0" + bytes(row)


def scanlines(rows, bit_depth, interlaced):
    if not interlaced:
        return b"".join(packed_row(row, bit_depth) for row in rows)
    data = b""
    for x0, y0, dx, dy in ADAM7:
        for y in range(y0, len(rows), dy):
            # A pass with no column has no scanline, not even a filter byte.
            if x0 < len(rows[y]):
                data += packed_row(rows[y][x0::dx], bit_depth)
    return data


def png(rows, bit_depth, colour_type, *, palette=None, transparency=None, interlaced=False,
        before_pixels=(), after_pixels=(), pixel_chunk_size=None):
    height = len(rows)
    width = len(rows[0])
    header = struct.pack(">IIBBBBB", width, height, bit_depth, colour_type, 0, 0, int(interlaced))
    out = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
    for kind, data in before_pixels:
        out += chunk(kind, data)
    if palette is not None:
        out += chunk(b"PLTE", b"".join(bytes(colour) for colour in palette))
    if transparency is not None:
        out += chunk(b"tRNS", transparency)
    compressed = zlib.compress(scanlines(rows, bit_depth, interlaced), 9)
    size = pixel_chunk_size or len(compressed)
    for at in range(0, len(compressed), size):
        out += chunk(b"IDAT", compressed[at:at + size])
    for kind, data in after_pixels:
        out += chunk(kind, data)
    return out + chunk(b"IEND", b"")


def picture(width, height, pixel):
    return [[pixel(x, y) for x in range(width)] for y in range(height)]


SIXTEEN_COLOURS = [(17 * i, 255 - 17 * i, (40 * i) % 256) for i in range(16)]

FIXTURES = {
    "grey1": png([[1, 0, 1, 1, 0, 0, 1, 0, 1, 0], [0, 1, 0, 0, 1, 1, 0, 1, 0, 1]], 1, GREY),
    "grey2": png([[0, 1, 2, 3, 2]], 2, GREY),
    "grey2_trns": png([[0, 1, 2, 3]], 2, GREY, transparency=struct.pack(">H", 1)),
    "grey4": png([[0, 7, 15]], 4, GREY),
    "grey8_gamma": png([[0, 128, 255]], 8, GREY, before_pixels=[(b"gAMA", GAMMA_ONE)]),
    "grey8_trns": png([[10, 20, 30]], 8, GREY, transparency=struct.pack(">H", 20)),
    "grey16": png([[0x12FF, 0xFF00]], 16, GREY),
    "grey_alpha8": png([[(50, 0), (100, 128), (200, 255)]], 8, GREY_ALPHA),
    "grey_alpha16": png([[(0x1234, 0x80FF), (0xFFFF, 0x00FF)]], 16, GREY_ALPHA),
    "rgb8_text_gamma": png([[(255, 0, 0), (0, 255, 0), (0, 0, 255), (1, 2, 128)]], 8, RGB,
                           before_pixels=[(b"gAMA", GAMMA_ONE), (b"tEXt", b"Software\0another encoder")],
                           after_pixels=[(b"zTXt", b"Comment\0\0" + zlib.compress(b"written after the pixels"))]),
    "rgb8_trns": png([[(0, 255, 0), (0, 255, 1)]], 8, RGB, transparency=struct.pack(">HHH", 0, 255, 0)),
    # The transparent colour differs from the opaque one in the low byte alone.
    "rgb16_trns": png([[(0x1200, 0x3400, 0x5600), (0x12FF, 0x3400, 0x5600)]], 16, RGB,
                      transparency=struct.pack(">HHH", 0x12FF, 0x3400, 0x5600)),
    "rgba8": png([[(10, 20, 30, 0), (40, 50, 60, 128), (70, 80, 90, 255)]], 8, RGBA),
    "rgba16": png([[(0x0102, 0x0304, 0x0506, 0x0708)]], 16, RGBA),
    "palette1": png([[0, 1, 1, 0, 1, 0, 0, 1, 1]], 1, PALETTE, palette=[(255, 0, 0), (0, 0, 255)]),
    "palette2_trns": png([[0, 1, 2, 3]], 2, PALETTE, palette=[(10, 20, 30), (40, 50, 60), (70, 80, 90), (1, 2, 3)],
                         transparency=bytes([0, 128])),
    "palette4": png([[0, 5, 15]], 4, PALETTE, palette=SIXTEEN_COLOURS),
    "palette8_trns": png([[2, 0, 1, 2]], 8, PALETTE, palette=[(255, 255, 255), (0, 0, 0), (0, 128, 255)],
                         transparency=bytes([255, 0])),
    "adam7_1x1": png([[(200, 100, 50)]], 8, RGB, interlaced=True),
    "adam7_grey1": png(picture(11, 9, lambda x, y: 1 if (3 * x + 5 * y) % 7 < 3 else 0), 1, GREY, interlaced=True),
    "adam7_rgba8": png(picture(9, 10, lambda x, y: (28 * x, 25 * y, x + y, 255 - x * y)), 8, RGBA,
                       interlaced=True, pixel_chunk_size=16),
}


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    for name, data in FIXTURES.items():
        with open(os.path.join(folder, name + ".png"), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
