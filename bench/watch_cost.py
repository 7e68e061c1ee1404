#!/usr/bin/env python3
"""What sharing a game costs: CPU and bytes per key of the game with and without --share and
with 0, 1, 20 and 50 watchers, the watchers' CPU, the delay from the game's terminal write to a
watcher's, and the wake-ups of a watcher while nothing changes.

    bench/watch_cost.py path/to/sumgrid [keys]

Runs tmux servers of its own (80 x 25 panes); a Release build gives the numbers worth quoting.
"""
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

PROGRAM = os.path.abspath(sys.argv[1]) if len(sys.argv) > 1 else None
KEYS = int(sys.argv[2]) if len(sys.argv) > 2 else 300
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
    log = os.path.join(runtime, "bytes")
    tmux("new-session", "-d", "-s", "game", "-x", "80", "-y", "25",
         f"{env} {PROGRAM} {'--share' if share else ''}; sleep 600")
    tmux("set", "-sg", "escape-time", "0")
    tmux("pipe-pane", "-o", "-t", "game", f"cat >> {log}")
    wait(lambda: tmux("capture-pane", "-p", "-t", "game").startswith("BEGIN"), "the menu")
    game = int(subprocess.run(["pgrep", "-P", str(pane_pid("game"))], capture_output=True, text=True).stdout.split()[0])
    pids = []
    for w in range(watchers):
        tmux("new-session", "-d", "-s", f"w{w}", "-x", "80", "-y", "25", f"exec {env} {PROGRAM} --watch root")
        pids.append(pane_pid(f"w{w}"))
    tmux("send-keys", "-t", "game", "Enter")
    wait(lambda: "RUND" in tmux("capture-pane", "-p", "-t", "game"), "the board")
    for w in range(watchers):
        wait(lambda: tmux("capture-pane", "-p", "-t", f"w{w}") == tmux("capture-pane", "-p", "-t", "game"),
             "a watcher")
    time.sleep(0.3)
    traces = []
    if trace:
        for name, pid in (("game", game), ("watcher", pids[0])):
            out = os.path.join(runtime, f"{name}.trace")
            traces.append((subprocess.Popen(["strace", "-ttt", "-e", "trace=write", "-e", "signal=none", "-o", out,
                                              "-p", str(pid)], stderr=subprocess.DEVNULL), out))
        time.sleep(0.5)
    size0 = os.path.getsize(log) if os.path.exists(log) else 0
    seq0 = published(runtime)
    cpu0 = [cpu_ns(game)] + [cpu_ns(p) for p in pids]
    for k in range(KEYS):
        tmux("send-keys", "-t", "game", "Right" if k % 2 == 0 else "Left")
        time.sleep(0.03)
    time.sleep(0.5)
    cpu1 = [cpu_ns(game)] + [cpu_ns(p) for p in pids]
    size1 = os.path.getsize(log)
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
    tmux("kill-server", check=False)
    game_cpu = (cpu1[0] - cpu0[0]) / KEYS / 1000
    watcher_cpu = [(b - a) / KEYS / 1000 for a, b in zip(cpu0[1:], cpu1[1:])]
    return game_cpu, (size1 - size0) / KEYS, watcher_cpu, idle, delays, entry_writes


def main():
    if not PROGRAM:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    for share, watchers in ((False, 0), (True, 0), (True, 1), (True, 20), (True, 50)):
        runtime = tempfile.mkdtemp(prefix="sumgrid-watch-cost-")
        try:
            cpu, terminal_bytes, wcpu, idle, _, writes = run(share, watchers, runtime)
        finally:
            tmux("kill-server", check=False)
            shutil.rmtree(runtime, ignore_errors=True)
        line = f"{'--share' if share else 'no share':9} {watchers:2} watchers: game {cpu:6.1f} us/key, " \
               f"terminal {terminal_bytes:5.1f} B/key, shared {writes * ENTRY_SIZE:6.0f} B/key"
        if wcpu:
            line += f", each watcher {statistics.mean(wcpu):5.1f} us/key (max {max(wcpu):.1f})"
        if idle is not None:
            line += f", idle watcher {idle:.1f} wake-ups/s"
        print(line, flush=True)
    runtime = tempfile.mkdtemp(prefix="sumgrid-watch-cost-")
    try:
        delays = run(True, 1, runtime, trace=True)[4]
    finally:
        tmux("kill-server", check=False)
        shutil.rmtree(runtime, ignore_errors=True)
    delays.sort()
    print(f"game's terminal write to the watcher's: min {delays[0]:.2f} ms, median {statistics.median(delays):.2f} ms,"
          f" max {delays[-1]:.2f} ms over {len(delays)} writes (under strace)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
