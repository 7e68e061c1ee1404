#!/usr/bin/env python3
"""sumgrid's input in a real terminal: raw byte streams and the mouse modes, through tmux.

    tests/e2e/e2e_input.py path/to/sumgrid

Bytes a hostile terminal or user could send are typed into the pane as they are (send-keys
-H); each batch is followed by keys whose effect shows on the screen, and which must arrive.
The mouse reporting modes the program sets are read back from tmux (#{mouse_sgr_flag},
#{mouse_standard_flag}): on while the program owns the screen, off after every way out.
Clicks are typed as the SGR reports a terminal sends for them, and judged by what they did to
the screen: the bar of a menu, the highlight of the cell cursor.
"""

import os
import signal
import sys
import time

import e2e
from e2e import Failure

# ---- raw bytes ------------------------------------------------------------------------------

INVALID_UTF8 = ["ff", "c3", "80", "c0 af", "ed a0 80", "f5", "e2 82"]
OSC_REPLY = "1b 5d 31 31 3b 72 67 62 3a 30 30 30 30 2f 30 30 30 30 2f 30 30 30 30 07"  # ESC ]11;rgb:0000/0000/0000 BEL
OSC_ST = "1b 5d 31 30 3b 72 67 62 3a 66 2f 66 2f 66 1b 5c"  # ESC ]10;rgb:f/f/f ESC \
DCS_REPLY = "1b 50 31 24 72 30 6d 1b 5c"  # ESC P 1$r0m ESC \
DA_REPLY = "1b 5b 3f 36 32 3b 32 32 63"  # ESC [?62;22c
FOCUS = "1b 5b 49 1b 5b 4f"  # ESC [I ESC [O
X10_RELEASE = "1b 5b 4d 23 2a 2a"  # ESC [M, button 3 (release) at 10,10
SGR_RELEASE = "1b 5b 3c 30 3b 35 3b 33 6d"  # ESC [<0;5;3m


def sgr_click(row, col):
    """A left-button press and its release at a 0-based cell, as SGR reports them."""
    press = f"\x1b[<0;{col + 1};{row + 1}M"
    release = f"\x1b[<0;{col + 1};{row + 1}m"
    return " ".join(f"{ord(c):02x}" for c in press + release)


def send_hex(pane, hexbytes):
    pane.tmux("send-keys", "-H", *hexbytes.split())


def mouse_flags(pane):
    return pane.tmux("display", "-p", "#{mouse_sgr_flag}#{mouse_standard_flag}").strip()


def wait_mouse(pane, on, where):
    want = "11" if on else "00"
    pane.wait(f"mouse reporting {'on' if on else 'off'} {where}", lambda: mouse_flags(pane) == want)


def program_pid(pane):
    """The program, a child of the pane's shell."""
    shell = pane.tmux("display", "-p", "#{pane_pid}").strip()
    with open(f"/proc/{shell}/task/{shell}/children") as f:
        children = f.read().split()
    if len(children) != 1:
        raise Failure(f"the shell has children {children}")
    return int(children[0])


def start(pane, env=""):
    pane.text(f"{env}'{pane.program}'")
    pane.keys("Enter")
    e2e.wait_main_menu(pane, 0)


def wait_gone(pane):
    pane.wait("the program to end", lambda: not pane.row(0).startswith("BEGIN"))
    e2e.wait_prompt(pane)


# ---- steps ----------------------------------------------------------------------------------

def start_shell(pane):
    e2e.start_shell(pane)
    start(pane)


def mouse_on_in_the_menu(pane):
    wait_mouse(pane, True, "in the main menu")


def junk_in_the_menu(pane):
    # Each batch, then Down: the bar must move one line each time, no more, no less.
    batches = [INVALID_UTF8[0], INVALID_UTF8[1], OSC_REPLY + " " + DA_REPLY]
    for i, junk in enumerate(batches):
        send_hex(pane, junk)
        pane.keys("Down")
        e2e.wait_main_menu(pane, i + 1)
    # A click where the menu has no line, and reports that are no clicks, move nothing either.
    send_hex(pane, sgr_click(15, 60) + " " + X10_RELEASE + " " + SGR_RELEASE + " " + FOCUS)
    pane.keys("Up", "Up", "Up")
    e2e.wait_main_menu(pane, 0)


