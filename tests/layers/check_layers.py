#!/usr/bin/env python3
"""The layers of src/ point one way, and every #include "..." of our sources names a header of
the file's own target or of a target it depends on through the CMake link graph.

Usage: check_layers.py MANIFEST SOURCE_ROOT

MANIFEST is the sumgrid-targets.txt the configure step writes: one line per target,
"target|folder|files|links|passed on", lists separated by ";". A dependency is a target the
file's target links, or one that a dependency passes on (PUBLIC or INTERFACE) to its users;
PRIVATE links stop at the target that makes them, as CMake's include directories do.

Every target under src/ belongs to a layer of LAYERS and may link and include only its own
layer and those below it. A layer is also a folder: src/NAME holds the targets of layer NAME
and no other, so an include is read by the folders of both files as well as by their targets.
doc/ARCHITECTURE.md under SOURCE_ROOT shows the same table.
"""
import pathlib
import re
import sys

# The layers from the top down: name, its CMake targets, and the layers right under it that it
# may use (and, through them, all they may use). A layer names only layers after it.
LAYERS = [
    ("shell", ["sumgrid", "sumgrid_shell"], ["host", "watch", "terminal"]),
    ("host", ["sumgrid_host"], ["replay"]),
    ("scorekeeper", ["record-score", "sumgrid_score_writer"], ["storage"]),
    ("replay", ["sumgrid_replay"], ["run"]),
    ("run", ["sumgrid_run"], ["game", "settings", "pages"]),
    ("watch", ["sumgrid_watch"], ["terminal"]),
    ("game", ["sumgrid_game"], ["app"]),
    ("settings", ["sumgrid_settings"], ["app"]),
    ("pages", ["sumgrid_pages"], ["storage"]),
    ("storage", ["sumgrid_storage", "sumgrid_storage_core", "sumgrid_plain_files"], ["app"]),
    ("app", ["sumgrid_app"], ["record"]),
    ("record", ["sumgrid_record"], ["console"]),
    ("terminal", ["sumgrid_terminal"], ["console"]),
    ("console", ["sumgrid_console", "sumgrid_testing"], []),
]
DOC = "doc/ARCHITECTURE.md"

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


def below(layers):
    """Each layer and the layers it may use, itself included."""
    order = [name for name, _, _ in layers]
    uses = {}
    for name, _, direct in reversed(layers):
        for d in direct:
            if d not in order or order.index(d) <= order.index(name):
                raise ValueError(f"layer {name} names {d}, which is not a layer after it")
        uses[name] = {name}.union(*(uses[d] for d in direct))
    return uses


def layer_of(layers):
    return {t: name for name, members, _ in layers for t in members}


def layer_problems(targets, layers):
    """Targets of src/ outside every layer, and links to a layer that is not below."""
    layer = layer_of(layers)
    allowed = below(layers)
    problems = []
    for name, t in sorted(targets.items()):
        if name not in layer:
            if t["folder"].startswith("src/"):
                problems.append(f"{t['folder']} ({name}): a target of no layer (add it to LAYERS and {DOC})")
            continue
        mine = layer[name]
        for d in t["links"]:
            if d in layer and layer[d] not in allowed[mine]:
                problems.append(f"{t['folder']} ({name}): links {d} of the layer {layer[d]}, which is not below {mine}")
    return problems


def folder_layer(path, root, layers):
    """The layer whose folder (src/NAME, and what lies under it) holds `path`, if any."""
    try:
        parts = pathlib.Path(path).relative_to(root / "src").parts
    except ValueError:
        return None
    names = {name for name, _, _ in layers}
    return parts[0] if len(parts) > 1 and parts[0] in names else None


def folder_problems(targets, root, layers):
    """Folders that hold another layer's target, or two layers, and files outside their target's folder."""
    layer = layer_of(layers)
    held = {}
    problems = []
    for name, t in sorted(targets.items()):
        if name not in layer:
            continue
        folder = root / t["folder"]
        where = folder_layer(folder / "x", root, layers)
        held.setdefault(where or t["folder"], set()).add(layer[name])
        if where != layer[name]:
            problems.append(f"{t['folder']} ({name}): a target of the layer {layer[name]} outside src/{layer[name]}")
        for f in t["files"]:
            if folder_layer((folder / f).resolve(), root.resolve(), layers) != where:
                problems.append(f"{t['folder']}/{f} ({name}): a file outside its target's folder")
    for folder, names in sorted(held.items()):
        if len(names) > 1:
            problems.append(f"src/{folder}: holds the layers {', '.join(sorted(names))}; one folder is one layer")
    return problems


def check(targets, root, layers=LAYERS):
    layer = layer_of(layers)
    allowed_layers = below(layers)
    problems = layer_problems(targets, layers) + folder_problems(targets, root, layers)
    owner = {}
    for name, t in targets.items():
        for f in t["files"]:
            owner[(root / t["folder"] / f).resolve()] = name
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
                elif (name in layer and owner[found] in layer
                      and layer[owner[found]] not in allowed_layers[layer[name]]):
                    problems.append(
                        f"{where} ({name}): \"{inc}\" is a header of the layer {layer[owner[found]]}, "
                        f"which is not below {layer[name]}")
                elif (folder_layer(path, root, layers) and folder_layer(found, root, layers)
                      and folder_layer(found, root, layers) not in allowed_layers[folder_layer(path, root, layers)]):
                    problems.append(
                        f"{where}: \"{inc}\" lies in src/{folder_layer(found, root, layers)}, "
                        f"a folder not below src/{folder_layer(path, root, layers)}")
                elif owner[found] not in allowed:
                    problems.append(
                        f"{where} ({name}): \"{inc}\" is a header of {owner[found]}, which {name} does not depend on")
    return problems


def doc_layers(text):
    """The rows of the table under the "Layers" heading: (layer, targets, uses), in order."""
    rows = []
    in_section = False
    for line in text.splitlines():
        if line.startswith("## "):
            in_section = line.strip() == "## Layers"
        elif in_section and line.startswith("|") and "`" in line:
            cells = [c.strip() for c in line.strip().strip("|").split("|")]
            names = [re.findall(r"`([^`]+)`", c) for c in cells[:3]]
            if len(names) == 3 and len(names[0]) == 1:
                rows.append((names[0][0], sorted(names[1]), sorted(names[2])))
    return rows


def doc_problems(text, layers=LAYERS):
    want = [(name, sorted(members), sorted(uses)) for name, members, uses in layers]
    got = doc_layers(text)
    if got == want:
        return []
    return [f"{DOC}: its table of layers is {got}, the check's is {want}"]


def main():
    if len(sys.argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    targets = read_manifest(sys.argv[1])
    root = pathlib.Path(sys.argv[2]).resolve()
    problems = check(targets, root) + doc_problems((root / DOC).read_text())
    for p in problems:
        print(p)
    print(f"{len(targets)} targets checked, {len(problems)} problems")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
