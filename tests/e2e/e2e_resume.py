#!/usr/bin/env python3
"""sumgrid's files in a real terminal: a game kept across a hang-up, a kill and Ctrl-C and
taken up again with --resume, writes over a file-size limit, and NO_COLOR.

    tests/e2e/e2e_resume.py path/to/sumgrid

Same pane as e2e.py (80 x 25, its own tmux server, a fresh directory that is HOME and
XDG_DATA_HOME); the steps run in the order of STEPS and share the pane.
"""

import os
import re
import signal
import subprocess
import sys
import time

import e2e
from e2e import (Failure, board, run_direct, shell_line, start_shell, wait_main_menu,
                 wait_play, wait_prompt, wait_status)

SAVE_SIZE = 1281


def resume_file(pane):
    return os.path.join(pane.data, "resume.sav")


def program_pid(pane):
    """The program running under the pane's shell."""
    shell = int(pane.tmux("display", "-p", "#{pane_pid}").strip())
    found = []

    def child():
        with open(f"/proc/{shell}/task/{shell}/children") as f:
            found[:] = [int(p) for p in f.read().split()]
        return len(found) == 1
    pane.wait("the program under the shell", child)
    return found[0]


def clock_seconds(pane):
    """The game clock on row 23 as seconds (minutes and seconds; no hour in these games)."""
    text = pane.at(23, 64, 5)
    m = re.fullmatch(r"(\d\d):(\d\d)", text)
    if not m:
        raise Failure(f"no clock at row 23 column 64: {text!r}")
    return int(m.group(1)) * 60 + int(m.group(2))


def game_state(pane):
    """What a player sees of a game: numbers and looks of the cells (the cursor is a look),
    the purse, the found count, the level."""
    cells = pane.cells()
    looks = [[(c.fg, c.bg, c.bold, c.blink) for c in cells[6 + r][5 + 4 * j:7 + 4 * j]]
             for r in range(2) for j in range(2)]
    return {"board": board(pane), "looks": looks, "purse": pane.at(0, 72, 3),
            "found": pane.at(0, 50, 3), "level": pane.at(22, 46, 8)}


def refresh_clock(pane):
    """A key without a command: the play loop comes round and draws the clock."""
    pane.text("x")
    time.sleep(0.2)
    pane.wait("the play screen", lambda: pane.cursor() == (23, 69))


def note_game(pane):
    """Remembers the game as it stands just before the program is stopped."""
    refresh_clock(pane)
    wait_play(pane)
    pane.kept = game_state(pane)
    pane.kept_clock = clock_seconds(pane)
    pane.kept_at = time.monotonic()


def wait_kept(pane):
    pane.wait("resume.sav", lambda: os.path.exists(resume_file(pane))
              and os.path.getsize(resume_file(pane)) == SAVE_SIZE)
    pane.stopped_at = time.monotonic()  # the program has ended by now


def expect_hint(pane):
    lines = pane.lines()
    if not (any("the game is kept in " + resume_file(pane) in l for l in lines)
            and any(l.strip() == "sumgrid: to play on with it: sumgrid --resume" for l in lines)):
        raise Failure("no word on how to go on with the kept game:\n" + "\n".join(lines))


def resume(pane, tag):
    """--resume: the same game, its clock running on from the kept time and not from the pause."""
    time.sleep(3)  # a pause while no program runs; it must not count
    shell_line(pane, f"'{pane.program}' --resume", tag)
    wait_play(pane)
    state = game_state(pane)
    if state != pane.kept:
        raise Failure(f"resumed {state}, kept {pane.kept}")
    shown = clock_seconds(pane)
    # At most the time from the note to the end of the program, and a second of rounding.
    most = pane.kept_clock + (pane.stopped_at - pane.kept_at) + 1
    if not pane.kept_clock <= shown <= most:
        raise Failure(f"clock {shown} s after the resume, {pane.kept_clock} s when stopped, at most {most:.1f}")
    pane.wait("resume.sav to be taken", lambda: not os.path.exists(resume_file(pane)))
    # And it runs on.
    time.sleep(1.2)
    refresh_clock(pane)
    pane.wait("the clock to run on", lambda: clock_seconds(pane) > shown)


# ---- steps ----------------------------------------------------------------------------------

def run_env(pane, args, **env):
    """The program without a terminal in an environment of its own (only PATH besides `env`)."""
    return subprocess.run([pane.program, *args], capture_output=True, text=True, timeout=30,
                          stdin=subprocess.DEVNULL, env={"PATH": os.environ.get("PATH", "/usr/bin:/bin"), **env})


