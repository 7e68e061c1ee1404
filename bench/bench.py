#!/usr/bin/env python3
"""sumgrid beside a peer ncurses game, both played in a pty by this script.

    make bench                                  # Release build, then this script
    bench/bench.py build/sumgrid                # 5 runs of each program, alternated
    bench/bench.py build/sumgrid --peer none    # sumgrid alone
    bench/bench.py build/sumgrid --runs 7 --idle 10 --out results.md
    bench/bench.py build/sumgrid --variant "--palette pc"   # one more column, with those options

The floor of each answer (the fewest bytes that draw the same change, with the cursor where the
game leaves it and with it on the selected cell or menu bar; where its search cannot reach, a
bound below them) comes from paint_floor, built with the tests (build-test/bench/paint_floor); instructions of the painter alone per cell move, repeatably: the difference of
    valgrind --tool=callgrind --toggle-collect='terminal::Painter::paint*' \
        build-rel/bench/paint_floor runs/run1.floor --repeat N move
for N = 11 and N = 1, over 10 times the count it prints, on a run kept with
    bench/bench.py build/sumgrid --keep-runs runs --peer none --runs 1
(build-rel: cmake -S . -B build-rel -DCMAKE_BUILD_TYPE=Release, then its target paint_floor;
the sanitized build-test counts far more.)

The peer is nudoku (sudoku with an arrow-key cursor, `sudo apt-get install nudoku`); when it is
not installed the script says so and measures sumgrid alone. Nothing is installed here.

Every run starts the program afresh in a pseudo-terminal of 80 x 25 (TERM=xterm-256color,
LANG=C.UTF-8) in a new temporary directory that is also its HOME and XDG_DATA_HOME; when the
program's --help lists --dir, that directory is passed too. The script plays the terminal: it
reads everything the program writes and sends arrow keys in the cursor-key mode the program
asked for. Runs alternate between the programs, so both see the same load on a shared machine.

How each figure is taken:
  - An answer is everything the program writes after a key until it has been quiet for the
    settle time (--settle); its latency runs from the write of the key to the read of its last
    byte, so the settle time itself is not in it. With --reader the settle time is at least
    90 ms, so that an answer holds row 24's line, which follows 50 ms after the key's own
    change: the bytes of a key are what the player's terminal gets for it at a typing pace,
    and its latency runs to the line's last byte.
  - In play sumgrid redraws its clock once a second. Keys are sent only in the part of each
    second that follows a clock redraw, so no answer picks up a redraw it did not cause.
  - Idle CPU is the on-CPU time of /proc/PID/task/*/schedstat over --idle seconds, as a share
    of one core; wake-ups are the voluntary context switches over the same window.
  - Board generation CPU is the schedstat delta from the key that asks for the board (BEGIN,
    or the peer's N) to the last byte of the board.
  - Peak memory is VmHWM at the end of a run; its private part is Private_Clean +
    Private_Dirty of smaps_rollup, and RssAnon beside it, each the largest of the samples taken
    along the run (library pages that no other process maps count as private too).
  - A crowd (--crowd N) is N copies of a program started one after the other, each in a pty of
    its own and left idle in play; its figure is the sum of their Pss (smaps_rollup), which
    shares each page among the processes that map it.
Per-run figures (idle, latency median and p99, memory, start-up) are shown as min / median /
max over the runs; per-event figures (bytes of an answer, boards) over all events of all runs,
with their count.
"""

import argparse
import copy
import fcntl
import os
import pty
import re
import select
import shlex
import shutil
import signal
import statistics
import struct
import subprocess
import sys
import tempfile
import termios
import time

COLS, ROWS = 80, 25
ENTER, ESC = b"\r", b"\x1b"
PEER = "/usr/games/nudoku"
READER_SETTLE = 0.09  # past the reading mode's 50 ms before row 24's line

# Escape sequences and control bytes, to see whether an answer put any text on the screen.
_SEQUENCE = re.compile(rb"\x1b(\[[0-?]*[ -/]*[@-~]|\][^\x07\x1b]*(\x07|\x1b\\)|[()*+O].|.)|[\x00-\x1f\x7f]",
                       re.S)
_CURSOR_KEYS = re.compile(rb"\x1b\[\?1([hl])")


def visible_text(data):
    """What an answer writes as text, without its escape sequences and control bytes."""
    return _SEQUENCE.sub(b"", data)


