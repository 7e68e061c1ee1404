#!/usr/bin/env python3
"""Writes the seed inputs of the fuzz targets into fuzz/corpus/ (they are committed)."""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))

# Offsets of the saved-game image.
OFF = dict(last_minutes=0, save_name=2, score_file_name=12, clock_work=24, difficulty=29, round=31,
           level=32, reveal_cost=33, hint_cost=34, reserve=35, entries_made=36, found_attr=37,
           found_count=38, reveal_count=39, selected_cell=49, board_top=52, board_left=53,
           last_cell=57, limit=58, low_border=59, vertical=60, vertical_min=61, vertical_max=62,
           horizontal=63, horizontal_min=64, horizontal_max=65, elapsed_minutes=70,
           elapsed_seconds=71, cell_value=72, cell_entry=328, cell_attr=584, cell_mark=840)

ENTER, ESC = b"\r", b"\x1b"
RIGHT, LEFT, F1, F2, F3, F4 = b"\0\x4d", b"\0\x4b", b"\0\x3b", b"\0\x3c", b"\0\x3d", b"\0\x3e"


def image(rows, cols, values, entries=None, marks=(), top=6, left=5, reserve=22, level=1,
          reveal_cost=20, hint_cost=11, selected=255, limit=99, low=1, difficulty=0):
    img = bytearray(1281)
    img[OFF["save_name"]:OFF["save_name"] + 8] = b"duv.sav\0"
    img[OFF["score_file_name"]:OFF["score_file_name"] + 11] = b"score%d.dat\0" % difficulty
    cells = rows * cols
    for k, v in dict(clock_work=60, difficulty=difficulty, level=level, reveal_cost=reveal_cost,
                     hint_cost=hint_cost, reserve=reserve, entries_made=1, found_attr=0x4F,
                     reveal_count=len(marks), selected_cell=selected, board_top=top,
                     board_left=left, last_cell=cells - 1, limit=limit, low_border=low,
                     vertical=rows, vertical_min=2, vertical_max=6, horizontal=cols,
                     horizontal_min=2, horizontal_max=6, elapsed_minutes=3,
                     elapsed_seconds=4, last_minutes=3).items():
        img[OFF[k]] = v
    entries = entries or [0] * cells
    for i in range(256):
        img[OFF["cell_attr"] + i] = 0x07
    for i in range(cells):
        img[OFF["cell_value"] + i] = values[i]
        img[OFF["cell_entry"] + i] = entries[i]
        if entries[i] == values[i]:
            img[OFF["cell_attr"] + i] = 0x4F
    for i in marks:
        img[OFF["cell_mark"] + i] = ord("*")
        img[OFF["cell_entry"] + i] = values[i]
        img[OFF["cell_attr"] + i] = 0x4F
    return bytes(img)


# A kept game's trailer, after the image: its mark, the step's code (4 play, 6 the continue
# question, 8 the name prompt, 11 a load), the clock's hours, the cursor, and the screen as
# (character, attribute) pairs, 25 rows of 80, then the run: its kind (1 a seed, 2 a day), whether
# the game was begun from it, the boards dealt, the three streams' states, the seed's length
# and text padded to 64 bytes; all zeros for an unseeded run.
STEP_PLAY, STEP_CONTINUE, STEP_NAME, STEP_LOADED = 4, 6, 8, 11


def run_field(seed=None, daily=False, seeded_game=True, boards=0, streams=(0, 0, 0)):
    if seed is None:
        return bytes(95)
    text = seed.encode()
    return (bytes([2 if daily else 1, 1 if seeded_game else 0]) + struct.pack("<I3Q", boards, *streams)
            + bytes([len(text)]) + text.ljust(64, b"\0"))


def kept(img, step, hours=0, row=0, col=0, screen=None, run=None):
    screen = screen or [[(0x20, 0x07)] * 80 for _ in range(25)]
    cells = b"".join(bytes(cell) for line in screen for cell in line)
    return img + b"SGK2" + bytes([step, hours, row, col]) + cells + run_field(**(run or {}))


def entry(level, found, name, hours=0, minutes=0, seconds=0):
    field = (name + b"$").ljust(7, b"\0")
    return struct.pack("B7sBBBB2sBB", found, field, 0, hours, minutes, seconds, b"\0\0", level, 0)


def write(target, name, data):
    d = os.path.join(HERE, "corpus", target)
    os.makedirs(d, exist_ok=True)
    with open(os.path.join(d, name), "wb") as f:
        f.write(data)


