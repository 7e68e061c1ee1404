#!/usr/bin/env python3
"""The watch list in a crowded place: one live shared game copied into COUNT entries, then the
watcher started on it again and again, and a watcher left on the list while another process
creates and removes an entry 20 times a second.

    bench/watch_flood.py path/to/sumgrid [--count 10000] [--runs 7] [--churn 10]

Prints, as min / median / max over the runs: the time from the watcher's start to its list on
the screen, the watcher's peak memory (VmHWM, from wait4), and the CPU the listing watcher spends
over the churn (schedstat). A Release build gives the numbers worth quoting.
"""
import argparse
import fcntl
import os
import pty
import resource
import select
import shutil
import signal
import statistics
import struct
import sys
import tempfile
import termios
import time

TITLE = b"games shared for watching"


def spawn(argv, env):
    pid, fd = pty.fork()
    if pid == 0:
        try:
            os.execve(argv[0], argv, env)
        finally:
            os._exit(127)
    fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
    return pid, fd


def read_until(fd, needle, timeout=30):
    seen = b""
    end = time.monotonic() + timeout
    while needle not in seen:
        left = end - time.monotonic()
        if left <= 0:
            raise SystemExit(f"timed out waiting for {needle!r}")
        if select.select([fd], [], [], left)[0]:
            try:
                seen += os.read(fd, 65536)
            except OSError:
                raise SystemExit(f"the program ended before {needle!r}")
    return seen


def drain(fd, quiet=0.2):
    while select.select([fd], [], [], quiet)[0]:
        try:
            if not os.read(fd, 65536):
                return
        except OSError:
            return


def cpu_ns(pid):
    with open(f"/proc/{pid}/schedstat") as f:
        return int(f.read().split()[0])


def spread(values, fmt):
    values = sorted(values)
    return f"min {fmt(values[0])}, median {fmt(statistics.median(values))}, max {fmt(values[-1])}"


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("program")
    ap.add_argument("--count", type=int, default=10000)
    ap.add_argument("--runs", type=int, default=7)
    ap.add_argument("--churn", type=float, default=10.0, help="seconds of churn (0: none)")
    args = ap.parse_args()
    program = os.path.abspath(args.program)
    runtime = tempfile.mkdtemp(prefix="sumgrid-flood-")
    os.chmod(runtime, 0o700)
    env = {"PATH": "/usr/bin:/bin", "HOME": runtime, "XDG_DATA_HOME": runtime, "XDG_RUNTIME_DIR": runtime,
           "LANG": "C.UTF-8", "TERM": "xterm-256color"}
    place = os.path.join(runtime, "sumgrid", "watch")
    game, game_fd = spawn([program, "--share"], env)
    try:
        read_until(game_fd, b"BEGIN")
        names = [n for n in os.listdir(place) if n.startswith("game-")]
        if len(names) != 1:
            raise SystemExit(f"shared games {names}, not one")
        with open(os.path.join(place, names[0]), "rb") as f:
            entry = f.read()
        for n in range(args.count):
            with open(os.path.join(place, f"game-{os.getuid()}-flood-{n}"), "wb") as f:
                f.write(entry)
        seconds, peaks = [], []
        for _ in range(args.runs + 1):  # the first warms the caches
            start = time.monotonic()
            watcher, fd = spawn([program, "--watch"], env)
            read_until(fd, TITLE)
            drain(fd, 0.05)
            took = time.monotonic() - start
            os.write(fd, b"q")
            drain(fd)
            _, _, usage = os.wait4(watcher, 0)
            os.close(fd)
            seconds.append(took)
            peaks.append(usage.ru_maxrss)
        seconds, peaks = seconds[1:], peaks[1:]
        print(f"{args.count + 1} entries: list on screen after {spread(seconds, lambda s: f'{s * 1000:.0f} ms')}; "
              f"peak memory {spread(peaks, lambda k: f'{k / 1024:.1f} MB')} over {args.runs} runs", flush=True)
        if args.churn > 0:
            watcher, fd = spawn([program, "--watch"], env)
            read_until(fd, TITLE)
            drain(fd)
            before = cpu_ns(watcher)
            end = time.monotonic() + args.churn
            churned = os.path.join(place, f"game-{os.getuid()}-churn")
            made = 0
            while time.monotonic() < end:
                with open(churned, "wb") as f:
                    f.write(entry)
                os.unlink(churned)
                made += 1
                drain(fd, 0.05)
            drain(fd)
            used = cpu_ns(watcher) - before
            os.write(fd, b"q")
            drain(fd)
            os.waitpid(watcher, 0)
            print(f"a listing watcher over {args.churn:.0f} s of {made} entries made and removed: "
                  f"{used / 1e9:.3f} s of CPU", flush=True)
    finally:
        os.kill(game, signal.SIGTERM)
        os.waitpid(game, 0)
        shutil.rmtree(runtime, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
