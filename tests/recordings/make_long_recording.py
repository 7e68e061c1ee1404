#!/usr/bin/env python3
"""Records one long game, for measuring --verify on recordings of any length (not committed):
the game started, the cursor moved right and left until the recording holds about MEGABYTES,
then the game left as unseeded.rec leaves it.

    tests/recordings/make_long_recording.py path/to/sumgrid MEGABYTES OUT.rec
"""
import fcntl
import os
import pty
import select
import struct
import sys
import tempfile
import termios
import time


def drain(fd, wait=0.0):
    out = b""
    while select.select([fd], [], [], wait)[0]:
        try:
            chunk = os.read(fd, 65536)
        except OSError:
            break
        if not chunk:
            break
        out += chunk
        wait = 0
    return out


def main():
    program, megabytes, out = os.path.abspath(sys.argv[1]), float(sys.argv[2]), os.path.abspath(sys.argv[3])
    work = tempfile.mkdtemp(prefix="sumgrid-long-")
    pid, fd = pty.fork()
    if pid == 0:
        fcntl.ioctl(0, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
        os.execve(program, [program, "--record", out, "--dir", work],
                  {"PATH": "/usr/bin:/bin", "HOME": work, "TERM": "xterm-256color", "LANG": "C.UTF-8"})
    seen = b""
    deadline = time.time() + 10
    while b"BEGIN" not in seen and time.time() < deadline:
        seen += drain(fd, 0.1)
    os.write(fd, b"\r")
    drain(fd, 0.5)
    # Keys and screens both ways at once: the game stops reading while its output waits.
    os.set_blocking(fd, False)
    burst = b"\x1b[C\x1b[D" * 200
    target = megabytes * 1e6
    pending = b""
    checked = 0.0
    while True:
        if time.time() - checked > 0.2:
            checked = time.time()
            if os.path.getsize(out) >= target:
                break
        if not pending:
            pending = burst
        readable, writable, _ = select.select([fd], [fd], [], 0.1)
        if readable:
            drain(fd)
        if writable:
            try:
                pending = pending[os.write(fd, pending):]
            except BlockingIOError:
                pass
    os.set_blocking(fd, True)
    for keys in [b"\x1b", b"n", b"lng", b"\r", b"\x1b", b"\x1b"]:
        os.write(fd, keys)
        drain(fd, 0.4)
    os.waitpid(pid, 0)
    with open(out, "rb") as f:
        f.seek(-200, os.SEEK_END)
        last = f.read().rstrip(b"\n").split(b"\n")[-1]
    print(f"{out}: {os.path.getsize(out)} bytes, last line {last.decode()}")
    return 0 if last.startswith(b"end ") else 1


if __name__ == "__main__":
    sys.exit(main())
