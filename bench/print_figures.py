#!/usr/bin/env python3
"""Prints out/bench.json as a table beside the goals in bench/goals.json.

Exits 1 when a figure with a goal is missing from the file, so that `make bench` says so; a figure
that misses its goal is marked in the table but is not a failure of the run.
"""
import json
import sys
from pathlib import Path

here = Path(__file__).resolve().parent
figures_file = Path(sys.argv[1]) if len(sys.argv) > 1 else here.parent / "out" / "bench.json"
try:
    figures = json.loads(figures_file.read_text())
except (OSError, json.JSONDecodeError) as e:
    print(f"print_figures: cannot read {figures_file}: {e}", file=sys.stderr)
    sys.exit(1)
goals = {k: v for k, v in json.loads((here / "goals.json").read_text()).items()
         if not k.startswith("_")}

missing = []
print(f"{'figure':38} {'value':>12}  {'goal':>10}  ")
for name in sorted(set(figures) | set(goals)):
    goal = goals.get(name, {})
    if name not in figures:
        missing.append(name)
        print(f"{name:38} {'missing':>12}")
        continue
    value = figures[name]
    text, mark = "", ""
    if "at_most" in goal:
        text, mark = f"<= {goal['at_most']}", ("ok" if value <= goal["at_most"] else "MISSED")
    elif "at_least" in goal:
        text, mark = f">= {goal['at_least']}", ("ok" if value >= goal["at_least"] else "MISSED")
    print(f"{name:38} {value:12.3f}  {text:>10}  {mark}")
if missing:
    print(f"print_figures: {len(missing)} figure(s) with a goal are not in {figures_file}: "
          + ", ".join(missing), file=sys.stderr)
    sys.exit(1)
