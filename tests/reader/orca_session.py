"""A desktop with a screen reader, for tests: Xvfb, a session bus and the AT-SPI bus, a VTE
terminal of 80 x 25 running a program, Orca, and a speech-dispatcher whose only output module
(speech_log_module.py) writes down, with its time, everything it is given to say.

Keys go in through xdotool; each key's time is taken as it is sent, so `spoken_after(key)`
gives what reached speech after it and how many milliseconds after. Everything lives in a
temporary HOME, removed by close(). Run with Debian's own python3 (/usr/bin/python3), which has
the GObject bindings.
"""
import fcntl
import os
import shutil
import signal
import subprocess
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))

# The Debian packages the desktop needs, and a file or command of each that shows it is there.
NEEDS = {
    "xvfb": "/usr/bin/Xvfb",
    "xdotool": "/usr/bin/xdotool",
    "x11-utils": "/usr/bin/xdpyinfo",
    "orca": "/usr/bin/orca",
    "speech-dispatcher": "/usr/bin/speech-dispatcher",
    "python3-speechd": "/usr/lib/python3/dist-packages/speechd",
    "gir1.2-vte-2.91": "/usr/lib/x86_64-linux-gnu/girepository-1.0/Vte-2.91.typelib",
    "at-spi2-core": "/usr/libexec/at-spi-bus-launcher",
    "dbus": "/usr/bin/dbus-daemon",
}

TERMINAL = r'''
import sys
import gi
gi.require_version("Gtk", "3.0")
gi.require_version("Vte", "2.91")
from gi.repository import Gtk, Vte, GLib
win = Gtk.Window(title="sumgrid-reader")
term = Vte.Terminal()
term.set_size(80, 25)
win.add(term)
win.connect("destroy", Gtk.main_quit)
def exited(term, status):
    with open(GLib.get_home_dir() + "/exit-status", "w") as f:
        f.write(str(status))
    Gtk.main_quit()
term.connect("child-exited", exited)
# A sanitizer's report goes to a file of the HOME, where the test finds it.
term.spawn_async(Vte.PtyFlags.DEFAULT, None, sys.argv[1:],
                 ["TERM=xterm-256color", "LANG=C.UTF-8", "HOME=" + GLib.get_home_dir(),
                  "ASAN_OPTIONS=log_path=" + GLib.get_home_dir() + "/asan",
                  "UBSAN_OPTIONS=print_stacktrace=1:log_path=" + GLib.get_home_dir() + "/ubsan"],
                 GLib.SpawnFlags.SEARCH_PATH, None, None, -1, None, None)
win.show_all()
Gtk.main()
'''


def missing():
    """The packages of NEEDS that are not installed."""
    return [p for p, path in NEEDS.items() if not os.path.exists(path)]


class Busy(Exception):
    """Orca cannot be started for the test without stopping another one of this user."""


def other_orcas():
    """The Orca processes of this user: Orca refuses to start beside one, and --replace would
    kill it, which may be the screen reader of the person running the tests."""
    r = subprocess.run(["pgrep", "-u", str(os.getuid()), "-x", "orca"], capture_output=True, text=True)
    return r.stdout.split()


def take_turn(wait=200.0):
    """Our own Orca tests (of other clones, or run by hand) take turns: a lock of this user's in
    the temporary folder, held until the process ends. Returns its descriptor."""
    path = os.path.join(tempfile.gettempdir(), f"sumgrid-orca-{os.getuid()}.lock")
    fd = os.open(path, os.O_RDWR | os.O_CREAT | os.O_NOFOLLOW | os.O_CLOEXEC, 0o600)
    if os.fstat(fd).st_uid != os.getuid():
        os.close(fd)
        raise Busy(f"{path} belongs to another user")
    end = time.monotonic() + wait
    while True:
        try:
            fcntl.flock(fd, fcntl.LOCK_EX | fcntl.LOCK_NB)
            return fd
        except BlockingIOError:
            if time.monotonic() > end:
                os.close(fd)
                raise Busy(f"another Orca test held {path} for {wait:.0f} s")
            time.sleep(0.2)


class Spoken:
    """One message given to speech: its time (seconds), kind and text."""

    def __init__(self, line):
        t, self.kind, self.text = (line.rstrip("\n").split("\t", 2) + ["", ""])[:3]
        self.time = float(t)

    def __repr__(self):
        return f"{self.kind}:{self.text!r}"


