#!/usr/bin/env python3
"""Draws the two pictures of taking a book from a nearby reader, as animated
GIFs at the package's root (before_steal.gif, steal.gif).

Both cover the lower half of a 320 x 568 point screen at double density
(640 x 568 pixels) and are clear but for the spot to tap: a green disc with a
book on it at the bottom's middle, where the screen puts its tap zone
(x 130 to 190, the last 50 points), so the book's details show through.

- before_steal.gif loops: a ring pulses out of the disc.
- steal.gif plays once: the book lifts off the disc and fades away upwards.

Uses the GIF writer of ../loading_gifs.py; standard library only. Run after
changing it, the GIFs are committed.
"""
import math
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.dirname(HERE))
from loading_gifs import mix, write_gif  # noqa: E402

SCALE = 2
WIDTH, HEIGHT = 320 * SCALE, 284 * SCALE
CENTRE = (160 * SCALE, 257 * SCALE)
DISC = 19 * SCALE
SAMPLES = 2  # per axis, per pixel

GREEN = (0x2E, 0xB6, 0xAA)
DARK = (0x1F, 0x8A, 0x80)
WHITE = (0xFF, 0xFF, 0xFF)
SHADES = 8
# 0 clear, 1 green, 2 dark green, 3 white, then the fading shades of green.
PALETTE = [(0, 0, 0), GREEN, DARK, WHITE] + [mix(GREEN, WHITE, (s + 1) / (SHADES + 1)) for s in range(SHADES)]
FIRST_SHADE = 4


def fill(pixels, box, inside, index):
    """Sets `index` where `inside(x, y)` covers at least half a pixel of `box`."""
    x0, y0, x1, y1 = (int(math.floor(v)) for v in box)
    for y in range(max(0, y0), min(HEIGHT, y1 + 1)):
        for x in range(max(0, x0), min(WIDTH, x1 + 1)):
            hits = 0
            for j in range(SAMPLES):
                for i in range(SAMPLES):
                    if inside(x + (i + 0.5) / SAMPLES, y + (j + 0.5) / SAMPLES):
                        hits += 1
            if hits * 2 >= SAMPLES * SAMPLES:
                pixels[y * WIDTH + x] = index


def disc(pixels, centre, radius, index):
    cx, cy = centre
    fill(pixels, (cx - radius, cy - radius, cx + radius, cy + radius),
         lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= radius * radius, index)


def ring(pixels, centre, radius, width, index):
    cx, cy = centre
    outer, inner = radius + width / 2, radius - width / 2
    fill(pixels, (cx - outer, cy - outer, cx + outer, cy + outer),
         lambda x, y: inner * inner <= (x - cx) ** 2 + (y - cy) ** 2 <= outer * outer, index)


def book(pixels, centre, size, cover, spine):
    """An upright book: a cover with a spine down its left side."""
    cx, cy = centre
    w, h = size * 0.72, size
    left, top = cx - w / 2, cy - h / 2
    fill(pixels, (left, top, left + w, top + h), lambda x, y: left <= x <= left + w and top <= y <= top + h, cover)
    s = max(2.0, w * 0.16)
    fill(pixels, (left, top, left + s, top + h), lambda x, y: left <= x <= left + s and top <= y <= top + h, spine)
    # Two lines of title on the cover.
    for k in (0.3, 0.45):
        ly = top + h * k
        fill(pixels, (left + s + 3, ly, left + w - 4, ly + 2),
             lambda x, y, ly=ly: left + s + 3 <= x <= left + w - 4 and ly <= y <= ly + 2, spine)


def ground():
    pixels = bytearray(WIDTH * HEIGHT)
    disc(pixels, CENTRE, DISC, 1)
    return pixels


def before_steal_frames(count=24):
    frames = []
    for f in range(count):
        t = f / count
        pixels = ground()
        # The ring leaves the disc and fades as it grows.
        shade = FIRST_SHADE + min(SHADES - 1, int(t * SHADES))
        ring(pixels, CENTRE, DISC + 2 * SCALE + t * 9 * SCALE, 2.5 * SCALE - t * 1.5 * SCALE, shade)
        disc(pixels, CENTRE, DISC, 1)
        # The book bobs a little, as if asking to be taken.
        lift = math.sin(t * 2 * math.pi) * 1.5 * SCALE
        book(pixels, (CENTRE[0], CENTRE[1] - lift), 20 * SCALE, 3, 2)
        frames.append(bytes(pixels))
    return frames


def steal_frames(count=24):
    frames = []
    for f in range(count):
        t = f / (count - 1)
        pixels = ground()
        # Up and away: faster as it goes, a little larger, then paler.
        rise = (t * t) * 90 * SCALE
        size = (20 + 8 * math.sin(t * math.pi)) * SCALE
        cover = 3 if t < 0.6 else FIRST_SHADE + min(SHADES - 1, int((t - 0.6) / 0.4 * SHADES))
        if t < 0.98:
            book(pixels, (CENTRE[0], CENTRE[1] - rise), size, cover, 2 if t < 0.6 else cover)
        # A ring closes on the disc as the book leaves it.
        if t < 0.5:
            ring(pixels, CENTRE, DISC + (1 - 2 * t) * 12 * SCALE, 2 * SCALE, FIRST_SHADE + int(t * 2 * (SHADES - 1)))
        frames.append(bytes(pixels))
    return frames


def main():
    out = os.path.join(HERE, "..", "..")
    write_gif(os.path.join(out, "before_steal.gif"), WIDTH, HEIGHT, PALETTE, before_steal_frames(), delay=4)
    write_gif(os.path.join(out, "steal.gif"), WIDTH, HEIGHT, PALETTE, steal_frames(), delay=4)


if __name__ == "__main__":
    main()
