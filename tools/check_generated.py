#!/usr/bin/env python3
"""Checks that the generated files committed under assets/ are what their generators write now:
runs tools/make_assets.py, make_models.py and make_scenes.py into a scratch folder and compares every file
they write, byte for byte, with the committed one. With --film PROGRAM it also has the film's
generator (aula-make-film, built with the app) check assets/video/v6_x264.mp4 against fresh renders:
a software-rendered, encoded film is not the same bytes on every CPU, so that check compares what it
shows and sounds within a tolerance. Exits 1 naming each file that differs or is missing, with the
command that brings assets/ up to date.

    python3 tools/check_generated.py [--film build/release/bin/aula-make-film]
"""

import argparse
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


def check_film(program):
    """The film generator's own check of the committed film: its problems, one a line."""
    film = os.path.join(ASSETS, "video", "v6_x264.mp4")
    environment = dict(os.environ)
    # The generator draws with the desktop renderer, off screen.
    environment.setdefault("SDL_VIDEODRIVER", "offscreen")
    try:
        run = subprocess.run([program, "--check", film], env=environment, capture_output=True,
                             text=True)
    except OSError as e:
        return ["%s: cannot run the film's generator %s (%s)" % (film, program, e.strerror)]
    if run.returncode == 0:
        return []
    lines = [line for line in run.stderr.splitlines() if line.strip()]
    return lines or ["%s --check %s failed with exit code %d" % (program, film, run.returncode)]


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--film", metavar="PROGRAM",
                        help="aula-make-film, to check assets/video/v6_x264.mp4 too")
    args = parser.parse_args()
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
    film_problems = check_film(args.film) if args.film else []
    for p in problems + film_problems:
        print(p, file=sys.stderr)
    if problems:
        print("run the generators again (python3 tools/make_assets.py, make_models.py, "
              "make_scenes.py) and commit what they write", file=sys.stderr)
    if problems or film_problems:
        return 1
    if args.film:
        print("every generated file under assets/ is what its generator writes, the film too")
    else:
        print("every generated file under assets/ is what its generator writes (the film was not "
              "checked: pass --film build/release/bin/aula-make-film)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
