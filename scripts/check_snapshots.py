#!/usr/bin/env python3
"""Checks the pictures of `quorvina --snapshot DIR`.

Usage: check_snapshots.py DIR [REQUIRED.png ...]

Every picture listed in DIR/index.txt and every required one must be a PNG
that is not blank: a blank screen decompresses to a handful of distinct byte
values, a real one to many.

Beside a picture NAME.png the tour writes NAME.png.controls: the controls a
user could see on that screen, one a line, tab-separated:

    class  title  x  y  width  height  reachable

with the part of the control its clipping parents leave (in points, from the
top left of the screen) and whether a tap on its middle reaches it (1) or
lands on something in front of it (0). The first line is
"# screen WIDTH HEIGHT". Each control must
  - lie on the screen (a button pushed below the bottom cannot be pressed),
  - be reachable, and
  - show: the picture inside the control and a 2-point ring around it must
    hold colours that differ (a white button with a white title on a white
    bar shows nothing).

The tour's route steps add the bars' edges, "# bars TOP BOTTOM" (the bottom
of the navigation bar and the top of the tab bar, in points), and the first
and the last row of the screen's largest list as lines of kind "row" whose
title is "first" or "last" (the last one measured scrolled to the end of the
list, so it is not in the picture). A first row must start below the top
bar, a last row end above the bottom bar, and each must take a tap.

A picture of a screen met while the bookstore was away says so with
"# state offline": it must offer a way back, a reachable button titled
"点击刷新" or "重新加载". One of the same screen after the bookstore
returned says "# state recovered" and "# rows N", the rows (books,
messages) the screen showed: N must be above 0 and no such button left.
A list made afresh while the bookstore was away, from what its cache holds,
says "# full-width": its first and last rows must each span the screen.

Lines of kind "text" are the texts a user reads, with the box their glyphs
take. Each must stand out from its background by a contrast ratio of at least
4.5:1 (relative luminance, (L1 + 0.05) / (L2 + 0.05)), measured in the
picture: the background is the box's most common colour; the ink is every
pixel that differs from it visibly. Glyph edges are blended with the
background, so the ink's colour is taken where the strokes are solid: the
contrast reached by the strongest tenth of the ink's pixels. A text with
next to no ink does not show at all.

With --known FILE, texts whose ink and background are a pair FILE lists
(each channel within KNOWN_SLACK) are counted apart instead of failing:
colours of the design that fall short and wait for a new palette; how
many of the pairs still show is printed, so the list can shrink.
Exits 1 naming each picture, control and text that fails.

Usage: check_snapshots.py [--known FILE] DIR [REQUIRED.png ...]
"""
import multiprocessing
import os
import re
import struct
import sys
import zlib

# Luminance (0-255) that must separate the lightest and the darkest pixel in
# and around a control for it to be seen.
MIN_CONTRAST = 24
# Points a control may stray past the screen's edge (hairline borders).
EDGE_SLACK = 1.0
# The titles of the buttons that load a screen again after a failed load.
RETRY_TITLES = ("点击刷新", "重新加载")
# The least contrast ratio of text over its background.
MIN_TEXT_CONTRAST = 4.5
# A pixel closer than this ratio to the background is background: picture
# compression and gradients differ by a little, ink by more.
INK_THRESHOLD = 1.2
# How far (per channel, 0-255) a text's measured colours may lie from a known
# pair's: the same design colours measure a shade apart over gradients.
KNOWN_SLACK = 6
# The share of the ink's pixels, strongest first, whose weakest gives the
# text's contrast: glyph cores are solid, their blended edges are not.
SOLID_SHARE = 0.1


