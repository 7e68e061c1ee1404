#!/usr/bin/env python3
"""--cast never hurts a file: a cast name that is the recording is refused before anything is
made, a run that never starts leaves every file as it was, a link planted at the name is
replaced and never followed, and a SIGKILL leaves the name as it was with no other process
behind.

    cast_files_test.py path/to/sumgrid path/to/a.rec

Exits 0 when it holds, 1 when it does not.
"""
import fcntl
import json
import os
import pty
import pwd
import select
import shutil
import signal
import stat
import struct
import subprocess
import sys
import tempfile
import termios
import time

NOBODY = pwd.getpwnam("nobody").pw_uid if os.geteuid() == 0 else None


KEPT = "resume-20270105T045400.000001Z-77.sav"


def snapshot(folder):
    """Every entry under `folder`: its kind, owner and contents, a link's target."""
    seen = {}
    for root, dirs, files in os.walk(folder):
        for name in dirs + files:
            path = os.path.join(root, name)
            st = os.lstat(path)
            if stat.S_ISLNK(st.st_mode):
                seen[path] = ("link", os.readlink(path))
            elif stat.S_ISREG(st.st_mode):
                with open(path, "rb") as f:
                    seen[path] = ("file", st.st_uid, f.read())
            else:
                seen[path] = ("other", stat.S_IFMT(st.st_mode))
    return seen


def env_for(work):
    return {"PATH": "/usr/bin:/bin", "HOME": work, "TERM": "xterm-256color", "LANG": "C.UTF-8",
            "ASAN_OPTIONS": os.environ.get("ASAN_OPTIONS", "")}


def sticky_folder(work, planter, target):
    """A folder anyone may write in, as /tmp, with a link to `target` that `planter` put at
    c.cast."""
    shared = os.path.join(work, "shared")
    os.mkdir(shared)
    os.chmod(shared, 0o1777)
    os.symlink(target, os.path.join(shared, "c.cast"))
    os.lchown(os.path.join(shared, "c.cast"), planter, -1)
    return "shared/c.cast"


def refusals(program, recording):
    """Each row: how the folder is made, the arguments, a word of the one line expected."""
    def plain(work):
        shutil.copy(recording, os.path.join(work, "a.rec"))
        with open(os.path.join(work, "old.cast"), "w") as f:
            f.write("an older cast\n")
        with open(os.path.join(work, "bad.rec"), "w") as f:
            f.write("not a recording\n")
        os.symlink("a.rec", os.path.join(work, "link.cast"))
        os.link(os.path.join(work, "a.rec"), os.path.join(work, "hard.rec"))

    def someone_elses_link(work):
        plain(work)
        victim = os.path.join(work, "victim")
        with open(victim, "w") as f:
            f.write("the player's own file\n")
        os.chown(victim, NOBODY, -1)
        for path in (work, os.path.join(work, "a.rec")):
            os.chmod(path, 0o755 if path == work else 0o644)
        sticky_folder(work, 0, "../victim")

    def with_fifo(work):
        plain(work)
        os.mkfifo(os.path.join(work, "fifo.rec"))

    def with_kept_game(work):
        plain(work)
        with open(os.path.join(work, KEPT), "wb") as f:
            f.write(b"a kept game\n")

    rows = [
        ("the kept game's name", with_kept_game, ["--resume", "--record", "r.rec", "--cast", KEPT],
         "a file the game keeps", None),
        ("a table's name", plain, ["--record", "r.rec", "--cast", "score0.dat"], "a file the game keeps", None),
        ("the settings file", plain, ["--record", ".config/sumgrid/settings", "--cast", "c.cast"],
         "is the settings file", None),
        ("a recording over the kept game", with_kept_game, ["--resume", "--record", KEPT], "a file the game keeps",
         None),
        ("the recording itself", plain, ["--replay", "a.rec", "--speed", "0", "--cast", "a.rec"], "is the recording", None),
        ("a link to it", plain, ["--replay", "a.rec", "--speed", "0", "--cast", "link.cast"], "is the recording", None),
        ("a hard link to it", plain, ["--replay", "a.rec", "--speed", "0", "--cast", "hard.rec"], "is the recording", None),
        ("a recording not made yet", plain, ["--record", "c.rec", "--cast", "c.rec"], "is the recording", None),
        ("the same name spelled otherwise", plain, ["--record", "c.rec", "--cast", "./c.rec"],
         "is the recording", None),
        ("a replay of a file that is not one", plain, ["--replay", "bad.rec", "--cast", "old.cast"],
         "bad.rec", None),
        ("no terminal", plain, ["--replay", "a.rec", "--cast", "old.cast"], "must be a terminal", None),
        # Opened to be written, a FIFO would hold the start until someone read it.
        ("a recording onto a FIFO", with_fifo, ["--record", "fifo.rec"], "is not a file", None),
    ]
    if NOBODY is not None:
        rows.append(("another user's link in a sticky folder", someone_elses_link,
                     ["--replay", "a.rec", "--speed", "0", "--cast", "shared/c.cast"], "another user's",
                     NOBODY))
    results = []
    for name, make, args, word, user in rows:
        work = tempfile.mkdtemp(prefix="sumgrid-cast-")
        try:
            make(work)
            before = snapshot(work)
            status, out = run(reachable(program, work) if user is not None else program, args, work, user,
                              terminal=word != "must be a terminal")
            lines = out.splitlines()
            if status != 2 or len(lines) != 1 or word not in lines[0]:
                results.append((name, f"status {status}, {out[-300:]!r}"))
            elif snapshot(work) != before:
                results.append((name, "the files changed"))
            else:
                results.append((name, None))
        finally:
            shutil.rmtree(work, ignore_errors=True)
            shutil.rmtree(work + ".bin", ignore_errors=True)
    return results


