#!/usr/bin/env python3
"""Plants screens with controls a user cannot use (a white button on a white
bar, a button below the screen, one covered by another view) and checks that
check_snapshots.py names each; a screen whose controls show passes."""

import os
import struct
import sys
import tempfile
import unittest
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import check_snapshots  # noqa: E402

WIDTH, HEIGHT, SCALE = 160, 120, 2  # points; the picture is twice as big


def paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    return a if pa <= pb and pa <= pc else (b if pb <= pc else c)


def write_png(path, pixels):
    """pixels: rows of (r, g, b); rows are filtered in turn with each of the
    five filters, so that the reader's unfiltering is exercised."""
    height, width = len(pixels), len(pixels[0])
    raw, previous = bytearray(), bytearray(width * 3)
    for y, row in enumerate(pixels):
        line = bytearray(v for rgb in row for v in rgb)
        kind = y % 5
        out = bytearray(len(line))
        for i, v in enumerate(line):
            a = line[i - 3] if i >= 3 else 0
            b = previous[i]
            c = previous[i - 3] if i >= 3 else 0
            pred = [0, a, b, (a + b) >> 1, paeth(a, b, c)][kind]
            out[i] = (v - pred) & 0xFF
        raw += bytes([kind]) + out
        previous = line

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(bytes(raw))))
        f.write(chunk(b"IEND", b""))


class Screen:
    """A picture drawn in points: a grey page with some noise, so it is not
    blank, and a white bar along the top."""

    def __init__(self):
        w, h = WIDTH * SCALE, HEIGHT * SCALE
        self.pixels = [[(200 + (x * 7 + y * 3) % 40,) * 3 for x in range(w)] for y in range(h)]
        self.fill(0, 0, WIDTH, 44, (255, 255, 255))
        self.controls = []
        self.bars = None
        self.marks = []  # "# state ..." and "# rows N" lines

    def row(self, which, y, h, reachable=True, x=0, w=WIDTH):
        """A list's first or last row, as the tour measures it."""
        self.controls.append(("row", which, x, y, w, h, reachable))

    def fill(self, x, y, w, h, rgb):
        for py in range(int(y * SCALE), int((y + h) * SCALE)):
            for px in range(int(x * SCALE), int((x + w) * SCALE)):
                if 0 <= py < len(self.pixels) and 0 <= px < len(self.pixels[0]):
                    self.pixels[py][px] = rgb

    def button(self, title, x, y, w, h, face, ink, reachable=True):
        self.fill(x, y, w, h, face)
        self.fill(x + w / 4, y + h / 3, w / 2, h / 3, ink)  # where the title's letters go
        self.controls.append(("Button", title, x, y, w, h, reachable))

    def text(self, title, x, y, w, h, background, ink, edge=(0.5,)):
        """A text's box: strokes of solid ink two pixels wide every eight
        pixels, each edged on both sides by pixels blended with the
        background as a glyph's anti-aliasing leaves them (shares of ink in
        `edge`, nearest the stroke last)."""
        self.fill(x, y, w, h, background)

        def blend(share):
            return tuple(round(i * share + b * (1 - share)) for i, b in zip(ink, background))

        top, bottom = int((y + h * 0.2) * SCALE), int((y + h * 0.8) * SCALE)
        for left in range(int(x * SCALE) + len(edge), int((x + w) * SCALE) - 2 - len(edge), 8 + 2 * len(edge)):
            shades = [blend(share) for share in edge] + [ink, ink] + [blend(share) for share in reversed(edge)]
            for py in range(top, bottom):
                for i, rgb in enumerate(shades):
                    self.pixels[py][left - len(edge) + i] = rgb
        self.controls.append(("text", title, x, y, w, h, True))

    def save(self, folder, name):
        write_png(os.path.join(folder, name), self.pixels)
        with open(os.path.join(folder, name + ".controls"), "w", encoding="utf-8") as f:
            f.write("# screen %d %d\n" % (WIDTH, HEIGHT))
            if self.bars is not None:
                f.write("# bars %g %g\n" % self.bars)
            for mark in self.marks:
                f.write("# %s\n" % mark)
            for kind, title, x, y, w, h, reachable in self.controls:
                f.write("%s\t%s\t%g\t%g\t%g\t%g\t%d\n" % (kind, title, x, y, w, h, 1 if reachable else 0))
        with open(os.path.join(folder, "index.txt"), "a") as f:
            f.write(name + "\n")


