#!/usr/bin/env python3
"""What --verify and --record answer, through the program itself.

    verify_statuses.py SUMGRID RECORDING

A recording as it is verifies (0); one key changed is a difference (1) named by its line;
cut short, of another format version or no recording at all it is refused (2) in one line;
--record to a file that cannot be written is refused before anything starts (2). A quit
signal during a long --verify ends it by that signal, its temporary folder removed.
"""
import glob
import os
import signal
import subprocess
import sys
import tempfile
import time


def verify(program, path):
    r = subprocess.run([program, "--verify", path], capture_output=True, text=True, timeout=60,
                       stdin=subprocess.DEVNULL)
    return r.returncode, r.stdout + r.stderr


def long_recording(lines, waits):
    """The recording with `waits` waits without a key, each reading the same clock, at the start
    of its game: the same run, as long as one likes."""
    first = next(i for i, line in enumerate(lines) if line.startswith("key ") and i > 4)
    ms, screen = lines[first].split()[1], lines[first].split()[3]
    clock = next(line for line in reversed(lines[:first]) if line.startswith("clock ")).split()[1]
    block = f"idle {ms} {screen}\nclock {clock[:9]}00\n"
    return "".join(lines[:first]) + block * waits + "".join(lines[first:])


def quit_during_verify(program, text, failures):
    with tempfile.TemporaryDirectory() as work:
        path = os.path.join(work, "long.rec")
        with open(path, "w") as f:
            f.write(text)
        tmp = os.path.join(work, "tmp")
        os.mkdir(tmp)
        env = dict(os.environ, TMPDIR=tmp)
        for sig in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
            p = subprocess.Popen([program, "--verify", path], env=env, stdin=subprocess.DEVNULL,
                                 stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
            deadline = time.time() + 30
            while not glob.glob(os.path.join(tmp, "sumgrid-replay.*")) and p.poll() is None and time.time() < deadline:
                time.sleep(0.005)
            p.send_signal(sig)
            p.wait(timeout=30)
            left = os.listdir(tmp)
            if p.returncode != -sig or left:
                failures.append(f"{sig.name} during --verify: status {p.returncode}, left {left}")


def main():
    program, recording = sys.argv[1:3]
    with open(recording) as f:
        text = f.read()
    lines = text.splitlines(keepends=True)
    failures = []

    def check(name, content, status, words):
        with tempfile.NamedTemporaryFile("w", suffix=".rec", delete=False) as f:
            f.write(content)
        try:
            got, out = verify(program, f.name)
        finally:
            os.unlink(f.name)
        if got != status or words not in out or len(out.splitlines()) != 1:
            failures.append(f"{name}: status {got}, not {status}; {out!r}")

    check("as recorded", text, 0, "replayed as recorded")
    # The first key that is a digit becomes another digit.
    changed = list(lines)
    for i, line in enumerate(changed):
        w = line.split()
        if w[0] == "key" and w[2] in ("31", "32", "33", "34", "35"):
            w[2] = "39"
            changed[i] = " ".join(w) + "\n"
            break
    else:
        failures.append("no digit key in the recording")
    check("one key changed", "".join(changed), 1, "(line ")
    check("cut short", "".join(lines[: len(lines) // 2]), 2, "incomplete")
    check("cut inside a line", text[: len(text) - 5], 2, "cut off")
    check("another version", text.replace("sumgrid-recording 1", "sumgrid-recording 2", 1), 2, "version 2")
    check("no recording", "hello\n", 2, "not a sumgrid recording")

    long = long_recording(lines, 300000)
    check("a long run", long_recording(lines, 3000), 0, "replayed as recorded")
    quit_during_verify(program, long, failures)

    with tempfile.TemporaryDirectory() as work:
        r = subprocess.run([program, "--record", os.path.join(work, "no", "such.rec")], capture_output=True,
                           text=True, timeout=60, stdin=subprocess.DEVNULL)
        if r.returncode != 2 or "cannot write the recording" not in r.stderr:
            failures.append(f"--record to a missing folder: status {r.returncode}, {r.stderr!r}")
        # A cast needs a terminal to watch, and says so before anything starts.
        r = subprocess.run([program, "--replay", recording, "--cast", os.path.join(work, "c.cast")],
                           capture_output=True, text=True, timeout=60, stdin=subprocess.DEVNULL)
        if r.returncode != 2 or "must be a terminal" not in r.stderr or os.path.exists(os.path.join(work, "c.cast")):
            failures.append(f"--cast without a terminal: status {r.returncode}, {r.stderr!r}")

    for f in failures:
        print("FAILED:", f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
