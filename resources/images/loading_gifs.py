#!/usr/bin/env python3
"""Draws the two loading pictures the application ships, as animated GIFs in
Quorvina.bundle/Images (double density, like the PNGs beside them):

- QV_COMMON_LOADDING.gif: a ring of dots turning on a clear ground, for a
  screen's own loading picture; the message is drawn over its lower part.
- QV_COMMON_LOADDING2.gif: the same ring in white on a dark rounded panel,
  for the loading picture over a reading page or the whole window.

The loading view plays the frames at 30 a second, so 24 frames make one
turn in 0.8 seconds. Standard library only; run after changing it, the GIFs
are committed.
"""
import math
import os
import struct

FRAMES = 24
DOTS = 12
SUPERSAMPLE = 4


def mix(a, b, t):
    return tuple(round(a[i] + (b[i] - a[i]) * t) for i in range(3))


def lzw(pixels, min_code_size):
    """GIF's variable-width LZW, packed little-endian into bytes."""
    clear = 1 << min_code_size
    end = clear + 1
    out = bytearray()
    acc = 0
    bits = 0
    size = min_code_size + 1

    def emit(code):
        nonlocal acc, bits
        acc |= code << bits
        bits += size
        while bits >= 8:
            out.append(acc & 0xFF)
            acc >>= 8
            bits -= 8

    def fresh():
        return {bytes([i]): i for i in range(clear)}, end + 1

    table, next_code = fresh()
    emit(clear)
    word = b""
    for p in pixels:
        longer = word + bytes([p])
        if longer in table:
            word = longer
            continue
        emit(table[word])
        if next_code < 4094:
            table[longer] = next_code
            next_code += 1
            # The reader widens its codes once the entry it adds next no
            # longer fits; it adds each entry one code after we do.
            if next_code > (1 << size) and size < 12:
                size += 1
        else:
            emit(clear)
            table, next_code = fresh()
            size = min_code_size + 1
        word = bytes([p])
    if word:
        emit(table[word])
    emit(end)
    if bits:
        out.append(acc & 0xFF)
    return bytes(out)


def blocks(data):
    out = bytearray()
    for i in range(0, len(data), 255):
        chunk = data[i:i + 255]
        out.append(len(chunk))
        out += chunk
    out.append(0)
    return bytes(out)


def write_gif(path, width, height, palette, frames, delay=3):
    """palette: up to 256 RGB triples, index 0 transparent; delay in
    hundredths of a second a frame."""
    size_bits = max(1, math.ceil(math.log2(len(palette))))
    table = list(palette) + [(0, 0, 0)] * ((1 << size_bits) - len(palette))
    out = bytearray(b"GIF89a")
    out += struct.pack("<HHBBB", width, height, 0x80 | 0x70 | (size_bits - 1), 0, 0)
    for rgb in table:
        out += bytes(rgb)
    # Loop for ever.
    out += b"\x21\xFF\x0BNETSCAPE2.0\x03\x01\x00\x00\x00"
    min_code_size = max(2, size_bits)
    for pixels in frames:
        # Each frame replaces the last (disposal: back to the ground).
        out += b"\x21\xF9\x04" + bytes([(2 << 2) | 1]) + struct.pack("<H", delay) + b"\x00\x00"
        out += b"\x2C" + struct.pack("<HHHHB", 0, 0, width, height, 0)
        out.append(min_code_size)
        out += blocks(lzw(pixels, min_code_size))
    out.append(0x3B)
    with open(path, "wb") as f:
        f.write(out)


def coverage(inside, x, y):
    """The share of the pixel (x, y) for which inside(px, py) holds."""
    n = 0
    for j in range(SUPERSAMPLE):
        for i in range(SUPERSAMPLE):
            if inside(x + (i + 0.5) / SUPERSAMPLE, y + (j + 0.5) / SUPERSAMPLE):
                n += 1
    return n / (SUPERSAMPLE * SUPERSAMPLE)


def ring_frames(width, height, centre, radius, dot, ground_index, shade_index, panel=None):
    """Frames of DOTS dots on a circle; the lead dot takes shade 0, the ones
    behind it fade through the shades. `panel(x, y)` tells which pixels the
    ground covers (all of them when None)."""
    cx, cy = centre
    ground = bytearray(width * height)
    for y in range(height):
        for x in range(width):
            if panel is None or coverage(panel, x, y) >= 0.5:
                ground[y * width + x] = ground_index
    frames = []
    for f in range(FRAMES):
        turn = f / FRAMES * 2 * math.pi
        dots = []
        for d in range(DOTS):
            a = turn - d * 2 * math.pi / DOTS
            dots.append((cx + radius * math.sin(a), cy - radius * math.cos(a), d))
        pixels = bytearray(ground)
        for (dx, dy, d) in dots:
            inside = lambda px, py: (px - dx) ** 2 + (py - dy) ** 2 <= dot * dot
            for y in range(int(dy - dot - 1), int(dy + dot + 2)):
                for x in range(int(dx - dot - 1), int(dx + dot + 2)):
                    if 0 <= x < width and 0 <= y < height and coverage(inside, x, y) >= 0.5:
                        pixels[y * width + x] = shade_index(d)
        frames.append(bytes(pixels))
    return frames


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    out = os.path.join(here, "..", "Quorvina.bundle", "Images")
    green = (0x2E, 0xB6, 0xAA)
    pale = (0xD5, 0xEF, 0xEC)

    # On a screen: 280 x 130 points; the ring in the upper part, the message
    # (drawn by the view, 250 points wide) 15 points above the bottom: the
    # screens' messages take one line, or two under the ring, never over it.
    shades = [mix(green, pale, d / (DOTS - 1)) for d in range(DOTS)]
    palette = [(0xFF, 0xFF, 0xFF)] + shades
    frames = ring_frames(560, 260, (280, 80), 38, 7, 0, lambda d: 1 + d)
    write_gif(os.path.join(out, "QV_COMMON_LOADDING.gif"), 560, 260, palette, frames)

    # Over a page or the window: 120 x 110 points on a dark rounded panel;
    # the message sits 36 points above the bottom.
    panel_colour = (0x3A, 0x3A, 0x3A)
    white = (0xFF, 0xFF, 0xFF)
    shades = [mix(white, panel_colour, 0.85 * d / (DOTS - 1)) for d in range(DOTS)]
    palette = [(0, 0, 0), panel_colour] + shades
    r = 20

    def panel(px, py, w=240, h=220):
        # A rectangle with rounded corners of radius r.
        qx = min(max(px, r), w - r)
        qy = min(max(py, r), h - r)
        return (px - qx) ** 2 + (py - qy) ** 2 <= r * r

    frames = ring_frames(240, 220, (120, 70), 34, 6, 1, lambda d: 2 + d, panel)
    write_gif(os.path.join(out, "QV_COMMON_LOADDING2.gif"), 240, 220, palette, frames)


if __name__ == "__main__":
    main()
