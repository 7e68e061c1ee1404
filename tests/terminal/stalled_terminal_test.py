#!/usr/bin/env python3
"""The real program on a terminal that nobody reads any more: SIGTERM still ends it at once,
by that signal, and the game in play is kept, also with a cast, which is then in place; a crash
ends it at once too.

    stalled_terminal_test.py path/to/sumgrid

Exits 0 when it holds, 1 when it does not, 77 (skipped) where the kernel does not show which
system call a process waits in.
"""
import os
import platform
import pty
import resource
import select
import shutil
import signal
import sys
import tempfile
import json
import threading
import time

WRITE = {"x86_64": 1, "aarch64": 64, "riscv64": 64, "i686": 4, "armv7l": 4}.get(platform.machine())


def read_until(fd, needle, timeout=20.0):
    seen = b""
    end = time.monotonic() + timeout
    while needle not in seen:
        if time.monotonic() > end:
            sys.exit(f"FAILED: {needle!r} never came")
        if select.select([fd], [], [], 0.1)[0]:
            seen += os.read(fd, 65536)


def in_write(pid):
    try:
        with open(f"/proc/{pid}/syscall") as f:
            return f.read().split()[0] == str(WRITE)
    except (OSError, IndexError):
        return False


# What the program gets while it waits in a write, and what must follow: the quit keeps the
# game; a crash (SIGABRT, which the sanitizers leave to the program) keeps nothing, and must not
# wait for the terminal either. A cast goes into place whole up to where the terminal stopped.
CASES = [
    ("SIGTERM", signal.SIGTERM, True, []),
    ("SIGTERM with a cast", signal.SIGTERM, True, ["--record", "r.rec", "--cast", "c.cast"]),
    ("a crash", signal.SIGABRT, False, []),
]


def cast_problem(path):
    try:
        with open(path, encoding="utf-8") as f:
            lines = f.read().splitlines()
        header, events = json.loads(lines[0]), [json.loads(l) for l in lines[1:]]
    except (OSError, ValueError, IndexError) as e:
        return f"no whole cast: {e}"
    if header.get("version") != 2 or not any("RESERV=" in e[2] for e in events):
        return "the cast lacks the game"
    return None


def stalled_run(program, sig, kept, args):
    """None when `sig`, sent while the game waits in a write, ends it at once by that signal."""
    work = tempfile.mkdtemp(prefix="sumgrid-stalled-")
    env = {"PATH": "/usr/bin:/bin", "HOME": work, "TERM": "xterm-256color", "LANG": "C.UTF-8",
           "ASAN_OPTIONS": os.environ.get("ASAN_OPTIONS", "")}
    pid, fd = pty.fork()
    if pid == 0:
        try:
            resource.setrlimit(resource.RLIMIT_CORE, (0, 0))  # the crash leaves no core behind
            os.chdir(work)
            os.execve(program, [program, "--dir", work] + args, env)
        finally:
            os._exit(127)
    try:
        read_until(fd, b"BEST RESUL")
        os.write(fd, b"\r")
        read_until(fd, b"RESERV=")

        # The cell cursor to and fro for as long as the game takes keys; from here on nothing
        # reads what it draws.
        def typist():
            try:
                while True:
                    os.write(fd, b"\x1b[C\x1b[D" * 50)
            except OSError:
                pass
        threading.Thread(target=typist, daemon=True).start()

        end = time.monotonic() + 30
        while not (in_write(pid) and (time.sleep(0.2) or in_write(pid))):
            if time.monotonic() > end:
                os.kill(pid, signal.SIGKILL)
                os.waitpid(pid, 0)
                return "the game never came to wait in a write"
            time.sleep(0.05)

        os.kill(pid, sig)
        end = time.monotonic() + 3
        while True:
            done, status = os.waitpid(pid, os.WNOHANG)
            if done:
                break
            if time.monotonic() > end:
                os.kill(pid, signal.SIGKILL)
                os.waitpid(pid, 0)
                return "still running 3 s after the signal"
            time.sleep(0.02)
        if not (os.WIFSIGNALED(status) and os.WTERMSIG(status) == sig):
            return f"ended with status {status:#x}, not by the signal"
        left = any(n.startswith("resume-") and n.endswith(".sav") for n in os.listdir(work))
        if left != kept:
            return "the game was not kept" if kept else "a game was kept after a crash"
        return cast_problem(os.path.join(work, "c.cast")) if "--cast" in args else None
    finally:
        os.close(fd)
        shutil.rmtree(work, ignore_errors=True)


def main():
    program = os.path.abspath(sys.argv[1])
    if WRITE is None or not os.path.exists(f"/proc/{os.getpid()}/syscall"):
        print("the kernel does not show the system call a process waits in: skipped")
        return 77
    failed = 0
    for name, sig, kept, args in CASES:
        problem = stalled_run(program, sig, kept, args)
        print(f"{'not ok' if problem else 'ok'} - {name} in a stalled write{': ' + problem if problem else ''}")
        failed += problem is not None
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
