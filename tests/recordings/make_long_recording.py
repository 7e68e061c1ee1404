#!/usr/bin/env python3
"""Makes a long recording, for measuring --verify on recordings of any length (not committed).

    tests/recordings/make_long_recording.py path/to/sumgrid MEGABYTES OUT.rec

It records a short game on a pseudo-terminal of 80 x 25 (the game started, the cursor moved
right and left a few hundred times, the game left as unseeded.rec leaves it), then repeats one
of its right-and-left cycles in place until the file holds about MEGABYTES. Each repeat comes
back to the same screen, and its clock readings fall on a whole second (hundredths 00), which
the random draws add nothing for, so the long recording replays as recorded to the same end.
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


def drain(fd, quiet):
    """Reads what the game shows until it has shown nothing for `quiet` seconds."""
    out = b""
    while select.select([fd], [], [], quiet)[0]:
        try:
            chunk = os.read(fd, 65536)
        except OSError:
            break
        if not chunk:
            break
        out += chunk
    return out


def record(program, out):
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
    # One key at a time, each after the screen of the one before: an Esc that came with the
    # next key would be read as Alt and that key.
    keys = [b"\r"] + [b"\x1b[C", b"\x1b[D"] * 300 + [b"\x1b", b"n", b"l", b"n", b"g", b"\r", b"\x1b", b"\x1b"]
    for k in keys:
        os.write(fd, k)
        drain(fd, 0.3 if k == b"\x1b" else 0.02)
    _, status = os.waitpid(pid, 0)
    os.close(fd)
    return status


def lengthen(path, megabytes):
    with open(path) as f:
        lines = f.read().split("\n")
    # The first Right (00 4d) that a Left (00 4b) follows, each key with its clock line, that
    # comes back to the screen it started from.
    for start in range(len(lines) - 9):
        w = [line.split() for line in lines[start:start + 9]]
        if all(len(x) == 4 and x[0] == "key" for x in w[0:9:2]) and [x[2] for x in w[0:8:2]] == ["00", "4d", "00", "4b"] \
                and all(x[0] == "clock" and len(x) == 2 for x in w[1:8:2]) and w[0][3] == w[8][3]:
            break
    else:
        sys.exit(f"{path}: no right-and-left cycle to repeat")
    block = [line if not line.startswith("clock ") else line[:-2] + "00" for line in lines[start:start + 8]]
    text = "\n".join(block) + "\n"
    times = max(0, int((megabytes * 1e6 - sum(len(line) + 1 for line in lines)) / len(text)))
    with open(path, "w") as f:
        f.write("\n".join(lines[:start]) + "\n" + text * times + "\n".join(lines[start:]))


def main():
    program, megabytes, out = os.path.abspath(sys.argv[1]), float(sys.argv[2]), os.path.abspath(sys.argv[3])
    status = record(program, out)
    with open(out) as f:
        last = f.read().rstrip("\n").split("\n")[-1]
    if status != 0 or not last.startswith("end "):
        sys.exit(f"{out}: the game did not end as planned (status {status}, last line {last!r})")
    lengthen(out, megabytes)
    print(f"{out}: {os.path.getsize(out)} bytes")


if __name__ == "__main__":
    main()
