#!/usr/bin/env python3
"""tools/include_graph.py: the layer check passes on this source tree, fails naming the file and line
of a wrong-way include in a fixture tree, and prints the graph between folders."""

import pathlib
import subprocess
import sys

HERE = pathlib.Path(__file__).resolve().parent
TOOL = HERE.parent.parent / "tools" / "include_graph.py"
FIXTURE = HERE.parent / "fixtures" / "layers"


def run(*args):
    return subprocess.run([sys.executable, str(TOOL), *args], capture_output=True, text=True)


def main():
    failures = []
    ours = run("--check")
    if ours.returncode != 0:
        failures.append("the source tree has wrong-way includes:\n" + ours.stdout)
    wrong = run("--check", "--root", str(FIXTURE))
    expected = ('src/platform/core/clock.h:4: includes "platform/scene/stage.h" of platform/scene, '
                "which platform/core may not use (it may use: nothing else)")
    if wrong.returncode != 1 or expected not in wrong.stdout:
        failures.append(f"the fixture's wrong-way include was not reported as\n  {expected}\n"
                        f"exit {wrong.returncode}, output:\n{wrong.stdout}")
    if wrong.stdout.count("includes ") != 1:
        failures.append("only the core's include is wrong (the subsystem may use the scene):\n" +
                        wrong.stdout)
    graph = run("--root", str(FIXTURE))
    for edge in ("lesson         -> platform/scene  (1)", "platform/scene -> platform/core  (1)"):
        if edge not in graph.stdout:
            failures.append(f"the graph lacks {edge!r}:\n{graph.stdout}")
    for f in failures:
        print("FAIL:", f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
