#!/usr/bin/env python3
"""A shared game watched in a real terminal: one pane plays with --share, others watch it with
--watch; the screens are compared after each key, a watcher stopped with SIGSTOP must not hold
the game up, a game that ends, however it ends, leaves nothing behind, and a game that starts
removes what killed games of its user left.

    tests/e2e/e2e_watch.py path/to/sumgrid

Each pane is 80 x 25 on its own tmux server (see e2e.py); all of them share one runtime
directory of their own, so that no other game of the user shows in the list.
"""

import os
import signal
import statistics
import struct
import subprocess
import sys
import tempfile
import time

import e2e
from e2e import Failure, shell_line, start_shell, wait_main_menu, wait_play, wait_status

RUNTIME = tempfile.mkdtemp(prefix="sumgrid-e2e-run-")
PLACE = os.path.join(RUNTIME, "sumgrid", "watch")
PLAYER = None  # the login name the list shows

os.chmod(RUNTIME, 0o700)


def command(pane, *args):
    quoted = " ".join(f"'{a}'" for a in args)
    return f"XDG_RUNTIME_DIR='{RUNTIME}' '{pane.program}' {quoted}"


def entries(place=PLACE):
    return sorted(n for n in os.listdir(place) if n.startswith("game-")) if os.path.isdir(place) else []


# The facts at the head of an entry (the layout of src/watch/entry.h), up to the player's name.
HEAD = struct.Struct("<Q8sIIIqQBBBBBBBBBB2x32s64s")


def facts(path):
    """What an entry says of its game, or why it cannot be read."""
    try:
        with open(path, "rb") as f:
            data = f.read()
    except OSError as e:
        return f"unreadable: {e}"
    if len(data) < HEAD.size + 8:
        return f"{len(data)} bytes"
    seq, _, version, pid, uid, began, started, *_rest, name, _ = HEAD.unpack_from(data)
    back = struct.unpack_from("<Q", data, len(data) - 8)[0]
    alive = os.path.exists(f"/proc/{pid}")
    return (f"version {version}, seq {seq}/{back}, pid {pid} ({'alive' if alive else 'gone'}), uid {uid}, "
            f"began {began}, started {started}, player {name.rstrip(bytes(1)).decode(errors='replace')!r}")


def game_pid():
    names = entries()
    if len(names) != 1:
        raise Failure(f"shared games {names}, not one")
    with open(os.path.join(PLACE, names[0]), "rb") as f:
        return HEAD.unpack_from(f.read(HEAD.size))[3]


def the_place():
    """Every entry a watcher of this user may look at, with what it says."""
    lines = []
    for place in (PLACE, f"/tmp/sumgrid-{os.getuid()}/watch"):
        names = entries(place)
        lines.append(f"{place}: {len(names)} entries")
        lines += [f"  {n}: {facts(os.path.join(place, n))}" for n in names]
    return "\n".join(lines)


def screen_of(pane):
    return "\n".join(f"{i:2}|{l}" for i, l in enumerate(pane.lines()[:25]))


def pane_pid(pane):
    """The program the pane runs (started with exec)."""
    return int(pane.tmux("display", "-p", "#{pane_pid}").strip())


def looks(pane):
    """What a player sees: every cell's character and colours (a blank's foreground shows
    nothing) and the cursor."""
    rows = e2e.parse_capture(pane.tmux("capture-pane", "-p", "-e", "-N"))[:25]
    cells = []
    for row in rows:
        row = [(c.ch, c.bg, c.blink, c.fg if c.ch != " " else None) for c in row]
        # tmux leaves out blanks at the end of a row drawn in the default colours: black
        while row and row[-1][0] == " " and row[-1][1] in (None, e2e.BLACK) and not row[-1][2]:
            row.pop()
        cells.append(tuple(row))
    return tuple(cells), pane.cursor()


def wait_same(player, watcher, timeout=e2e.TIMEOUT):
    try:
        watcher.wait("the watcher's screen to be the player's", lambda: looks(watcher) == looks(player), timeout)
    except Failure:
        raise Failure(f"the watcher's screen never became the player's.\nThe player's, cursor at {player.cursor()}:\n"
                      f"{screen_of(player)}\nThe watcher's, cursor at {watcher.cursor()}:\n{screen_of(watcher)}\n"
                      f"{the_place()}") from None


