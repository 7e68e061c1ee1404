#!/usr/bin/env python3
"""sumgrid's files in a real terminal: games kept across a hang-up, a kill and Ctrl-C and
taken up again with --resume, a seeded game that goes on as its seed, two games cut off at once, the open totals after a hit, the
printed command pasted back, a quit while a result waits for the table's lock, writes over a
file-size limit, and NO_COLOR.

    tests/e2e/e2e_resume.py path/to/sumgrid

Same pane as e2e.py (80 x 25, its own tmux server, a fresh directory that is HOME and
XDG_DATA_HOME); the steps run in the order of STEPS and share the pane.
"""

import fcntl
import os
import re
import signal
import subprocess
import sys
import time

import e2e
from e2e import (Failure, board, enter_number, run_direct, shell_line, start_shell,
                 wait_main_menu, wait_play, wait_prompt, wait_status)

SAVE_SIZE = 1281
KEPT_SIZE = 5384  # the record, then the step, the hours, the screen and the run
KEPT_NAME = re.compile(r"resume-\d{8}T\d{6}\.\d{6}Z-\d+\.sav")
HINT = re.compile(r"sumgrid: (\d+) kept games? waits?; to play on with (?:it|the most recent): (.*)$")


def kept_files(pane, where=None):
    """The kept games' files, complete ones only, oldest first."""
    where = where or pane.data
    if not os.path.isdir(where):
        return []
    return sorted(os.path.join(where, n) for n in os.listdir(where)
                  if KEPT_NAME.fullmatch(n) and os.path.getsize(os.path.join(where, n)) == KEPT_SIZE)


def joined_lines(pane):
    """The pane's lines, with the ones the terminal wrapped joined again."""
    return pane.tmux("capture-pane", "-p", "-J").split("\n")


def clear_screen(pane):
    """Nothing on the pane's screen but the prompt, so that what is looked for is new."""
    e2e.wait_prompt(pane)
    pane.tmux("send-keys", "-R")
    pane.tmux("clear-history")
    pane.keys("Enter")
    pane.wait("a clear screen", lambda: [l.strip() for l in pane.lines() if l.strip()] == ["e2e$"])


def screen_rows(pane, target=None, rows=range(1, 22)):
    """The text of the play screen's rows (the clock's row left out)."""
    args = ["capture-pane", "-p", "-N"] + (["-t", target] if target else [])
    lines = pane.tmux(*args).split("\n")
    return [lines[r] if r < len(lines) else "" for r in rows]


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


def game_state(pane, target=None):
    """What a player sees of a game: numbers and looks of the cells (the cursor is a look),
    the purse, the found count, the level; of the pane's game, or of the window `target`."""
    if target is None:
        cells = pane.cells()
    else:
        cells = e2e.parse_capture(pane.tmux("capture-pane", "-p", "-e", "-N", "-t", target))
    text = lambda r, c, n: "".join(cell.ch for cell in cells[r][c:c + n])
    looks = [[(c.fg, c.bg, c.bold, c.blink) for c in cells[6 + r][5 + 4 * j:7 + 4 * j]]
             for r in range(2) for j in range(2)]
    return {"board": [[text(6 + r, 5 + 4 * j, 2) for j in range(2)] for r in range(2)], "looks": looks,
            "purse": text(0, 72, 3), "found": text(0, 50, 3), "level": text(22, 46, 8)}


def refresh_clock(pane):
    """The clock is drawn only when a key comes in, together with what the key did: the cursor
    goes right and back, and once it is seen back the clock on screen is the current one."""
    before = game_state(pane)["looks"]
    pane.keys("Right")
    pane.wait("the cursor to move right", lambda: game_state(pane)["looks"] != before)
    # The clock seen is the program's at some moment after this; a loaded machine may take
    # long to show it.
    pane.clock_asked_at = time.monotonic()
    pane.keys("Left")
    pane.wait("the cursor to come back", lambda: game_state(pane)["looks"] == before)


def select_first_cell(pane):
    """Right on a fresh board, and its screen seen: a clock snapshot taken before it would
    mistake that screen for the one the next key draws."""
    pane.keys("Right")
    pane.wait("the cursor on cell 0", lambda: game_state(pane)["looks"][0] != game_state(pane)["looks"][1])


