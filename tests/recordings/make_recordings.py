#!/usr/bin/env python3
"""Plays the games of the recorded corpus in a tmux pane of 80 x 25 and records each with
--record, in a fresh data directory of its own. A game played on from a kept one is first
played without a recording until SIGHUP keeps it, then recorded with --resume.

    tests/recordings/make_recordings.py path/to/sumgrid [NAME...]

Run it again after a change that is meant to alter what the game shows: CTest replays every
recording here with --verify, and an old recording then fails. The seeded games type the
numbers their seed deals; should the dealing change, they still record, but no longer finish
their boards.
"""
import glob
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))

# tmux key names, and texts typed as they are ("t:...").
def guess(n):
    return ["Enter", f"t:{n}", "Enter"]


def solve(values):
    """Right onto each cell in turn and its number."""
    keys = []
    for v in values:
        keys += ["Right", *guess(v)]
    return keys


GAMES = {
    # Board 0 of the seed is 1 4 / 2 3, board 1 3 2 / 1 5.
    "seeded": (["--seed", "zebra"],
               ["Enter", "Right", *guess(1), "Right", *guess(4), "F1", "F4",
                "Right", *guess(2), "Right", *guess(3),
                "Right", *guess(4), *guess(3), "Escape", "t:n", "t:zeb", "Enter", "Escape",
                "Down", "Down", "Down", "Enter", "Right", "Left", "Escape", "Escape"]),
    "unseeded": ([],
                 ["Enter", "Right", *guess(2), "Right", *guess(3), "Left", "F4", "Escape", "t:n",
                  "t:uns", "Enter", "Escape", "Escape"]),
    "save_load": ([],
                  ["Enter", "Right", *guess(2), "F2", "t:sav", "Enter", "Right", *guess(3),
                   "F3", "t:zzz", "Enter", "Escape",
                   "F3", "t:sav", "Enter", "Escape", "t:n", "t:ld", "Enter", "Escape",
                   "Down", "Down", "Enter", "t:sav", "Enter", "Right", *guess(4), "Escape", "t:n",
                   "t:ld2", "Enter", "Escape", "Escape"]),
    # With --reader: row 24 and the cursor while the game waits are part of every screen; the
    # review keys F6 to F9 in play and F7 on the question.
    "reader": (["--reader", "--seed", "zebra"],
               ["Down", "Enter", "Enter", "t:+", "t:-", "Escape", "Down", "Down", "Enter", "t:-", "Escape",
                "Escape", "Enter", "Right", *guess(3), *guess(1), "F6", "F7", "F8", "F9", "Right", "F1", "Left",
                "Escape", "F7", "t:n", "t:rd", "Enter", "Right", "Escape", "Escape"]),
    # Boards 0 to 2 of the seed: 3 4 5 2, 1 2 4 5, 5 3 2 1; then a row more, and F1 and F4 until
    # the purse cannot pay for a guess.
    "grow_game_over": (["--seed", "corpus"],
                       ["Enter", *solve([3, 4, 5, 2]), *solve([1, 2, 4, 5]), *solve([5, 3, 2, 1]),
                        "t:v", "F1", "F1", "F1", "F1", "F4", "Right", *guess(1),
                        "t:grw", "Enter", "Escape", "Escape"]),
    # With --comfort, in a data folder that holds nothing yet: LOW BORDER says why it cannot
    # fall, the cursor moves by rows and to the ends, F5 shows the help, a second F1 the purse
    # cannot pay asks first, Backspace erases the field, and y asks before it ends the game.
    "comfort": (["--comfort", "--seed", "zebra"],
                ["Down", "Enter", "Down", "Enter", "t:-", "Escape", "Escape", "Escape",
                 "Enter", "Right", *guess(1), "Down", "Right", "Up", "End", "Home", "F5", "t:x",
                 "F1", "F1", "t:x", "Enter", "t:3", "BSpace", "Enter", "t:x", "t:1", "Enter",
                 "Escape", "t:y", "t:x", "t:n", "t:cmf", "BSpace", "t:x", "Enter", "Escape", "Escape"]),
}

# Played before the recorded run, which resumes what they kept: their options and keys.
BEFORE = {
    # Board 0 of the seed half solved, kept by SIGHUP; the resumed run solves it, guesses wrong
    # on board 1 and gives up, so the result goes into the seed's table.
    "resumed_seed": (["--seed", "zebra"], ["Enter", "Right", *guess(1), "Right", *guess(4)]),
}
GAMES["resumed_seed"] = (["--resume"],
                         ["Right", *guess(2), "Right", *guess(3), "Right", *guess(4), *guess(3), "Escape",
                          "t:n", "t:rsm", "Enter", "Escape", "Escape"])


def tmux(socket, *args):
    return subprocess.run(["tmux", "-L", socket, "-f", "/dev/null", *args], capture_output=True,
                          text=True, check=False).stdout


def play(socket, work, command, keys, ready="BEGIN"):
    """Starts `command` in a new tmux session and types `keys` once the screen shows `ready`."""
    tmux(socket, "new-session", "-d", "-x", "80", "-y", "25", "-c", work, command)
    tmux(socket, "set", "-sg", "escape-time", "0")
    deadline = time.time() + 10
    while ready not in tmux(socket, "capture-pane", "-p") and time.time() < deadline:
        time.sleep(0.05)
    for k in keys:
        if k.startswith("t:"):
            for ch in k[2:]:
                tmux(socket, "send-keys", "-l", ch)
                time.sleep(0.12)
        else:
            tmux(socket, "send-keys", k)
        time.sleep(0.25)


def keep_by_sighup(socket, work, command, keys):
    """Plays `keys`, then SIGHUP, and waits until the game is kept."""
    play(socket, work, command, keys)
    pid = int(tmux(socket, "display-message", "-p", "#{pane_pid}").strip())
    os.kill(pid, signal.SIGHUP)
    deadline = time.time() + 10
    while not glob.glob(os.path.join(work, "sumgrid", "resume-*.sav")) and time.time() < deadline:
        time.sleep(0.1)
    tmux(socket, "kill-server")


def record(program, name, options, keys):
    work = tempfile.mkdtemp(prefix="sumgrid-corpus-")
    socket = f"sumgrid-corpus-{os.getpid()}"
    out = os.path.join(work, name + ".rec")
    try:
        env = (f"env -i PATH={os.environ.get('PATH', '/usr/bin:/bin')} HOME={work} XDG_DATA_HOME={work} "
               f"LANG=C.UTF-8 TERM=xterm-256color")
        if name in BEFORE:
            before_options, before_keys = BEFORE[name]
            keep_by_sighup(socket, work, " ".join([env, program, *before_options]), before_keys)
        command = " ".join([env, program, "--record", out, *options])
        # A resumed game starts on its board, which names its seed.
        play(socket, work, command, keys, "SEED" if name in BEFORE else "BEGIN")
        deadline = time.time() + 10
        while not open(out).read().rstrip("\n").split("\n")[-1].startswith("end ") and time.time() < deadline:
            time.sleep(0.1)
        shutil.copy(out, os.path.join(HERE, name + ".rec"))
        print(f"{name}.rec: {os.path.getsize(out)} bytes")
    finally:
        tmux(socket, "kill-server")
        shutil.rmtree(work, ignore_errors=True)


def main():
    program = os.path.abspath(sys.argv[1])
    for name in sys.argv[2:] or GAMES:
        options, keys = GAMES[name]
        record(program, name, options, keys)


if __name__ == "__main__":
    main()