def read_png(path):
    """Returns (width, height, rows) with rows as lists of (r, g, b) tuples."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError("not a PNG")
    pos, idat, header = 8, b"", None
    while pos + 8 <= len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    if header is None:
        raise ValueError("no header")
    width, height, depth, colour, _, _, interlace = header
    channels = {2: 3, 6: 4, 0: 1, 4: 2}.get(colour)
    if depth != 8 or channels is None or interlace != 0:
        raise ValueError("unsupported PNG kind (depth %d, colour type %d)" % (depth, colour))
    raw = zlib.decompress(idat)
    stride = width * channels
    rows, previous = [], bytearray(stride)
    for y in range(height):
        start = y * (stride + 1)
        kind = raw[start]
        line = bytearray(raw[start + 1:start + 1 + stride])
        if kind > 4:
            raise ValueError("bad filter %d in row %d" % (kind, y))
        if kind:
            unfilter(kind, line, previous, channels)
        rows.append(line)
        previous = line
    return width, height, channels, rows


def unfilter(kind, line, previous, channels):
    """Undoes a row's PNG filter (1 sub, 2 up, 3 average, 4 Paeth) in place."""
    n = len(line)
    if kind == 2:
        # A row like the one above is all zeros: common on flat screens.
        if any(line):
            line[:] = bytes((a + b) & 0xFF for a, b in zip(line, previous))
        else:
            line[:] = previous
    elif kind == 1:
        for i in range(channels, n):
            line[i] = (line[i] + line[i - channels]) & 0xFF
    elif kind == 3:
        for i in range(channels):
            line[i] = (line[i] + (previous[i] >> 1)) & 0xFF
        for i in range(channels, n):
            line[i] = (line[i] + ((line[i - channels] + previous[i]) >> 1)) & 0xFF
    elif kind == 4:
        # Without a left neighbour the Paeth predictor is the byte above.
        for i in range(channels):
            line[i] = (line[i] + previous[i]) & 0xFF
        for i in range(channels, n):
            a = line[i - channels]
            b = previous[i]
            c = previous[i - channels]
            pa, pb, pc = abs(b - c), abs(a - c), abs(a + b - 2 * c)
            pred = a if pa <= pb and pa <= pc else (b if pb <= pc else c)
            line[i] = (line[i] + pred) & 0xFF


def luma_range(png, box):
    """Lightest minus darkest luminance of the pixels in box (pixels)."""
    width, height, channels, rows = png
    x0, y0, x1, y1 = box
    x0, y0 = max(0, int(x0)), max(0, int(y0))
    x1, y1 = min(width, int(x1 + 0.999)), min(height, int(y1 + 0.999))
    low, high = 255.0, 0.0
    for y in range(y0, y1):
        line = rows[y]
        for x in range(x0, x1):
            i = x * channels
            if channels >= 3:
                value = 0.299 * line[i] + 0.587 * line[i + 1] + 0.114 * line[i + 2]
            else:
                value = line[i]
            if value < low:
                low = value
            if value > high:
                high = value
    return high - low if high >= low else 0.0


def channel_luminance(value):
    c = value / 255.0
    return c / 12.92 if c <= 0.03928 else ((c + 0.055) / 1.055) ** 2.4


def relative_luminance(rgb):
    r, g, b = rgb
    return 0.2126 * channel_luminance(r) + 0.7152 * channel_luminance(g) + 0.0722 * channel_luminance(b)


def contrast_ratio(a, b):
    """The contrast ratio of two relative luminances, 1 to 21."""
    high, low = max(a, b), min(a, b)
    return (high + 0.05) / (low + 0.05)


def text_contrast(png, box):
    """(contrast ratio, background colour, ink colour) of the text in box
    (pixels), or None for a box of no pixels. A box without ink gives a ratio
    of 1 and the background as its ink."""
    width, height, channels, rows = png
    x0, y0, x1, y1 = box
    x0, y0 = max(0, int(x0)), max(0, int(y0))
    x1, y1 = min(width, int(x1 + 0.999)), min(height, int(y1 + 0.999))
    if x1 <= x0 or y1 <= y0:
        return None
    counts = {}
    for y in range(y0, y1):
        line = rows[y]
        if channels >= 3:
            for x in range(x0, x1):
                i = x * channels
                key = (line[i], line[i + 1], line[i + 2])
                counts[key] = counts.get(key, 0) + 1
        else:
            for x in range(x0, x1):
                key = (line[x * channels],) * 3
                counts[key] = counts.get(key, 0) + 1
    background = max(counts, key=counts.get)
    back = relative_luminance(background)
    ink = []
    for colour, count in counts.items():
        ratio = contrast_ratio(relative_luminance(colour), back)
        if ratio >= INK_THRESHOLD:
            ink.append((ratio, count, colour))
    area = (x1 - x0) * (y1 - y0)
    total = sum(count for _, count, _ in ink)
    # Fewer than a few pixels, or a trace of the box: nothing legible.
    if total < max(4, area * 0.005):
        return 1.0, background, background
    ink.sort(reverse=True)
    wanted, seen = max(1, total * SOLID_SHARE), 0
    for ratio, count, colour in ink:
        seen += count
        if seen >= wanted:
            return ratio, background, colour
    return ink[-1][0], background, ink[-1][2]