def press_until(pane, what, test):
    """Presses a key without a command until test() holds, for a clock that has to move on:
    each press draws the clock again."""
    def pressed():
        pane.text("x")
        return test()
    pane.wait(what, pressed)


def note_game(pane):
    """Remembers the game as it stands just before the program is stopped."""
    refresh_clock(pane)
    wait_play(pane)
    pane.kept = game_state(pane)
    pane.kept_clock = clock_seconds(pane)
    pane.kept_at = pane.clock_asked_at


def wait_kept(pane, count, where=None):
    pane.wait(f"{count} kept games", lambda: len(kept_files(pane, where)) == count)
    pane.stopped_at = time.monotonic()  # the program has ended by now


def hint(pane, waiting):
    """The command the program printed to go on with the kept games, once it said that
    `waiting` of them wait."""
    found = []

    def printed():
        found[:] = [m.groups() for m in map(HINT.match, joined_lines(pane)) if m]
        return bool(found)
    pane.wait("the line on the kept games", printed)
    count, command = found[-1]
    if int(count) != waiting:
        raise Failure(f"{count} kept games said to wait, not {waiting}")
    return command.strip()


def expect_hint(pane, waiting=1, command=None):
    if not any("sumgrid: the game is kept in " + os.path.join(pane.data, "resume-") in l for l in joined_lines(pane)):
        raise Failure("no word of the kept game:\n" + "\n".join(joined_lines(pane)))
    got = hint(pane, waiting)
    want = command or f"{pane.program} --resume"
    if got != want:
        raise Failure(f"the command printed is {got!r}, not {want!r}")


PAUSE = 3.0  # seconds; a clock that counted it would pass the bound below from 2 on


def resume(pane, tag, pause=False):
    """--resume: the same game, its clock running on from the kept time. With `pause`, the
    program starts only PAUSE seconds after the last one ended: that time must not count.
    One pause is enough, as every way of keeping a game resumes through the same code."""
    if pause:
        time.sleep(max(0.0, pane.stopped_at + PAUSE - time.monotonic()))
    wait_prompt(pane)
    waiting = len(kept_files(pane))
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
    pane.wait("the kept game to be taken", lambda: len(kept_files(pane)) == waiting - 1)
    press_until(pane, "the clock to run on", lambda: clock_seconds(pane) > shown)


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
    for option in ("--resume", "--scores", "--no-mouse", "--dir", "XDG_DATA_HOME", "resume-*.sav"):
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
    enter_number(pane, 3)
    pane.wait("the guess to be paid for", lambda: pane.at(0, 72, 3) in ("018", "027"))
    pane.keys("Right")  # and on cell 1
    pane.wait("the cursor on cell 1", lambda: game_state(pane)["looks"][1] != game_state(pane)["looks"][2])
    pane.keys("F2")  # a save to be overwritten in vain later
    pane.wait_text(22, 0, "ИМЕ= ")
    pane.text("abc")
    pane.keys("Enter")
    saved = os.path.join(pane.data, "abc.sav")
    pane.wait("abc.sav", lambda: os.path.exists(saved) and os.path.getsize(saved) == SAVE_SIZE)
    press_until(pane, "a clock that is not at 00:00", lambda: clock_seconds(pane) >= 1)


def end_by(pane, sig, tag):
    """The game in play is ended by `sig`: it is kept, and the player told how to go on."""
    note_game(pane)
    before = len(kept_files(pane))
    os.kill(program_pid(pane), sig)
    wait_status(pane, tag, 128 + sig)
    wait_kept(pane, before + 1)
    expect_hint(pane)


def hang_up(pane):
    end_by(pane, signal.SIGHUP, "hup")


def resume_after_the_hang_up(pane):
    resume(pane, "term", pause=True)


def terminate(pane):
    end_by(pane, signal.SIGTERM, "term")


def resume_after_the_kill(pane):
    resume(pane, "intr")


def control_c(pane, tag="intr", where=None):
    """Ctrl-C in a game: it is kept."""
    note_game(pane)
    before = len(kept_files(pane, where))
    pane.keys("C-c")
    wait_prompt(pane)  # an interactive shell drops the rest of the line after Ctrl-C
    pane.text(f'echo "{tag}:$?"')
    pane.keys("Enter")
    wait_status(pane, tag, 128 + signal.SIGINT)
    wait_kept(pane, before + 1, where)