def pieces(setup, *parts, extra=b""):
    """A fuzz_input seed: the setup byte, the extra table sequence, then (pause in ms, bytes)
    pieces; a piece longer than 31 bytes goes on in more pieces with no pause."""
    assert len(extra) == setup >> 5
    out = bytearray([setup]) + extra
    for pause, data in parts:
        assert pause % 10 == 0 and pause <= 70
        first = True
        while True:
            chunk, data = data[:31], data[31:]
            out.append((pause // 10 if first else 0) << 5 | len(chunk))
            out += chunk
            first = False
            if not data:
                break
    return bytes(out)


# The setup byte's bits for fuzz_input.
KOI8, XTERM, LINUX, CONS25, VT52 = 0x01, 0x02, 0x04, 0x08, 0x10
PAUSE = 30  # longer than the Esc delay


def input_seeds():
    seeds = {
        "xterm-arrows": pieces(0, (0, b"\x1b[A\x1b[B\x1b[C\x1b[D\x1b[1;5A"), (0, b"\x1bOA\x1bOD")),
        "xterm-terminfo-keys": pieces(XTERM, (0, b"\x1bOP\x1bOQ\x1bOR\x1bOS\x1bOM\x1bOA\x1b[1;2P")),
        "linux-console-f-keys": pieces(LINUX, (0, b"\x1b[[A\x1b[[B"), (10, b"\x1b[[C\x1b[[D\x1b[[E")),
        "rxvt-f-keys": pieces(0, (0, b"\x1b[11~\x1b[12~\x1b[13~\x1b[14~\x1b[12;2~\x1b[21~")),
        "cons25-and-x10-mouse": pieces(CONS25, (0, b"\x1b[M\x1b[N"), (PAUSE, b"\x1b[A")),
        "vt52-keys": pieces(VT52, (0, b"\x1bA\x1bP\x1bQ"), (PAUSE, b"\x1bR")),
        "sgr-mouse": pieces(0, (0, b"\x1b[<0;12;5M\x1b[<0;12;5m\x1b[<64;40;10M"),
                            (10, b"\x1b[<65;300;100M\x1b[<0;0;5M")),
        "x10-and-urxvt-mouse": pieces(0, (0, b"\x1b[M #%\x1b[M`!!\x1b[M \xd0\xd0"), (0, b"\x1b[32;12;5M")),
        "bracketed-paste": pieces(0, (0, b"\x1b[200~12 ab\r"), (0, b"\xd0\x97\x1b[201~")),
        "utf8-cyrillic-split": pieces(0, (0, b"\xd0\x97\xd1"), (10, b"\x87\xd0"), (PAUSE, b"\x97y")),
        "koi8-letters": pieces(KOI8, (0, b"\xe1\xfe\xda\xde\xc3\x1b[A\xe1")),
        "invalid-bytes": pieces(0, (0, b"\xff\xc0\xaf\xed\xa0\x80z\x80\xf4\x90\x80\x80")),
        "lone-esc": pieces(0, (0, b"\x1b"), (PAUSE, b"n\x1b"), (10, b"[A\x1b"), (PAUSE, b"[A")),
        "alt-and-ctrl-f": pieces(0, (0, b"\x1b1\x1b5\x06"), (PAUSE, b"2\x06z")),
        "osc-reply-cut": pieces(0, (0, b"\x1b]11;rgb:0000/0000/0000\x07\x1b]11;rgb:00"), (PAUSE, b"n")),
        # Past the bounds: a control sequence too long to be kept, a string too long to be a reply.
        "too-long": pieces(0, (0, b"\x1b[" + b"1" * 40 + b"A"), (0, b"\x1b]2;" + b"t" * 4100 + b"z")),
        "own-sequence": pieces(2 << 5, (0, b"\x1bxy\x1bxn"), (0, b"\x1bx"), (PAUSE, b"q"), extra=b"xy"),
    }
    for name, data in seeds.items():
        write("fuzz_input", name, data)


def main():
    small = image(2, 2, [3, 1, 4, 2], limit=5)
    write("fuzz_save_load", "small-right-guess",
          small + RIGHT + ENTER + b"3" + ENTER + RIGHT + ENTER + b"2" + ENTER + F4)
    write("fuzz_save_load", "small-reveal-finish",
          small + F1 + F1 + F1 + F1 + RIGHT + RIGHT + ENTER + b"3" + ENTER + RIGHT + b"h")
    big = image(8, 8, list(range(10, 74)), top=14, left=48, level=9, reveal_cost=1, hint_cost=1,
                reserve=200, marks=(5, 9), selected=5, difficulty=3)
    write("fuzz_save_load", "8x8-edges-reveal", big + F1 + RIGHT + LEFT + ENTER + b"42" + ENTER + F4)
    mid = image(3, 3, [12, 5, 33, 7, 9, 41, 3, 20, 18], entries=[0, 0, 0, 0, 9, 0, 0, 0, 0],
                reserve=40, level=3, reveal_cost=15, hint_cost=5, difficulty=1)
    write("fuzz_save_load", "3x3-save-load-giveup",
          mid + F2 + b"abc" + ENTER + RIGHT + F3 + b"abc" + ENTER + ESC + b"n" + b"me" + ENTER + ESC + ESC)
    write("fuzz_save_load", "image-only", mid)

    write("fuzz_kept", "play-on", kept(small, STEP_PLAY, hours=1, row=6, col=9) + RIGHT + ENTER + b"3" + ENTER + F4)
    write("fuzz_kept", "at-the-question", kept(mid, STEP_CONTINUE, row=22) + b"y" + RIGHT + ESC + b"n")
    write("fuzz_kept", "at-the-name", kept(big, STEP_NAME, hours=2, row=21, col=40) + b"abc" + ENTER + ESC)
    lit = [[(ord("A") + (r + c) % 26, (r * 80 + c) % 256) for c in range(80)] for r in range(25)]
    write("fuzz_kept", "loaded-odd-screen", kept(mid, STEP_LOADED, row=24, col=79, screen=lit) + F2 + b"xy" + ENTER)
    # A seeded game on its second board, finished and given up into the next: a board of the seed.
    write("fuzz_kept", "seeded-next-board",
          kept(small, STEP_PLAY, row=6, col=9, run=dict(seed="zebra", boards=1, streams=(7, 1 << 40, 3)))
          + RIGHT + ENTER + b"3" + ENTER + F4 + ESC + b"y")
    write("fuzz_kept", "day-gone-by",
          kept(mid, STEP_NAME, row=21, run=dict(seed="2026-12-31", daily=True, boards=2)) + b"day" + ENTER + ESC)
    # A recording that goes on from a kept game: the seeded one above, on its second board.
    resumed = kept(small, STEP_PLAY, row=6, col=9, run=dict(seed="zebra", boards=1, streams=(7, 1 << 40, 3)))
    write("fuzz_recording", "resumed-kept",
          b"sumgrid-recording 1\nprogram 0.1.0\nterminal 80x25\n"
          + b"resume resume-20270101T000000.000000Z-1.sav %d %s\n" % (len(resumed), resumed.hex().encode())
          + b"clock 10:00:00.00 *2\nkey 5 00 6ca19eeb\nclock 10:00:00.05\nkey 5 4d 6ca19eeb\n"
          b"end purse 22 found 0 clock 0:00:00 screen 00000000\n")

    table = b"".join(entry(9 - i // 3, 100 - i, b"p%d" % i, i % 2, i, 59 - i) for i in range(20))
    write("fuzz_scores", "empty-file", bytes([0, 1, 4, 0, 2, 3, 3]) + b"bob" + bytes([0]))
    write("fuzz_scores", "three-entries",
          bytes([2, 3, 12, 1, 5, 7, 6]) + b"abcdef" + bytes([4]) + RIGHT + LEFT
          + entry(5, 4, b"b") + entry(3, 12, b"c") + entry(3, 10, b"a"))
    write("fuzz_scores", "twenty-and-partial",
          bytes([1, 3, 82, 0, 0, 0, 2]) + b"x$" + bytes([2]) + LEFT + table + b"\x05\x06\x07")
    write("fuzz_scores", "control-bytes-in-names",
          bytes([0, 1, 1, 0, 0, 0, 0, 0]) + entry(1, 1, b"\r\n\t\x07") + entry(1, 0, b"\x08\x1b"))

    input_seeds()
    recording_seeds()
    watch_seeds()
    host_seeds()
    settings_seeds()


def recording_seeds():
    """The recorded games, and one of each event the recorded games do not hold."""
    recordings = os.path.join(os.path.dirname(HERE), "tests", "recordings")
    for name in sorted(os.listdir(recordings)):
        if name.endswith(".rec"):
            with open(os.path.join(recordings, name), "rb") as f:
                write("fuzz_recording", name[:-4], f.read())
    head = b"sumgrid-recording 1\nprogram 0.1.0\ndaily 2027-01-01\nterminal 80x25\n"
    write("fuzz_recording", "every-event",
          head + b"clock 10:00:00.00 *3\nidle 5 00000000\nmouse 6 down 24 79 00000000\n"
          b"file seeds/a%20b/x.sav unreadable\nfile score1.dat 0\nhandle 5\nwrote score1.dat 16 0000ffff\n"
          b"waiting 1%20KEPT%20GAME%20WAITS:%20sumgrid%20--resume\n"
          b"quit 7 1 00000000\nend purse 22 found 0 clock 0:00:00 screen 00000000\n")


# A shared game's entry: the sequence number, the mark, the version, the process, the user,
# the start time, the process's start in clock ticks (0: unknown), class, level, purse, cursor
# row and column, video mode, seed kind (1 a seed, 2 a day), the clock's hours, minutes and
# seconds (0xFF each outside a game), 2 spare zeros, the login name and the seed zero-padded to
# 32 and 64 bytes, the screen as (character, attribute) pairs, 25 rows of 80, and the sequence
# number again.
SEED_NONE, SEED_TEXT, SEED_DAY = 0, 1, 2
NO_CLOCK = (0xFF, 0xFF, 0xFF)


def watch_entry(seq=1, pid=1234, uid=1000, began=1798761600, started=0, difficulty=0, level=1, purse=22, row=0,
                col=0, mode=3, kind=SEED_NONE, clock=NO_CLOCK, name=b"ann", seed=b"", screen=None, back=None):
    screen = screen or [[(0x20, 0x07)] * 80 for _ in range(25)]
    cells = b"".join(bytes(cell) for line in screen for cell in line)
    return (struct.pack("<Q8sIIIqQBBBBBBBBBB2x32s64s", seq, b"SGWATCH\n", 2, pid, uid, began, started, difficulty,
                        level, purse, row, col, mode, kind, *clock, name, seed)
            + cells + struct.pack("<Q", seq if back is None else back))


def watch_seeds():
    lit = [[(ord("A") + (r + c) % 26, (r * 80 + c) % 256) for c in range(80)] for r in range(25)]
    seeds = {
        "main-menu": watch_entry(row=24),
        "seeded-utf8": watch_entry(seq=40, difficulty=2, level=7, purse=143, row=23, col=69, kind=SEED_TEXT,
                                   clock=(0, 12, 5),
                                   name=b"ann.b_c-d$", seed="zebra \u00e9".encode(), screen=lit),
        "daily-last-cell": watch_entry(seq=1 << 40, started=123456, difficulty=3, level=255, purse=255, row=24,
                                       col=79, mode=0x13, clock=(9, 59, 59),
                                       kind=SEED_DAY, name=b"bob", seed=b"2027-01-01"),
        "longest-fields": watch_entry(pid=0x3FFFFFFF, uid=0xFFFFFFFF, began=(1 << 63) - 1, kind=SEED_TEXT,
                                      name=b"n" * 32, seed=b"s" * 64, screen=lit),
        # Process 1 runs as root: a live game of root's, and for any other user one of another's.
        "root-init": watch_entry(pid=1, uid=0, name=b"root"),
        "torn": watch_entry(seq=8, back=9),
        "one-byte-short": watch_entry()[:-1],
    }
    for name, data in seeds.items():
        write("fuzz_watch", name, data)


def host_seeds():
    """Marks beside a host's tables, a zero byte, then a submission (the key's player is zeb):
    the recorded seeded game (a result), and a stream whose stamps run ahead of any arrival."""
    with open(os.path.join(os.path.dirname(HERE), "tests", "recordings", "seeded.rec"), "rb") as f:
        seeded = f.read()
    marks = (b"0 zeb 1 5 0:00:07 sent score0-zeb-L1-F5-0h00m07s.rec\n"
             b"3 bob 9 255 255:59:59 live b.rec\n0 ann 1 0 0:00:07 fast x.rec\n")
    write("fuzz_host", "seeded-result", b"\0" + seeded)
    write("fuzz_host", "marks-and-result", marks + b"\0" + seeded)
    write("fuzz_host", "daily-ahead",
          b"\0sumgrid-recording 1\nprogram 0.1.0\ndaily 2027-01-01\nterminal 80x25\n"
          b"key 100000 0d 00000000\nclock 23:59:59.99\nclock 00:00:30.00\n"
          b"end purse 22 found 0 clock 0:00:00 screen 00000000\n")
def settings_seeds():
    seeds = {
        "every-setting": b"# mine\ncomfort = yes\nreader = no\nno-mouse = on\npalette = pc\n"
                         b"dir = ~/games\nshare = 0\nseed = zebra\nspeed = 2.5\n",
        "crlf-and-blanks": b"\r\n  comfort=yes\r\n\t# c\r\ndaily = true\r\n",
        "wrong-lines": b"colour = red\ncomfort\npalette = blue\nresume = yes\nseed =\n=\n",
        "no-end-of-line": b"dir = /srv/games",
        "odd-bytes": b"seed = \xff\xfe\nname = \x01\x7f\ncomfort = yes\x00\n",
    }
    for name, data in seeds.items():
        write("fuzz_settings", name, data)


if __name__ == "__main__":
    main()