def check_text(png, scale, name, x, y, w, h):
    """Failures of one text, as texts."""
    measured = text_contrast(png, (x * scale, y * scale, (x + w) * scale, (y + h) * scale))
    if measured is None:
        return []
    ratio, background, ink = measured
    if ratio >= MIN_TEXT_CONTRAST:
        return []
    if ratio <= 1.0:
        return [name + ": the text does not show on its background #%02x%02x%02x" % background]
    return [name + ": text contrast %.2f:1, ink #%02x%02x%02x on #%02x%02x%02x, less than %g:1" %
            ((ratio,) + ink + background + (MIN_TEXT_CONTRAST,))]


def read_controls(path):
    """Returns (screen, bars, controls, marks); marks holds the "state" and
    "rows" lines, when there are any."""
    screen, bars, controls, marks = None, None, [], {}
    with open(path, encoding="utf-8", errors="replace") as f:
        for line in f:
            line = line.rstrip("\n")
            if not line:
                continue
            if line.startswith("#"):
                parts = line[1:].split()
                if len(parts) == 3 and parts[0] == "screen":
                    screen = (float(parts[1]), float(parts[2]))
                elif len(parts) == 3 and parts[0] == "bars":
                    bars = (float(parts[1]), float(parts[2]))
                elif len(parts) == 2 and parts[0] == "state":
                    marks["state"] = parts[1]
                elif len(parts) == 2 and parts[0] == "rows":
                    marks["rows"] = int(parts[1])
                elif parts == ["full-width"]:
                    marks["full-width"] = True
                continue
            fields = line.split("\t")
            if len(fields) != 7:
                raise ValueError("bad line: %r" % line)
            kind, title = fields[0], fields[1]
            x, y, w, h = (float(v) for v in fields[2:6])
            controls.append((kind, title, x, y, w, h, fields[6] == "1"))
    if screen is None:
        raise ValueError("no screen line")
    return screen, bars, controls, marks


def check_state(marks, controls):
    """Failures of a picture's load state ("# state"), as texts."""
    state = marks.get("state")
    if state is None:
        return []
    retries = [c for c in controls if c[0] not in ("row", "text") and c[1] in RETRY_TITLES]
    if state == "offline":
        if not any(reachable for *_, reachable in retries):
            return ["offline, but no button to load it again can be tapped"]
        return []
    if state == "recovered":
        failures = []
        if retries:
            failures.append("recovered, but \"%s\" still shows" % retries[0][1])
        if marks.get("rows", 0) <= 0:
            failures.append("recovered, but no rows show")
        return failures
    return ["unknown state %r" % state]


def check_full_width(marks, screen, controls):
    """Failures of a picture whose list must span the screen ("# full-width"),
    as texts: it must show rows, each from one edge to the other."""
    if not marks.get("full-width"):
        return []
    rows = [c for c in controls if c[0] == "row"]
    if not rows:
        return ["full width asked, but no rows show"]
    return ["row \"%s\" spans %g to %g, not the screen's width %g" % (title, x, x + w, screen[0])
            for _, title, x, _, w, _, _ in rows
            if x > EDGE_SLACK or x + w < screen[0] - EDGE_SLACK]


def check_row(bars, title, name, y, h, reachable):
    """Failures of a first or last row of a list, as texts."""
    if bars is None:
        return [name + ": no bars line to check it against"]
    top, bottom = bars
    failures = []
    if title == "first" and y < top - EDGE_SLACK:
        failures.append(name + ": starts under the top bar (%g)" % top)
    if title == "last" and y + h > bottom + EDGE_SLACK:
        failures.append(name + ": ends under the bottom bar or past the screen (%g)" % bottom)
    if not reachable:
        failures.append(name + ": a tap on it lands on something else")
    return failures


def check_controls(png, screen, controls, bars=None):
    """Failures of one picture's controls, as texts."""
    failures = []
    scale = png[0] / screen[0] if screen[0] > 0 else 1.0
    for kind, title, x, y, w, h, reachable in controls:
        name = "%s \"%s\" at (%g, %g, %g, %g)" % (kind, title, x, y, w, h)
        if kind == "row":
            failures.extend(check_row(bars, title, name, y, h, reachable))
            continue
        if kind == "text":
            failures.extend(check_text(png, scale, name, x, y, w, h))
            continue
        if (x < -EDGE_SLACK or y < -EDGE_SLACK or x + w > screen[0] + EDGE_SLACK
                or y + h > screen[1] + EDGE_SLACK):
            failures.append(name + ": off the screen")
            continue
        if not reachable:
            failures.append(name + ": a tap on it lands on something else")
        ring = 2.0
        box = ((x - ring) * scale, (y - ring) * scale, (x + w + ring) * scale, (y + h + ring) * scale)
        if luma_range(png, box) < MIN_CONTRAST:
            failures.append(name + ": nothing of it shows")
    return failures


