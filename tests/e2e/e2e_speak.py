#!/usr/bin/env python3
"""sumgrid --speak in a tmux pane: the reading mode's lines go to speech-dispatcher, whose only
output module here (tests/reader/speech_log_module.py) writes down what it is given.

    tests/e2e/e2e_speak.py path/to/sumgrid

After each key the next thing given to speech has to be that key's line, once, and nothing
else. The game is dealt from a seed: 03 04 / 02 05. Exits 77 (skipped) without
speech-dispatcher.
"""

import os
import signal
import subprocess
import sys
import time

import e2e
from e2e import Failure

HERE = os.path.dirname(os.path.abspath(__file__))
MODULE = os.path.join(HERE, "..", "reader", "speech_log_module.py")


class Speech:
    """The pane's speech server, as the program starts it from the pane's HOME."""

    def __init__(self, pane):
        self.log = os.path.join(pane.dir, "spoken.log")
        self.pid_file = os.path.join(pane.dir, ".cache", "speech-dispatcher", "pid", "speech-dispatcher.pid")
        conf = os.path.join(pane.dir, ".config", "speech-dispatcher")
        os.makedirs(conf)
        with open(os.path.join(pane.dir, "log.conf"), "w") as f:
            f.write(self.log + "\n")
        with open(os.path.join(conf, "speechd.conf"), "w") as f:
            f.write(f'AddModule "log" "{os.path.abspath(MODULE)}" "{pane.dir}/log.conf"\nDefaultModule log\n')
        self.seen = 0

    def said(self):
        try:
            with open(self.log, encoding="utf-8") as f:
                return [line.rstrip("\n").split("\t")[2] for line in f if "\tSPEAK\t" in line]
        except FileNotFoundError:
            return []

    def expect(self, pane, key, line):
        """Types `key` (None: none), then waits for `line` to be the next thing said, alone."""
        if isinstance(key, tuple):
            pane.text(key[1])
        elif key:
            pane.keys(key)
        pane.wait(f"after {key!r}: {line!r} said", lambda: len(self.said()) > self.seen)
        # Anything said with it comes within a moment.
        time.sleep(0.3)
        new = self.said()[self.seen:]
        self.seen += len(new)
        if new != [line]:
            raise Failure(f"after {key!r} speech was given {new}, not [{line!r}]")

    def stop(self):
        try:
            with open(self.pid_file) as f:
                os.kill(int(f.read().strip()), signal.SIGTERM)
        except (OSError, ValueError):
            pass


def play(pane):
    speech = Speech(pane)
    try:
        pane.start()
        pane.wait("the shell's prompt", lambda: "e2e$" in pane.row(0))
        e2e.shell_line(pane, f"'{pane.program}' --speak --seed e2e", "rc")
        speech.expect(pane, None, "main menu: BEGIN, 1 of 4; f5: help on every screen")
        speech.expect(pane, "Down", "main menu: OPTIN, 2 of 4")
        speech.expect(pane, "Up", "main menu: BEGIN, 1 of 4")
        speech.expect(pane, "Enter", "new board 2 x 2, numbers 1 to 5; level 1, found 0; purse 22; SEED e2e")
        speech.expect(pane, "Right", "row 1 of 2, column 1 of 2, hidden; row 7 open of 7, column 5 open of 5")
        speech.expect(pane, "Enter", "guess for row 1 column 1, numbers 1 to 5: type it, then Enter")
        speech.expect(pane, ("text", "4"), "guess 4")
        speech.expect(pane, "Enter", "wrong, not 4; purse 18")
        # The row 24 the screen shows is the same line.
        pane.wait("row 24 as said", lambda: pane.row(24).rstrip() == "wrong, not 4; purse 18")
        # A review key: said, and nothing else changes.
        speech.expect(pane, "F6", "purse 18; level 1, round 0, found 0; numbers 1 to 5; NORMAL; SEED e2e")
        speech.expect(pane, "Escape", "solution shown; y: a new board for 20, n: the end; purse 18")
        speech.expect(pane, "n", "game over; level 1, found 0; name for the NORMAL table, up to 6, Enter")
        pane.keys("Enter")
        pane.wait("the table", lambda: "NORMAL" in pane.row(24))
        pane.keys("Escape")
        pane.keys("Escape")
        e2e.wait_status(pane, "rc", 0)
    finally:
        speech.stop()


def no_server(pane):
    # Nowhere to reach a server: said on the way out, before the terminal is taken.
    # libspeechd leaks the text of a failed start of the server: not the program's to free.
    env = dict(os.environ, HOME=pane.dir, XDG_DATA_HOME=pane.dir, XDG_RUNTIME_DIR=pane.dir,
               SPEECHD_ADDRESS="unix_socket:/nonexistent/speechd.sock",
               ASAN_OPTIONS=os.environ.get("ASAN_OPTIONS", "") + ":detect_leaks=0")
    r = subprocess.run([pane.program, "--speak"], capture_output=True, text=True, timeout=30, env=env)
    if r.returncode != 2 or r.stderr.count("\n") != 1 or not r.stderr.startswith("sumgrid: --speak: "):
        raise Failure(f"--speak with no server: status {r.returncode}, {r.stderr!r}")


STEPS = [play, no_server]


if __name__ == "__main__":
    if not os.path.exists("/usr/bin/speech-dispatcher"):
        print("SKIPPED: --speak needs the Debian package speech-dispatcher")
        sys.exit(77)
    sys.exit(e2e.run_steps(STEPS, __doc__, "-speak"))