def reachable(program, work):
    """A copy of the program that another user can run: the build may lie in a folder only its
    owner can enter (a clone in a `mktemp -d`). Put beside `work`, in a folder of its own, so
    that it is gone with it and changes nothing the test compares."""
    folder = work + ".bin"
    os.makedirs(folder, exist_ok=True)
    os.chmod(folder, 0o755)
    copy = os.path.join(folder, os.path.basename(program))
    shutil.copy2(program, copy)
    os.chmod(copy, 0o755)
    return copy


def start_in_pty(program, args, work, user=None, env=None):
    pid, fd = pty.fork()
    if pid == 0:
        try:
            os.chdir(work)
            os.umask(0o022)
            if user is not None:
                os.setuid(user)
            os.execve(program, [program, "--dir", work] + args, {**env_for(work), **(env or {})})
        finally:
            os._exit(127)
    fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
    return pid, fd


def read_until(fd, needle, timeout=20.0):
    """The output up to `needle`, or up to the end of the output when it is None."""
    seen = b""
    end = time.monotonic() + timeout
    while needle is None or needle not in seen:
        if time.monotonic() > end:
            raise TimeoutError(f"{needle!r} never came")
        if select.select([fd], [], [], 0.1)[0]:
            try:
                piece = os.read(fd, 65536)
            except OSError:
                piece = b""
            if not piece:
                if needle is None:
                    return seen
                raise TimeoutError(f"the output ended before {needle!r}")
            seen += piece
    return seen


def run(program, args, work, user=None, terminal=True, env=None):
    """The exit status and what the program wrote, on a terminal of its own or on none."""
    if not terminal:
        r = subprocess.run([program, "--dir", work] + args, cwd=work, env=env_for(work),
                           stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=30)
        return r.returncode, r.stdout + r.stderr
    pid, fd = start_in_pty(program, args, work, user, env)
    try:
        out = read_until(fd, None)
    except TimeoutError:
        os.kill(pid, signal.SIGKILL)
        out = b"(still running)"
    finally:
        os.close(fd)
    _, status = os.waitpid(pid, 0)
    return os.waitstatus_to_exitcode(status), out.decode(errors="replace")


def check_cast(path):
    with open(path, encoding="utf-8") as f:
        lines = f.read().splitlines()
    header = json.loads(lines[0])
    events = [json.loads(l) for l in lines[1:]]
    if header.get("version") != 2 or (header["width"], header["height"]) != (80, 25) or not events:
        return f"header {header}, {len(events)} events"
    if b"\x1b[?1049l" not in "".join(e[2] for e in events).encode():
        return "the cast does not end where the game gives the terminal back"
    return None