def control_c_keeps_the_game(pane):
    control_c(pane)
    expect_hint(pane)


def resume_after_control_c(pane):
    resume(pane, "end")


def a_second_resume_is_refused(pane):
    # The kept game is now running in the pane; its file is gone.
    r = run_direct(pane, "--resume", stdin=subprocess.DEVNULL)
    if r.returncode != 2 or "no game to resume" not in r.stderr:
        raise Failure(f"a second --resume: status {r.returncode}, {r.stderr!r}")
    if kept_files(pane):
        raise Failure(f"kept games left: {kept_files(pane)}")


def record_and_leave(pane, name, tag):
    """At the name prompt: the result goes in first place, then the program ends from the menu."""
    pane.text(name)
    pane.keys("Enter")
    pane.wait_text(4, 11, f"01 {name}")
    pane.keys("Enter")
    wait_main_menu(pane, 0)
    pane.keys("Escape")
    wait_status(pane, tag, 0)


def end_the_resumed_game(pane):
    e2e.give_up(pane)
    record_and_leave(pane, "Ann", "end")
    left = [n for n in os.listdir(pane.data) if n.startswith(("resume", ".resume"))]
    if left:
        raise Failure(f"a game that ended left {left}")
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


def hit(pane, value):
    """Right onto the next cell and its number, which the seed dealt there."""
    found = pane.at(0, 50, 3)
    pane.keys("Right")
    enter_number(pane, value)
    pane.wait(f"the hit of {value}", lambda: pane.at(0, 50, 3) != found)


def a_seeded_game_resumes_as_its_seed(pane):
    """Cut off on the seed's first board (1 4 / 2 3), resumed without --seed: the seed's second
    board (3 2 / 1 5) follows, under its label, and the result goes into the seed's table. The
    resumed run is recorded, and its recording verifies from the kept game it went on from."""
    wait_prompt(pane)
    shell_line(pane, f"'{pane.program}' --seed zebra", "seed")
    wait_main_menu(pane, 0)
    pane.keys("Enter")
    wait_play(pane)
    hit(pane, 1)
    end_by(pane, signal.SIGHUP, "seed")
    wait_prompt(pane)
    # A recording over the kept game itself is refused, and the game stays kept.
    kept = kept_files(pane)[-1]
    before = open(kept, "rb").read()
    r = run_direct(pane, "--resume", "--record", kept, stdin=subprocess.DEVNULL)
    if r.returncode != 2 or "a file the game keeps" not in r.stderr or open(kept, "rb").read() != before:
        raise Failure(f"--record over the kept game: status {r.returncode}, {r.stderr!r}")
    recording = os.path.join(pane.dir, "resumed.rec")
    shell_line(pane, f"'{pane.program}' --resume --record '{recording}'", "seeded")
    wait_play(pane)
    for value in (4, 2, 3):
        hit(pane, value)
    pane.wait("the seed's second board", lambda: pane.at(0, 50, 3) == "004" and pane.at(0, 5, 5) != "GONGR")
    wait_play(pane)
    if pane.at(24, 0, 10) != "SEED zebra":
        raise Failure(f"row 24 of the resumed seeded game: {pane.at(24, 0, 20)!r}")
    pane.keys("Escape")
    pane.wait_text(22, 20, "CONTINIUE    (y/n) ?")
    pane.wait("the solution", lambda: all(c != "00" for row in board(pane) for c in row))
    if [[int(c) for c in row] for row in board(pane)] != [[3, 2], [1, 5]]:
        raise Failure(f"the board after the resumed one: {board(pane)}, not the seed's second")
    pane.text("n")
    pane.wait_text(21, 0, "WRITE POINTS  ")
    record_and_leave(pane, "Zeb", "seeded")
    seeded = os.path.join(pane.data, "seeds", "zebra", "score0.dat")
    if not os.path.exists(seeded) or os.path.getsize(seeded) != 16:
        raise Failure("the resumed seeded game's result is not in the seed's table")
    if open(os.path.join(pane.data, "score0.dat"), "rb").read() != pane.table_before:
        raise Failure("the resumed seeded game's result went into the unseeded table")
    r = run_direct(pane, "--verify", recording)
    if r.returncode != 0 or "\nresume resume-" not in open(recording).read():
        raise Failure(f"--verify of the resumed run: status {r.returncode}, {r.stderr!r}")


