"""The benchmark's own arithmetic and answer parsing: python3 -m unittest discover -s bench"""

import os
import sys
import tempfile
import unittest

import bench

# A program that redraws a clock ("T" x 50) every half second and answers each key with "K" x 10.
TICKER = r"""
import os, select, time, tty
tty.setraw(0)
due = time.monotonic() + 0.5
while True:
    ready, _, _ = select.select([0], [], [], max(0, due - time.monotonic()))
    if ready:
        if os.read(0, 16) == b"q":
            break
        os.write(1, b"K" * 10)
    if time.monotonic() >= due:
        os.write(1, b"T" * 50)
        due += 0.5
"""


class Percentile(unittest.TestCase):
    def test_nearest_rank(self):
        rows = [  # (samples, p, expected)
            (range(1, 201), 99, 198),  # p99 of 200 keys leaves the two slowest out
            (range(1, 201), 50, 100),
            (range(200, 0, -1), 99, 198),  # order of arrival does not matter
            (range(1, 41), 99, 40),
            ([7], 99, 7),
        ]
        for samples, p, expected in rows:
            with self.subTest(n=len(samples), p=p):
                self.assertEqual(bench.percentile(list(samples), p), expected)


class PaletteOf(unittest.TestCase):
    def test_the_runs_palette_goes_to_the_floor_tool(self):
        rows = [  # (the variant's options, the palette paint_floor is given)
            (["--palette", "terminal"], "terminal"),
            (["--reader", "--palette=pc"], "pc"),
            (["--reader"], None),
            (["--palette"], None),
        ]
        for args, palette in rows:
            with self.subTest(args=args):
                self.assertEqual(bench.palette_of(args), palette)


class VisibleText(unittest.TestCase):
    def test_only_the_text_of_an_answer_is_left(self):
        rows = [  # (answer as a terminal gets it, text it puts on the screen)
            # nudoku on a given cell: the cursor moves, nothing is written
            (b"\x1b[H\x1b[2;4H\x1b[7;14H\x1b[22;46H\x1b[H\x1b[7;14H", b""),
            # nudoku on an empty cell: the digit, in colour, then back over it
            (b"\x1b[H\x1b[7;18H\x1b[36m6\x08\x1b[39m\x1b(B\x1b[m\x1b[22;46H", b"6"),
            # digits inside parameters and charset switches are not text
            (b"\x1b[23;0;0t\x1b(0x\x1b(B\x1b[?1049h\x1b[0;1m12", b"x12"),
            (b"\x1b]0;title 9\x07LEVEL\x1b[3C09", b"LEVEL09"),
            (b"\x1bOC\x1b=\x1b>", b""),
        ]
        for data, text in rows:
            with self.subTest(data=data):
                self.assertEqual(bench.visible_text(data), text)


class PeerBoardShown(unittest.TestCase):
    NOTICE = b"\x1b[H\x1b[2;4HGenerating puzzle..."
    BOARD = b"".join(b"\x1b[%d;6H%d\x1b[0;1m\x1b[32m x" % (5 + i, 1 + i % 9) for i in range(17))

    def test_the_board_must_follow_the_notice(self):
        rows = [
            (self.NOTICE, False),
            (self.NOTICE + self.BOARD[: len(self.BOARD) // 2], False),
            (self.BOARD + self.NOTICE, False),  # digits of the old board do not count
            (self.NOTICE + self.BOARD, True),
        ]
        for data, shown in rows:
            with self.subTest(len=len(data), shown=shown):
                self.assertEqual(bench.Nudoku.board_shown(data), shown)


class Moves(unittest.TestCase):
    """Every key of a move figure has to move the cursor: none may push against an end."""

    class Keys:
        def __init__(self):
            self.sent = []

        def arrow(self, name):
            return name

        def send(self, key, kind=None):
            self.sent.append(key)
            return b"x", 0.001

    def test_turns_at_both_ends(self):
        rows = [  # (count, reach, expected keys)
            (5, 1, ["down", "up", "down", "up", "down"]),
            (7, 3, ["down"] * 3 + ["up"] * 3 + ["down"]),
        ]
        for count, reach, expected in rows:
            with self.subTest(count=count, reach=reach):
                keys = self.Keys()
                sizes, waits = bench.moves(keys, keys, count, "down", "up", reach)
                self.assertEqual(keys.sent, expected)
                self.assertEqual(len(sizes), count)
                self.assertEqual(len(waits), count)


class Pacing(unittest.TestCase):
    def test_answers_never_take_in_a_redraw(self):
        with tempfile.TemporaryDirectory() as workdir:
            script = os.path.join(workdir, "ticker.py")
            with open(script, "w") as f:
                f.write(TICKER)
            s = bench.Session([sys.executable, script], workdir)
            try:
                s.until(b"T")
                rec = bench.Record()
                pacer = bench.Pacer(s, bench.idle(s, 1.6, rec, "play"), 0.03)
                self.assertAlmostEqual(pacer.period, 0.5, delta=0.05)
                sizes, waits = bench.moves(pacer, s, 20, "right", "left", 3)
                self.assertEqual(sizes, [10] * 20)
                self.assertNotIn(None, waits)
                s.key(b"q")
            finally:
                s.close()


if __name__ == "__main__":
    unittest.main()
