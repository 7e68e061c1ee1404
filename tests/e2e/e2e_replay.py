#!/usr/bin/env python3
"""Recordings made in a real terminal, through tmux.

    tests/e2e/e2e_replay.py path/to/sumgrid

A seeded game is played with --record in the pane (keys, a click, a name), and the recording
is replayed with --verify; so is one that Ctrl-C ends, which keeps its game for --resume. It
is played back with --replay. A game recorded with --cast, and its replay cast, must be JSON
lines whose output, shown on a terminal of their own, ends on the screen the game last showed
(with asciinema cat where asciinema is installed).
"""

import json
import os
import shutil
import sys
import time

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
    # The replay shows the table for as long as it stood here: long enough for a poll of the
    # pane to see it on a busy machine.
    time.sleep(1.0)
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
    if not any(l.startswith("wrote resume-") and l.split()[1].endswith(".sav") for l in lines):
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
    # The first screen: the first key is ten times as far off as it was when recorded, on a
    # loaded machine longer than any wait here.
    e2e.wait_main_menu(pane, 0)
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


def cast_output(pane, name):
    """What the cast's events wrote, checked line by line as JSON: through asciinema cat where
    it is installed."""
    path = os.path.join(pane.dir, name)
    with open(path, encoding="utf-8") as f:
        lines = f.read().splitlines()
    header = json.loads(lines[0])
    palette = header.get("theme", {}).get("palette", "").split(":")
    if header.get("version") != 2 or (header.get("width"), header.get("height")) != (80, 25) or len(palette) != 16:
        raise Failure(f"{name}: header {header}")
    events = [json.loads(l) for l in lines[1:]]
    if not events or any(len(e) != 3 or e[1] != "o" for e in events):
        raise Failure(f"{name}: events {events[:3]}")
    if any(b[0] < a[0] for a, b in zip(events, events[1:])):
        raise Failure(f"{name}: the times go back")
    text = "".join(e[2] for e in events).encode()
    asciinema = shutil.which("asciinema")
    if not asciinema:
        print(f"# asciinema is not installed: {name} is checked as JSON only")
        return text
    # It wants a terminal of its own to read from, so it runs in a window of the pane's server.
    out, done = path + ".cat", path + ".done"
    pane.tmux("new-window", "-d", "-n", "cat-" + name.replace(".", "-"), "-c", pane.dir,
              f"env LANG=C.UTF-8 '{asciinema}' cat '{path}' > '{out}'; echo $? > '{done}'")
    pane.wait(f"asciinema cat {name}", lambda: os.path.exists(done) and open(done).read().strip() != "")
    with open(done) as f:
        status = f.read().strip()
    with open(out, "rb") as f:
        catted = f.read()
    if status != "0" or catted != text:
        raise Failure(f"asciinema cat {name}: status {status}, {len(catted)} bytes, not {len(text)}")
    return catted


def last_screen_of(pane, name, output):
    """The game's last screen as a terminal shows the output, up to where the program gave the
    screen back."""
    end = output.rfind(b"\x1b[?1049l")
    shown = os.path.join(pane.dir, name + ".out")
    with open(shown, "wb") as f:
        f.write(output[:end] if end >= 0 else output)
    window = "show-" + name.replace(".", "-")  # a "." would name a pane
    pane.tmux("new-window", "-d", "-n", window, "-c", pane.dir, f"cat '{shown}'; sleep 60")
    target = ["-t", f":{window}"]
    lines = lambda: pane.tmux("capture-pane", "-p", "-N", *target).split("\n")
    pane.wait(f"the output of {name}", lambda: lines()[0].startswith("BEGIN"))
    return [l.rstrip() for l in lines()[:25]]


def cast_a_game(pane):
    e2e.wait_prompt(pane)
    e2e.shell_line(pane, f"'{pane.program}' --record cast.rec --cast game.cast", "cast")
    e2e.wait_main_menu(pane, 0)
    pane.keys("Enter")
    e2e.wait_play(pane)
    pane.keys("Right", "F1")
    pane.wait("the revealed cell", lambda: pane.at(0, 72, 3) == "002")
    pane.keys("Escape")
    pane.wait("the question", lambda: "CONTINIUE" in pane.row(22))
    pane.text("n")
    pane.wait("the name prompt", lambda: "WRITE POINTS" in pane.row(21))
    pane.keys("Enter")
    pane.wait("the table", lambda: "PRESS A KEY" in pane.row(22))
    pane.keys("Escape")
    e2e.wait_main_menu(pane, 0)
    pane.keys("Down")
    e2e.wait_main_menu(pane, 1)
    live = [l.rstrip() for l in pane.lines()[:25]]
    pane.keys("Escape")
    e2e.wait_status(pane, "cast", 0)
    verify(pane, "cast.rec")
    recorded = last_screen_of(pane, "game.cast", cast_output(pane, "game.cast"))
    if recorded != live:
        raise Failure("the cast ends on another screen:\n" + "\n".join(recorded))

    # The replay's cast ends on the same screen.
    e2e.wait_prompt(pane)
    e2e.shell_line(pane, f"'{pane.program}' --replay cast.rec --speed 0 --cast replay.cast", "again")
    e2e.wait_status(pane, "again", 0)
    replayed = last_screen_of(pane, "replay.cast", cast_output(pane, "replay.cast"))
    if replayed != live:
        raise Failure("the replay's cast ends on another screen:\n" + "\n".join(replayed))


STEPS = [
    record_a_game,
    record_until_ctrl_c,
    replay_the_game,
    cast_a_game,
]


if __name__ == "__main__":
    sys.exit(e2e.run_steps(STEPS, __doc__, "-replay"))
