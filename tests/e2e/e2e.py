#!/usr/bin/env python3
"""sumgrid in a real terminal: a tmux pane of 80 x 25 on a server of its own.

    tests/e2e/e2e.py path/to/sumgrid

An interactive sh runs in the pane, inside a fresh temporary directory, with LANG=C.UTF-8 and
TERM=xterm-256color; the program is started from it, driven with tmux send-keys, and read back
with capture-pane (characters and their colours) and the cursor position. Every check polls
for the expected screen with a timeout; nothing sleeps for a fixed time.

Steps are plain functions taking the Pane, run in the order of STEPS; add new ones there. The
tmux server is killed whatever happens.
"""

import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

TIMEOUT = 10.0  # seconds for any one expected screen; sanitizer builds start slowly

# Colours as capture-pane -e reports them: 0-15, or None for the terminal's default.
# The PC's colours as the default palette draws them on xterm-256color: the entries of the
# fixed 256-colour table nearest to 000000, AAAAAA, 00AAAA (PC cyan, 3) and 0000AA (blue, 1).
BLACK, LIGHT_GREY = 16, 248
CYAN, BLUE = 37, 19
LIGHT_BLUE = 63  # 5555FF


class Failure(Exception):
    pass


class Cell:
    __slots__ = ("ch", "fg", "bg", "bold", "blink")

    def __init__(self, ch, fg, bg, bold, blink):
        self.ch, self.fg, self.bg, self.bold, self.blink = ch, fg, bg, bold, blink

    def __repr__(self):
        return f"{self.ch!r} fg={self.fg} bg={self.bg}{' bold' if self.bold else ''}{' blink' if self.blink else ''}"


SGR = re.compile(r"\x1b\[([0-9;:]*)m")


def parse_capture(text):
    """Rows of Cells from `capture-pane -p -e -N`; SGR state carries over from row to row."""
    fg = bg = None
    bold = blink = False
    rows = []
    for line in text.split("\n"):
        row = []
        pos = 0
        while pos < len(line):
            m = SGR.match(line, pos)
            if m:
                params = [int(p) if p else 0 for p in re.split("[;:]", m.group(1))] or [0]
                i = 0
                while i < len(params):
                    p = params[i]
                    if p == 0:
                        fg = bg = None
                        bold = blink = False
                    elif p == 1:
                        bold = True
                    elif p == 22:
                        bold = False
                    elif p == 5:
                        blink = True
                    elif p == 25:
                        blink = False
                    elif 30 <= p <= 37:
                        fg = p - 30
                    elif 90 <= p <= 97:
                        fg = p - 90 + 8
                    elif p == 39:
                        fg = None
                    elif 40 <= p <= 47:
                        bg = p - 40
                    elif 100 <= p <= 107:
                        bg = p - 100 + 8
                    elif p == 49:
                        bg = None
                    elif p in (38, 48) and i + 2 < len(params) and params[i + 1] == 5:
                        if p == 38:
                            fg = params[i + 2]
                        else:
                            bg = params[i + 2]
                        i += 2
                    i += 1
                pos = m.end()
                continue
            if line[pos] == "\x1b":  # some other sequence: skip it
                end = re.match(r"\x1b(\[[0-9;?]*[ -/]*[@-~]|.)", line[pos:])
                pos += len(end.group(0)) if end else 1
                continue
            row.append(Cell(line[pos], fg, bg, bold, blink))
            pos += 1
        rows.append(row)
    return rows


def running(pid):
    """Whether the process is there and has not ended (a zombie has)."""
    try:
        with open(f"/proc/{pid}/stat") as f:
            return f.read().rpartition(")")[2].split()[0] not in ("Z", "X")
    except (OSError, IndexError):
        return False