class OrcaSession:
    def __init__(self, program, log=print):
        self.log = log
        self.home = tempfile.mkdtemp(prefix="sumgrid-orca.")
        self.speech_log = os.path.join(self.home, "spoken.log")
        self.procs = []
        self.turn = None
        self.keys = []  # (name, time sent)
        conf = os.path.join(self.home, ".config", "speech-dispatcher")
        os.makedirs(conf)
        with open(os.path.join(conf, "speechd.conf"), "w") as f:
            f.write(f'AddModule "log" "{HERE}/speech_log_module.py"\nDefaultModule log\n'
                    'AudioOutputMethod "libao"\n')
        with open(os.path.join(self.home, "term.py"), "w") as f:
            f.write(TERMINAL)
        self.env = dict(os.environ, HOME=self.home,
                        XDG_CONFIG_HOME=f"{self.home}/.config", XDG_DATA_HOME=f"{self.home}/.local/share",
                        XDG_CACHE_HOME=f"{self.home}/.cache", XDG_RUNTIME_DIR=self.home,
                        SPEECH_LOG=self.speech_log, GSETTINGS_BACKEND="memory")
        for name in ("DBUS_SESSION_BUS_ADDRESS", "AT_SPI_BUS_ADDRESS", "NO_AT_BRIDGE", "WAYLAND_DISPLAY"):
            self.env.pop(name, None)
        self.program = program

    def _start(self, args, **kw):
        kw.setdefault("stdout", subprocess.DEVNULL)
        p = subprocess.Popen(args, env=self.env, stdin=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                             start_new_session=True, **kw)
        self.procs.append(p)
        return p

    def _wait(self, what, done, timeout=30.0):
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            if done():
                return
            time.sleep(0.05)
        raise RuntimeError(f"timed out waiting for {what}")

    def start(self):
        self.turn = take_turn()
        # Xvfb takes a free display itself and says which: two tests never race for one.
        xvfb = self._start(["Xvfb", "-displayfd", "1", "-screen", "0", "1024x768x24", "-nolisten", "tcp"],
                           stdout=subprocess.PIPE)
        self.env["DISPLAY"] = ":" + xvfb.stdout.readline().decode().strip()
        self._wait("Xvfb", lambda: subprocess.run(["xdpyinfo"], env=self.env, stdout=subprocess.DEVNULL,
                                                    stderr=subprocess.DEVNULL).returncode == 0)
        bus = self._start(["dbus-daemon", "--session", "--nofork", "--print-address=1"], stdout=subprocess.PIPE)
        self.env["DBUS_SESSION_BUS_ADDRESS"] = bus.stdout.readline().decode().strip()
        self._start(["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"])
        # The terminal and Orca find each other only through this bus: it must be up first.
        # Asked of the session bus, which would otherwise start a second launcher itself.
        self._wait("the accessibility bus", lambda: "boolean true" in subprocess.run(
            ["dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
             "org.freedesktop.DBus.NameHasOwner", "string:org.a11y.Bus"], env=self.env, capture_output=True,
            text=True).stdout)
        self._start(["/usr/bin/python3", os.path.join(self.home, "term.py")] + self.program)
        self._wait("the terminal window", lambda: self._window() is not None)
        self.orca_log = os.path.join(self.home, "orca.log")
        if others := other_orcas():
            raise Busy(f"an Orca of this user runs already (process {' '.join(others)}), and it is not ours to stop")
        self.orca = self._start(["orca", f"--debug-file={self.orca_log}"])
        self._wait("Orca", lambda: os.path.exists(self.orca_log) and "Screen reader on" in self._read(self.orca_log),
                   timeout=60)
        subprocess.run(["xdotool", "windowactivate", "--sync", self._window()], env=self.env,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=10)
        # Orca speaks the window as it gains the focus: let that pass.
        self.settle()

    def _window(self):
        r = subprocess.run(["xdotool", "search", "--name", "sumgrid-reader"], env=self.env, capture_output=True,
                           text=True)
        return r.stdout.split()[0] if r.returncode == 0 and r.stdout.split() else None

    @staticmethod
    def _read(path):
        try:
            with open(path, errors="replace") as f:
                return f.read()
        except FileNotFoundError:
            return ""

    def spoken(self):
        return [Spoken(line) for line in self._read(self.speech_log).splitlines() if line.strip()]

    def settle(self, quiet=1.0, timeout=20.0):
        """Waits until nothing new was given to speech for `quiet` seconds."""
        end = time.monotonic() + timeout
        count, since = len(self.spoken()), time.monotonic()
        while time.monotonic() < end:
            time.sleep(0.05)
            n = len(self.spoken())
            if n != count:
                count, since = n, time.monotonic()
            elif time.monotonic() - since >= quiet:
                return

    def key(self, name, quiet=1.0):
        """Sends one key (an xdotool key name) and returns what was spoken after it, once speech
        has been quiet for `quiet` seconds: [(milliseconds after the key, Spoken)]."""
        sent = time.time()
        subprocess.run(["xdotool", "key", name], env=self.env, check=True, timeout=10)
        self.keys.append((name, sent))
        self.settle(quiet)
        return [(round((s.time - sent) * 1000), s) for s in self.spoken() if s.time >= sent and s.kind != "STOP"]

    def program_end(self):
        """How the program ended, when it has: its wait status, and any sanitizer report."""
        status = self._read(os.path.join(self.home, "exit-status"))
        if not status:
            return None
        reports = "".join(self._read(os.path.join(self.home, f)) for f in sorted(os.listdir(self.home))
                          if f.startswith(("asan.", "ubsan.")))
        return f"status {status}" + (f"\n{reports}" if reports else "")

    def close(self):
        for p in reversed(self.procs):
            try:
                os.killpg(p.pid, signal.SIGTERM)
            except ProcessLookupError:
                pass
        for p in reversed(self.procs):
            try:
                p.wait(timeout=5)
            except subprocess.TimeoutExpired:
                os.killpg(p.pid, signal.SIGKILL)
        # The speech server was started by Orca, in a session of its own.
        for pid in os.listdir("/proc"):
            if not pid.isdigit():
                continue
            try:
                with open(f"/proc/{pid}/environ", "rb") as f:
                    mine = f"SPEECH_LOG={self.speech_log}".encode() in f.read().split(b"\0")
            except OSError:
                continue
            if mine:
                try:
                    os.kill(int(pid), signal.SIGTERM)
                except ProcessLookupError:
                    pass
        if self.turn is not None:
            os.close(self.turn)  # the next Orca test's turn, now that ours has ended
            self.turn = None
        if not os.environ.get("KEEP_ORCA_HOME"):
            shutil.rmtree(self.home, ignore_errors=True)
        else:
            self.log(f"left in {self.home}")