def end_game_recording_nothing(pane, tag):
    """Gives the game up, records nothing, and ends the program from the main menu."""
    e2e.give_up(pane)
    pane.keys("Escape")  # no name
    pane.wait_text(22, 11, "PRESS A KEY")
    pane.keys("Escape")
    wait_main_menu(pane, 0)
    pane.keys("Escape")
    wait_status(pane, tag, 0)


def second_window(pane, name):
    """The program in a window of its own, beside the pane's; its target."""
    pane.tmux("new-window", "-d", "-n", name, "-c", pane.dir,
              f"env -i PATH={os.environ.get('PATH', '/usr/bin:/bin')} HOME={pane.dir} XDG_DATA_HOME={pane.dir} "
              f"LANG=C.UTF-8 TERM=xterm-256color ASAN_OPTIONS={os.environ.get('ASAN_OPTIONS', '')} "
              f"'{pane.program}'")
    target = ":" + name
    pane.wait(f"the menu in window {name}", lambda: pane.tmux("capture-pane", "-p", "-t", target).startswith("BEGIN"))
    return target


def two_games_cut_off_both_come_back(pane):
    """Two games run at once and both are cut off: both are kept, and come back one per
    --resume, the most recent first."""
    clear_screen(pane)
    shell_line(pane, f"'{pane.program}'", "one")
    wait_main_menu(pane, 0)
    pane.keys("Enter")
    wait_play(pane)
    select_first_cell(pane)
    refresh_clock(pane)
    first = (screen_rows(pane), game_state(pane))
    other = second_window(pane, "other")
    pane.tmux("send-keys", "-t", other, "Enter")
    pane.wait("a game in the other window", lambda: "RESERV=" in pane.tmux("capture-pane", "-p", "-t", other))
    pane.tmux("send-keys", "-t", other, "Right", "Right")

    def on_cell_1():
        looks = game_state(pane, other)["looks"]
        return looks[1] != looks[0] and looks[1] != looks[2]
    pane.wait("the cursor on cell 1 there", on_cell_1)
    pane.wait("the clock there", lambda: pane.tmux("display", "-p", "-t", other, "#{cursor_y} #{cursor_x}").split() == ["23", "69"])
    second = (screen_rows(pane, other), game_state(pane, other))
    os.kill(program_pid(pane), signal.SIGTERM)
    wait_status(pane, "one", 128 + signal.SIGTERM)
    wait_kept(pane, 1)
    os.kill(int(pane.tmux("display", "-p", "-t", other, "#{pane_pid}").strip()), signal.SIGHUP)
    wait_kept(pane, 2)

    for tag, game, waiting in (("two-a", second, 1), ("two-b", first, 0)):
        clear_screen(pane)
        shell_line(pane, f"'{pane.program}' --resume", tag)
        wait_play(pane)
        if (screen_rows(pane), game_state(pane)) != game:
            raise Failure(f"--resume brought back {game_state(pane)}\n" + "\n".join(screen_rows(pane))
                          + f"\nnot {game[1]}\n" + "\n".join(game[0]))
        end_game_recording_nothing(pane, tag)
        if waiting:
            got = hint(pane, waiting)
            if got != f"{pane.program} --resume":
                raise Failure(f"the command printed at the end is {got!r}")
        elif any(HINT.match(l) for l in joined_lines(pane)):
            raise Failure("kept games said to wait where none does")
    nothing_to_resume(pane)


def a_resume_after_a_hit_shows_the_same_open_totals(pane):
    """The open totals on screen do not follow a hit (only F4 buys fresh ones), and a game
    kept after a hit comes back with those on screen: no free F4."""
    clear_screen(pane)
    shell_line(pane, f"'{pane.program}'", "hit")
    wait_main_menu(pane, 0)
    pane.keys("Enter")
    wait_play(pane)
    pane.keys("Right")
    for number in range(1, 6):  # the numbers are 1 to 5: one of them is cell 0's
        purse = pane.at(0, 72, 3)
        enter_number(pane, number)
        pane.wait("the guess to be paid for", lambda: pane.at(0, 72, 3) != purse and pane.cursor() == (23, 69))
        if pane.at(0, 50, 3) == "001":
            break
    else:
        raise Failure("no hit in five guesses")
    totals = (pane.at(3, 0, 20), pane.at(6, 0, 3), pane.at(7, 0, 3))
    control_c(pane, "hit")
    clear_screen(pane)
    shell_line(pane, f"'{pane.program}' --resume", "hit-r")
    wait_play(pane)
    again = (pane.at(3, 0, 20), pane.at(6, 0, 3), pane.at(7, 0, 3))
    if again != totals or pane.at(0, 50, 3) != "001":
        raise Failure(f"open totals {again} after the resume, {totals} before; found {pane.at(0, 50, 3)}")
    end_game_recording_nothing(pane, "hit-r")