class Pane:
    def __init__(self, program):
        self.program = os.path.abspath(program)
        self.socket = f"sumgrid-e2e-{os.getpid()}"
        self.dir = tempfile.mkdtemp(prefix="sumgrid-e2e-")
        self.data = os.path.join(self.dir, "sumgrid")  # the game's files, from XDG_DATA_HOME
        self.started = False
        self.socket_path = None

    def tmux(self, *args, check=True):
        r = subprocess.run(["tmux", "-L", self.socket, "-f", "/dev/null", *args],
                           capture_output=True, text=True)
        if check and r.returncode != 0:
            raise Failure(f"tmux {' '.join(args)}: {r.stderr.strip()}")
        return r.stdout

    def start(self):
        env = (f"env -i PATH={os.environ.get('PATH', '/usr/bin:/bin')} HOME={self.dir} XDG_DATA_HOME={self.dir} "
               f"LANG=C.UTF-8 TERM=xterm-256color PS1='e2e$ ' "
               f"ASAN_OPTIONS={os.environ.get('ASAN_OPTIONS', '')} sh -i")
        self.tmux("new-session", "-d", "-x", "80", "-y", "25", "-c", self.dir, env)
        self.started = True
        self.socket_path = self.tmux("display", "-p", "#{socket_path}").strip()
        self.tmux("set", "-sg", "escape-time", "0")

    def processes(self):
        """The processes running in the panes, and theirs in turn."""
        out = self.tmux("list-panes", "-a", "-F", "#{pane_pid}", check=False)
        found = {int(p) for p in out.split()}
        parents = {}
        for entry in os.listdir("/proc"):
            if entry.isdigit():
                try:
                    with open(f"/proc/{entry}/stat") as f:
                        parents.setdefault(int(f.read().rpartition(")")[2].split()[1]), []).append(int(entry))
                except (OSError, IndexError, ValueError):
                    pass
        todo = list(found)
        while todo:
            for child in parents.get(todo.pop(), []):
                if child not in found:
                    found.add(child)
                    todo.append(child)
        return found

    def close(self):
        if self.started:
            # A game ended by the hang-up keeps itself in the data directory as it ends: the
            # folder goes only once everything that ran in the panes has ended.
            left = self.processes()
            self.tmux("kill-server", check=False)
            end = time.monotonic() + TIMEOUT
            while any(running(p) for p in left) and time.monotonic() < end:
                time.sleep(0.02)
            if self.socket_path:
                try:
                    os.unlink(self.socket_path)
                except OSError:
                    pass
        shutil.rmtree(self.dir, ignore_errors=True)

    def keys(self, *names):
        self.tmux("send-keys", *names)

    def text(self, s):
        self.tmux("send-keys", "-l", s)

    def lines(self):
        return self.tmux("capture-pane", "-p", "-N").split("\n")

    def cells(self):
        return parse_capture(self.tmux("capture-pane", "-p", "-e", "-N"))

    def row(self, r):
        lines = self.lines()
        return lines[r] if r < len(lines) else ""

    def at(self, r, c, n):
        return self.row(r)[c:c + n].ljust(n)

    def cursor(self):
        y, x = self.tmux("display", "-p", "#{cursor_y} #{cursor_x}").split()
        return int(y), int(x)

    def resize(self, cols, rows):
        self.tmux("resize-window", "-x", str(cols), "-y", str(rows))

    def wait(self, what, test, timeout=TIMEOUT):
        """Polls until test() is true; on a timeout fails with the screen as it was."""
        end = time.monotonic() + timeout
        while True:
            try:
                if test():
                    return
            except (IndexError, ValueError):
                pass
            if time.monotonic() > end:
                screen = "\n".join(f"{i:2}|{l}" for i, l in enumerate(self.lines()))
                raise Failure(f"timed out waiting for {what}; cursor at {self.cursor()}; screen:\n{screen}")
            time.sleep(0.02)

    def wait_text(self, r, c, text, timeout=TIMEOUT):
        self.wait(f"{text!r} at row {r} column {c}", lambda: self.at(r, c, len(text)) == text, timeout)


# ---- what the screens look like -------------------------------------------------------------

MAIN_MENU = ["BEGIN ", "OPTIN", "LOAD  GAME ", "BEST RESUL"]
OPTIONS = ["LIMIT", "LOW  BORDER  ", "VERTICAL", "HORIZONTAL"]


def colours(pane, r, c, n, fg_of_blanks=None):
    """The (fg, bg) pairs of n cells. tmux leaves out trailing blanks it finds plain, and a
    blank that curses cleared with an erase carries the default foreground: nobody sees the
    foreground of a blank, so blanks count with `fg_of_blanks` when it is given."""
    cells = pane.cells()[r][c:c + n]
    return {(fg_of_blanks if cell.ch == " " and fg_of_blanks is not None else cell.fg, cell.bg)
            for cell in cells}