def data_directory(pane):
    home = {"HOME": pane.dir}
    r = run_env(pane, ["--help"], **home)
    if f"Data directory in use: {pane.dir}/.local/share/sumgrid\n" not in r.stdout:
        raise Failure(f"--help with HOME only:\n{r.stdout}")
    r = run_env(pane, ["--help"], XDG_DATA_HOME="relative", **home)
    if f"Data directory in use: {pane.dir}/.local/share/sumgrid\n" not in r.stdout:
        raise Failure(f"--help with a relative XDG_DATA_HOME:\n{r.stdout}")
    r = run_env(pane, ["-d", "/", "--help"], **home)
    if "Data directory in use: /\n" not in r.stdout:
        raise Failure(f"--help with --dir:\n{r.stdout}")
    for option in ("--resume", "--scores", "--no-mouse", "--dir", "XDG_DATA_HOME", "resume.sav"):
        if option not in r.stdout:
            raise Failure(f"--help says nothing of {option}")
    # Where there is no directory, the program says so before it looks for a terminal.
    missing = os.path.join(pane.dir, "no-such-dir")
    a_file = os.path.join(pane.dir, "a-file")
    open(a_file, "w").close()
    for args, env, word in ((["--dir", missing], home, missing), (["-d", a_file], home, a_file),
                            ([], {}, "--dir"), (["--scores"], {}, "--dir")):
        r = run_env(pane, args, **env)
        if r.returncode != 2 or word not in r.stderr or r.stdout or len(r.stderr.splitlines()) != 1:
            raise Failure(f"{args} with {env}: status {r.returncode}, stderr {r.stderr!r}")
    os.unlink(a_file)
    r = run_env(pane, ["--scores"], **home)  # only reads: no table, no lock, no directory
    if r.returncode != 0 or r.stdout.count("no results yet") != 4:
        raise Failure(f"--scores before any game: status {r.returncode}, {r.stdout!r}")
    if os.path.exists(missing) or os.path.exists(os.path.join(pane.dir, ".local")):
        raise Failure("a directory was made without anything to write")


def output_that_cannot_be_written(pane):
    """A full disk under standard output is an error, not an empty success."""
    for args in (["--scores"], ["--help"], ["--version"]):
        with open("/dev/full", "w") as full:
            r = subprocess.run([pane.program, *args], stdout=full, stderr=subprocess.PIPE, text=True,
                               timeout=30, stdin=subprocess.DEVNULL,
                               env={"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": pane.dir})
        if r.returncode != 1 or "standard output" not in r.stderr:
            raise Failure(f"{args} into /dev/full: status {r.returncode}, stderr {r.stderr!r}")


def nothing_to_resume(pane):
    r = run_direct(pane, "--resume", stdin=subprocess.DEVNULL)
    if r.returncode != 2 or "no game to resume" not in r.stderr:
        raise Failure(f"--resume without a kept game: status {r.returncode}, {r.stderr!r}")


def play_a_little(pane):
    shell_line(pane, f"'{pane.program}'", "hup")
    wait_main_menu(pane, 0)
    pane.keys("Enter")
    wait_play(pane)
    pane.keys("Right")  # the cursor on cell 0
    pane.keys("Enter")
    pane.wait_text(22, 0, "NEW NUMBER=")
    pane.text("3")
    pane.keys("Enter")
    pane.wait("the guess to be paid for", lambda: pane.at(0, 72, 3) in ("018", "027"))
    pane.keys("Right")  # and on cell 1
    pane.wait("the cursor on cell 1", lambda: game_state(pane)["looks"][1] != game_state(pane)["looks"][2])
    pane.keys("F2")  # a save to be overwritten in vain later
    pane.wait_text(22, 0, "ИМЕ= ")
    pane.text("abc")
    pane.keys("Enter")
    saved = os.path.join(pane.data, "abc.sav")
    pane.wait("abc.sav", lambda: os.path.exists(saved) and os.path.getsize(saved) == SAVE_SIZE)
    time.sleep(1.1)  # a clock that is not at 00:00


def end_by(pane, sig, tag):
    """The game in play is ended by `sig`: it is kept, and the player told how to go on."""
    note_game(pane)
    os.kill(program_pid(pane), sig)
    wait_status(pane, tag, 128 + sig)
    wait_kept(pane)
    expect_hint(pane)


def hang_up(pane):
    end_by(pane, signal.SIGHUP, "hup")


def resume_after_the_hang_up(pane):
    resume(pane, "term")


def terminate(pane):
    end_by(pane, signal.SIGTERM, "term")


def resume_after_the_kill(pane):
    resume(pane, "intr")