def begin_then_interrupt(pane, label, kept_dir):
    """From the main menu just started: a game begun, its first cell chosen, then Ctrl-C. The
    screen it had, and the command the last line printed to go on with it."""
    wait_main_menu(pane, 0)
    pane.keys("Enter")
    wait_play(pane)
    select_first_cell(pane)
    refresh_clock(pane)
    game = screen_rows(pane)
    control_c(pane, label, kept_dir)
    return game, hint(pane, 1)


def the_printed_hint_resumes_the_game(pane):
    """Started by a relative path with --dir, the command printed goes on with the game when it
    is pasted into the same shell."""
    bin_dir = os.path.join(pane.dir, "bin")
    os.makedirs(bin_dir, exist_ok=True)
    os.symlink(pane.program, os.path.join(bin_dir, "sumgrid"))
    kept_dir = os.path.join(pane.dir, "kept")
    os.makedirs(kept_dir)
    clear_screen(pane)
    pane.text("bin/sumgrid --dir kept")
    pane.keys("Enter")
    game, command = begin_then_interrupt(pane, "paste", kept_dir)
    if command != f"bin/sumgrid --dir {kept_dir} --resume":
        raise Failure(f"the command printed is {command!r}")
    clear_screen(pane)
    shell_line(pane, command, "pasted")
    wait_play(pane)
    if screen_rows(pane) != game:
        raise Failure("the pasted command brought back another game")
    end_game_recording_nothing(pane, "pasted")
    if os.listdir(kept_dir):
        raise Failure(f"left in the directory: {os.listdir(kept_dir)}")


def a_folder_named_with_control_bytes(pane):
    """A --dir whose name sets the window's title and clears the screen: the lines at the end
    name it quoted, so the title and the screen stay, and the printed command, pasted, still
    goes on with the game."""
    kept_dir = os.path.join(pane.dir, "odd", os.fsdecode(b"a\x1b]0;PWNED\x07\x1b[2Jb\x9b2J\xff"))
    os.makedirs(kept_dir)
    clear_screen(pane)
    # $'...' is bash's (and zsh's and ksh's), not the sh of the other steps.
    pane.text("bash --norc --noprofile")
    pane.keys("Enter")
    wait_prompt(pane)
    pane.text(f"d=$'{pane.dir}/odd/a\\e]0;PWNED\\a\\e[2Jb\\x9b2J\\xff'; echo before-the-game")
    pane.keys("Enter")
    pane.text(f"'{pane.program}' --dir \"$d\"")
    pane.keys("Enter")
    game, command = begin_then_interrupt(pane, "odd", kept_dir)
    if "\x1b" in command or "\x07" in command or "\\x1B]0;PWNED\\x07\\x1B[2Jb\\x9B2J\\xFF'" not in command:
        raise Failure(f"the command printed is {command!r}")
    if not any(line.startswith("before-the-game") for line in joined_lines(pane)):
        raise Failure("the screen was cleared:\n" + "\n".join(joined_lines(pane)))
    title = pane.tmux("display-message", "-p", "#{pane_title}").strip()
    if "PWNED" in title:
        raise Failure(f"the window's title became {title!r}")
    clear_screen(pane)
    shell_line(pane, command, "odd-pasted")
    wait_play(pane)
    if screen_rows(pane) != game:
        raise Failure("the pasted command brought back another game")
    end_game_recording_nothing(pane, "odd-pasted")
    pane.text("exit")
    pane.keys("Enter")
    wait_prompt(pane)


