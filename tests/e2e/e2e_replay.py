#!/usr/bin/env python3
"""Recordings made in a real terminal, through tmux.

    tests/e2e/e2e_replay.py path/to/sumgrid

A seeded game is played with --record in the pane (keys, a click, a name), and the recording
is replayed with --verify; so is one that Ctrl-C ends, which keeps its game for --resume.
"""

import os
import sys

import e2e
import e2e_input
from e2e import Failure


def verify(pane, name):
    r = e2e.run_direct(pane, "--verify", os.path.join(pane.dir, name))
    if r.returncode != 0 or "replayed as recorded" not in r.stdout:
        raise Failure(f"--verify {name}: status {r.returncode}, {r.stdout!r} {r.stderr!r}")
    with open(os.path.join(pane.dir, name)) as f:
        return f.read()


def record_a_game(pane):
    e2e.start_shell(pane)
    e2e.shell_line(pane, f"'{pane.program}' --record game.rec --seed e2e", "rec")
    e2e.wait_main_menu(pane, 0)
    pane.keys("Enter")
    e2e.wait_play(pane)
    pane.wait("the seed on the bottom row", lambda: pane.row(24).rstrip() == "SEED e2e")
    pane.keys("Right", "Enter")
    pane.wait("the number prompt", lambda: pane.at(22, 0, 11) == "NEW NUMBER=")
    pane.text("3")
    pane.keys("Enter")
    e2e.wait_play(pane)
    e2e_input.send_hex(pane, e2e_input.sgr_click(7, 9))
    pane.wait("the click's cell highlighted", lambda: any(c.bg == 9 or c.blink for c in pane.cells()[7][9:11]))
    pane.keys("Escape")
    pane.wait("the question", lambda: "CONTINIUE" in pane.row(22))
    pane.text("n")
    pane.wait("the name prompt", lambda: "WRITE POINTS" in pane.row(21))
    pane.text("e2e")
    pane.keys("Enter")
    pane.wait("the table", lambda: pane.row(4)[14:17] == "e2e")
    pane.keys("Escape")
    e2e.wait_main_menu(pane, 0)
    pane.keys("Escape")
    e2e.wait_status(pane, "rec", 0)
    text = verify(pane, "game.rec")
    for line in ("seed e2e", "terminal 80x25"):
        if line not in text.splitlines():
            raise Failure(f"no {line!r} in the header")
    if not any(l.startswith("mouse ") for l in text.splitlines()):
        raise Failure("the click is not in the recording")


def record_until_ctrl_c(pane):
    e2e.wait_prompt(pane)
    pane.text(f"'{pane.program}' --record cut.rec")
    pane.keys("Enter")
    e2e.wait_main_menu(pane, 0)
    pane.keys("Enter")
    e2e.wait_play(pane)
    pane.keys("C-c")
    pane.wait("the program to end", lambda: not pane.row(0).startswith("RUND") and
              any("to play on with it" in l for l in pane.lines()))
    text = verify(pane, "cut.rec")
    lines = text.splitlines()
    if not any(l.startswith("quit ") and l.split()[2] == "2" for l in lines):
        raise Failure("no quit by SIGINT in the recording")
    if not any(l.startswith("wrote resume.sav ") for l in lines):
        raise Failure("the kept game is not in the recording")


def replay_the_game(pane):
    # At its own pace: the table of the recorded game comes back, and the replay ends by itself.
    e2e.wait_prompt(pane)
    e2e.shell_line(pane, f"'{pane.program}' --replay game.rec", "play")
    pane.wait("the recorded game's table", lambda: pane.row(4)[14:17] == "e2e")
    e2e.wait_status(pane, "play", 0)
    # Esc ends it early; --speed 0 runs through without waiting.
    e2e.wait_prompt(pane)
    e2e.shell_line(pane, f"'{pane.program}' --replay game.rec --speed 0.1", "esc")
    e2e.wait_play(pane)
    pane.keys("Escape")
    e2e.wait_status(pane, "esc", 0)
    e2e.wait_prompt(pane)
    e2e.shell_line(pane, f"'{pane.program}' --replay game.rec --speed 0", "fast")
    e2e.wait_status(pane, "fast", 0)
    # A recording that went another way says where, once the terminal is back.
    with open(os.path.join(pane.dir, "game.rec")) as f:
        lines = f.read().splitlines(keepends=True)
    first_digit = next(i for i, l in enumerate(lines) if l.startswith("key ") and l.split()[2] == "33")
    w = lines[first_digit].split()
    w[2] = "34"
    lines[first_digit] = " ".join(w) + "\n"
    with open(os.path.join(pane.dir, "other.rec"), "w") as f:
        f.write("".join(lines))
    e2e.wait_prompt(pane)
    e2e.shell_line(pane, f"'{pane.program}' --replay other.rec --speed 0", "other")
    e2e.wait_status(pane, "other", 1)
    if not any("the replay went another way" in l for l in pane.lines()):
        raise Failure("no word of the difference")


STEPS = [
    record_a_game,
    record_until_ctrl_c,
    replay_the_game,
]


if __name__ == "__main__":
    sys.exit(e2e.run_steps(STEPS, __doc__, "-replay"))
