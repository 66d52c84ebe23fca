#!/usr/bin/env python3
"""Draws the program's icon and writes it as an icon file.

The picture: a cartoon animal head with two large eyes above three blue jigsaw-puzzle pieces,
on a transparent background. One 48 x 48 image at 32 bits per pixel with alpha, stored as a
bitmap entry with its 1-bit mask: 6 + 16 + 40 + 48*48*4 + 48*8 = 9662 bytes.

Usage: tools/make_mainicon.py [output]   (default: src/main_window/MAINICON.ico)
"""

import math
import os
import struct
import sys

SIZE = 48
SUPERSAMPLING = 4
OUTLINE_WIDTH = 1.0


def rgb(hex_colour):
    value = int(hex_colour.lstrip("#"), 16)
    return ((value >> 16) & 0xFF, (value >> 8) & 0xFF, value & 0xFF)


# Signed distances: negative inside, positive outside, in pixels.
def circle(cx, cy, r):
    return lambda x, y: math.hypot(x - cx, y - cy) - r


def ellipse(cx, cy, rx, ry):
    # Scaled by the smaller radius: close enough to a true distance for an outline of 1 px.
    scale = min(rx, ry)
    return lambda x, y: (math.hypot((x - cx) / rx, (y - cy) / ry) - 1.0) * scale


def box(left, top, right, bottom):
    cx, cy = (left + right) / 2, (top + bottom) / 2
    hx, hy = (right - left) / 2, (bottom - top) / 2

    def distance(x, y):
        dx, dy = abs(x - cx) - hx, abs(y - cy) - hy
        outside = math.hypot(max(dx, 0.0), max(dy, 0.0))
        return outside + min(max(dx, dy), 0.0)

    return distance


def union(*shapes):
    return lambda x, y: min(shape(x, y) for shape in shapes)


def minus(shape, *holes):
    return lambda x, y: max([shape(x, y)] + [-hole(x, y) for hole in holes])


class Layer:
    def __init__(self, shape, fill, outline=None):
        self.shape, self.fill, self.outline = shape, rgb(fill), rgb(outline) if outline else None

    def colour_at(self, x, y):
        d = self.shape(x, y)
        if d > 0:
            return None
        if self.outline and d > -OUTLINE_WIDTH:
            return self.outline
        return self.fill


def puzzle_piece(left, top, size, gap, knob_right, notch_left):
    knob_radius = size * 0.19
    middle_x, middle_y = left + size / 2, top + size / 2
    body = box(left, top, left + size, top + size)
    knobs = [circle(middle_x, top - knob_radius * 0.55, knob_radius)]
    if knob_right:
        knobs.append(circle(left + size + knob_radius * 0.55, middle_y, knob_radius))
    holes = []
    if notch_left:
        # Where the left neighbour's knob reaches in, with room for its outline.
        holes.append(circle(left - gap + knob_radius * 0.55, middle_y, knob_radius + 0.5))
    return minus(union(body, *knobs), *holes)


def layers():
    piece_outline = "#0D2F73"
    head_outline = "#4A2A12"
    eye_outline = "#2B1608"
    piece_size, piece_top, gap = 13.0, 33.5, 1.5
    first_left = (SIZE - 3 * piece_size - 2 * gap) / 2
    pieces = [
        Layer(puzzle_piece(first_left + i * (piece_size + gap), piece_top, piece_size, gap, i < 2, i > 0),
              colour, piece_outline)
        for i, colour in enumerate(["#2F6FD6", "#5B9BEF", "#1F56B8"])
    ]
    return pieces + [
        Layer(circle(11.5, 7.0, 5.5), "#A0663A", head_outline),
        Layer(circle(36.5, 7.0, 5.5), "#A0663A", head_outline),
        Layer(circle(11.8, 7.3, 2.8), "#E7B48A"),
        Layer(circle(36.2, 7.3, 2.8), "#E7B48A"),
        Layer(ellipse(24.0, 16.5, 15.5, 12.5), "#A0663A", head_outline),
        Layer(ellipse(24.0, 23.0, 7.5, 5.0), "#F0CFA8"),
        Layer(ellipse(18.0, 14.0, 5.2, 6.2), "#FFFFFF", eye_outline),
        Layer(ellipse(30.0, 14.0, 5.2, 6.2), "#FFFFFF", eye_outline),
        Layer(circle(19.2, 15.2, 3.0), "#1A1A1A"),
        Layer(circle(28.8, 15.2, 3.0), "#1A1A1A"),
        Layer(circle(20.3, 13.8, 1.1), "#FFFFFF"),
        Layer(circle(29.9, 13.8, 1.1), "#FFFFFF"),
        Layer(ellipse(24.0, 21.0, 2.4, 1.7), "#2B1608"),
    ]


def render():
    """Rows top first of (r, g, b, a), each pixel the average of its subsamples."""
    stack = layers()
    pixels = []
    for py in range(SIZE):
        row = []
        for px in range(SIZE):
            red = green = blue = covered = 0
            for sy in range(SUPERSAMPLING):
                for sx in range(SUPERSAMPLING):
                    x = px + (sx + 0.5) / SUPERSAMPLING
                    y = py + (sy + 0.5) / SUPERSAMPLING
                    colour = None
                    for layer in stack:
                        colour = layer.colour_at(x, y) or colour
                    if colour:
                        red, green, blue, covered = red + colour[0], green + colour[1], blue + colour[2], covered + 1
            samples = SUPERSAMPLING * SUPERSAMPLING
            if covered == 0:
                row.append((0, 0, 0, 0))
            else:
                row.append((round(red / covered), round(green / covered), round(blue / covered),
                            round(255 * covered / samples)))
        pixels.append(row)
    return pixels


def icon_file(pixels):
    mask_stride = ((SIZE + 31) // 32) * 4
    colour_bytes = bytearray()
    mask_bytes = bytearray()
    for row in reversed(pixels):  # bitmaps store their bottom row first
        for r, g, b, a in row:
            colour_bytes += bytes((b, g, r, a))
        mask_row = bytearray(mask_stride)
        for x, (_, _, _, a) in enumerate(row):
            if a == 0:
                mask_row[x // 8] |= 0x80 >> (x % 8)
        mask_bytes += mask_row
    image = struct.pack("<IiiHHIIiiII", 40, SIZE, 2 * SIZE, 1, 32, 0, len(colour_bytes) + len(mask_bytes),
                        0, 0, 0, 0) + colour_bytes + mask_bytes
    header = struct.pack("<HHH", 0, 1, 1)
    entry = struct.pack("<BBBBHHII", SIZE, SIZE, 0, 0, 1, 32, len(image), 6 + 16)
    return header + entry + image


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    default = os.path.join(here, "..", "src", "main_window", "MAINICON.ico")
    output = sys.argv[1] if len(sys.argv) > 1 else default
    data = icon_file(render())
    with open(output, "wb") as file:
        file.write(data)
    print(f"{output}: {len(data)} bytes")


if __name__ == "__main__":
    main()