class CheckSnapshotsTest(unittest.TestCase):
    def check(self, screen):
        with tempfile.TemporaryDirectory() as folder:
            screen.save(folder, "screen.png")
            listed, failures = check_snapshots.check_folder(folder)
            self.assertEqual(listed, ["screen.png"])
            return failures

    def assertOneFailure(self, failures, expected):
        """No failure when `expected` is None, else exactly one that says it."""
        if expected is None:
            self.assertEqual(failures, [])
        else:
            self.assertEqual(len(failures), 1, failures)
            self.assertIn(expected, failures[0])

    def test_visible_reachable_controls_pass(self):
        screen = Screen()
        screen.button("返回", 8, 7, 44, 30, (255, 255, 255), (46, 182, 170))  # green title on the bar
        screen.button("立即更新", 20, 70, 120, 36, (46, 182, 170), (255, 255, 255))
        self.assertEqual(self.check(screen), [])

    def test_each_unusable_control_is_named(self):
        cases = [
            ("a white button with a white title on a white bar",
             lambda s: s.button("完成", 100, 7, 50, 30, (255, 255, 255), (255, 255, 255)),
             "nothing of it shows"),
            ("a button below the screen",
             lambda s: s.button("稍后更新", 20, HEIGHT + 10, 120, 36, (46, 182, 170), (255, 255, 255)),
             "off the screen"),
            ("a button cut by the bottom edge",
             lambda s: s.button("稍后更新", 20, HEIGHT - 20, 120, 36, (46, 182, 170), (255, 255, 255)),
             "off the screen"),
            ("a button under a view in front of it",
             lambda s: s.button("续借", 20, 60, 120, 36, (46, 182, 170), (255, 255, 255), reachable=False),
             "lands on something else"),
        ]
        for name, plant, expected in cases:
            with self.subTest(name):
                screen = Screen()
                screen.button("返回", 8, 7, 44, 30, (255, 255, 255), (46, 182, 170))
                plant(screen)
                failures = self.check(screen)
                self.assertEqual(len(failures), 1, failures)
                self.assertIn(expected, failures[0])
                self.assertIn(screen.controls[-1][1], failures[0])

    def test_rows_must_lie_between_the_bars(self):
        # The bar along the top ends at 44; a tab bar would start at 100.
        cases = [
            ("rows between the bars", [("first", 44, 30, True), ("last", 70, 30, True)], None),
            ("a first row under the top bar", [("first", 0, 30, True), ("last", 70, 30, True)],
             "starts under the top bar"),
            ("a last row under the tab bar", [("first", 44, 30, True), ("last", 90, 30, True)],
             "ends under the bottom bar"),
            ("a last row past the screen", [("first", 44, 30, True), ("last", HEIGHT - 10, 30, True)],
             "ends under the bottom bar"),
            ("a row a tap does not reach", [("first", 44, 30, False), ("last", 70, 30, True)],
             "lands on something else"),
        ]
        for name, rows, expected in cases:
            with self.subTest(name):
                screen = Screen()
                screen.bars = (44, 100)
                for which, y, h, reachable in rows:
                    screen.row(which, y, h, reachable)
                failures = self.check(screen)
                self.assertOneFailure(failures, expected)

    def test_rows_without_the_bars_line_fail(self):
        screen = Screen()
        screen.row("first", 44, 30)
        failures = self.check(screen)
        self.assertEqual(len(failures), 1, failures)
        self.assertIn("no bars line", failures[0])

    def test_a_list_started_offline_spans_the_screen(self):
        cases = [
            ("rows at full width", [(0, WIDTH)], None),
            ("rows squashed against the left edge", [(0, WIDTH / 3)], "not the screen's width"),
            ("rows moved off the left edge", [(40, WIDTH - 40)], "not the screen's width"),
            ("no rows at all", [], "no rows show"),
        ]
        for name, rows, expected in cases:
            with self.subTest(name):
                screen = Screen()
                screen.bars = (44, HEIGHT)
                screen.marks = ["full-width"]
                for which, (x, w) in zip(("first", "last"), rows):
                    screen.row(which, 50, 30, x=x, w=w)
                failures = self.check(screen)
                self.assertOneFailure(failures, expected)

    def test_offline_pictures_offer_a_retry_and_recovered_ones_show_rows(self):
        green, white = (46, 182, 170), (255, 255, 255)
        cases = [
            ("offline with its retry", ["state offline"], [("点击刷新", True)], None),
            ("offline after a failed answer", ["state offline"], [("重新加载", True)], None),
            ("offline with nothing to tap", ["state offline"], [], "no button to load it again"),
            ("offline with the retry covered", ["state offline"], [("点击刷新", False)], "no button to load it again"),
            ("recovered with rows", ["state recovered", "rows 10"], [], None),
            ("recovered without rows", ["state recovered", "rows 0"], [], "no rows show"),
            ("recovered, rows not counted", ["state recovered"], [], "no rows show"),
            ("recovered but still offering the retry", ["state recovered", "rows 3"], [("点击刷新", True)],
             "still shows"),
            ("no state: nothing asked", [], [], None),
        ]
        for name, marks, buttons, expected in cases:
            with self.subTest(name):
                screen = Screen()
                screen.marks = marks
                for title, reachable in buttons:
                    screen.button(title, 40, 60, 80, 25, white, green, reachable=reachable)
                failures = [f for f in self.check(screen) if "lands on something else" not in f]
                self.assertOneFailure(failures, expected)

    def test_text_contrast(self):
        white, cream = (255, 255, 255), (245, 239, 220)
        wide_edge = (0.2, 0.4, 0.6, 0.8)
        cases = [
            ("dark text on white", white, (50, 50, 50), (0.5,), None),
            ("white text on the green bar", (0x16, 0x80, 0x77), white, (0.5,), None),
            # 4.54:1 in its solid strokes; its blended edges are far weaker
            # and outnumber them four to one.
            ("grey at the limit with wide soft edges", white, (0x76, 0x76, 0x76), wide_edge, None),
            ("grey just under the limit", white, (0x80, 0x80, 0x80), wide_edge, "text contrast 3.9"),
            ("tan on cream", cream, (0xc8, 0xa8, 0x78), (0.5,), "less than 4.5:1"),
            ("faint text", white, (230, 230, 230), (0.5,), "text contrast 1.2"),
            ("white text on white", white, white, (0.5,), "does not show"),
        ]
        for name, background, ink, edge, expected in cases:
            with self.subTest(name):
                screen = Screen()
                screen.text("合计 12 本", 20, 60, 100, 20, background, ink, edge)
                failures = self.check(screen)
                self.assertOneFailure(failures, expected)
                if expected is not None:
                    self.assertIn("合计 12 本", failures[0])

    def test_bold_text_that_fills_most_of_its_box_is_measured_alike(self):
        # Ink outnumbering the background must not turn the rule around.
        screen = Screen()
        screen.fill(20, 60, 100, 20, (0x80, 0x80, 0x80))
        screen.fill(20, 60, 100, 4, (255, 255, 255))
        screen.controls.append(("text", "粗体", 20, 60, 100, 20, True))
        failures = self.check(screen)
        self.assertEqual(len(failures), 1, failures)
        self.assertIn("text contrast 3.9", failures[0])

    def test_known_colour_pairs_are_counted_apart(self):
        grey, tan, cream = (0x99, 0x99, 0x99), (0xc8, 0xa8, 0x78), (245, 239, 220)
        with tempfile.TemporaryDirectory() as folder:
            screen = Screen()
            screen.text("书架", 20, 50, 60, 20, (0xf9, 0xf9, 0xf9), grey)
            screen.text("笔记", 20, 80, 60, 20, cream, tan)
            screen.save(folder, "screen.png")
            known = os.path.join(folder, "known.txt")
            with open(known, "w", encoding="utf-8") as f:
                # A shade off, as a gradient measures it.
                f.write("# design colours waiting for a new palette\n#9c9b9d #f9f9f9 the tab bar's titles\n")
            sys.argv = ["check_snapshots.py", "--known", known, folder]
            self.assertEqual(check_snapshots.main(), 1, "the tan text is in no known pair")
            _, failures = check_snapshots.check_folder(folder)
            standing, matched = check_snapshots.split_known(failures, check_snapshots.read_known(known))
            self.assertEqual(len(matched), 1, failures)
            self.assertIn("书架", matched[0][0])
            self.assertEqual(len(standing), 1, standing)
            self.assertIn("笔记", standing[0])
            with open(known, "a", encoding="utf-8") as f:
                f.write("#c8a878 #f5efdc the note box\n")
            self.assertEqual(check_snapshots.main(), 0)

    def test_command_line_exit_status(self):
        screen = Screen()
        screen.button("完成", 100, 7, 50, 30, (255, 255, 255), (255, 255, 255))
        with tempfile.TemporaryDirectory() as folder:
            screen.save(folder, "screen.png")
            sys.argv = ["check_snapshots.py", folder]
            self.assertEqual(check_snapshots.main(), 1)


if __name__ == "__main__":
    unittest.main()