def bar_on(pane, texts, top, left, index):
    """The menu's lines are shown with the bar (black on light grey) on line `index` only."""
    for i, text in enumerate(texts):
        if pane.at(top + i, left, len(text)) != text:
            return False
        want = (BLACK, LIGHT_GREY) if i == index else (LIGHT_GREY, BLACK)
        if colours(pane, top + i, left, len(text), fg_of_blanks=want[0]) != {want}:
            return False
    return True


def wait_main_menu(pane, index):
    pane.wait(f"the main menu with the bar on {MAIN_MENU[index]!r}",
              lambda: bar_on(pane, MAIN_MENU, 0, 0, index) and pane.cursor() == (4, 0))


def wait_options(pane, index):
    pane.wait(f"the options menu with the bar on {OPTIONS[index]!r}",
              lambda: bar_on(pane, OPTIONS, 20, 40, index) and pane.cursor() == (24, 40))


# ---- steps ----------------------------------------------------------------------------------

def shell_line(pane, command, tag):
    """Types a command line for the pane's shell; the line then reports the exit status as
    "tag:STATUS" (see wait_status)."""
    pane.text(f"{command}; echo \"{tag}:$?\"")
    pane.keys("Enter")


def wait_status(pane, tag, status):
    want = f"{tag}:{status}"
    pane.wait(f"the line {want!r}", lambda: any(l.strip() == want for l in pane.lines()))


def run_direct(pane, *args, stdin=None):
    env = dict(os.environ, HOME=pane.dir, XDG_DATA_HOME=pane.dir)
    return subprocess.run([pane.program, *args], capture_output=True, text=True, stdin=stdin, timeout=30, env=env)


def command_line(pane):
    r = run_direct(pane, "--version")
    if r.returncode != 0 or not re.fullmatch(r"sumgrid \S+\n", r.stdout):
        raise Failure(f"--version: status {r.returncode}, {r.stdout!r}")
    r = run_direct(pane, "--help")
    for words in ("score0.dat", "score3.dat", ".sav", "80 x 24", "man sumgrid"):
        if r.returncode != 0 or words not in r.stdout:
            raise Failure(f"--help: status {r.returncode}, no {words!r} in\n{r.stdout}")
    r = run_direct(pane, "--bogus")
    if r.returncode != 2 or "Usage:" not in r.stderr or r.stdout:
        raise Failure(f"--bogus: status {r.returncode}, stderr {r.stderr!r}")
    r = run_direct(pane, stdin=subprocess.DEVNULL)
    if r.returncode != 2 or len(r.stderr.splitlines()) != 1:
        raise Failure(f"without a terminal: status {r.returncode}, stderr {r.stderr!r}")


FIRST_START = "NEW HERE? F5 ON ANY SCREEN SHOWS ITS KEYS AND WORDS (ALSO ALT-5, CTRL-F 5)"


def start_shell(pane):
    pane.start()
    pane.wait("the shell's prompt", lambda: "e2e$" in pane.row(0))


def unknown_terminal_type(pane):
    shell_line(pane, f"TERM=no-such-term '{pane.program}'", "noterm")
    wait_status(pane, "noterm", 2)
    if not any("sumgrid: terminal type 'no-such-term' has no terminfo entry" in l for l in pane.lines()):
        raise Failure("no word of the unknown terminal type")


def start_program(pane):
    shell_line(pane, f"'{pane.program}'", "rc")
    wait_main_menu(pane, 0)


def main_menu_screen(pane):
    for r, text in enumerate(MAIN_MENU):
        if pane.at(r, 0, len(text)) != text:
            raise Failure(f"row {r} shows {pane.row(r)!r}, not {text!r}")
    for r in range(4, 24):
        if pane.row(r).strip():
            raise Failure(f"row {r} is not blank: {pane.row(r)!r}")
    # A data folder that holds nothing yet: the first start says how to open the help.
    if pane.row(24).strip() != FIRST_START:
        raise Failure(f"row 24 shows {pane.row(24)!r}, not the first start's note")
    # Blank cells are black, not the terminal's default background.
    if colours(pane, 1, 0, 5) != {(LIGHT_GREY, BLACK)}:
        raise Failure(f"plain lines in {colours(pane, 1, 0, 5)}")


