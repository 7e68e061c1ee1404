#!/usr/bin/python3
"""sumgrid --reader through Orca: a whole game on a board of 3 x 3, played key by key in a VTE
terminal, with a speech server that only writes down what it is given.

    tests/reader/orca_game.py path/to/sumgrid

After each key the first thing Orca gives to speech, past its own echo of the key (the key's
name, the character the caret lands on), has to be the game's line for it, and nothing else may
follow it: no part of the screen read before or after the result. Prints each key with what was
spoken and after how many milliseconds. Exits 77 (skipped) when a package is missing.

The game is dealt from the seed "orca" on a 3 x 3 board, so its numbers are known:
04 08 01 / 10 06 03 / 07 02 05, from 1 to 10.
"""
import os
import re
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import orca_session  # noqa: E402

SKIP = 77

# The names Orca gives the keys it echoes.
ECHO = {"Return": "return", "Escape": "escape", "Page_Down": "page down", "Page_Up": "page up",
        "plus": "plus", "space": "space", "BackSpace": "backspace"}
ECHO.update({f"F{n}": f"F{n}" for n in range(1, 13)})

# (key, the line that has to be spoken first after it; None: nothing of the game's is due).
STEPS = [
    # A bar stopped at either end says so.
    ("Up", r"first line, main menu: BEGIN, 1 of 4"),
    ("Down", r"main menu: OPTIN, 2 of 4"),
    ("Return", r"options: LIMIT, 1 of 4"),
    ("Down", r"options: LOW BORDER, 2 of 4"),
    ("Down", r"options: VERTICAL, 3 of 4"),
    ("Return", r"VERTICAL 2"),
    ("plus", r"VERTICAL 3"),
    ("Escape", r"options: VERTICAL, 3 of 4"),
    ("Down", r"options: HORIZONTAL, 4 of 4"),
    ("Return", r"HORIZONTAL 2"),
    ("plus", r"HORIZONTAL 3"),
    ("Escape", r"options: HORIZONTAL, 4 of 4"),
    ("Down", r"last line, options: HORIZONTAL, 4 of 4"),
    ("Escape", r"main menu: BEGIN, 1 of 4"),
    ("Return", r"new board 3 x 3, numbers 1 to 10; level 3, found 0; purse 22; SEED orca"),
    ("Right", r"row 1 of 3, column 1 of 3, hidden; row 13 open of 13, column 21 open of 21"),
    ("Return", r"guess for row 1 column 1, numbers 1 to 10: type it, then Enter"),
    ("4", r"guess 4"),
    ("Return", r"right, 4; found 1; purse 27; 8 left: 1, 2, 3, 5, 6, 7, 8, 10"),
    ("Right", r"row 1 of 3, column 2 of 3, hidden; row 13 open of 13, column 16 open of 16"),
    ("Return", r"guess for row 1 column 2, numbers 1 to 10: type it, then Enter"),
    ("9", r"guess 9"),
    ("Return", r"wrong, not 9; purse 23"),
    # Out of range: the borders, and what to press.
    ("Return", r"guess for row 1 column 2, numbers 1 to 10: type it, then Enter"),
    ("Return", r"out of range: numbers 1 to 10 only; press a key"),
    ("space", r"guess for row 1 column 2, numbers 1 to 10: type it, then Enter"),
    ("8", r"guess 8"),
    ("Return", r"right, 8; found 2; purse \d+; 7 left: .*"),
    ("F6", r"purse \d+; level 3, round 0, found 2; numbers 1 to 10; NORMAL; SEED orca"),
    ("F7", r"row 1: 4 8 \?, open 13; column 2: 8 \? \?, open 16"),
    ("F4", r"open totals bought; purse \d+; rows \d+, \d+, \d+; columns \d+, \d+, \d+"),
    ("F1", r"revealed row \d column \d: \d+; purse \d+; 6 left: .*"),
    # A save confirmed, a load said with its board.
    ("F2", r"save the game: a name of up to 3 letters, Enter; Esc: no save"),
    ("x", r"name x"),
    ("Return", r"saved as x"),
    ("F3", r"load a game: its name, up to 3 letters, Enter; Esc: back"),
    ("x", r"name x"),
    ("Return", r"loaded x: 3 x 3, numbers 1 to 10; level 3, found 2; purse \d+"),
    ("Escape", r"solution shown; y: a new board for 20, n: the end; purse \d+"),
    ("F7", r"solution: row 1: 4 8 1; row 2: 10 6 3; row 3: 7 2 5"),
    ("n", r"game over; level 3, found 2; name for the NORMAL table, up to 6, Enter"),
    ("a", r"name a"),
    ("b", r"name ab"),
    ("Return", r"NORMAL table: 1 of 1, ab, found 2, \d+:\d\d, level 3; Left, Right: tables; Esc: out"),
    ("Right", r"HARD table: no results"),
    ("Escape", r"main menu: BEGIN, 1 of 4"),
]