def distinct_bytes(path):
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError("not a PNG")
    pos, idat = 8, b""
    while pos + 8 <= len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        if kind == b"IDAT":
            idat += data[pos + 8:pos + 8 + length]
        pos += 12 + length
    return len(set(zlib.decompress(idat)))


def check_picture(path):
    """Failures of one picture and its controls, as texts."""
    try:
        if distinct_bytes(path) < 16:
            return [f"{path}: blank"]
        controls_path = path + ".controls"
        if not os.path.exists(controls_path):
            return []
        screen, bars, controls, marks = read_controls(controls_path)
        failures = [f"{path}: {failure}"
                    for failure in check_state(marks, controls) + check_full_width(marks, screen, controls)]
        if not controls:
            return failures
        return failures + [f"{path}: {failure}" for failure in check_controls(read_png(path), screen, controls, bars)]
    except (OSError, ValueError, zlib.error) as e:
        return [f"{path}: {e}"]


def check_folder(folder, required=()):
    listed = []
    index = os.path.join(folder, "index.txt")
    if os.path.exists(index):
        with open(index) as f:
            listed = [line.strip() for line in f if line.strip()]
    paths = [os.path.join(folder, name) for name in sorted(set(listed) | set(required))]
    # Decoding is pure Python: the pictures are checked side by side.
    if len(paths) > 1 and (os.cpu_count() or 1) > 1:
        with multiprocessing.Pool(min(len(paths), os.cpu_count())) as pool:
            results = pool.map(check_picture, paths)
    else:
        results = [check_picture(path) for path in paths]
    failures = [failure for result in results for failure in result]
    return listed, failures


def parse_colour(text):
    text = text.lstrip("#")
    if len(text) != 6:
        raise ValueError("not a colour: %r" % text)
    value = int(text, 16)
    return (value >> 16) & 0xFF, (value >> 8) & 0xFF, value & 0xFF


def read_known(path):
    """The known pairs of FILE as [(ink, background, note)]: one a line,
    "#INK #BACKGROUND note", with # comments and blank lines between."""
    pairs = []
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            line = line.strip()
            if not line or line.startswith("# ") or line == "#":
                continue
            parts = line.split(None, 2)
            if len(parts) < 2:
                raise ValueError("%s:%d: want \"#INK #BACKGROUND note\"" % (path, number))
            pairs.append((parse_colour(parts[0]), parse_colour(parts[1]), parts[2] if len(parts) > 2 else ""))
    return pairs


TEXT_FAILURE = re.compile(r"ink #([0-9a-f]{6}) on #([0-9a-f]{6}), less than")


def split_known(failures, known):
    """(failures that stand, [(failure, pair index)] known ones)."""
    standing, matched = [], []
    for failure in failures:
        m = TEXT_FAILURE.search(failure)
        index = None
        if m:
            ink, back = parse_colour(m.group(1)), parse_colour(m.group(2))
            for i, (known_ink, known_back, _) in enumerate(known):
                if (all(abs(a - b) <= KNOWN_SLACK for a, b in zip(ink, known_ink))
                        and all(abs(a - b) <= KNOWN_SLACK for a, b in zip(back, known_back))):
                    index = i
                    break
        if index is None:
            standing.append(failure)
        else:
            matched.append((failure, index))
    return standing, matched


def main():
    args = sys.argv[1:]
    known = []
    if len(args) >= 2 and args[0] == "--known":
        known = read_known(args[1])
        args = args[2:]
    if not args:
        print(__doc__)
        return 2
    folder = args[0]
    listed, failures = check_folder(folder, args[1:])
    failures, matched = split_known(failures, known)
    for failure in failures:
        print(failure)
    if known:
        seen = len({index for _, index in matched})
        print(f"{len(matched)} texts below {MIN_TEXT_CONTRAST:g}:1 in {seen} of the {len(known)} known colour pairs")
    print(f"{len(listed)} pictures in {folder}, {len(failures)} failing")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