def link_replaced(program, recording):
    """A replay whose cast name is a link another user planted in a sticky folder: the link is
    replaced by the cast, and what it pointed to is left alone."""
    work = tempfile.mkdtemp(prefix="sumgrid-cast-")
    try:
        shutil.copy(recording, os.path.join(work, "a.rec"))
        mine = os.path.join(work, "mine")
        with open(mine, "w") as f:
            f.write("the player's own file\n")
        name = sticky_folder(work, NOBODY if NOBODY is not None else os.geteuid(), "../mine")
        status, out = run(program, ["--replay", "a.rec", "--speed", "0", "--cast", name], work)
        cast = os.path.join(work, name)
        if status != 0:
            return f"status {status}: {out[-200:]!r}"
        with open(mine) as f:
            if f.read() != "the player's own file\n":
                return "the file behind the link was written"
        st = os.lstat(cast)
        if not stat.S_ISREG(st.st_mode) or stat.S_IMODE(st.st_mode) != 0o644:
            return f"the cast is mode {st.st_mode:o}, not a file of mode 644"
        if sorted(os.listdir(os.path.dirname(cast))) != ["c.cast"]:
            return f"left beside it: {os.listdir(os.path.dirname(cast))}"
        return check_cast(cast)
    finally:
        shutil.rmtree(work, ignore_errors=True)


def decimal_comma(program, recording):
    """A cast made in a locale that writes 0,5 for a half keeps its times as JSON numbers."""
    work = tempfile.mkdtemp(prefix="sumgrid-cast-")
    try:
        locales = os.path.join(work, "locales")
        os.mkdir(locales)
        made = subprocess.run(["localedef", "-i", "de_DE", "-f", "UTF-8", os.path.join(locales, "de_DE.UTF-8")],
                              capture_output=True, text=True)
        if made.returncode not in (0, 1) or not os.path.isdir(os.path.join(locales, "de_DE.UTF-8")):
            print(f"# skipped decimal_comma: localedef could not make de_DE.UTF-8: {made.stderr.strip()}")
            return None
        shutil.copy(recording, os.path.join(work, "a.rec"))
        status, out = run(program, ["--replay", "a.rec", "--speed", "0", "--cast", "c.cast"], work,
                          env={"LOCPATH": locales, "LC_ALL": "de_DE.UTF-8"})
        if status != 0:
            return f"status {status}: {out[-200:]!r}"
        with open(os.path.join(work, "c.cast"), encoding="utf-8") as f:
            lines = f.read().splitlines()[1:]
        try:
            events = [json.loads(line) for line in lines]
        except ValueError as e:
            return f"{e} in {lines[0][:40]!r}"
        if any(len(e) != 3 or not isinstance(e[0], float) for e in events):
            return f"events that are not [time, kind, text]: {[e for e in events if len(e) != 3][:2]}"
        return check_cast(os.path.join(work, "c.cast"))
    finally:
        shutil.rmtree(work, ignore_errors=True)


def killed(program, recording):
    """A SIGKILL in the middle of a game: one process to kill, the name as it was, and the
    cast that was being written left beside it until the next cast of that name begins."""
    work = tempfile.mkdtemp(prefix="sumgrid-cast-")
    try:
        old = os.path.join(work, "game.cast")
        with open(old, "w") as f:
            f.write("an older cast\n")
        pid, fd = start_in_pty(program, ["--record", "r.rec", "--cast", "game.cast"], work)
        try:
            read_until(fd, b"BEST RESUL")
            with open(f"/proc/{pid}/task/{pid}/children") as f:
                children = f.read().split()
            os.kill(pid, signal.SIGKILL)
            os.waitpid(pid, 0)
        finally:
            os.close(fd)
        if children:
            return f"the game runs beside processes {children}"
        with open(old) as f:
            if f.read() != "an older cast\n":
                return "the older cast was changed"
        left = f".game.cast.{pid}-1.tmp"
        if left not in os.listdir(work):
            return f"no {left} beside it: {sorted(os.listdir(work))}"
        shutil.copy(recording, os.path.join(work, "a.rec"))
        status, out = run(program, ["--replay", "a.rec", "--speed", "0", "--cast", "game.cast"], work)
        if status != 0:
            return f"the next cast: status {status}: {out[-200:]!r}"
        if sorted(os.listdir(work)) != ["a.rec", "game.cast", "r.rec"]:
            return f"after the next cast of that name: {sorted(os.listdir(work))}"
        return check_cast(old)
    finally:
        shutil.rmtree(work, ignore_errors=True)


def main():
    program, recording = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    results = refusals(program, recording)
    results += [(check.__name__, check(program, recording)) for check in (link_replaced, decimal_comma, killed)]
    failed = 0
    for name, problem in results:
        print(f"{'not ok' if problem else 'ok'} - {name}{': ' + problem if problem else ''}")
        failed += problem is not None
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