def is_echo(key, spoken, line):
    """Whether Orca said this of the key itself: its name, the Shift it was typed with, the
    character under the caret after Left or Right. The menu's row under the bar is not one: the
    cursor stays on row 24 while a bar moves. Left: when the bar's first visit to a row widens
    that row's text, the caret's offset moves and Orca re-reads row 24 as it stands then, the
    old line behind the "~" that ends its reading as text."""
    if spoken.kind == "CHAR":
        return True
    if key in ("Up", "Down") and spoken.text.startswith("~"):
        return True
    return spoken.text.lower() in (ECHO.get(key, key).lower(), "left shift", "right shift")


# Keys after which Orca reads where the caret lands: the line's cursor stays at its end, and a
# braille display shows its tail.
CARET_KEYS = {"Up", "Down", "Left", "Right", "Home", "End", "Page_Up", "Page_Down"}
VISIBLE = re.compile(r"^(\d\d):(\d\d):(\d\d\.\d+) -\s+VISIBLE:  '(.*)', cursor=(\d+)$", re.M)


def braille_shown(log, start, end):
    """The part of a line Orca last gave the braille display between two times (seconds since
    the epoch), from its debug log; None when the log, written in blocks, has not reached `end`."""
    def day_seconds(t):
        lt = time.localtime(t)
        return lt.tm_hour * 3600 + lt.tm_min * 60 + lt.tm_sec + t % 1
    start, end = day_seconds(start), day_seconds(end)
    shown, reached = None, False
    for h, m, sec, text, cursor in VISIBLE.findall(log):
        at = int(h) * 3600 + int(m) * 60 + float(sec)
        if start <= at < end:
            shown = text
        reached = reached or at >= end
    return shown if reached else None


def main(argv):
    if len(argv) != 1:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    if os.path.realpath(sys.executable) != os.path.realpath("/usr/bin/python3"):
        os.execv("/usr/bin/python3", ["/usr/bin/python3", os.path.abspath(__file__)] + argv)
    if missing := orca_session.missing():
        print(f"SKIPPED: Orca's desktop needs the Debian packages {' '.join(missing)}")
        return SKIP
    program = os.path.abspath(argv[0])
    session = orca_session.OrcaSession([program, "--reader", "--seed", "orca"])
    faults, table, braille = [], [], []
    try:
        try:
            session.start()
        except orca_session.Busy as why:
            print(f"SKIPPED: {why}")
            return SKIP
        first = [s.text for s in session.spoken()]
        if not any(t.startswith("main menu: BEGIN, 1 of 4") for t in first):
            faults.append(f"the main menu's line was not spoken at the start: {first}")
        for key, line in STEPS:
            if (end := session.program_end()) is not None:
                faults.append(f"before {key}: the game ended, {end}")
                break
            if session.orca.poll() is not None:
                faults.append(f"before {key}: Orca ended, status {session.orca.returncode}")
                break
            said = session.key(key, quiet=0.8)
            table.append((key, said))
            rest = [(ms, s) for ms, s in said if not is_echo(key, s, line)]
            if rest and key not in CARET_KEYS and len(rest[0][1].text) > 40:
                braille.append((key, session.keys[-1][1], rest[0][1].text))
            if line is None:
                if rest:
                    faults.append(f"{key}: spoke {[s.text for _, s in rest]} where nothing was due")
                continue
            if not rest:
                faults.append(f"{key}: nothing spoken, wanted {line!r}")
            elif not re.fullmatch(line, rest[0][1].text):
                faults.append(f"{key}: first spoke {rest[0][1].text!r}, wanted {line!r}")
            elif len(rest) > 1:
                faults.append(f"{key}: spoke more after the line: {[s.text for _, s in rest[1:]]}")
            # A line stuck behind a read of the screen or a wait comes seconds late; the
            # milliseconds themselves are measured, not held to a figure here.
            elif rest[0][0] > 2000:
                faults.append(f"{key}: the line came {rest[0][0]} ms after the key")
        # A display of 40 cells or fewer (Orca's own, with none attached, has 32) shows the
        # line's head once it has been spoken, until the next key.
        log = session._read(session.orca_log)
        ends = [t for _, t in session.keys[1:]] + [time.time()]
        for i, (key, sent, text) in enumerate(braille):
            shown = braille_shown(log, sent, next(t for t in ends if t > sent))
            braille[i] = (key, shown)
            if shown is not None and not (len(shown.strip()) >= 20 and text.startswith(shown.rstrip())):
                faults.append(f"{key}: braille showed {shown!r} of {text!r}")
    finally:
        session.close()
    for key, said in table:
        print(f"{key:>9}: " + (" | ".join(f"{ms} ms {s.text}" for ms, s in said) or "(nothing)"))
    for key, shown in braille:
        print(f"{key:>9}: braille {shown!r}")
    for f in faults:
        print("FAULT:", f)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
