#!/usr/bin/python3
"""Plays keys into sumgrid in a VTE terminal under Xvfb with the Orca screen reader running,
and prints what Orca gave to speech after each key, with how many milliseconds after it.

Usage: orca_speech.py [--gap SECONDS] PROGRAM [ARG...] -- KEY...

KEY is an X key name as xdotool takes it (Down, Return, Right, F1, 3, Escape...); after each,
speech has to be quiet for SECONDS (1 by default). The desktop is orca_session's (the Debian
packages it names); run it with Debian's own python3 (/usr/bin/python3). KEEP_ORCA_HOME=1 keeps
the temporary HOME, with Orca's debug log (orca.log) in it.
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import orca_session  # noqa: E402


def main(argv):
    gap = 1.0
    if argv[:1] == ["--gap"]:
        gap, argv = float(argv[1]), argv[2:]
    if "--" not in argv:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    if missing := orca_session.missing():
        print(f"needs the Debian packages {' '.join(missing)}", file=sys.stderr)
        return 2
    cut = argv.index("--")
    session = orca_session.OrcaSession(argv[:cut])
    try:
        session.start()
        print("(start): " + " | ".join(s.text for s in session.spoken()))
        for key in argv[cut + 1:]:
            said = session.key(key, quiet=gap)
            print(f"{key}: " + (" | ".join(f"{ms} ms {s.text}" for ms, s in said) or "(nothing)"))
    finally:
        session.close()
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