def help_key(pane):
    """F5, Alt-5 and Ctrl-F 5 each open the main menu's help; a key gives the menu back as it was."""
    # Blanks the page painted over come back as written blanks: the text is what is compared.
    before = [pane.row(r).rstrip() for r in range(25)]
    for keys in (["F5"], ["M-5"], ["C-f", "5"]):
        pane.keys(*keys)
        pane.wait(f"the help page after {keys}", lambda: pane.row(0).startswith("HELP: THE MAIN MENU")
                  and pane.row(24).startswith("ANY KEY GOES BACK"))
        pane.keys("x")
        wait_main_menu(pane, 0)
        pane.wait(f"the menu back after {keys}", lambda: [pane.row(r).rstrip() for r in range(25)] == before)


def bar_stops_at_the_ends(pane):
    pane.keys("Up")      # already at the top: stays
    pane.keys("Down")
    wait_main_menu(pane, 1)
    pane.keys("Down", "Down")
    wait_main_menu(pane, 3)
    pane.keys("Down")    # at the bottom: stays
    pane.keys("Up")
    wait_main_menu(pane, 2)
    pane.keys("Up")
    wait_main_menu(pane, 1)


def suspend_and_resume(pane):
    # A command line of its own: the shell would run the rest of a list once the job stops.
    pane.text(f"'{pane.program}'")
    pane.keys("Enter")
    wait_main_menu(pane, 0)
    pane.keys("Down")
    wait_main_menu(pane, 1)
    pane.keys("C-z")
    pane.wait("the shell to report the stopped job", lambda: any("Stopped" in l for l in pane.lines()))
    shell_answers(pane, "while-stopped")
    pane.text("fg")
    pane.keys("Enter")
    wait_main_menu(pane, 1)  # drawn again in full, the bar where it was
    pane.keys("Down")
    wait_main_menu(pane, 2)  # and it answers keys
    pane.keys("Escape")
    pane.wait("the program to end", lambda: not pane.row(0).startswith("BEGIN"))
    shell_answers(pane, "after-fg")


def options_menu(pane):
    pane.keys("Enter")
    wait_options(pane, 0)


def resizing(pane):
    pane.resize(80, 24)  # the bottom row goes; the cursor resting on it shows one row up
    pane.wait("the options menu on 80 x 24 with the cursor on row 23",
              lambda: pane.at(23, 40, 10) == "HORIZONTAL" and pane.cursor() == (23, 40))
    pane.resize(70, 20)
    pane.wait("the size notice",
              lambda: "sumgrid needs a terminal of at least 80 x 24; this one is 70 x 20"
              in " ".join(l.strip() for l in pane.lines()))
    pane.resize(80, 25)
    wait_options(pane, 0)
    if not bar_on(pane, MAIN_MENU, 0, 0, 1):
        raise Failure("the main menu was not drawn again after the resize")


def edit_limit(pane):
    pane.keys("Enter")
    pane.wait_text(20, 55, "04")
    pane.wait_text(20, 60, "NIRMAL  ")
    pane.text("+")
    pane.wait_text(20, 55, "05")
    pane.wait_text(20, 60, "NIRMAL  ")


def back_to_the_main_menu(pane):
    pane.keys("Escape")
    pane.wait("the class text to go", lambda: pane.at(20, 60, 19).strip() == "" and pane.at(20, 55, 2) == "05")
    pane.keys("Escape")
    wait_main_menu(pane, 0)
    pane.wait("the options lines to be cleared", lambda: all(not pane.row(r).strip() for r in range(4, 25)))


def wait_prompt(pane):
    """Waits for the shell's prompt on the last line in use: what is typed before it comes is
    echoed by the terminal and lands in front of the prompt."""
    def at_prompt():
        used = [l for l in pane.lines() if l.strip()]
        return bool(used) and used[-1].strip() == "e2e$"
    pane.wait("the shell's prompt", at_prompt)


def shell_answers(pane, word):
    wait_prompt(pane)
    pane.text(f"echo {word}")
    pane.keys("Enter")
    pane.wait(f"the shell to answer {word}", lambda: any(l.strip() == word for l in pane.lines()))


def leave_and_use_the_shell(pane):
    pane.keys("Escape")
    wait_status(pane, "rc", 0)
    if any("BEGIN" in l for l in pane.lines()):
        raise Failure("menu text left behind after the exit")
    shell_answers(pane, "e2e-ok")


