#!/usr/bin/env python3
"""sumgrid --reader in a real terminal: a short game in a tmux pane of 80 x 25.

    tests/e2e/e2e_reader.py path/to/sumgrid

After every key row 24 has to say what the key did, and the cursor has to rest at the end of
that line (where a screen reader looks for new text), or, after a key that said nothing new, on
the focus: the game's own cursor in a prompt. The game is dealt from a seed, so its board is
known: 03 04 / 02 05.
"""

import re
import sys

import e2e
from e2e import Failure

SEED_LINE = "SEED e2e"


def expect(pane, key, line, cursor=None):
    """Types `key` (a tmux key name, or ("text", s) for literal text), then waits for row 24
    matching `line` (a regular expression, whole) and the cursor at `cursor`, or at the end of
    the line when that is None."""
    if isinstance(key, tuple):
        pane.text(key[1])
    elif key:
        pane.keys(key)
    pattern = re.compile(line)

    def there():
        text = pane.row(24).rstrip()
        return pattern.fullmatch(text) is not None and pane.cursor() == (cursor or (24, len(text)))
    pane.wait(f"after {key!r}: row 24 {line!r} and the cursor at {cursor or 'its end'}", there)


def start(pane):
    pane.start()
    pane.wait("the shell's prompt", lambda: "e2e$" in pane.row(0))
    e2e.shell_line(pane, f"'{pane.program}' --reader --seed e2e", "rc")
    expect(pane, None, r"main menu: BEGIN, 1 of 4; f5: help on every screen")


def menu(pane):
    expect(pane, "Down", r"main menu: OPTIN, 2 of 4")
    expect(pane, "Up", r"main menu: BEGIN, 1 of 4")


def play(pane):
    expect(pane, "Enter", r"new board 2 x 2, numbers 1 to 5; level 1, found 0; purse 22; " + SEED_LINE)
    expect(pane, "Right", r"row 1 of 2, column 1 of 2, hidden; row 7 open of 7, column 5 open of 5")
    expect(pane, "Right", r"row 1 of 2, column 2 of 2, hidden; row 7 open of 7, column 9 open of 9")
    # A field: what it wants, then each character; the line goes out with the cursor at its
    # end, then the cursor waits at the game's own place in the field.
    field = r"guess for row 1 column 2, numbers 1 to 5: type it, then Enter"
    expect(pane, "Enter", field)
    expect(pane, ("text", "3"), r"guess 3")
    expect(pane, "Enter", r"wrong, not 3; purse 18")
    expect(pane, "Enter", field)
    expect(pane, ("text", "4"), r"guess 4")
    expect(pane, "Enter", r"right, 4; found 1; purse 23; 3 left")
    expect(pane, "F1", r"revealed row [12] column [12]: [235]; purse 3; 2 left")
    expect(pane, "Left", r"row 1 of 2, column 1 of 2, (hidden|revealed 3); row 7 open of 7, column 5 open of 5")
    # Nothing but row 24 and the cursor is the mode's: the play screen is as without it.
    if pane.at(0, 65, 10) != "RESERV=003" or pane.at(6, 9, 2) != "04":
        raise Failure(f"the play screen shows {pane.row(0)!r}, {pane.row(6)!r}")


def the_end(pane):
    expect(pane, "Escape", r"solution shown; y: a new board for 20, n: the end; purse 3")
    expect(pane, "n", r"game over; level 1, found 1; name for the NORMAL table, up to 6, Enter")
    expect(pane, ("text", "a"), r"name a")
    expect(pane, ("text", "b"), r"name ab")
    expect(pane, "Enter", r"NORMAL table: 1 of 1, ab, found 1, 0:\d\d, level 1; Left, Right: tables; Esc: out")
    expect(pane, "Right", r"HARD table: no results")
    expect(pane, "Escape", r"main menu: BEGIN, 1 of 4")


def options(pane):
    expect(pane, "Down", r"main menu: OPTIN, 2 of 4")
    expect(pane, "Enter", r"options: LIMIT, 1 of 4")
    expect(pane, "Down", r"options: LOW BORDER, 2 of 4")
    expect(pane, "Down", r"options: VERTICAL, 3 of 4")
    expect(pane, "Enter", r"VERTICAL 2")
    expect(pane, "+", r"VERTICAL 3")
    expect(pane, "Escape", r"options: VERTICAL, 3 of 4")


def on_24_lines(pane):
    # The bottom row goes: the line takes the place of row 23.
    pane.resize(80, 24)
    pane.wait("the line on row 23", lambda: pane.row(23).rstrip() == "options: VERTICAL, 3 of 4")
    expect_23 = "options: HORIZONTAL, 4 of 4"
    pane.keys("Down")
    pane.wait("the next line on row 23", lambda: pane.row(23).rstrip() == expect_23
              and pane.cursor() == (23, len(expect_23)))
    pane.resize(80, 25)
    pane.keys("Escape")
    expect(pane, None, r"main menu: BEGIN, 1 of 4")
    pane.keys("Escape")
    e2e.wait_status(pane, "rc", 0)


STEPS = [start, menu, play, the_end, options, on_24_lines]


if __name__ == "__main__":
    sys.exit(e2e.run_steps(STEPS, __doc__, "-reader"))
