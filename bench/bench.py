#!/usr/bin/env python3
"""Figures of sumgrid on a terminal: what it sends, how fast it answers, what it costs idle.

Run it on an optimised build (a sanitizer build measures the sanitizer):

    cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DSUMGRID_TESTS=OFF
    cmake --build build-bench --target sumgrid
    bench/bench.py build-bench/sumgrid            # --idle 10 --keys 20 by default
    bench/bench.py build-bench/sumgrid --only menu_idle_cpu

The program runs in a pseudo-terminal of 80 x 25 (TERM=xterm-256color, LANG=C.UTF-8) in a
fresh temporary directory; the benchmark plays the terminal emulator, reading everything the
program writes. Each figure is one function in MEASURES, run in that order on the same
run: a new figure that needs another screen drives the game there with run.send()
(the play figures enter a game through begin_to_board when it has not run).
"""

import argparse
import fcntl
import os
import pty
import select
import shutil
import signal
import struct
import sys
import tempfile
import termios
import time

DOWN, UP, RIGHT, ESC, ENTER = "\x1b[B", "\x1b[A", "\x1b[C", "\x1b", "\r"


class Run:
    def __init__(self, program):
        self.dir = tempfile.mkdtemp(prefix="sumgrid-bench-")
        env = dict(os.environ, TERM="xterm-256color", LANG="C.UTF-8", LC_ALL="C.UTF-8")
        env.pop("LINES", None)
        env.pop("COLUMNS", None)
        self.started = time.monotonic()
        self.pid, self.fd = pty.fork()
        if self.pid == 0:
            os.chdir(self.dir)
            os.execve(program, [program], env)
        fcntl.ioctl(self.fd, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
        self.out = bytearray()
        self.playing = False

    def read(self, timeout):
        """Reads what is there within `timeout` seconds; returns the bytes read."""
        r, _, _ = select.select([self.fd], [], [], timeout)
        if not r:
            return b""
        try:
            data = os.read(self.fd, 65536)
        except OSError:  # the program has gone
            return b""
        self.out += data
        return data

    def until(self, needle, timeout=10.0):
        """Reads until `needle` has come; returns the seconds it took."""
        start = time.monotonic()
        mark = len(self.out)
        while needle.encode() not in self.out[mark:]:
            if time.monotonic() - start > timeout:
                raise RuntimeError(f"{needle!r} did not come within {timeout} s")
            self.read(0.05)
        return time.monotonic() - start

    def settle(self, quiet=0.15):
        """Reads until the program has sent nothing for `quiet` seconds; returns the byte count."""
        n = 0
        while True:
            got = self.read(quiet)
            if not got:
                return n
            n += len(got)

    def send(self, keys):
        os.write(self.fd, keys.encode())

    def proc(self, name):
        with open(f"/proc/{self.pid}/{name}") as f:
            return f.read()

    def cpu_seconds(self):
        fields = self.proc("stat").rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")  # utime + stime

    def status_kb(self, key):
        for line in self.proc("status").splitlines():
            if line.startswith(key + ":"):
                return int(line.split()[1])
        return -1

    def close(self):
        try:
            if self.playing:  # a game has no quick way out: end it as a signal would
                os.kill(self.pid, signal.SIGTERM)
            else:
                self.send(ESC)  # Esc in the main menu ends the program
            end = time.monotonic() + 3
            while time.monotonic() < end:
                pid, _ = os.waitpid(self.pid, os.WNOHANG)
                if pid:
                    break
                self.read(0.05)
            else:
                os.kill(self.pid, signal.SIGTERM)
                os.waitpid(self.pid, 0)
        except (OSError, ChildProcessError):
            pass
        os.close(self.fd)
        shutil.rmtree(self.dir, ignore_errors=True)


# ---- figures --------------------------------------------------------------------------------
# Each takes the run and the options and returns [(label, value, unit)].

def startup(s, opts):
    s.until("BEST RESUL")
    first = time.monotonic() - s.started
    s.settle()
    return [("start to first full screen", first * 1000, "ms"),
            ("bytes of the first screen", len(s.out), "bytes")]


def menu_bar_move(s, opts):
    sizes, waits = [], []
    for i in range(opts.keys):
        s.send(DOWN if i % 2 == 0 else UP)
        t0 = time.monotonic()
        first = s.read(2.0)
        waits.append(time.monotonic() - t0)
        sizes.append(len(first) + s.settle(0.1))
    return [("bytes per bar move (mean)", sum(sizes) / len(sizes), "bytes"),
            ("bytes per bar move (max)", max(sizes), "bytes"),
            ("key to first byte (mean)", sum(waits) / len(waits) * 1000, "ms")]


def idle(s, opts):
    """CPU seconds, wall seconds and bytes sent while nobody types for opts.idle seconds."""
    s.settle()
    before = s.cpu_seconds()
    start = time.monotonic()
    sent = 0
    while time.monotonic() - start < opts.idle:
        sent += len(s.read(0.5))
    return s.cpu_seconds() - before, time.monotonic() - start, sent


def menu_idle_cpu(s, opts):
    cpu, wall, sent = idle(s, opts)
    return [(f"CPU over {wall:.0f} s idle in the menu", cpu, "s"),
            ("share of one core", cpu / wall * 100, "%"),
            ("bytes sent while idle", sent, "bytes")]


def begin_to_board(s, opts):
    s.settle()
    s.send(UP * 3)  # the bar to "BEGIN " whatever came before
    s.settle()
    s.send(ENTER)
    took = s.until("RESERV=")
    s.settle()
    s.playing = True
    return [("BEGIN to first board", took * 1000, "ms")]


def play_right_arrow(s, opts):
    if not s.playing:
        begin_to_board(s, opts)
    sizes = []
    for _ in range(opts.keys):
        s.settle(0.1)
        s.send(RIGHT)
        first = s.read(2.0)
        sizes.append(len(first) + s.settle(0.1))
    # At the last cell the arrow changes nothing and sends nothing, so the mean counts those too.
    return [("bytes per Right arrow in play (mean)", sum(sizes) / len(sizes), "bytes"),
            ("bytes per Right arrow in play (max)", max(sizes), "bytes")]


def play_idle_cpu(s, opts):
    if not s.playing:
        begin_to_board(s, opts)
    cpu, wall, sent = idle(s, opts)
    return [(f"CPU over {wall:.0f} s idle in play", cpu, "s"),
            ("share of one core", cpu / wall * 100, "%"),
            ("bytes per second for the clock", sent / wall, "bytes")]


def keys_one_by_one(s, *keys):
    """Sends keys with a pause after each, so an Esc is never read together with the next key."""
    for k in keys:
        s.send(k)
        s.settle(0.06)


def begin_to_big_board(s, opts):
    """BEGIN to the first board of 6 x 6 cells with LOW BORDER 1 and LIMIT 40, the largest board
    the options give: every cell is drawn from the clock without repeats."""
    if s.playing:  # give up the game and leave the table without a result
        keys_one_by_one(s, ESC, "n", ESC, ESC)
        s.playing = False
    s.settle()
    keys_one_by_one(s, UP, UP, UP, DOWN, ENTER)           # OPTIN
    keys_one_by_one(s, ENTER, *(["-"] * 99), *(["+"] * 35), ESC)  # LIMIT: 5, the least, then 40
    # LOW BORDER is 1 already (its Esc would go on into the LIMIT editor)
    keys_one_by_one(s, DOWN, DOWN, ENTER, "+", "+", "+", "+", ESC)  # VERTICAL 6
    keys_one_by_one(s, DOWN, ENTER, "+", "+", "+", "+", ESC)  # HORIZONTAL 6
    keys_one_by_one(s, ESC)                             # back to the main menu, bar on BEGIN
    s.send(ENTER)
    took = s.until("RESERV=")
    s.settle()
    s.playing = True
    if b"LEVEL" not in s.out or b"09" not in s.out[-600:]:
        raise RuntimeError("the board is not the 6 x 6 board of level 9")
    return [("BEGIN to first 6 x 6 board (LIMIT 40)", took * 1000, "ms")]


def memory(s, opts):
    return [("peak resident memory (VmHWM)", s.status_kb("VmHWM"), "kB")]


# Menu figures first: the play figures leave the menu behind.
MEASURES = [startup, menu_bar_move, menu_idle_cpu, begin_to_board, play_right_arrow, play_idle_cpu,
            begin_to_big_board, memory]


def main():
    ap = argparse.ArgumentParser(description="sumgrid terminal benchmark")
    ap.add_argument("program")
    ap.add_argument("--idle", type=float, default=10.0, help="seconds of idle time to measure")
    ap.add_argument("--keys", type=int, default=20, help="bar moves to measure")
    ap.add_argument("--only", action="append", default=[], help="run only these figures (startup always runs)")
    opts = ap.parse_args()

    s = Run(os.path.abspath(opts.program))
    try:
        for m in MEASURES:
            if opts.only and m is not startup and m.__name__ not in opts.only:
                continue
            for label, value, unit in m(s, opts):
                shown = f"{value:.3f}" if isinstance(value, float) else str(value)
                print(f"{label:40} {shown:>10} {unit}")
    finally:
        s.close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