def interrupt(pane):
    # An interactive shell drops the rest of a list after Ctrl-C: ask for $? on the next line.
    pane.text(f"'{pane.program}'")
    pane.keys("Enter")
    wait_main_menu(pane, 0)
    pane.keys("C-c")
    pane.wait("the program to end", lambda: not pane.row(0).startswith("BEGIN"))
    wait_prompt(pane)
    pane.text('echo "intr:$?"')
    pane.keys("Enter")
    wait_status(pane, "intr", 130)  # ended by SIGINT, as the shell sees it


def leave_a_too_small_terminal(pane):
    shell_line(pane, f"'{pane.program}'", "small")
    wait_main_menu(pane, 0)
    pane.resize(70, 20)
    pane.wait("the size notice with the way out",
              lambda: "press q or Esc to leave" in " ".join(l.strip() for l in pane.lines()))
    pane.text("q")
    wait_status(pane, "small", 0)
    pane.resize(80, 25)


# ---- a game, its result and a saved game ----------------------------------------------------

BOARD_TOP, BOARD_LEFT = 6, 5


def board(pane, rows=2, cols=2):
    """The two-digit numbers shown in the cells of the board."""
    return [[pane.at(BOARD_TOP + r, BOARD_LEFT + 4 * j, 2) for j in range(cols)] for r in range(rows)]


def wait_play(pane):
    pane.wait("the play screen", lambda: pane.at(0, 11, 4) == "RUND" and pane.at(0, 65, 7) == "RESERV="
              and pane.cursor() == (23, 69))


def begin_a_game(pane):
    pane.keys("Enter")  # the bar is on BEGIN
    wait_play(pane)
    if board(pane) != [["00", "00"], ["00", "00"]]:
        raise Failure(f"a fresh board shows {board(pane)}")
    if pane.at(0, 72, 3) != "022" or pane.at(22, 46, 8) != "LEVEL 01":
        raise Failure(f"purse {pane.at(0, 72, 3)!r}, level {pane.at(22, 46, 8)!r}")
    # Every open total equals its line total on a fresh board.
    for r in range(2):
        if pane.at(BOARD_TOP + r, 0, 3) != pane.at(BOARD_TOP + r, 12, 3):
            raise Failure(f"row {r}: open {pane.at(BOARD_TOP + r, 0, 3)} line {pane.at(BOARD_TOP + r, 12, 3)}")


def enter_number(pane, number):
    """Enter on the selected cell, and `number` typed at the prompt that opens."""
    pane.keys("Enter")
    pane.wait_text(22, 0, "NEW NUMBER=")
    pane.text(str(number))
    pane.keys("Enter")


def guess_a_number(pane):
    pane.keys("Right")  # selects cell 0
    enter_number(pane, 3)
    pane.wait("the guess to be paid for", lambda: pane.at(0, 72, 3) in ("018", "027") and pane.cursor() == (23, 69))
    if board(pane)[0][0] != "03":
        raise Failure(f"the guess is not in cell 0: {board(pane)}")


def save_the_game(pane):
    pane.state_at_save = (board(pane), pane.at(0, 72, 3), pane.at(0, 50, 3), pane.at(22, 46, 8))
    pane.keys("F2")
    pane.wait_text(21, 0, "WRITE GAME ")
    pane.wait_text(22, 0, "ИМЕ= ")
    pane.text("abc")
    pane.keys("Enter")
    saved = os.path.join(pane.data, "abc.sav")
    pane.wait("abc.sav", lambda: os.path.exists(saved) and os.path.getsize(saved) == 1281)
    pane.wait("the title to be blanked", lambda: pane.at(21, 0, 15).strip() == "")


def give_up(pane):
    """Esc in play, then "n": the game is over and asks for a name."""
    pane.keys("Escape")
    pane.wait_text(22, 20, "CONTINIUE    (y/n) ?")
    pane.text("n")
    pane.wait_text(21, 0, "WRITE POINTS  ")