def key_and_follow(player, watcher, key, changes, delays):
    """Sends `key` to the player; once the player's screen has changed (`changes` says how
    it shows), the seconds until the watcher's shows the same."""
    before = looks(player)
    player.keys(key)
    try:
        player.wait(f"the player's screen after {key}", lambda: looks(player) != before and changes(), timeout=2)
    except Failure:
        # A key that changed nothing, or a change that came late on a loaded machine: either
        # way the watcher must come to show what the player shows, but no delay is known.
        wait_same(player, watcher)
        return
    seen = time.monotonic()
    wait_same(player, watcher)
    delays.append(time.monotonic() - seen)


def stale_entry(pid):
    """The entry a game of this user leaves when it is killed: whole and valid, of process
    `pid`, on a blank screen (the layout of src/watch/entry.h)."""
    head = HEAD.pack(1, b"SGWATCH\n", 2, pid, os.getuid(), int(time.time()), 0,
                     0, 1, 22, 0, 0, 3, 0, 0xFF, 0xFF, 0xFF, PLAYER.encode(), b"")
    return head + b"\x20\x07" * (80 * 25) + struct.pack("<Q", 1)


def share_clears_stale_entries(panes):
    """A game shared while no watcher looks removes what killed games of its user left."""
    player = panes[0]
    gone = subprocess.Popen(["true"])
    gone.wait()
    os.makedirs(PLACE, mode=0o700, exist_ok=True)
    os.chmod(os.path.dirname(PLACE), 0o700)
    stale = os.path.join(PLACE, f"game-{os.getuid()}-{gone.pid}")
    with open(stale, "wb") as f:
        f.write(stale_entry(gone.pid))
    shell_line(player, command(player, "--share"), "play")
    wait_main_menu(player, 0)
    if os.path.exists(stale) or len(entries()) != 1:
        raise Failure(f"shared games once the game shows: {entries()}, the stale one game-{os.getuid()}-{gone.pid}")


def list_shows_the_game(panes):
    player, watcher, _ = panes
    # With no shell between it and the terminal, so that a SIGSTOP below leaves it the terminal.
    watcher.text("exec env " + command(watcher, "--watch"))
    watcher.keys("Enter")
    watcher.wait("the list", lambda: watcher.at(0, 1, 34) == "sumgrid: games shared for watching")
    watcher.wait("the game in the list", lambda: watcher.at(3, 2, 1) == "1" and watcher.at(3, 4, len(PLAYER) + 1) == PLAYER + " ")
    # No clock before a game; the level, the purse and the class of a fresh run.
    if watcher.row(3).split()[2:5] != ["1", "22", "NORMAL"] or watcher.at(3, 25, 7).strip():
        raise Failure(f"the list shows {watcher.row(3)!r}")


def follows_every_key(panes):
    player, watcher, _ = panes
    watcher.keys("Enter")
    wait_same(player, watcher)
    delays = []
    for key in ("Down", "Down", "Up", "Up"):
        key_and_follow(player, watcher, key, lambda: True, delays)
    key_and_follow(player, watcher, "Enter", lambda: player.at(0, 11, 4) == "RUND", delays)
    wait_play(player)
    for key in ("Right", "Right", "Left", "Down", "1", "Enter", "F4", "Right", "2", "Enter"):
        key_and_follow(player, watcher, key, lambda: True, delays)
    ms = sorted(d * 1000 for d in delays)
    # Reported, not judged: a follower waits for nothing but its wakes (no timed look while it
    # follows), so a change it missed never shows and wait_same fails; how soon one shows is
    # the machine's load and tmux's polling.
    print(f"# watcher behind the player after a key: min {ms[0]:.0f} ms, median "
          f"{statistics.median(ms):.0f} ms, max {ms[-1]:.0f} ms over {len(ms)} keys (tmux polled)")


def late_watcher_sees_it_all(panes):
    player, _, late = panes
    shell_line(late, command(late, "--watch", PLAYER), "late")
    wait_same(player, late)


def list_shows_the_games_clock(panes):
    """The list's PLAYING is the clock on the player's screen, which moves on at each key."""
    player, _, late = panes
    late.keys("Escape")
    late.wait("the list", lambda: late.at(0, 1, 34) == "sumgrid: games shared for watching")
    for key in ("Right", "Left"):
        player.keys(key)
        clock = player.at(23, 62, 7).strip()
        late.wait(f"the clock {clock} in the list", lambda: late.at(3, 25, 7).strip() == player.at(23, 62, 7).strip())
    late.keys("1")
    wait_same(player, late)


