#!/usr/bin/env python3
"""The watch list in a crowded place: one live shared game copied into COUNT entries, then the
watcher started on it again and again, and a watcher left on the list while another process
creates and removes an entry 20 times a second.

    bench/watch_flood.py path/to/sumgrid [--count 10000] [--runs 7] [--churn 10]

Prints, as min / median / max over the runs: the time from the watcher's start to the last
byte of its list on the screen, the watcher's peak memory (VmHWM, from wait4), and the CPU the listing watcher spends
over the churn (schedstat). A Release build gives the numbers worth quoting.
"""
import argparse
import os
import shutil
import signal
import statistics
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import bench  # noqa: E402  the pseudo-terminal that plays the program

TITLE = b"games shared for watching"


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
    os.environ["XDG_RUNTIME_DIR"] = runtime
    place = os.path.join(runtime, "sumgrid", "watch")
    game = bench.Session([program, "--share"], runtime)
    try:
        game.until(b"BEGIN")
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
            watcher = bench.Session([program, "--watch"], runtime)
            watcher.until(TITLE, timeout=30)
            watcher.quiet(0.05)
            took = watcher.last_read - start
            os.write(watcher.fd, b"q")
            watcher.quiet(0.2)
            _, _, usage = os.wait4(watcher.pid, 0)
            os.close(watcher.fd)
            seconds.append(took)
            peaks.append(usage.ru_maxrss)
        seconds, peaks = seconds[1:], peaks[1:]
        print(f"{args.count + 1} entries: list on screen after {spread(seconds, lambda s: f'{s * 1000:.0f} ms')}; "
              f"peak memory {spread(peaks, lambda k: f'{k / 1024:.1f} MB')} over {args.runs} runs", flush=True)
        if args.churn > 0:
            watcher = bench.Session([program, "--watch"], runtime)
            watcher.until(TITLE, timeout=30)
            watcher.quiet(0.2)
            before = cpu_ns(watcher.pid)
            end = time.monotonic() + args.churn
            churned = os.path.join(place, f"game-{os.getuid()}-churn")
            made = 0
            while time.monotonic() < end:
                with open(churned, "wb") as f:
                    f.write(entry)
                os.unlink(churned)
                made += 1
                watcher.quiet(0.05)
            watcher.quiet(0.2)
            used = cpu_ns(watcher.pid) - before
            watcher.kill()
            print(f"a listing watcher over {args.churn:.0f} s of {made} entries made and removed: "
                  f"{used / 1e9:.3f} s of CPU", flush=True)
    finally:
        os.kill(game.pid, signal.SIGTERM)
        game.close()
        shutil.rmtree(runtime, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