def give_up_and_see_the_solution(pane):
    pane.keys("Escape")
    pane.wait_text(22, 20, "CONTINIUE    (y/n) ?")
    pane.wait("the solution", lambda: all(c != "00" for row in board(pane) for c in row))
    cells = [[int(c) for c in row] for row in board(pane)]
    for r in range(2):
        if sum(cells[r]) != int(pane.at(BOARD_TOP + r, 12, 3)):
            raise Failure(f"row {r}: {cells[r]} against the line total {pane.at(BOARD_TOP + r, 12, 3)}")
    for j in range(2):
        if cells[0][j] + cells[1][j] != int(pane.at(BOARD_TOP + 4, BOARD_LEFT + 4 * j, 3)):
            raise Failure(f"column {j} against {pane.at(BOARD_TOP + 4, BOARD_LEFT + 4 * j, 3)}")
    # Line totals stand in cyan on blue.
    if colours(pane, BOARD_TOP, 12, 3) != {(CYAN, BLUE)}:
        raise Failure(f"line totals in {colours(pane, BOARD_TOP, 12, 3)}")


def write_the_result(pane):
    pane.text("x")  # ignored by the question
    pane.text("n")
    pane.wait_text(21, 0, "WRITE POINTS  ")
    pane.wait_text(22, 0, "ИМЕ= ")
    pane.text("Ann")
    pane.keys("Enter")
    pane.wait_text(0, 0, "H I G H        R E S U L T S:")
    pane.wait_text(0, 50, "NORMAL")
    pane.wait_text(4, 11, "01 Ann")
    if pane.at(4, 65, 2) != "01":
        raise Failure(f"level column shows {pane.at(4, 65, 2)!r}")
    pane.wait_text(22, 11, "PRESS A KEY <------->TO CONTINIUE    ,ESC -FINISH")
    scores = os.path.join(pane.data, "score0.dat")
    if os.path.getsize(scores) != 16:
        raise Failure(f"score0.dat holds {os.path.getsize(scores)} bytes")
    pane.keys("Enter")
    wait_main_menu(pane, 0)


def load_the_saved_game(pane):
    pane.keys("Down", "Down")
    wait_main_menu(pane, 2)
    pane.keys("Enter")
    pane.wait_text(21, 0, "ЗАРЕДИ ИГРА")
    pane.text("abc")
    pane.keys("Enter")
    wait_play(pane)
    state = (board(pane), pane.at(0, 72, 3), pane.at(0, 50, 3), pane.at(22, 46, 8))
    if state != pane.state_at_save:
        raise Failure(f"loaded {state}, saved {pane.state_at_save}")


def end_the_loaded_game(pane):
    give_up(pane)
    pane.keys("Escape")  # records nothing
    pane.wait_text(4, 11, "01 Ann")
    pane.keys("Escape")
    wait_main_menu(pane, 2)
    if os.path.getsize(os.path.join(pane.data, "score0.dat")) != 16:
        raise Failure("a result was written after Esc at the name")


STEPS = [
    command_line,
    start_shell,
    unknown_terminal_type,
    start_program,
    main_menu_screen,
    help_key,
    bar_stops_at_the_ends,
    options_menu,
    resizing,
    edit_limit,
    back_to_the_main_menu,
    begin_a_game,
    guess_a_number,
    save_the_game,
    give_up_and_see_the_solution,
    write_the_result,
    load_the_saved_game,
    end_the_loaded_game,
    leave_and_use_the_shell,
    interrupt,
    leave_a_too_small_terminal,
    suspend_and_resume,
]


def start_test(doc):
    """The program's path from the command line, or None once the usage is printed."""
    if len(sys.argv) != 2:
        print(doc.strip(), file=sys.stderr)
        return None
    # ctest ends a test that runs too long with SIGTERM: still kill the tmux server.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit("e2e: terminated"))
    return sys.argv[1]


def report_steps(steps, panes, setup=lambda: None):
    """Runs `setup`, then `steps` in order on `panes`, a line for each; 0, or 1 at the first
    failure (one in `setup` counts as the first step's)."""
    step = steps[0]
    try:
        setup()
        for step in steps:
            step(panes)
            print(f"ok - {step.__name__}")
    except Failure as e:
        print(f"not ok - {step.__name__}: {e}")
        return 1
    return 0


def run_steps(steps, doc, socket_suffix=""):
    """Runs `steps` in order on a fresh pane; the exit status of the test."""
    program = start_test(doc)
    if program is None:
        return 2
    pane = Pane(program)
    pane.socket += socket_suffix
    try:
        return report_steps(steps, pane)
    finally:
        pane.close()

if __name__ == "__main__":
    sys.exit(run_steps(STEPS, __doc__))