def junk_in_a_name(pane):
    pane.keys("Down", "Down")
    e2e.wait_main_menu(pane, 2)
    pane.keys("Enter")
    pane.wait_text(21, 0, "ЗАРЕДИ ИГРА")
    name = "ab"
    for i, junk in enumerate(INVALID_UTF8 + [X10_RELEASE, OSC_ST, DCS_REPLY]):
        send_hex(pane, junk)
        if i < len(name):
            pane.text(name[i])
    pane.wait_text(22, 0, "ИМЕ= ab ")
    # Esc still answers after all that, and cancels the name.
    pane.keys("Escape")
    pane.wait("the name prompt to go", lambda: pane.at(21, 0, 11).strip() == "" and pane.at(22, 0, 8).strip() == "")
    e2e.wait_main_menu(pane, 2)
    pane.keys("Up", "Up")
    e2e.wait_main_menu(pane, 0)


def clicks_on_menu_lines(pane):
    # A click on a line moves the bar there; a second click on it chooses it, as Enter does.
    send_hex(pane, sgr_click(2, 3))
    e2e.wait_main_menu(pane, 2)
    send_hex(pane, sgr_click(2, 8))
    pane.wait_text(21, 0, "ЗАРЕДИ ИГРА")
    pane.keys("Escape")
    pane.wait("the load prompt to go", lambda: pane.at(21, 0, 11).strip() == "")
    e2e.wait_main_menu(pane, 2)
    send_hex(pane, sgr_click(0, 0))
    e2e.wait_main_menu(pane, 0)


# The look of the cell under the cursor (attribute 99h) and of an open cell (07h).
CURSOR_CELL = (e2e.LIGHT_BLUE, e2e.BLUE)
OPEN_CELL = (e2e.LIGHT_GREY, e2e.BLACK)


def cell_looks(pane, top=0, left=0):
    """The colours of the 2 x 2 board's cells, row by row, on a screen centred at (top, left)."""
    return [e2e.colours(pane, top + e2e.BOARD_TOP + r, left + e2e.BOARD_LEFT + 4 * j, 2)
            for r in range(2) for j in range(2)]


def highlight_on(pane, cell, top=0, left=0):
    want = [{CURSOR_CELL} if i == cell else {OPEN_CELL} for i in range(4)]
    return cell_looks(pane, top, left) == want


def clicks_on_cells(pane):
    send_hex(pane, sgr_click(0, 1))  # on the line under the bar: chooses BEGIN
    e2e.wait_play(pane)
    wait_mouse(pane, True, "in play")
    # No cell is selected yet: the click is the four Right presses that reach cell 3.
    send_hex(pane, sgr_click(e2e.BOARD_TOP + 1, e2e.BOARD_LEFT + 4 + 1))
    pane.wait("the cursor on cell 3", lambda: highlight_on(pane, 3))
    # Between two cells, and on the totals: nothing moves.
    send_hex(pane, sgr_click(e2e.BOARD_TOP, e2e.BOARD_LEFT + 2) + " " + sgr_click(e2e.BOARD_TOP, 12))
    pane.keys("Left")
    pane.wait("the cursor on cell 2", lambda: highlight_on(pane, 2))
    # In a larger pane the screen is centred: 86 x 29 puts it 2 rows down and 3 columns right.
    pane.resize(86, 29)
    pane.wait("the play screen centred", lambda: pane.at(2, 3 + 11, 4) == "RUND" and highlight_on(pane, 2, 2, 3))
    send_hex(pane, sgr_click(2 + e2e.BOARD_TOP, 3 + e2e.BOARD_LEFT))
    pane.wait("the cursor on cell 0 of the centred board", lambda: highlight_on(pane, 0, 2, 3))
    pane.resize(80, 25)
    e2e.wait_play(pane)
    pane.wait("the cursor still on cell 0", lambda: highlight_on(pane, 0))


