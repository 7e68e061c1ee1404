#!/usr/bin/env python3
"""What sharing a game costs: CPU and bytes per key of the game with and without --share and
with 0, 1, 20 and 50 watchers, the player's key-to-screen time, the watchers' CPU, the delay
from the game's terminal write to a watcher's, and the wake-ups of a watcher while nothing
changes.

    bench/watch_cost.py path/to/sumgrid [keys] [--runs=N]

The game runs in a pseudo-terminal of this script's (as bench/bench.py plays it): a key's
answer is everything the game writes after it until 30 ms pass without a byte, its time runs
from the key's write to the read of its last byte. The watchers run in tmux servers of their
own (80 x 25 panes). Each configuration is run N times (default 3), the configurations
alternated, and each figure given as min / median / max over the runs. A Release build gives
the numbers worth quoting.
"""
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import bench  # noqa: E402  the pseudo-terminal that plays the game

ARGS = [a for a in sys.argv[1:] if not a.startswith("--runs")]
RUNS = next((int(a.split("=", 1)[1]) for a in sys.argv[1:] if a.startswith("--runs=")), 3)
PROGRAM = os.path.abspath(ARGS[0]) if ARGS else None
KEYS = int(ARGS[1]) if len(ARGS) > 1 else 300
SOCKET = f"sumgrid-watch-cost-{os.getpid()}"


def tmux(*args, check=True):
    r = subprocess.run(["tmux", "-L", SOCKET, "-f", "/dev/null", *args], capture_output=True, text=True)
    if check and r.returncode != 0:
        raise SystemExit(f"tmux {args}: {r.stderr}")
    return r.stdout


def cpu_ns(pid):
    with open(f"/proc/{pid}/schedstat") as f:
        return int(f.read().split()[0])


def wakeups(pid):
    with open(f"/proc/{pid}/status") as f:
        text = f.read()
    return sum(int(m) for m in re.findall(r"(?:non)?voluntary_ctxt_switches:\s+(\d+)", text))


def wait(test, what, timeout=15):
    end = time.monotonic() + timeout
    while not test():
        if time.monotonic() > end:
            raise SystemExit(f"timed out waiting for {what}")
        time.sleep(0.02)


ENTRY_SIZE = 4160


def published(runtime):
    """The sequence number of the one shared game: the screens it has published."""
    place = os.path.join(runtime, "sumgrid", "watch")
    names = [n for n in os.listdir(place) if n.startswith("game-")] if os.path.isdir(place) else []
    if not names:
        return 0
    with open(os.path.join(place, names[0]), "rb") as f:
        return int.from_bytes(f.read(8), "little")


def pane_pid(target):
    return int(tmux("display", "-p", "-t", target, "#{pane_pid}").strip())