def a_quit_ends_a_wait_for_the_table(pane):
    """Another program holds the table's lock when the name is given: SIGTERM ends the wait at
    once, and the result is kept; --resume asks the name again and records it."""
    lock_path = os.path.join(pane.data, ".score0.dat.lock")
    with open(lock_path, "a") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        clear_screen(pane)
        shell_line(pane, f"'{pane.program}'", "lock")
        wait_main_menu(pane, 0)
        pane.keys("Enter")
        wait_play(pane)
        e2e.give_up(pane)
        pane.text("Wai")
        pane.keys("Enter")
        time.sleep(1)
        if pane.at(22, 11, 11) == "PRESS A KEY":
            raise Failure("the result did not wait for the lock")
        pid = program_pid(pane)
        sent = time.monotonic()
        os.kill(pid, signal.SIGTERM)
        pane.wait("the program to end", lambda: not os.path.exists(f"/proc/{pid}"))
        took = time.monotonic() - sent
        wait_status(pane, "lock", 128 + signal.SIGTERM)
        if took > 1.0:
            raise Failure(f"SIGTERM took {took:.2f} s to end a program waiting for the lock")
        print(f"# SIGTERM ended a program waiting for the lock in {took * 1000:.0f} ms")
        wait_kept(pane, 1)
    clear_screen(pane)
    shell_line(pane, f"'{pane.program}' --resume", "lock-r")
    pane.wait_text(21, 0, "WRITE POINTS  ")
    pane.text("Wai")
    pane.keys("Enter")
    pane.wait("the result in the table", lambda: any("Wai" in l for l in pane.lines()[4:21]))
    pane.keys("Escape")
    wait_main_menu(pane, 0)
    pane.keys("Escape")
    wait_status(pane, "lock-r", 0)
    if kept_files(pane):
        raise Failure("the recorded result is still kept")
    pane.table_before = open(os.path.join(pane.data, "score0.dat"), "rb").read()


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
    wait_kept(pane, 1)
    kept = kept_files(pane)
    r = run_direct(pane, "--resume", stdin=subprocess.DEVNULL)  # taken, but no terminal: given back
    if r.returncode != 2 or kept_files(pane) != kept:
        raise Failure(f"--resume without a terminal: status {r.returncode}, {r.stderr!r}, left {kept_files(pane)}")
    os.unlink(kept[0])


def a_refused_file_stays(pane):
    junk = b"not a game" * 10
    refused = os.path.join(pane.data, "resume.sav")  # the name of the first form
    with open(refused, "wb") as f:
        f.write(junk)
    r = run_direct(pane, "--resume", stdin=subprocess.DEVNULL)
    if r.returncode != 2 or "resume.sav" not in r.stderr:
        raise Failure(f"--resume of a bad file: status {r.returncode}, {r.stderr!r}")
    if open(refused, "rb").read() != junk:
        raise Failure("the refused file was changed")
    os.unlink(refused)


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
    # The result cannot be written: the message stays until a key.
    pane.wait("the message of the result", lambda: any("WRITE FILE !!!" in l for l in pane.lines()[21:24]))
    time.sleep(0.5)
    if pane.at(22, 11, 11) == "PRESS A KEY" or not pane.at(21, 0, 12) == "WRITE POINTS":
        raise Failure("the message of the result went without a key")
    pane.text("x")
    pane.wait_text(4, 11, "01 Ann")  # the table as it was
    if any("Zed" in l for l in pane.lines()):
        raise Failure("a result that could not be written is shown")
    pane.keys("Enter")
    wait_main_menu(pane, 0)
    pane.keys("Escape")
    wait_status(pane, "limit", 0)  # not 153: the limit did not kill it
    if not any("sumgrid: a game could not be kept in " + pane.data in l for l in joined_lines(pane)):
        raise Failure("no word that the result could not be kept either")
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
    control_c_keeps_the_game,
    resume_after_control_c,
    a_second_resume_is_refused,
    end_the_resumed_game,
    scores_on_standard_output,
    a_seeded_game_resumes_as_its_seed,
    two_games_cut_off_both_come_back,
    a_resume_after_a_hit_shows_the_same_open_totals,
    the_printed_hint_resumes_the_game,
    a_folder_named_with_control_bytes,
    a_quit_ends_a_wait_for_the_table,
    closed_window,
    a_refused_file_stays,
    writes_over_a_file_size_limit,
    no_colour,
]


if __name__ == "__main__":
    sys.exit(e2e.run_steps(STEPS, __doc__, socket_suffix="-resume"))