def stopped_watcher_holds_nothing_up(panes):
    player, watcher, late = panes
    stopped = pane_pid(watcher)
    os.kill(stopped, signal.SIGSTOP)
    try:
        # The screen written while nobody reads it is far more than a pipe would hold.
        for key in ("Right", "3", "Enter", "Left", "4", "Enter", "F4") * 3:
            delays = []
            # the other watcher goes on following
            key_and_follow(player, late, key, lambda: True, delays)
    finally:
        os.kill(stopped, signal.SIGCONT)
    wait_same(player, watcher)  # caught up at once with the screen as it is now


def game_that_ends_is_told(panes):
    player, watcher, late = panes
    pid = game_pid()
    os.kill(pid, signal.SIGTERM)  # kept on the way out, as a hang-up would
    wait_status(player, "play", 128 + signal.SIGTERM)
    for w in (watcher, late):
        w.wait("word of the end", lambda: "game has ended or is no longer shared" in w.row(24))
    if entries():
        raise Failure(f"left behind: {entries()}")
    # Esc goes back to the list, q leaves it.
    watcher.keys("Escape")
    watcher.wait("the empty list", lambda: watcher.at(23, 1, 23) == "No game is shared now; ")
    watcher.keys("q")
    watcher.wait("the watcher to quit", lambda: watcher.tmux("has-session", check=False) == "" and
                 subprocess.run(["tmux", "-L", watcher.socket, "has-session"], capture_output=True).returncode != 0)


def killed_game_is_told_and_cleaned(panes):
    player, _, late = panes
    late.keys("Escape")
    late.wait("the empty list", lambda: late.at(23, 1, 23) == "No game is shared now; ")
    shell_line(player, command(player, "--share", "--seed", "zebra"), "seeded")
    wait_main_menu(player, 0)
    late.wait("the seeded game in the list", lambda: "SEED zebra" in late.row(3))
    late.keys("1")
    wait_same(player, late)
    stale = entries()
    os.kill(game_pid(), signal.SIGKILL)  # no way to say goodbye
    late.wait("word of the end", lambda: "game has ended" in late.row(24))
    late.keys("Escape")
    late.wait("the empty list", lambda: late.at(23, 1, 23) == "No game is shared now; ")
    if entries():
        raise Failure(f"a stale entry was not cleaned: {entries()}")
    # The terminal the killed game left raw is the shell's problem; a fresh game ends from its menu.
    # Typed on only once the shell has made it sane: a line typed while it is still raw has no end.
    player.text('stty sane; echo "sane:$?"')
    player.keys("C-j")  # Enter is no line end while the terminal is raw
    # (where the raw terminal put it: after the prompt, on the line the killed game left)
    player.wait("the line 'sane:0'", lambda: any(l.rstrip().endswith("sane:0") for l in player.lines()))
    shell_line(player, command(player, "--share"), "again")
    wait_main_menu(player, 0)
    if len(entries()) != 1 or entries() == stale:
        raise Failure(f"the new game's entry: {entries()}")
    player.keys("Escape")  # leaves the program from the main menu
    wait_status(player, "again", 0)
    if entries():
        raise Failure(f"left behind after a quit: {entries()}")
    late.keys("q")
    wait_status(late, "late", 0)


STEPS = [share_clears_stale_entries, list_shows_the_game, follows_every_key, late_watcher_sees_it_all,
         list_shows_the_games_clock, stopped_watcher_holds_nothing_up, game_that_ends_is_told, killed_game_is_told_and_cleaned]


def main():
    global PLAYER
    program = e2e.start_test(__doc__)
    if program is None:
        return 2
    import pwd
    PLAYER = pwd.getpwuid(os.getuid()).pw_name
    panes = [e2e.Pane(program) for _ in range(3)]
    for pane, name in zip(panes, ("player", "watcher", "late")):
        pane.socket += f"-watch-{name}"
    try:
        return e2e.report_steps(STEPS, panes, setup=lambda: [start_shell(pane) for pane in panes])
    finally:
        for pane in panes:
            pane.close()
        subprocess.run(["rm", "-rf", RUNTIME])

if __name__ == "__main__":
    sys.exit(main())
