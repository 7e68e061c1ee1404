#!/usr/bin/env python3
"""Every #include "..." of our sources must name a header of the file's own target or of a
target it depends on through the CMake link graph.

Usage: check_layers.py MANIFEST SOURCE_ROOT

MANIFEST is the sumgrid-targets.txt the configure step writes: one line per target,
"target|folder|files|links|passed on", lists separated by ";". A dependency is a target the
file's target links, or one that a dependency passes on (PUBLIC or INTERFACE) to its users;
PRIVATE links stop at the target that makes them, as CMake's include directories do.
"""
import pathlib
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)
LINK_ONLY = re.compile(r"^\$<LINK_ONLY:(.*)>$")


def split(field):
    return [x for x in field.split(";") if x]


def read_manifest(path):
    targets = {}
    for line in pathlib.Path(path).read_text().splitlines():
        if not line:
            continue
        name, folder, files, links, passed = line.split("|")
        # A PRIVATE link of a static library shows up in its passed-on links as LINK_ONLY:
        # linked into users, but no headers for them.
        passed = [p for p in split(passed) if not LINK_ONLY.match(p)]
        targets[name] = {"folder": folder, "files": split(files), "links": split(links), "passed": passed}
    return targets


def reachable(targets, name):
    """The targets whose headers `name` may include: itself, what it links, and what those pass on."""
    seen = {name}
    todo = [d for d in targets[name]["links"] if d in targets]
    while todo:
        d = todo.pop()
        if d in seen:
            continue
        seen.add(d)
        todo.extend(p for p in targets[d]["passed"] if p in targets)
    return seen


def check(targets, root):
    owner = {}
    for name, t in targets.items():
        for f in t["files"]:
            owner[(root / t["folder"] / f).resolve()] = name
    problems = []
    for name, t in sorted(targets.items()):
        allowed = reachable(targets, name)
        for f in t["files"]:
            path = (root / t["folder"] / f).resolve()
            for inc in INCLUDE.findall(path.read_text(errors="replace")):
                candidates = [path.parent / inc, root / "src" / inc, root / "tests" / inc]
                found = next((c.resolve() for c in candidates if c.exists()), None)
                where = f"{t['folder']}/{f}"
                if found is None:
                    problems.append(f"{where}: \"{inc}\" is not a file of the project")
                elif found not in owner:
                    problems.append(f"{where}: \"{inc}\" belongs to no target (list it in a target's files)")
                elif owner[found] not in allowed:
                    problems.append(
                        f"{where} ({name}): \"{inc}\" is a header of {owner[found]}, which {name} does not depend on")
    return problems


def main():
    if len(sys.argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    targets = read_manifest(sys.argv[1])
    problems = check(targets, pathlib.Path(sys.argv[2]).resolve())
    for p in problems:
        print(p)
    print(f"{len(targets)} targets checked, {len(problems)} includes across the layers")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