def percentile(values, p):
    """Nearest-rank percentile: p99 of 200 samples is the 198th smallest."""
    ordered = sorted(values)
    rank = max(1, -(-len(ordered) * p // 100))  # ceil without floats
    return ordered[int(rank) - 1]


class Gone(RuntimeError):
    """The program ended or stopped answering while the script drove it."""


class Session:
    """One program in a pty of 80 x 25, read by timestamped chunks."""

    def __init__(self, argv, workdir):
        self.workdir = workdir
        env = {k: v for k, v in os.environ.items() if k not in ("LINES", "COLUMNS", "ESCDELAY")}
        env.update(TERM="xterm-256color", LANG="C.UTF-8", LC_ALL="C.UTF-8", HOME=workdir,
                   XDG_DATA_HOME=os.path.join(workdir, ".local", "share"))
        self.started = time.monotonic()
        self.pid, self.fd = pty.fork()
        if self.pid == 0:
            try:
                # The size is set before exec so the program never sees another one.
                fcntl.ioctl(0, termios.TIOCSWINSZ, struct.pack("HHHH", ROWS, COLS, 0, 0))
                os.chdir(workdir)
                os.execve(argv[0], argv, env)
            finally:
                os._exit(127)
        self.out = bytearray()
        self.last_read = self.started
        self.app_cursor = False  # DECCKM: arrows as ESC O x instead of ESC [ x
        self.alive = True
        self.late = 0
        self.marks = []  # (kind, start, end) in self.out of each answer that is measured

    # -- reading ----------------------------------------------------------------------------
    def pump(self, timeout):
        """Reads one chunk if one comes within `timeout` seconds; returns it (b"" if none)."""
        if not self.alive:
            return b""
        r, _, _ = select.select([self.fd], [], [], max(0.0, timeout))
        if not r:
            return b""
        try:
            data = os.read(self.fd, 65536)
        except OSError:
            data = b""
        if not data:
            self.alive = False
            return b""
        self.last_read = time.monotonic()
        self.out += data
        for mode in _CURSOR_KEYS.findall(data):
            self.app_cursor = mode == b"h"
        return data

    def drain(self):
        """Takes whatever is already there; returns it."""
        got = bytearray()
        while chunk := self.pump(0):
            got += chunk
        return bytes(got)

    def quiet(self, settle):
        """Reads until nothing has come for `settle` seconds; returns the bytes read."""
        got = bytearray()
        while chunk := self.pump(settle):
            got += chunk
        return bytes(got)

    def until(self, needle, timeout=10.0):
        mark = len(self.out)
        end = time.monotonic() + timeout
        while needle not in self.out[mark:]:
            if not self.alive or time.monotonic() > end:
                raise Gone(f"{needle!r} did not come within {timeout} s")
            self.pump(end - time.monotonic())

    # -- keys -------------------------------------------------------------------------------
    def arrow(self, name):
        return (b"\x1bO" if self.app_cursor else b"\x1b[") + {"up": b"A", "down": b"B",
                                                             "right": b"C", "left": b"D"}[name]

    def answer(self, keys, settle, done=None, first_wait=2.0, done_wait=30.0, kind=None):
        """Sends `keys` and reads the whole answer: until `done`(bytes so far) holds, if given,
        and then until quiet for `settle`. Returns (bytes, seconds from the write to the last
        byte, or None when nothing came). An answer of a `kind` is marked for the floor."""
        self.late += len(self.drain())  # came after the last answer had settled
        mark = len(self.out)
        sent = time.monotonic()
        os.write(self.fd, keys)
        if done is not None:
            end = sent + done_wait
            while not done(self.out[mark:]):
                if not self.alive or time.monotonic() > end:
                    raise Gone(f"no full answer to {keys!r} within {done_wait} s")
                self.pump(end - time.monotonic())
        elif not self.pump(first_wait):
            if kind:
                self.marks.append((kind, mark, mark))
            return b"", None
        self.quiet(settle)
        if kind:
            self.marks.append((kind, mark, len(self.out)))
        return bytes(self.out[mark:]), self.last_read - sent

    def key(self, keys, settle=0.08, needle=None):
        """A key that only drives the program somewhere. A lone Esc gets a longer pause, so
        that the next key cannot be read as part of an Esc sequence."""
        if keys == ESC:
            settle = max(settle, 0.15)
        got, _ = self.answer(keys, settle, None if needle is None else lambda out: needle in out)
        return got

    # -- /proc ------------------------------------------------------------------------------
    def _tasks(self):
        try:
            return os.listdir(f"/proc/{self.pid}/task")
        except OSError as e:
            raise Gone(f"the program has gone: {e}")

    def cpu_ns(self):
        total = 0
        for tid in self._tasks():
            try:
                with open(f"/proc/{self.pid}/task/{tid}/schedstat") as f:
                    total += int(f.read().split()[0])
            except OSError:
                pass  # a thread that ended meanwhile
        return total

    def wakeups(self):
        total = 0
        for tid in self._tasks():
            try:
                with open(f"/proc/{self.pid}/task/{tid}/status") as f:
                    for line in f:
                        if line.startswith("voluntary_ctxt_switches:"):
                            total += int(line.split()[1])
            except OSError:
                pass
        return total

    def memory_kb(self):
        """(VmHWM, Private_Clean + Private_Dirty, RssAnon) in kB. The private part also holds
        pages of shared libraries that no other process has mapped; RssAnon is the heap and
        stacks alone."""
        fields = {}
        with open(f"/proc/{self.pid}/status") as f:
            for line in f:
                key, _, rest = line.partition(":")
                if key in ("VmHWM", "RssAnon"):
                    fields[key] = int(rest.split()[0])
        try:
            with open(f"/proc/{self.pid}/smaps_rollup") as f:
                private = sum(int(line.split()[1]) for line in f
                              if line.startswith(("Private_Clean:", "Private_Dirty:")))
        except OSError:
            private = None  # a kernel without smaps_rollup
        return fields.get("VmHWM"), private, fields.get("RssAnon")

    def pss_kb(self):
        with open(f"/proc/{self.pid}/smaps_rollup") as f:
            return next(int(line.split()[1]) for line in f if line.startswith("Pss:"))

    def kill(self):
        """Ends the program at once, for the crowd."""
        try:
            os.kill(self.pid, signal.SIGKILL)
            os.waitpid(self.pid, 0)
        except (OSError, ChildProcessError):
            pass
        os.close(self.fd)

    # -- end --------------------------------------------------------------------------------
    def close(self):
        """Waits for the program to end by itself, then ends it."""
        try:
            end = time.monotonic() + 2
            while not os.waitpid(self.pid, os.WNOHANG)[0]:
                if time.monotonic() > end:
                    print(f"  pid {self.pid} did not end by itself; killed", file=sys.stderr)
                    os.kill(self.pid, signal.SIGKILL)
                    os.waitpid(self.pid, 0)
                    break
                if not self.pump(0.05):  # keep reading so its last writes never block
                    time.sleep(0.01)
        except (OSError, ChildProcessError):
            pass
        os.close(self.fd)


class Record:
    """Samples by figure name: per-run values and per-event values alike are lists."""

    def __init__(self):
        self.samples = {}

    def add(self, name, value):
        if value is not None:
            self.samples.setdefault(name, []).append(value)

    def extend(self, name, values):
        for v in values:
            self.add(name, v)


# ---- measurements shared by both programs ------------------------------------------------

def idle(s, seconds, rec, prefix):
    """CPU, wake-ups and bytes while nobody types; returns the start times of the bursts of
    output that came by themselves (a clock), for the key pacing that follows."""
    s.quiet(0.3)
    cpu0, wake0, t0 = s.cpu_ns(), s.wakeups(), time.monotonic()
    sent, bursts, last = 0, [], float("-inf")
    while (now := time.monotonic()) < t0 + seconds:
        chunk = s.pump(t0 + seconds - now)
        if chunk:
            if s.last_read - last > 0.2:
                bursts.append(s.last_read)
            last = s.last_read
            sent += len(chunk)
    cpu1, wake1, wall = s.cpu_ns(), s.wakeups(), time.monotonic() - t0
    rec.add(prefix + "_cpu", (cpu1 - cpu0) / 1e9 / wall * 100)
    rec.add(prefix + "_wake", (wake1 - wake0) / wall)
    rec.add(prefix + "_bps", sent / wall)
    return bursts


class Pacer:
    """Sends keys only where no clock redraw can fall into their answers.

    From the redraws seen while idle it takes their period; before a batch of keys it waits
    for the next redraw and then sends keys until shortly before the one after it."""

    def __init__(self, s, bursts, settle):
        self.s, self.settle = s, settle
        gaps = [b - a for a, b in zip(bursts, bursts[1:])]
        self.period = statistics.median(gaps) if gaps else None
        self.until = 0.0

    def ready(self):
        if self.period is None:
            return
        # room for the answer and its settle time before the next redraw
        if time.monotonic() + 2 * self.settle + 0.1 < self.until:
            return
        s = self.s
        s.quiet(self.settle)
        if not s.pump(self.period + 0.5):
            self.period = None  # the redraws stopped: nothing left to avoid
            return
        tick = s.last_read
        s.quiet(self.settle)
        self.until = tick + self.period - 0.1

    def send(self, keys, kind=None):
        self.ready()
        return self.s.answer(keys, self.settle, kind=kind)


def moves(pacer, s, count, there, back, reach, kind=None):
    """`count` cursor moves that each move: `reach` steps towards `there`, then as many back.
    Returns (bytes per move, latency per move); a move that got no answer has latency None."""
    sizes, waits, pos, step = [], [], 0, there
    for _ in range(count):
        data, took = pacer.send(s.arrow(step), kind)
        sizes.append(len(data))
        waits.append(took)
        pos += 1 if step == there else -1
        if pos == reach:
            step = back
        elif pos == 0:
            step = there
    return sizes, waits


def latency_figures(rec, prefix, waits):
    answered = [w * 1000 for w in waits if w is not None]
    if len(answered) < len(waits):
        print(f"  {len(waits) - len(answered)} of {len(waits)} keys got no answer", file=sys.stderr)
    if answered:
        rec.add(prefix + "_lat_med", statistics.median(answered))
        rec.add(prefix + "_lat_p99", percentile(answered, 99))


def board(s, rec, keys, done, settle):
    """One new board: its bytes, key-to-last-byte time and CPU."""
    s.quiet(settle)
    cpu0 = s.cpu_ns()
    data, took = s.answer(keys, settle, done, kind="board")
    rec.add("board_cpu", (s.cpu_ns() - cpu0) / 1e6)
    rec.add("board_ms", took * 1000)
    rec.add("board_bytes", len(data))
    return data


def memory(s, rec, samples):
    """Peak resident memory at the end of a run, and the largest private and anonymous parts
    of the samples taken along it."""
    samples.append(s.memory_kb())
    rec.add("hwm", samples[-1][0])
    for i, name in ((1, "private"), (2, "anon")):
        values = [m[i] for m in samples if m[i] is not None]
        rec.add(name, max(values) if values else None)


def crowd(game, count, settle):
    """The summed Pss, in kB, of `count` copies of `game` idle in play."""
    sessions, dirs = [], []
    try:
        for _ in range(count):
            workdir = tempfile.mkdtemp(prefix=f"{game.prefix}-crowd-")
            dirs.append(workdir)
            s = Session(game.argv(workdir), workdir)
            sessions.append(s)
            game.to_play(s, settle)
        time.sleep(1.0)  # whatever they do once settled in is done by now
        for s in sessions:
            s.drain()
        return sum(s.pss_kb() for s in sessions)
    finally:
        for s in sessions:
            s.kill()
        for d in dirs:
            shutil.rmtree(d, ignore_errors=True)


# ---- sumgrid ----------------------------------------------------------------------------

class Sumgrid:
    prefix = "sumgrid"

    def __init__(self, program, opts, variant=""):
        self.program, self.opts = program, opts
        self.takes_dir = "--dir" in help_text(program)
        self.extra = shlex.split(variant)
        self.name = " ".join(["sumgrid"] + self.extra)

    def argv(self, workdir):
        return [self.program] + (["--dir", workdir] if self.takes_dir else []) + self.extra

    @staticmethod
    def to_play(s, settle):
        s.until(b"BEST RESUL")
        s.quiet(settle)
        s.key(ENTER, needle=b"RESERV=")

    def run(self, s, rec):
        o = self.opts
        if "--reader" in self.extra:
            # A key's answer in the reading mode ends with row 24's line, 50 ms after the rest:
            # what a player's terminal gets for a key at a typing pace is both.
            o = copy.copy(o)
            o.settle = max(o.settle, READER_SETTLE)
        mem = []

        def sample():
            mem.append(s.memory_kb())

        s.until(b"BEST RESUL")
        s.quiet(o.settle)
        rec.add("start_ms", (s.last_read - s.started) * 1000)
        rec.add("start_bytes", len(s.out))
        s.marks.append(("start", 0, len(s.out)))
        sample()

        bursts = idle(s, o.idle, rec, "menu")
        pacer = Pacer(s, bursts, o.settle)
        # From BEGIN: Down, Up, Down ... every press moves the bar.
        sizes, waits = moves(pacer, s, o.menu_keys, "down", "up", 1, "menu")
        rec.extend("menu_bytes", sizes)
        latency_figures(rec, "menu", waits)

        self.big_board_options(s)
        self.begin(s, rec, first=True)
        sample()

        bursts = idle(s, o.idle, rec, "play")
        pacer = Pacer(s, bursts, o.settle)
        rec.add("redraw_period", pacer.period)
        cells = 36
        # The first Right selects cell 0, then Right to the last cell and Left back to 0.
        first, took = pacer.send(s.arrow("right"), "move")
        sizes, waits = moves(pacer, s, o.keys - 1, "right", "left", cells - 1, "move")
        rec.extend("move_bytes", [len(first)] + sizes)
        latency_figures(rec, "move", [took] + waits)

        for i, number in enumerate((b"64", b"63", b"62")[:o.guesses]):  # a repeat is dropped
            total = 0
            for k in (ENTER, number[:1], number[1:], ENTER):
                pacer.ready()
                total += len(s.answer(k, o.settle, kind=f"guess{i}")[0])
            rec.add("guess_bytes", total)
        sample()

        for _ in range(o.boards - 1):
            self.end_game(s)
            self.begin(s, rec)
            sample()
        memory(s, rec, mem)
        self.end_game(s)
        s.key(ESC)  # Esc in the main menu ends the program
        if o.floor:
            floors(s, rec, o.floor, o.keep_runs, palette_of(self.extra))

    def big_board_options(self, s):
        """VERTICAL 6, HORIZONTAL 6 (the most the editors allow), LOW BORDER 1, LIMIT --limit."""
        o = self.opts
        up, down = s.arrow("up"), s.arrow("down")
        s.key(up * 3)
        s.key(down)
        s.key(ENTER, needle=b"HORIZONTAL")
        s.key(down * 2)
        s.key(ENTER)
        s.key(b"+" * 6)  # from 2; the editor stops at 6
        s.key(ESC)
        s.key(down)
        s.key(ENTER)
        s.key(b"+" * 6)
        s.key(ESC)
        s.key(up * 3)
        s.key(ENTER)
        # down to LOW BORDER + cells (37), then up to the limit
        s.key(b"-" * 99 + b"+" * (o.limit - 37))
        s.key(ESC)
        s.key(ESC)  # the main menu afresh, bar on BEGIN

    def begin(self, s, rec, first=False):
        data = board(s, rec, ENTER, lambda out: b"RESERV=" in out, self.opts.settle)
        shown = visible_text(data)
        # LEVEL 09 is the 6 x 6 board; the bottom row shows LOW BORDER and LIMIT
        if first and not (re.search(rb"LEVEL\s*09", shown)
                          and re.search(rb"01\s*%d" % self.opts.limit, shown)):
            raise Gone(f"the first board is not the 6 x 6 board of 1..{self.opts.limit}")

    def end_game(self, s):
        """Esc, "n", no name, leave the table: back in the main menu with the bar on BEGIN."""
        s.key(ESC, needle=b"(y/n)")
        s.key(b"n", needle="ИМЕ".encode())
        s.key(ESC)
        s.key(ESC)


def palette_of(args):
    """The --palette a run was given, for paint_floor to draw with the same pens."""
    for i, a in enumerate(args):
        if a == "--palette" and i + 1 < len(args):
            return args[i + 1]
        if a.startswith("--palette="):
            return a.split("=", 1)[1]
    return None


def floors(s, rec, tool, keep=None, palette=None):
    """The run's answers through paint_floor: the floor of each, and the painter's bytes and
    floor with the cursor on the selected cell (or the menu bar). Guesses are summed per guess.
    A floor the search cannot reach is a bound below the fewest bytes; they are counted."""
    s.drain()
    parts, at = [], 0
    for kind, start, end in s.marks:
        parts += [b"- %d\n" % (start - at), bytes(s.out[at:start]),
                  b"%s %d\n" % (kind.encode(), end - start), bytes(s.out[start:end])]
        at = end
    path = os.path.join(s.workdir, "run.floor")
    with open(path, "wb") as f:
        f.write(b"".join(parts))
    if keep:
        os.makedirs(keep, exist_ok=True)
        shutil.copy(path, os.path.join(keep, f"run{len(os.listdir(keep)) + 1}.floor"))
    done = subprocess.run([tool, path] + (["--palette", palette] if palette else []), capture_output=True,
                          text=True, timeout=600)
    if done.returncode != 0 or done.stderr:
        print(f"  paint_floor: {done.stderr.strip() or done.returncode}", file=sys.stderr)
    sums = {}
    for line in done.stdout.splitlines():
        kind, sent, painted, floor, focus, focus_floor, exact, focus_exact = line.split()
        rec.add("floor_bounds", int(exact == "0") + int(focus_exact == "0"))
        if int(floor) > int(sent) or int(focus_floor) > int(focus):
            rec.add("floor_above", 1)  # not a floor: the tool is wrong
        if kind.startswith("guess"):
            got = sums.setdefault(kind, [0, 0, 0, 0, 0])
            for i, v in enumerate((sent, painted, floor, focus, focus_floor)):
                got[i] = None if got[i] is None or v == "-" else got[i] + int(v)
            continue
        add_floor(rec, kind, sent, painted, floor, focus, focus_floor)
    for got in sums.values():
        add_floor(rec, "guess", *("-" if v is None else str(v) for v in got))


def add_floor(rec, kind, sent, painted, floor, focus, focus_floor):
    # The first screen also takes the terminal over, which the tool's painter does not.
    if int(painted) != int(sent) and kind != "start":
        rec.add("floor_mismatch", 1)  # the tool's painter is not the program's
    rec.add(kind + "_focus", int(focus))
    if floor != "-":
        rec.add(kind + "_floor", int(floor))
        if int(floor):
            rec.add(kind + "_ratio", int(sent) / int(floor))
    if focus_floor != "-":
        rec.add(kind + "_focus_floor", int(focus_floor))
        if int(focus_floor):
            rec.add(kind + "_focus_ratio", int(focus) / int(focus_floor))


# ---- nudoku -----------------------------------------------------------------------------

class Nudoku:
    name = prefix = "nudoku"

    @staticmethod
    def to_play(s, settle):
        s.until(b"Q - Quit")
        s.quiet(settle)

    def __init__(self, program, opts):
        self.program, self.opts = program, opts

    def argv(self, workdir):
        return [self.program]

    def run(self, s, rec):
        o = self.opts
        mem = []
        s.until(b"Q - Quit")
        s.quiet(o.settle)
        rec.add("start_ms", (s.last_read - s.started) * 1000)
        rec.add("start_bytes", len(s.out))
        mem.append(s.memory_kb())

        bursts = idle(s, o.idle, rec, "play")
        pacer = Pacer(s, bursts, o.settle)
        rec.add("redraw_period", pacer.period)
        # The cursor starts at the top left cell; along the top row and back.
        sizes, waits = moves(pacer, s, o.keys, "right", "left", 8)
        rec.extend("move_bytes", sizes)
        latency_figures(rec, "move", waits)

        self.digits(s, rec)
        mem.append(s.memory_kb())

        for _ in range(o.boards):
            board(s, rec, b"N", self.board_shown, o.settle)
            mem.append(s.memory_kb())
        memory(s, rec, mem)
        s.key(b"Q")

    @staticmethod
    def board_shown(out):
        """The notice, then the board: a puzzle has at least 17 given digits."""
        notice = out.find(b"Generating puzzle...")
        return notice >= 0 and sum(visible_text(out[notice + 20:]).count(d) for d in b"123456789") >= 17

    def digits(self, s, rec):
        """A digit typed into an empty cell, then taken out again with x. A given cell takes no
        digit and its answer shows no text: step on until one does."""
        o = self.opts
        for step in range(81):
            data, _ = s.answer(b"1", o.settle)
            if b"1" in visible_text(data):
                break
            s.key(s.arrow("right" if step % 18 < 8 else "left") if step % 9 != 8 else s.arrow("down"))
        else:
            raise Gone("no empty cell found")
        s.key(b"x")
        for _ in range(o.guesses):
            data, _ = s.answer(b"1", o.settle)
            rec.add("guess_bytes", len(data))
            s.key(b"x")


def help_text(program):
    """The program's --help, or "" when it has none: options are used only when listed."""
    try:
        done = subprocess.run([program, "--help"], stdin=subprocess.DEVNULL, capture_output=True,
                              timeout=5, text=True, errors="replace")
        return done.stdout + done.stderr if done.returncode == 0 else ""
    except (OSError, subprocess.TimeoutExpired):
        return ""


# ---- the table --------------------------------------------------------------------------

# (name, label, format, per run); per-event figures carry their count.
FIGURES = [
    ("start_ms", "start to first full screen, ms", "{:.1f}", True),
    ("start_bytes", "bytes of the first screen", "{:.0f}", True),
    ("move_bytes", "bytes: a cell move (one that moves the cursor)", "{:.0f}", False),
    ("menu_bytes", "bytes: a menu bar move", "{:.0f}", False),
    ("guess_bytes", "bytes: a guess (sumgrid: Enter, 2 digits, Enter; nudoku: a digit into an empty cell)",
     "{:.0f}", False),
    ("board_bytes", "bytes: a new board (sumgrid: BEGIN; nudoku: N)", "{:.0f}", False),
] + [row for kind, what in (("start", "the first screen"), ("move", "a cell move"), ("menu", "a menu bar move"),
                            ("guess", "a guess"), ("board", "a new board"))
     for row in (
         (kind + "_floor", f"bytes: {what}, the floor", "{:.0f}", False),
         (kind + "_ratio", f"bytes: {what}, sent / floor", "{:.2f}", False),
         (kind + "_focus", f"bytes: {what}, cursor on the focus", "{:.0f}", False),
         (kind + "_focus_floor", f"bytes: {what}, cursor on the focus, the floor", "{:.0f}", False),
         (kind + "_focus_ratio", f"bytes: {what}, cursor on the focus, painted / floor", "{:.2f}", False))] + [
    ("move_lat_med", "cell move, key to last byte, median of {keys}, ms", "{:.3f}", True),
    ("move_lat_p99", "cell move, key to last byte, p99 of {keys}, ms", "{:.3f}", True),
    ("menu_lat_med", "menu bar move, key to last byte, median of {menu_keys}, ms", "{:.3f}", True),
    ("board_ms", "new board, key to last byte, ms", "{:.2f}", False),
    ("board_cpu", "new board, CPU, ms", "{:.2f}", False),
    ("menu_cpu", "idle in the menu, CPU, % of a core", "{:.3f}", True),
    ("menu_wake", "idle in the menu, wake-ups a second", "{:.1f}", True),
    ("play_cpu", "idle in play, CPU, % of a core", "{:.3f}", True),
    ("play_wake", "idle in play, wake-ups a second", "{:.1f}", True),
    ("play_bps", "idle in play, bytes a second", "{:.1f}", True),
    ("hwm", "peak resident memory (VmHWM), kB", "{:.0f}", True),
    ("private", "private resident memory, Private_Clean + Private_Dirty (largest sample), kB",
     "{:.0f}", True),
    ("anon", "anonymous resident memory, RssAnon (largest sample), kB", "{:.0f}", True),
    ("crowd_pss", "{crowd} copies idle in play, Pss summed, MB", "{:.1f}", True),
]


def cell(values, fmt, per_run):
    if not values:
        return "n/a"
    text = " / ".join(fmt.format(v) for v in (min(values), statistics.median(values), max(values)))
    return text if per_run else f"{text} (n={len(values)})"


def table(records, opts, runs_done):
    names = list(records)
    head = "| figure | " + " | ".join(f"{n} min / median / max" for n in names) + " |"
    lines = [head, "|---" * (len(names) + 1) + "|"]
    for key, label, fmt, per_run in FIGURES:
        row = [cell(records[n].samples.get(key, []), fmt, per_run) for n in names]
        lines.append(f"| {label.format(**vars(opts))} | " + " | ".join(row) + " |")
    notes = [
        "",
        f"Runs: {', '.join(f'{n} {runs_done[n]}' for n in names)}, alternated; per-run figures "
        f"over the runs, per-event figures over all events (n). Settle {opts.settle * 1000:.0f} ms "
        f"(not in the latencies), idle windows {opts.idle:g} s. sumgrid plays a 6 x 6 board of "
        f"1..{opts.limit}.",
    ]
    notes.append("The floor is the fewest bytes that draw the same change (bench/paint_floor: every "
                 "drawing order, every cursor move the terminal takes, rewrites, erases and the shortest "
                 "pen changes); where the search cannot reach (a first screen, most new boards) it is a "
                 "bound below the fewest. On the focus the cursor ends on the selected cell or the menu "
                 "bar instead of where the game leaves it.")
    for n in names:
        bounds = sum(records[n].samples.get("floor_bounds", []))
        if bounds:
            notes.append(f"{n}: {bounds} floors are bounds, not the fewest bytes.")
        above = sum(records[n].samples.get("floor_above", []))
        if above:
            notes.append(f"{n}: {above} floors came out above the bytes sent: paint_floor is wrong there.")
        mismatched = sum(records[n].samples.get("floor_mismatch", []))
        if mismatched:
            notes.append(f"{n}: {mismatched} answers differ from what paint_floor's painter sends "
                         "(with --reader row 24 goes out in two steps; else the tool was built from "
                         "other sources).")
        late = sum(records[n].samples.get("late", []))
        notes.append(f"{n}: {late} bytes came after an answer had been taken as complete"
                     + (" (raise --settle if many do)." if late else "."))
        periods = records[n].samples.get("redraw_period", [])
        if periods:
            notes.append(f"{n} redrew by itself every {statistics.median(periods):.2f} s in play; "
                         "its keys there were sent between those redraws.")
        else:
            notes.append(f"{n} wrote nothing by itself in play; keys went one after the other.")
    return "\n".join(lines + notes)


def main():
    ap = argparse.ArgumentParser(description="sumgrid beside a peer game, measured in a pty")
    ap.add_argument("program", help="the sumgrid binary (an optimised build)")
    ap.add_argument("--peer", default=PEER, help=f"peer game binary, or none (default {PEER})")
    ap.add_argument("--runs", type=int, default=5, help="runs of each program (default 5)")
    ap.add_argument("--keys", type=int, default=200, help="cell moves per run (default 200)")
    ap.add_argument("--menu-keys", type=int, default=40, help="menu bar moves per run (default 40)")
    ap.add_argument("--boards", type=int, default=4, help="new boards per run (default 4)")
    ap.add_argument("--guesses", type=int, default=3, choices=range(1, 4), help="guesses per run")
    ap.add_argument("--idle", type=float, default=5.0, help="seconds of each idle window (default 5)")
    ap.add_argument("--settle", type=float, default=0.03,
                    help="quiet seconds that end an answer (default 0.03)")
    ap.add_argument("--limit", type=int, default=65, help="LIMIT of sumgrid's 6 x 6 board (37..99)")
    ap.add_argument("--out", help="also write the table here (default: beside the program)")
    ap.add_argument("--variant", action="append", default=[], metavar="OPTIONS",
                    help="also measure sumgrid started with these options (repeatable)")
    ap.add_argument("--crowd", type=int, default=200,
                    help="copies of each program left idle together for the Pss figure (default 200; 0: none)")
    ap.add_argument("--floor", metavar="PAINT_FLOOR",
                    help="the floor tool (default: bench/paint_floor beside the program, or "
                         "build-test/bench/paint_floor; none: no floors)")
    ap.add_argument("--keep-runs", metavar="DIR",
                    help="keep each run's output for paint_floor in DIR (for paint_floor --repeat "
                         "under callgrind: instructions per answer)")
    opts = ap.parse_args()
    if not 37 <= opts.limit <= 99:
        ap.error("--limit must lie in 37..99")

    program = os.path.abspath(opts.program)
    if opts.floor is None:
        for candidate in (os.path.join(os.path.dirname(program), "bench", "paint_floor"),
                          os.path.join(os.path.dirname(__file__), "..", "build-test", "bench", "paint_floor")):
            if os.access(candidate, os.X_OK):
                opts.floor = os.path.abspath(candidate)
                break
        else:
            print("no paint_floor found: no floors (build it with the tests, or pass --floor)", file=sys.stderr)
    elif opts.floor == "none":
        opts.floor = None
    if not os.access(program, os.X_OK):
        ap.error(f"{program} is not an executable")
    games = [Sumgrid(program, opts)] + [Sumgrid(program, opts, v) for v in opts.variant]
    if opts.peer != "none":
        if os.access(opts.peer, os.X_OK):
            games.append(Nudoku(opts.peer, opts))
        else:
            print(f"peer {opts.peer} is not installed (sudo apt-get install nudoku); "
                  "measuring sumgrid alone", file=sys.stderr)

    records = {g.name: Record() for g in games}
    runs_done = {g.name: 0 for g in games}
    started = time.monotonic()
    for i in range(opts.runs):
        order = games if i % 2 == 0 else games[::-1]
        for g in order:
            workdir = tempfile.mkdtemp(prefix=f"{g.prefix}-bench-")
            s = Session(g.argv(workdir), workdir)
            t0 = time.monotonic()
            try:
                g.run(s, records[g.name])
                runs_done[g.name] += 1
                print(f"run {i + 1}/{opts.runs} {g.name}: {time.monotonic() - t0:.1f} s",
                      file=sys.stderr)
            except (Gone, OSError) as e:
                print(f"run {i + 1}/{opts.runs} {g.name} failed: {e}", file=sys.stderr)
            finally:
                records[g.name].add("late", s.late)
                s.close()
                shutil.rmtree(workdir, ignore_errors=True)
    if opts.crowd > 0:
        for g in games:
            try:
                records[g.name].add("crowd_pss", crowd(g, opts.crowd, opts.settle) / 1024)
                print(f"crowd of {opts.crowd} {g.name}: done", file=sys.stderr)
            except (Gone, OSError) as e:
                print(f"crowd of {opts.crowd} {g.name} failed: {e}", file=sys.stderr)
    print(f"{time.monotonic() - started:.0f} s in all", file=sys.stderr)

    text = table(records, opts, runs_done)
    print(text)
    out = opts.out or os.path.join(os.path.dirname(program), "bench.md")
    try:
        with open(out, "w") as f:
            f.write(text + "\n")
        print(f"(also in {out})", file=sys.stderr)
    except OSError as e:
        print(f"could not write {out}: {e}", file=sys.stderr)
    return 0 if all(runs_done[g.name] for g in games) else 1


if __name__ == "__main__":
    sys.exit(main())