def control_c(pane):
    note_game(pane)
    pane.keys("C-c")
    wait_prompt(pane)  # an interactive shell drops the rest of the line after Ctrl-C
    pane.text('echo "intr:$?"')
    pane.keys("Enter")
    wait_status(pane, "intr", 128 + signal.SIGINT)
    wait_kept(pane)
    expect_hint(pane)


def resume_after_control_c(pane):
    resume(pane, "end")


def a_second_resume_is_refused(pane):
    # The kept game is now running in the pane; its file is gone.
    r = run_direct(pane, "--resume", stdin=subprocess.DEVNULL)
    if r.returncode != 2 or "no game to resume" not in r.stderr:
        raise Failure(f"a second --resume: status {r.returncode}, {r.stderr!r}")


def end_the_resumed_game(pane):
    e2e.give_up(pane)
    pane.text("Ann")
    pane.keys("Enter")
    pane.wait_text(4, 11, "01 Ann")
    pane.keys("Enter")
    wait_main_menu(pane, 0)
    pane.keys("Escape")
    wait_status(pane, "end", 0)
    if os.path.exists(resume_file(pane)):
        raise Failure("a game that ended was kept")
    pane.table_before = open(os.path.join(pane.data, "score0.dat"), "rb").read()


def scores_on_standard_output(pane):
    # The one guess of play_a_little may have been a hit: found is 0 or 1.
    r = run_direct(pane, "--scores", stdin=subprocess.DEVNULL)
    lines = r.stdout.split("\n")
    if (r.returncode != 0 or lines[0] != "NORMAL" or lines[1] != "Place  Name     Found       Time  Level"
            or not re.fullmatch(r"    1  Ann  +[01]    0:\d\d:\d\d      1", lines[2])):
        raise Failure(f"--scores: status {r.returncode}, {r.stdout!r}")
    if "HARD\n  no results yet (no score1.dat)\n" not in r.stdout:
        raise Failure(f"--scores without a table: {r.stdout!r}")


def closed_window(pane):
    """The terminal goes away under the game: the window is closed."""
    pane.tmux("new-window", "-d", "-n", "doomed", "-c", pane.dir,
              f"env -i PATH={os.environ.get('PATH', '/usr/bin:/bin')} HOME={pane.dir} XDG_DATA_HOME={pane.dir} "
              f"LANG=C.UTF-8 TERM=xterm-256color ASAN_OPTIONS={os.environ.get('ASAN_OPTIONS', '')} "
              f"'{pane.program}'")
    target = ["-t", ":doomed"]
    pane.wait("the menu in the second window",
              lambda: pane.tmux("capture-pane", "-p", *target).startswith("BEGIN"))
    pane.tmux("send-keys", *target, "Enter")
    pane.wait("a game in the second window",
              lambda: "RESERV=" in pane.tmux("capture-pane", "-p", *target))
    pane.tmux("kill-window", *target)
    wait_kept(pane)
    r = run_direct(pane, "--resume", stdin=subprocess.DEVNULL)  # checked, but no terminal
    if r.returncode != 2 or not os.path.exists(resume_file(pane)):
        raise Failure(f"--resume without a terminal: status {r.returncode}, {r.stderr!r}")
    os.unlink(resume_file(pane))


def a_refused_file_stays(pane):
    junk = b"not a game" * 10
    with open(resume_file(pane), "wb") as f:
        f.write(junk)
    r = run_direct(pane, "--resume", stdin=subprocess.DEVNULL)
    if r.returncode != 2 or "resume.sav" not in r.stderr:
        raise Failure(f"--resume of a bad file: status {r.returncode}, {r.stderr!r}")
    if open(resume_file(pane), "rb").read() != junk:
        raise Failure("the refused file was changed")
    os.unlink(resume_file(pane))


def data_files(pane):
    return sorted(n for n in os.listdir(pane.data) if not n.endswith(".lock"))


def writes_over_a_file_size_limit(pane):
    saved = os.path.join(pane.data, "abc.sav")
    save_before = open(saved, "rb").read()
    files_before = data_files(pane)
    # sh runs the program in a child shell whose limit is 0 bytes: every write fails with EFBIG.
    shell_line(pane, f"(ulimit -f 0; '{pane.program}')", "limit")
    wait_main_menu(pane, 0)
    pane.keys("Enter")
    wait_play(pane)
    pane.keys("F2")
    pane.wait_text(22, 0, "ИМЕ= ")
    pane.text("abc")
    pane.keys("Enter")
    # The status panel, drawn again, covers the start of the message.
    pane.wait("the write message", lambda: any("WRITE FILE !!!" in l for l in pane.lines()))
    pane.wait("play to go on", lambda: pane.at(21, 0, 15).strip() == "" and pane.cursor() == (23, 69))
    e2e.give_up(pane)
    pane.text("Zed")
    pane.keys("Enter")
    pane.wait_text(4, 11, "01 Ann")  # the table as it was
    if any("Zed" in l for l in pane.lines()):
        raise Failure("a result that could not be written is shown")
    pane.keys("Enter")
    wait_main_menu(pane, 0)
    pane.keys("Escape")
    wait_status(pane, "limit", 0)  # not 153: the limit did not kill it
    if open(saved, "rb").read() != save_before:
        raise Failure("the old save was changed")
    if open(os.path.join(pane.data, "score0.dat"), "rb").read() != pane.table_before:
        raise Failure("the old table was changed")
    if data_files(pane) != files_before:
        raise Failure(f"files after the failed writes: {data_files(pane)}, before: {files_before}")