def pc_keys_in_play(pane):
    # Keys no command takes still run the loop head, which draws the clock; Alt-X is Alt and
    # a key, not Esc: no solution, no question.
    for name in ["Tab", "Home", "F5", "C-a", "M-x"]:
        shown = pane.at(23, 62, 7)
        time.sleep(1.1)  # the clock has moved on meanwhile
        pane.keys(name)
        pane.wait(f"the clock drawn after {name}", lambda: pane.at(23, 62, 7) != shown)
        if "CONTINIUE" in pane.row(22):
            raise Failure(f"{name} read as Esc: {pane.row(22)!r}")


def replies_in_play(pane):
    # A leaked Esc would show the solution and ask "CONTINIUE (y/n) ?".
    send_hex(pane, " ".join([OSC_REPLY, OSC_ST, DCS_REPLY, DA_REPLY, FOCUS, SGR_RELEASE]))
    pane.keys("F2")
    pane.wait_text(21, 0, "WRITE GAME ")
    if "CONTINIUE" in pane.row(22):
        raise Failure(f"a reply read as Esc: {pane.row(22)!r}")
    pane.keys("Escape")  # no name: back to play
    pane.wait("the save prompt to go", lambda: pane.at(21, 0, 11).strip() == "")
    e2e.give_up(pane)
    pane.keys("Escape")  # records nothing; the tables show
    pane.wait_text(22, 11, "PRESS A KEY <------->TO CONTINIUE    ,ESC -FINISH")
    # After an extended key the viewer waits for Left or Right: Enter after F5 stays. Had it
    # left, the second Esc would end the program, and Down would move nothing.
    pane.keys("F5", "Enter", "Right", "Escape")
    e2e.wait_main_menu(pane, 0)
    pane.keys("Down")
    e2e.wait_main_menu(pane, 1)
    pane.keys("Up")
    e2e.wait_main_menu(pane, 0)


def mouse_off_after_esc(pane):
    pane.keys("Escape")
    wait_gone(pane)
    wait_mouse(pane, False, "after Esc in the main menu")


def mouse_off_while_suspended(pane):
    start(pane)
    wait_mouse(pane, True, "after the start")
    pane.keys("C-z")
    pane.wait("the shell to report the stopped job", lambda: any("Stopped" in l for l in pane.lines()))
    wait_mouse(pane, False, "while the program is stopped")
    e2e.wait_prompt(pane)
    pane.text("fg")
    pane.keys("Enter")
    e2e.wait_main_menu(pane, 0)
    wait_mouse(pane, True, "after fg")
    pane.keys("Down")
    e2e.wait_main_menu(pane, 1)


def mouse_off_after_ctrl_c(pane):
    pane.keys("C-c")
    wait_gone(pane)
    wait_mouse(pane, False, "after Ctrl-C")


def mouse_off_after_a_crash(pane):
    start(pane)
    wait_mouse(pane, True, "after the start")
    os.kill(program_pid(pane), signal.SIGABRT)
    wait_gone(pane)
    wait_mouse(pane, False, "after a crash")


def cyrillic_under_the_c_locale(pane):
    # The terminal sends UTF-8 whatever the program's locale; the letter is typed, not junk.
    start(pane, "LANG=C ")
    pane.keys("Down", "Down", "Enter")
    pane.wait_text(21, 0, "ZAREDI IGRA")
    pane.text("ж")
    pane.text("ab")
    pane.wait_text(22, 0, "IME= jab")  # ж shows as its stand-in
    pane.keys("Escape")
    pane.wait("the name prompt to go", lambda: pane.at(21, 0, 11).strip() == "")
    pane.keys("Escape")
    wait_gone(pane)


STEPS = [
    start_shell,
    mouse_on_in_the_menu,
    junk_in_the_menu,
    junk_in_a_name,
    clicks_on_menu_lines,
    clicks_on_cells,
    pc_keys_in_play,
    replies_in_play,
    mouse_off_after_esc,
    mouse_off_while_suspended,
    mouse_off_after_ctrl_c,
    mouse_off_after_a_crash,
    cyrillic_under_the_c_locale,
]


if __name__ == "__main__":
    sys.exit(e2e.run_steps(STEPS, __doc__))
