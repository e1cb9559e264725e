#!/usr/bin/env python3
"""Checks that the generated files committed under assets/ are what their generators write now:
runs tools/make_assets.py, make_models.py and make_scenes.py into a scratch folder and compares every file
they write, byte for byte, with the committed one. Exits 1 naming each file that differs or is
missing, with the command that brings assets/ up to date.

    python3 tools/check_generated.py
"""

import filecmp
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ASSETS = os.path.normpath(os.path.join(HERE, "..", "assets"))

# Each generator, the folder under the scratch folder it writes into, and that folder's place in
# assets/.
GENERATORS = [
    ("make_assets.py", "", ""),
    ("make_models.py", "", ""),
    ("make_scenes.py", "scenes", "scenes"),
]


def main():
    problems = []
    with tempfile.TemporaryDirectory() as scratch:
        for script, out, committed in GENERATORS:
            target = os.path.join(scratch, out)
            subprocess.run([sys.executable, os.path.join(HERE, script), "--out", target],
                           check=True, stdout=subprocess.DEVNULL)
            for folder, _, files in os.walk(target):
                for name in sorted(files):
                    made = os.path.join(folder, name)
                    relative = os.path.relpath(made, target)
                    kept = os.path.join(ASSETS, committed, relative)
                    shown = os.path.join("assets", committed, relative)
                    if not os.path.exists(kept):
                        problems.append("%s: written by tools/%s but not in the repository"
                                        % (shown, script))
                    elif not filecmp.cmp(made, kept, shallow=False):
                        problems.append("%s: differs from what tools/%s writes now"
                                        % (shown, script))
    for p in problems:
        print(p, file=sys.stderr)
    if problems:
        print("run the generators again (python3 tools/make_assets.py, make_models.py, "
              "make_scenes.py) and commit what they write", file=sys.stderr)
        return 1
    print("every generated file under assets/ is what its generator writes")
    return 0


if __name__ == "__main__":
    sys.exit(main())
