#!/usr/bin/env python3
"""The include graph between the folders of src/, and the check that keeps it layered.

src/layers.txt says which folders each folder may include; a folder it does not name is a subsystem
of the app's components and may use every room of the engine layer (platform/*). Run without
options, this prints every edge between folders with how many includes make it; with --check it
prints each include that crosses the table the wrong way, naming its file and line, and fails.
--root points it at another tree with the same shape (its tests do).
"""

import argparse
import collections
import pathlib
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def read_layers(root):
    """Each folder of the table and every folder it may use, also through the folders it uses:
    the build hands a library the headers of its uses' uses too."""
    uses = {}
    for line in (root / "src" / "layers.txt").read_text().splitlines():
        words = line.split()
        if not words or words[0].startswith("#"):
            continue
        uses[words[0]] = words[1:]
    closed = {}
    for folder in uses:
        seen, todo = set(), list(uses[folder])
        while todo:
            used = todo.pop()
            if used not in seen:
                seen.add(used)
                todo.extend(uses.get(used, []))
        closed[folder] = sorted(seen)
    return closed


def folder_of(path, layers, subsystems):
    """The folder of the table (or the subsystem) that `path`, relative to src/, lies in."""
    best = None
    for folder in layers:
        if path == folder or path.startswith(folder + "/"):
            if best is None or len(folder) > len(best):
                best = folder
    if best:
        return best
    top = path.split("/", 1)[0]
    return top if top in subsystems else None


def scan(root):
    src = root / "src"
    layers = read_layers(root)
    listed_tops = {f.split("/", 1)[0] for f in layers}
    subsystems = {d.name for d in src.iterdir() if d.is_dir() and d.name not in listed_tops}
    rooms = [f for f in layers if f.startswith("platform/")]
    edges = collections.Counter()
    wrong = []
    for file in sorted(src.rglob("*")):
        if file.suffix not in (".h", ".cpp") or not file.is_file():
            continue
        rel = file.relative_to(src).as_posix()
        here = folder_of(rel, layers, subsystems)
        if here is None:
            continue
        allowed = {here}
        if here in subsystems:
            allowed.update(rooms)
        elif "*" in layers[here]:
            allowed = None
        else:
            allowed.update(layers[here])
        for number, line in enumerate(file.read_text(errors="replace").splitlines(), 1):
            m = INCLUDE.match(line)
            if not m:
                continue
            there = folder_of(m.group(1), layers, subsystems)
            if there is None:
                continue  # a header beside the file, a generated one, or a tool's
            if there != here:
                edges[(here, there)] += 1
            if allowed is not None and there not in allowed:
                may = sorted(allowed - {here})
                wrong.append(
                    f"src/{rel}:{number}: includes \"{m.group(1)}\" of {there}, which {here} may "
                    f"not use (it may use: {', '.join(may) if may else 'nothing else'})")
    return edges, wrong


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--check", action="store_true", help="fail on a wrong-way include")
    parser.add_argument("--root", type=pathlib.Path,
                        default=pathlib.Path(__file__).resolve().parent.parent)
    args = parser.parse_args()
    edges, wrong = scan(args.root)
    if args.check:
        for w in wrong:
            print(w)
        if wrong:
            print(f"{len(wrong)} include(s) cross the layers the wrong way (src/layers.txt)")
            return 1
        print("every include keeps to src/layers.txt")
        return 0
    width = max((len(a) for a, _ in edges), default=0)
    for (a, b), n in sorted(edges.items()):
        print(f"{a:<{width}} -> {b}  ({n})")
    for w in wrong:
        print("WRONG WAY: " + w)
    return 0


if __name__ == "__main__":
    sys.exit(main())
