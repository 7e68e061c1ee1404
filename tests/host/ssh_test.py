#!/usr/bin/env python3
"""A shared daily table through a real sshd: the host's account runs sumgrid --receive as its
ForceCommand, players play in tmux and send with --submit.

    tests/host/ssh_test.py path/to/sumgrid path/to/sshd

The sshd is the test's own: a free high port on 127.0.0.1, its own host key, configuration
and authorized_keys, a key for each player whose line names the player. Each game is played
under a player of its own, so that no two results are the same whatever the times. The host's
data folder and the player's are two folders of one temporary directory. The steps run in the
order of STEPS; sshd and tmux are stopped whatever happens.
"""

import os
import pwd
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
import e2e  # noqa: E402
from e2e import Failure, give_up, shell_line, start_shell, wait_main_menu, wait_play, wait_status  # noqa: E402

TODAY = time.strftime("%Y-%m-%d", time.gmtime())
PLAYERS = ("ann", "bob", "cat", "dan", "eve")


def run(*args, **kw):
    return subprocess.run(list(args), capture_output=True, text=True, timeout=60, **kw)


class Host:
    """The sshd, its keys and the two data folders."""

    def __init__(self, program, sshd):
        self.program = os.path.abspath(program)
        self.sshd_path = sshd
        self.dir = tempfile.mkdtemp(prefix="sumgrid-host-")
        os.chmod(self.dir, 0o755)  # sshd's own user reads nothing here, but the account must
        self.data = os.path.join(self.dir, "table")  # the host's data folder
        os.mkdir(self.data)
        self.proc = None
        self.user = pwd.getpwuid(os.getuid()).pw_name

    def path(self, *names):
        return os.path.join(self.dir, *names)

    def keygen(self, name):
        r = run("ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-C", name, "-f", self.path(name))
        if r.returncode != 0:
            raise Failure(f"ssh-keygen: {r.stderr}")
        with open(self.path(name + ".pub")) as f:
            return f.read().strip()

    def start(self):
        host_pub = self.keygen("host_key")
        keys = {name: self.keygen(name) for name in PLAYERS}
        with open(self.path("authorized_keys"), "w") as f:
            for name, pub in keys.items():
                f.write(f'environment="SUMGRID_PLAYER={name}",restrict {pub}\n')
        if os.getuid() == 0:
            os.makedirs("/run/sshd", mode=0o755, exist_ok=True)  # sshd's privilege separation
        for attempt in range(5):
            with socket.socket() as s:
                s.bind(("127.0.0.1", 0))
                self.port = s.getsockname()[1]
            self.write_configs(host_pub)
            if self.start_again(fail=False):
                return
        raise Failure(f"sshd did not start: {open(self.path('sshd.log')).read()}")

    def start_again(self, fail=True):
        """sshd on the port and configuration it had."""
        with open(self.path("sshd.log"), "w") as log:
            self.proc = subprocess.Popen([self.sshd_path, "-D", "-e", "-f", self.path("sshd_config")],
                                         stdout=subprocess.DEVNULL, stderr=log)
        if self.wait_listening():
            return True
        self.stop()
        if fail:
            raise Failure(f"sshd did not start again: {open(self.path('sshd.log')).read()}")
        return False

    def write_configs(self, host_pub):
        with open(self.path("sshd_config"), "w") as f:
            f.write(f"""Port {self.port}
ListenAddress 127.0.0.1
HostKey {self.path('host_key')}
PidFile {self.path('sshd.pid')}
AuthorizedKeysFile {self.path('authorized_keys')}
StrictModes no
UsePAM no
PasswordAuthentication no
KbdInteractiveAuthentication no
PubkeyAuthentication yes
PermitRootLogin {'yes' if os.getuid() == 0 else 'no'}
PermitUserEnvironment SUMGRID_PLAYER
ForceCommand {self.program} --receive --dir {self.data}
DisableForwarding yes
PermitTTY no
LogLevel ERROR
""")
        with open(self.path("known_hosts"), "w") as f:
            f.write(f"[127.0.0.1]:{self.port} {host_pub}\n")
        with open(self.path("ssh_config"), "w") as f:
            for name in PLAYERS:
                f.write(f"""Host table-{name}
  HostName 127.0.0.1
  Port {self.port}
  User {self.user}
  IdentityFile {self.path(name)}
  IdentitiesOnly yes
  UserKnownHostsFile {self.path('known_hosts')}
  StrictHostKeyChecking yes
  BatchMode yes
  LogLevel ERROR
""")

    def wait_listening(self, timeout=10):
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            if self.proc.poll() is not None:
                return False
            try:
                with socket.create_connection(("127.0.0.1", self.port), timeout=1):
                    return True
            except OSError:
                time.sleep(0.05)
        return False

    def stop(self):
        if self.proc and self.proc.poll() is None:
            self.proc.terminate()
            self.proc.wait(timeout=10)
        self.proc = None

    @property
    def ssh(self):
        return f"ssh -F {self.path('ssh_config')}"

    def send(self, data, who="ann", request="submit"):
        """Sends bytes as a player's ssh would; the status and the host's lines."""
        p = subprocess.Popen(["ssh", "-F", self.path("ssh_config"), "--", f"table-{who}", request],
                             stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        try:
            out, err = p.communicate(data, timeout=120)
        except BrokenPipeError:
            out, err = p.stdout.read(), p.stderr.read()
            p.wait(timeout=60)
        return p.returncode, out.decode(errors="replace"), err.decode(errors="replace")

    def table(self):
        r = run(self.program, "--dir", self.data, "--scores", "--daily")
        return r.stdout

    def marks(self):
        try:
            with open(os.path.join(self.data, "daily", TODAY, "results.txt")) as f:
                return f.read().splitlines()
        except FileNotFoundError:
            return []

    def close(self):
        self.stop()
        shutil.rmtree(self.dir, ignore_errors=True)


def play_daily(pane, host, extra, name="ann"):
    """A daily game given up after more than the live check's slack, its result under `name`,
    then the program ended: sumgrid then sends the run. Returns the tag of the shell line."""
    tag = f"t{int(time.monotonic() * 1000)}"
    shell_line(pane, f"SUMGRID_SSH='{host.ssh}' {pane.program} --daily {extra}", tag)
    wait_main_menu(pane, 0)
    pane.keys("Enter")
    wait_play(pane)
    pane.keys("Right")
    # The game's clock moves on between the keys, further than a stream may run ahead.
    time.sleep(0.6)
    give_up(pane)
    pane.text(name)
    pane.keys("Enter")
    pane.wait_text(0, 0, "H I G H")
    pane.keys("Enter")
    wait_main_menu(pane, 0)
    pane.keys("Escape")
    return tag


def joined(pane):
    return "\n".join(pane.tmux("capture-pane", "-p", "-J").split("\n"))


def sent_after_the_game(ctx):
    pane, host = ctx
    rec = host.path("ann-day.rec")
    tag = play_daily(pane, host, f"--record {rec} --submit table-ann")
    wait_status(pane, tag, 0)
    want = re.compile(rf"sumgrid: table-ann: recorded: DAILY {TODAY}, ann, level 1, found 0, \d:\d\d:\d\d "
                      r"\(timed by the player's machine\)")
    if not want.search(joined(pane)):
        raise Failure(f"no line recorded in:\n{joined(pane)}")
    # The game's card, before it is sent: one board, no cell found.
    card = re.compile(rf"^sumgrid DAILY {TODAY}: level 1, found 0, \d:\d\d:\d\d, purse 22\n\u2b1b\u2b1b\n\u2b1b\u2b1b$", re.M)
    if not card.search(joined(pane)):
        raise Failure(f"no card in:\n{joined(pane)}")
    if "ann" not in host.table() or len(host.marks()) != 1 or " sent " not in host.marks()[0]:
        raise Failure(f"the host's table:\n{host.table()}\nmarks {host.marks()}")
    # The player's own table has it too, and the file given to --record stays.
    if not os.path.exists(rec):
        raise Failure("the recording given to --record is gone")


def edit(text, pattern, replace):
    """`text` with the first match of `pattern` replaced."""
    new, n = re.subn(pattern, replace, text, count=1, flags=re.M)
    if n != 1:
        raise Failure(f"no {pattern!r} in the recording")
    return new


def hostile_submissions(ctx):
    pane, host = ctx
    with open(host.path("ann-day.rec")) as f:
        honest = f.read()
    head = "\n".join(honest.split("\n", 4)[:4]) + "\n"
    flood = head.encode() + b"key 1 0d 00000000\n" * (100 * 1024 * 1024 // 18)
    lines = honest.split("\n")
    last_clock = max(i for i, l in enumerate(lines) if l.startswith("clock "))
    c = lines[last_clock]
    lines[last_clock] = c[:10] + ("5" if c[10] != "5" else "6") + c[11:]  # its minute
    clock_edit = "\n".join(lines)
    rows = [
        ("another day", edit(honest, r"^daily .*$", "daily 2001-01-01"), "ann", "submit", 4,
         f"refused: the daily game of 2001-01-01, not of the host's day {TODAY} (UTC)"),
        ("an edited key", edit(honest, r"^(key \d+) 61 ", r"\1 62 "), "ann", "submit", 3, "refused: a key (line "),
        ("an edited clock reading", clock_edit, "ann", "submit", 3, "refused: "),
        ("a result the replay does not reach", edit(honest, r"found 0 clock", "found 7 clock"), "ann", "submit", 3,
         "refused: the end differs: recorded purse"),
        ("cut short", honest[:len(honest) // 2], "ann", "submit", 1, "refused: line "),
        ("100 MB", flood, "ann", "submit", 1, "refused: more than 8 MiB"),
        ("the same result twice", honest, "ann", "submit", 5, "refused: DAILY "),
        ("a name that is not the key's", honest, "bob", "submit", 6,
         "refused: a result under a name that is not the key's (bob)"),
        ("a clock that runs ahead of the arrival", honest, "ann", "live", 7, "refused: line "),
        ("a request of the sender's own", honest, "ann", "sh -c id", 2, "refused: the host takes"),
    ]
    for what, data, who, request, status, line in rows:
        data = data if isinstance(data, bytes) else data.encode()
        got, out, err = host.send(data, who, request)
        lines = [l for l in out.splitlines() if l != "ready"]
        if got != status or len(lines) != 1 or not lines[0].startswith(line):
            raise Failure(f"{what}: status {got}, lines {lines}, stderr {err!r}; wanted {status} and {line!r}")
    if len(host.marks()) != 1:
        raise Failure(f"a hostile submission changed the table: {host.marks()}")


def played_live(ctx):
    """Streamed as it is played: the host checks the stamps against their arrival and marks it."""
    pane, host = ctx
    tag = play_daily(pane, host, "--submit table-cat --live", name="cat")
    wait_status(pane, tag, 0)
    if not re.search(rf"sumgrid: table-cat: recorded: DAILY {TODAY}, cat, level 1, found 0, \d:\d\d:\d\d "
                     r"\(timed live by the host\)", joined(pane)):
        raise Failure(f"no live result in:\n{joined(pane)}")
    marks = host.marks()
    if len(marks) != 2 or " live " not in marks[1]:
        raise Failure(f"marks {marks}")
    if os.listdir(os.path.join(pane.data, "outbox")):
        raise Failure("a recorded live game left in the outbox")
    # --scores of the host says which result was timed live.
    rows = [l.split() for l in host.table().splitlines() if l.strip()[:1].isdigit()]
    if sorted(r[-1] for r in rows) != ["live", "sent"]:
        raise Failure(f"the host's --scores:\n{host.table()}")


def connection_processes(host):
    """The processes sshd started for its connections: its children, by their parent's pid."""
    out = []
    for name in os.listdir("/proc"):
        if name.isdigit():
            try:
                with open(f"/proc/{name}/stat") as f:
                    fields = f.read().rsplit(")", 1)[1].split()
            except OSError:
                continue
            if int(fields[1]) == host.proc.pid:
                out.append(int(name))
    return out


def live_lost_and_kept(ctx):
    """The connection goes in the middle of a live game: the game goes on, and its recording
    waits for --submit once the host cannot take it at the end either."""
    pane, host = ctx
    tag = f"l{int(time.monotonic() * 1000)}"
    shell_line(pane, f"SUMGRID_SSH='{host.ssh}' {pane.program} --daily --submit table-dan --live", tag)
    wait_main_menu(pane, 0)
    pane.keys("Enter")
    wait_play(pane)
    connections = connection_processes(host)
    if not connections:
        raise Failure("no ssh connection for the live game")
    for pid in connections:
        os.kill(pid, signal.SIGKILL)
    host.stop()
    pane.keys("Right")
    give_up(pane)
    pane.text("dan")
    pane.keys("Enter")
    pane.wait_text(0, 0, "H I G H")
    pane.keys("Enter")
    wait_main_menu(pane, 0)
    pane.keys("Escape")
    wait_status(pane, tag, 1)
    text = joined(pane)
    if "the live stream to table-dan was lost" not in text or "sumgrid --submit table-dan" not in text:
        raise Failure(f"pane:\n{text}")
    host.start_again()
    tag = f"s{int(time.monotonic() * 1000)}"
    shell_line(pane, f"SUMGRID_SSH='{host.ssh}' {pane.program} --submit table-dan", tag)
    wait_status(pane, tag, 0)
    marks = host.marks()
    if len(marks) != 3 or " sent " not in marks[2]:
        raise Failure(f"marks {marks}")


def kept_while_the_host_is_away(ctx):
    """No connection at the end: the recording waits in the outbox for --submit alone."""
    pane, host = ctx
    host.stop()
    tag = play_daily(pane, host, "--submit table-eve", name="eve")
    wait_status(pane, tag, 1)
    outbox = os.path.join(pane.data, "outbox")
    waiting = [n for n in os.listdir(outbox) if n.startswith("run-")]
    if len(waiting) != 1 or "sumgrid --submit table-eve" not in joined(pane):
        raise Failure(f"outbox {waiting}; pane:\n{joined(pane)}")
    host.start_again()
    tag = f"s{int(time.monotonic() * 1000)}"
    shell_line(pane, f"SUMGRID_SSH='{host.ssh}' {pane.program} --submit table-eve", tag)
    wait_status(pane, tag, 0)
    if os.listdir(outbox) or len(host.marks()) != 4:
        raise Failure(f"after --submit: outbox {os.listdir(outbox)}, marks {host.marks()}")


STEPS = [sent_after_the_game, hostile_submissions, played_live, live_lost_and_kept, kept_while_the_host_is_away]


def main():
    if len(sys.argv) != 3:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    signal.signal(signal.SIGTERM, lambda *_: sys.exit("host_ssh: terminated"))
    host = Host(sys.argv[1], sys.argv[2])
    pane = e2e.Pane(sys.argv[1])
    pane.socket += "-host"
    try:
        host.start()
        start_shell(pane)
        return e2e.report_steps(STEPS, (pane, host))
    except Failure as e:
        print(f"not ok - setup: {e}")
        return 1
    finally:
        pane.close()
        host.close()


if __name__ == "__main__":
    sys.exit(main())
