#!/usr/bin/env python3
"""--help, the man page and the README tell the same story.

    docs_test.py SUMGRID README.md sumgrid.6

They must name the same options (long and short), the same quit signals, the same signals that
keep a game for --resume, and the same exit statuses; --help must fit a 24 x 80 screen, and
every option it names must be one the program takes. With mandoc installed, the man page must
also pass `mandoc -T lint` without a word.
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

HELP_ROWS = 23  # a 24-row screen, with the shell's prompt under it
HELP_COLUMNS = 79  # a line of 80 would wrap on some terminals

OPTION = re.compile(r"(?<![\w-])(--[a-z][a-z0-9-]*|-[A-Za-z]|--)(?![\w-])")
SIGNAL = re.compile(r"\bSIG[A-Z0-9]+\b")
# A status stands alone: not the 1 of F1, of "1-4" or of a word.
STATUS = re.compile(r"(?<![\w-])\d+(?![\w-])")
QUIT_LIST = re.compile(r"quit signals?\s*\(([^)]*)\)", re.IGNORECASE)
KEPT_FILES = "resume-*.sav"  # the files of the kept games
# Options that only go with another one.
COMPANIONS = {"--speed": ["--replay", "replay.rec"], "--cast": ["--record", "record.rec"],
              "--ascii": ["--card", "game.rec"], "--live": ["--daily", "--submit", "host"]}


# ---- the man page ---------------------------------------------------------------------------

def roff_args(rest):
    """The arguments of a macro line: words, or "quoted strings" ("" is a quote inside one)."""
    args, i = [], 0
    while i < len(rest):
        if rest[i] in " \t":
            i += 1
        elif rest[i] == '"':
            j, word = i + 1, ""
            while j < len(rest):
                if rest.startswith('""', j):
                    word, j = word + '"', j + 2
                elif rest[j] == '"':
                    j += 1
                    break
                else:
                    word, j = word + rest[j], j + 1
            args.append(word)
            i = j
        else:
            j = i
            while j < len(rest) and rest[j] not in " \t":
                j += 1
            args.append(rest[i:j])
            i = j
    return args


ESCAPE = re.compile(r"\\(f(?:\[[^]]*\]|\(..|.)|\(..|\[[^]]*\]|.)")
SPECIALS = {"lq": '"', "rq": '"', "dq": '"', "aq": "'", "cq": "'", "oq": "'", "em": "-", "en": "-",
            "mi": "-", "hy": "-"}


def roff_escape(m):
    """One escape sequence as plain text, in one pass so that what it gives is not read again."""
    e = m.group(1)
    if e.startswith("f"):  # a font change
        return ""
    if e.startswith("("):
        return SPECIALS.get(e[1:], "?")
    if e.startswith("["):
        return SPECIALS.get(e[1:-1], "?")
    return {"-": "-", "e": "\\", " ": " ", "~": " ", "0": " "}.get(e, "")


def roff_text(s):
    return ESCAPE.sub(roff_escape, s)


FONT_ALTERNATING = {"BR", "RB", "BI", "IB", "IR", "RI"}
BREAKS = {"PP", "P", "LP", "SS", "RS", "RE", "EX", "EE", "YS", "IP", "HP"}


def man_sections(source):
    """{section: [item]} where an item is {"tag": text or None, "body": text}: one per .TP,
    and one per paragraph otherwise."""
    sections, name = {}, None
    item, want_tag = None, False

    def start(tag=None):
        nonlocal item
        item = {"tag": tag, "body": ""}
        sections.setdefault(name, []).append(item)

    def add(text):
        nonlocal want_tag
        if name is None:
            return
        if item is None:
            start()
        if want_tag:
            item["tag"] = text
            want_tag = False
        else:
            item["body"] = (item["body"] + " " + text).strip()

    for line in source.splitlines():
        if line.startswith(('.\\"', "'\\\"")) or line.strip() in (".", ""):
            continue
        if not line.startswith((".", "'")):
            add(roff_text(line))
            continue
        macro, _, rest = line[1:].partition(" ")
        args = [roff_text(a) for a in roff_args(rest)]
        if macro == "SH":
            name, item, want_tag = " ".join(args), None, False
        elif macro == "TP":
            start()
            want_tag = True
        elif macro in BREAKS:
            if name is not None:
                start()
            if macro == "SS":
                add(" ".join(args))
                start()
        elif macro in ("B", "I", "SM", "SB"):
            add(" ".join(args))
        elif macro in FONT_ALTERNATING:
            add("".join(args))
        elif macro == "SY":
            start()
            add(" ".join(args))
        elif macro == "OP":
            add("[" + " ".join(args) + "]")
        # Everything else (.TH, .ad, .br, ...) carries no text that matters here.
    return sections


def item_text(item):
    return ((item["tag"] or "") + " " + item["body"]).strip()


def section_text(sections, name):
    return " ".join(item_text(i) for i in sections.get(name, []))


# ---- the README -----------------------------------------------------------------------------

def markdown_sections(source):
    """{heading: [line]} for every heading; code blocks are left out."""
    sections, name, fenced = {}, None, False
    for line in source.splitlines():
        if line.startswith("```"):
            fenced = not fenced
            continue
        if fenced:
            continue
        heading = re.match(r"#+\s+(.*)", line)
        if heading:
            name = heading.group(1).strip()
            sections[name] = []
        elif name is not None:
            sections[name].append(line)
    return sections


def markdown_plain(lines):
    text = " ".join(lines)
    return re.sub(r"\s+", " ", text.replace("`", "").replace("**", "")).strip()


def markdown_bullet(lines, starts):
    """The text of the bullet whose first words are `starts`, continuation lines included."""
    out = None
    for line in lines:
        bullet = re.match(r"\s*[-*]\s+(.*)", line)
        if out is not None:
            if bullet or not line.strip():
                break
            out.append(line)
        elif bullet and bullet.group(1).startswith(starts):
            out = [bullet.group(1)]
    return markdown_plain(out) if out else None


def section_named(sections, *names):
    for heading, lines in sections.items():
        if heading.lower() in names:
            return lines
    return None


# ---- --help ---------------------------------------------------------------------------------

def paragraph(lines, first, indented=False):
    """The lines from the one that starts with `first` up to a blank line (`indented`: or up
    to the next line that is not indented)."""
    for i, line in enumerate(lines):
        if line.startswith(first):
            out = [line]
            for more in lines[i + 1:]:
                if not more.strip() or (indented and not more.startswith(" ")):
                    break
                out.append(more)
            return out
    return None


CHOICES = re.compile(r"\s([a-z0-9-]+)(?:\|[a-z0-9-]+)+")
OPTIONAL = re.compile(r"(--[a-z][a-z0-9-]*) \[([A-Z]{2,})\]")


def help_options(lines):
    """{option: what it takes} from the lines under "Options:": None for nothing, the name of
    its argument (in capitals: DIR, FILE, RATE...), or the first of its choices ("pc|terminal")."""
    block = paragraph(lines, "Options", indented=True)
    if block is None:
        return None
    options = {}
    for line in block[1:]:
        entry = re.split(r"\s{2,}", line.strip())[0]
        # "--watch [NAME]": an argument in brackets is that option's alone, and may be left out
        for option, name in OPTIONAL.findall(entry):
            options[option] = name
        entry = OPTIONAL.sub("", entry)
        choices = CHOICES.search(entry)
        capitals = re.search(r"\b[A-Z]{2,}\b", entry)
        takes = capitals.group(0) if capitals else choices.group(1) if choices else None
        for option in OPTION.findall(entry):
            options[option] = takes
    return options


def help_entry(lines, name):
    """The entry of `name` in a two-column list: its line and the lines indented under it."""
    for i, line in enumerate(lines):
        if line.lstrip().startswith(name):
            indent = len(line) - len(line.lstrip())
            out = [line]
            for more in lines[i + 1:]:
                if not more.strip() or len(more) - len(more.lstrip()) <= indent:
                    break
                out.append(more)
            return " ".join(s.strip() for s in out)
    return None


# ---- the checks -----------------------------------------------------------------------------

class Report:
    def __init__(self):
        self.failures = []

    def check(self, ok, what):
        if not ok:
            self.failures.append(what)
        return ok


def names(found):
    order = sorted(found, key=lambda n: (not n.isdigit(), int(n) if n.isdigit() else 0, n))
    return ", ".join(order) if found else "nothing"


def same(report, what, by_document):
    """Every document names the same set; a document that names none is a failure too."""
    for doc, found in by_document.items():
        report.check(found, f"{doc} names no {what}")
    sets = {doc: frozenset(found or ()) for doc, found in by_document.items()}
    if len(set(sets.values())) > 1:
        report.failures.append(f"the {what} differ:\n" + "\n".join(
            f"    {doc:9} {names(found)}" for doc, found in sets.items()))


def quit_signals(text):
    lists = [frozenset(SIGNAL.findall(m)) for m in QUIT_LIST.findall(text)]
    return lists


def run(program, args, env, stdout=subprocess.PIPE):
    return subprocess.run([program, *args], stdout=stdout, stderr=subprocess.PIPE, text=True,
                          stdin=subprocess.DEVNULL, env=env, timeout=30)


def main():
    program, readme_path, man_path = sys.argv[1:4]
    report = Report()
    with open(readme_path, encoding="utf-8") as f:
        readme = markdown_sections(f.read())
    with open(man_path, encoding="utf-8") as f:
        man_source = f.read()
    man = man_sections(man_source)

    work = tempfile.mkdtemp(prefix="sumgrid-docs.")
    try:
        base = {"PATH": os.environ.get("PATH", "/usr/bin:/bin")}
        home_env = dict(base, HOME=work)
        r = run(program, ["--help"], home_env)
        report.check(r.returncode == 0 and not r.stderr,
                     f"--help: status {r.returncode}, stderr {r.stderr!r}")
        help_text = r.stdout
        help_lines = help_text.splitlines()

        # It fits the screen, also where it has to say that there is no data directory.
        for env, where in ((home_env, "with HOME"), (base, "without HOME and XDG_DATA_HOME")):
            out = run(program, ["--help"], env).stdout.splitlines()
            report.check(len(out) <= HELP_ROWS,
                         f"--help {where} takes {len(out)} lines, more than {HELP_ROWS}")
            for n, line in enumerate(out, 1):
                report.check(len(line.expandtabs()) <= HELP_COLUMNS,
                             f"--help {where}, line {n} is {len(line)} columns wide: {line!r}")

        # Options.
        help_opts = help_options(help_lines) or {}
        usage = paragraph(help_lines, "Usage:") or []
        for option in OPTION.findall(" ".join(usage)):
            report.check(option in help_opts, f"--help: the usage names {option}, the options do not")
        man_opts = set()
        for item in man.get("OPTIONS", []):
            if item["tag"] is not None:
                man_opts.update(OPTION.findall(item["tag"]))
        for option in OPTION.findall(section_text(man, "SYNOPSIS")):
            report.check(option in man_opts, f"man page: SYNOPSIS names {option}, OPTIONS does not")
        readme_opts = set()
        readme_option_lines = section_named(readme, "options") or []
        for span in re.findall(r"`([^`]+)`", " ".join(readme_option_lines)):
            word = span.split()[0]
            if OPTION.fullmatch(word):
                readme_opts.add(word)
        same(report, "options", {"--help": set(help_opts), "man page": man_opts, "README": readme_opts})

        # Every option that --help names is one the program takes, with the option it goes with
        # where it needs one; a RATE is a number, any other argument a place.
        for option, takes in help_opts.items():
            if option == "--":
                continue
            if takes is None:
                args = [option]
            elif takes.isupper():
                args = [option, "1" if takes == "RATE" else work]
            else:
                args = [option, takes]
            args = COMPANIONS.get(option, []) + args
            r = run(program, [*args, "--help"], home_env, stdout=subprocess.DEVNULL)
            report.check(r.returncode == 0, f"{' '.join(args)} --help: status {r.returncode}, {r.stderr!r}")

        # Quit signals: wherever a document lists them, and in each document the same.
        readme_text = " ".join(markdown_plain(lines) for lines in readme.values())
        man_text = " ".join(section_text(man, name) for name in man)
        help_joined = re.sub(r"\s+", " ", help_text)
        quit_by_doc = {}
        for doc, text in (("--help", help_joined), ("man page", man_text), ("README", readme_text)):
            lists = quit_signals(text)
            report.check(len(set(lists)) <= 1, f"{doc} lists the quit signals twice, differently: "
                         + "; ".join(names(s) for s in lists))
            quit_by_doc[doc] = lists[0] if lists else set()
        same(report, "quit signals", quit_by_doc)

        # The signals that keep a game, from what each says of the kept games' files.
        resume_by_doc = {
            "--help": help_entry(help_lines, KEPT_FILES),
            "man page": next((item_text(i) for i in man.get("FILES", [])
                              if (i["tag"] or "").strip() == KEPT_FILES), None),
            "README": markdown_bullet(section_named(readme, "files") or [], f"`{KEPT_FILES}`"),
        }
        kept_by_doc = {}
        for doc, text in resume_by_doc.items():
            report.check(text is not None, f"{doc} has no entry for {KEPT_FILES}")
            kept = set(SIGNAL.findall(text or ""))
            extra = kept - set(quit_by_doc[doc])
            report.check(not extra, f"{doc}: {KEPT_FILES} are kept on {names(extra)}, not a quit signal")
            kept_by_doc[doc] = kept
        same(report, "signals that keep a game", kept_by_doc)

        # The kept games' files are named by the moment they were kept; the one fixed name is
        # only read, as a kept game of an earlier version.
        raw = {"README": open(readme_path, encoding="utf-8").read(), "man page": man_source}
        for doc, text in raw.items():
            for m in re.finditer(r"resume(\\-|-)?\*?\.sav", text):
                if m.group(0) in ("resume-*.sav", "resume\\-*.sav"):
                    continue
                around = text[max(0, m.start() - 200):m.end() + 200]
                report.check("earlier version" in around,
                             f"{doc} names {m.group(0)!r} as a file the game writes; it writes resume-*.sav")

        # Exit statuses.
        statuses = {
            "--help": set(STATUS.findall(" ".join(paragraph(help_lines, "Exit status") or []))),
            "man page": set(STATUS.findall(section_text(man, "EXIT STATUS"))),
            "README": set(STATUS.findall(markdown_plain(section_named(readme, "exit status") or []))),
        }
        same(report, "exit statuses", statuses)
        # The ones the program is seen to give are among them.
        seen = {"0": ["--help"], "2": ["--no-such-option"]}
        for status, args in seen.items():
            r = run(program, args, home_env, stdout=subprocess.DEVNULL)
            report.check(str(r.returncode) == status, f"{args}: status {r.returncode}, not {status}")
            for doc, found in statuses.items():
                report.check(status in found, f"{doc} does not give exit status {status}")

        # mandoc's lint, where it is installed.
        mandoc = shutil.which("mandoc")
        if mandoc:
            r = subprocess.run([mandoc, "-T", "lint", "-W", "style", man_path], capture_output=True,
                               text=True, timeout=30)
            report.check(r.returncode == 0 and not r.stdout and not r.stderr,
                         f"mandoc -T lint:\n{r.stdout}{r.stderr}")
        else:
            print("mandoc is not installed: its lint is left out")
    finally:
        shutil.rmtree(work, ignore_errors=True)

    for failure in report.failures:
        print("FAILED:", failure)
    if report.failures:
        return 1
    print("--help, the man page and the README agree")
    return 0


if __name__ == "__main__":
    sys.exit(main())