SGR = re.compile(r"\x1b\[([0-9;:]*)m")


def colour_codes(data):
    """The colour parameters (30-49, 90-107) of every SGR sequence in `data`."""
    found = set()
    for m in SGR.finditer(data):
        for p in re.split("[;:]", m.group(1)):
            if p and (30 <= int(p) <= 49 or 90 <= int(p) <= 107):
                found.add(int(p))
    return found


def looks(pane, r):
    """The video attributes (bold, blink, reverse; colour numbers too) of each cell of row r."""
    line = pane.tmux("capture-pane", "-p", "-e", "-N", "-S", str(r), "-E", str(r)).rstrip("\n")
    active, out, pos = set(), [], 0
    while pos < len(line):
        m = SGR.match(line, pos)
        if m:
            for p in [int(p) if p else 0 for p in re.split("[;:]", m.group(1))] or [0]:
                if p == 0:
                    active = set()
                elif p in (22, 25, 27):
                    active.discard({22: 1, 25: 5, 27: 7}[p])
                else:
                    active.add(p)
            pos = m.end()
            continue
        out.append(frozenset(active))
        pos += 1
    return out


def no_colour(pane):
    log = os.path.join(pane.dir, "bytes.log")
    pane.tmux("pipe-pane", "-o", f"cat >> '{log}'")
    shell_line(pane, f"NO_COLOR=1 '{pane.program}'", "mono")
    wait_main_menu_mono = lambda: pane.at(0, 0, 6) == "BEGIN " and pane.cursor() == (4, 0)
    pane.wait("the main menu", wait_main_menu_mono)
    bar, plain = looks(pane, 0)[0], looks(pane, 1)[0]
    if bar == plain:
        raise Failure(f"the bar looks like a plain line: {set(bar)}")
    pane.keys("Enter")
    wait_play(pane)
    pane.keys("Right")  # the cursor on cell 0
    pane.keys("F1")     # a revealed cell (1 to 3) in the look of found cells
    pane.wait("a revealed cell", lambda: [c for row in board(pane) for c in row][1:] != ["00"] * 3)
    cells = [looks(pane, 6 + r)[5 + 4 * j] for r in range(2) for j in range(2)]
    revealed = [i for i, c in enumerate([c for row in board(pane) for c in row]) if i and c != "00"]
    plain_cells = [cells[i] for i in (1, 2, 3) if i not in revealed]
    if len({cells[0], cells[revealed[0]], plain_cells[0]}) != 3:
        raise Failure(f"cursor {set(cells[0])}, found {set(cells[revealed[0]])}, open {set(plain_cells[0])}")
    e2e.give_up(pane)
    pane.keys("Escape")
    pane.wait_text(4, 11, "01 Ann")
    pane.keys("Escape")
    pane.wait("the main menu again", wait_main_menu_mono)
    pane.keys("Escape")
    wait_status(pane, "mono", 0)
    pane.tmux("pipe-pane")
    with open(log, "rb") as f:
        data = f.read().decode("utf-8", "replace")
    if "BEGIN" not in data:
        raise Failure("the program's output was not captured")
    if colour_codes(data):
        raise Failure(f"colour codes sent under NO_COLOR: {sorted(colour_codes(data))}")


STEPS = [
    data_directory,
    output_that_cannot_be_written,
    nothing_to_resume,
    start_shell,
    play_a_little,
    hang_up,
    resume_after_the_hang_up,
    terminate,
    resume_after_the_kill,
    control_c,
    resume_after_control_c,
    a_second_resume_is_refused,
    end_the_resumed_game,
    scores_on_standard_output,
    closed_window,
    a_refused_file_stays,
    writes_over_a_file_size_limit,
    no_colour,
]


if __name__ == "__main__":
    sys.exit(e2e.run_steps(STEPS, __doc__, socket_suffix="-resume"))