def run(share, watchers, runtime, trace=False):
    env = f"env -i PATH=/usr/bin:/bin HOME={runtime} XDG_DATA_HOME={runtime} XDG_RUNTIME_DIR={runtime} " \
          f"LANG=C.UTF-8 TERM=xterm-256color"
    os.environ["XDG_RUNTIME_DIR"] = runtime
    game = bench.Session([PROGRAM] + (["--share"] if share else []), runtime)
    try:
        game.until(b"BEGIN")
        game.quiet(0.2)
        pids = []
        for w in range(watchers):
            tmux("new-session", "-d", "-s", f"w{w}", "-x", "80", "-y", "25", f"exec {env} {PROGRAM} --watch root")
            pids.append(pane_pid(f"w{w}"))
        game.answer(b"\r", 0.3, done=lambda out: b"RUND" in out)
        for w in range(watchers):
            wait(lambda: "RUND" in tmux("capture-pane", "-p", "-t", f"w{w}"), "a watcher")
        game.quiet(0.3)
        traces = []
        if trace:
            for name, pid in (("game", game.pid), ("watcher", pids[0])):
                out = os.path.join(runtime, f"{name}.trace")
                traces.append((subprocess.Popen(["strace", "-ttt", "-e", "trace=write", "-e", "signal=none", "-o",
                                                  out, "-p", str(pid)], stderr=subprocess.DEVNULL), out))
            time.sleep(0.5)
        seq0 = published(runtime)
        bytes0 = len(game.out)
        cpu0 = [cpu_ns(game.pid)] + [cpu_ns(p) for p in pids]
        latencies = []
        for k in range(KEYS):
            _, took = game.answer(game.arrow("right" if k % 2 == 0 else "left"), 0.03)
            if took is not None:
                latencies.append(took * 1000)
        cpu1 = [cpu_ns(game.pid)] + [cpu_ns(p) for p in pids]
        terminal_bytes = (len(game.out) - bytes0) / KEYS
        entry_writes = (published(runtime) - seq0) / KEYS
        idle = None
        if pids and not trace:
            # No key: the game draws nothing, so a watcher should sleep.
            w0 = wakeups(pids[0])
            time.sleep(10)
            idle = (wakeups(pids[0]) - w0) / 10
        delays = None
        if trace:
            for p, _ in traces:
                p.terminate()
                p.wait()
            g = [float(l.split()[0]) for l in open(traces[0][1]) if "write(1," in l]
            w = [float(l.split()[0]) for l in open(traces[1][1]) if "write(1," in l]
            delays = []
            for t in g:
                later = [x for x in w if x >= t]
                if later and later[0] - t < 1:
                    delays.append((later[0] - t) * 1000)
    finally:
        tmux("kill-server", check=False)
        game.kill()
    game_cpu = (cpu1[0] - cpu0[0]) / KEYS / 1000
    watcher_cpu = [(b - a) / KEYS / 1000 for a, b in zip(cpu0[1:], cpu1[1:])]
    return dict(cpu=game_cpu, bytes=terminal_bytes, watchers=watcher_cpu, idle=idle, delays=delays,
                writes=entry_writes, latency=statistics.median(latencies) if latencies else float("nan"))


def spread(values, fmt="{:.1f}"):
    values = sorted(values)
    return f"{fmt.format(values[0])} / {fmt.format(statistics.median(values))} / {fmt.format(values[-1])}"


def main():
    if not PROGRAM:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    configs = ((False, 0), (True, 0), (True, 1), (True, 20), (True, 50))
    results = {c: [] for c in configs}
    for _ in range(RUNS):
        for share, watchers in configs:
            runtime = tempfile.mkdtemp(prefix="sumgrid-watch-cost-")
            try:
                results[(share, watchers)].append(run(share, watchers, runtime))
            finally:
                tmux("kill-server", check=False)
                shutil.rmtree(runtime, ignore_errors=True)
    print(f"min / median / max over {RUNS} runs of {KEYS} keys each")
    for (share, watchers), rs in results.items():
        line = f"{'--share' if share else 'no share':9} {watchers:2} watchers: game {spread([r['cpu'] for r in rs])} us/key, " \
               f"key to screen {spread([r['latency'] for r in rs], '{:.2f}')} ms (median of a run), " \
               f"terminal {statistics.median(r['bytes'] for r in rs):.1f} B/key, " \
               f"shared {statistics.median(r['writes'] for r in rs) * ENTRY_SIZE:.0f} B/key"
        if watchers:
            line += f", each watcher {spread([statistics.mean(r['watchers']) for r in rs])} us/key"
            line += f", idle watcher {spread([r['idle'] for r in rs])} wake-ups/s"
        print(line, flush=True)
    runtime = tempfile.mkdtemp(prefix="sumgrid-watch-cost-")
    try:
        delays = run(True, 1, runtime, trace=True)["delays"]
    finally:
        tmux("kill-server", check=False)
        shutil.rmtree(runtime, ignore_errors=True)
    delays.sort()
    if delays:
        print(f"game's terminal write to the watcher's: min {delays[0]:.2f} ms, median {statistics.median(delays):.2f} ms,"
              f" max {delays[-1]:.2f} ms over {len(delays)} writes (under strace)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
