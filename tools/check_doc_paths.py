#!/usr/bin/env python3
"""Checks that the repository paths a Markdown file names in backticks exist.

A word inside an inline code span (`src/platform/services/files.h`, `python3 tools/make_assets.py`) that
starts with one of the repository's top folders is taken as a path relative to the repository's
root. A path must exist; a glob (`tests/scenarios/*.scenario`, `src/**/*_test.cpp`) or a
placeholder in angle brackets (`assets/scenes/<Name>.json`) must match at least one file or
folder. Fenced and indented code blocks are commands and listings, not references, and are left
out.

    tools/check_doc_paths.py README.md docs/porting-android.md

Exit codes: 0 when every path is there, 1 when some are not (each printed as FILE:LINE: ...),
2 when a Markdown file cannot be read.
"""

import argparse
import glob
import os
import re
import sys

PREFIXES = ("src/", "tests/", "tools/", "assets/", "docs/", "scripts/", "bench/", "fuzz/")

# An inline code span: a run of backticks, the text, and a run of the same length (CommonMark).
CODE_SPAN = re.compile(r"(?<!`)(`+)(?!`)(.+?)(?<!`)\1(?!`)", re.S)
FENCE = re.compile(r"^ {0,3}(`{3,}|~{3,})")
PLACEHOLDER = re.compile(r"<[^<>/]+>")
GLOB_CHARS = re.compile(r"[*?\[]")


def prose_only(text):
    """The text with fenced and indented code blocks blanked, line breaks kept, so that offsets
    still give the right line numbers and backticks inside blocks pair with nothing."""
    out = []
    fence = None
    in_indented = False
    previous_blank = True
    for line in text.split("\n"):
        if fence:
            if line.strip().startswith(fence) and line.strip().strip(fence[0]) == "":
                fence = None
            out.append("")
            continue
        match = FENCE.match(line)
        if match:
            fence = match.group(1)
            out.append("")
            previous_blank = False
            continue
        blank = line.strip() == ""
        indented = line.startswith("    ") or line.startswith("\t")
        if indented and not blank and (previous_blank or in_indented):
            in_indented = True
            out.append("")
            continue
        if not blank:
            in_indented = False
        previous_blank = blank
        out.append(line)
    return "\n".join(out)


def candidate_paths(span):
    """The words of a code span that look like repository paths, without the quotes, brackets
    and separators around them (`"src/a.h",` names src/a.h)."""
    words = (word.strip("`'\"(),;") for word in span.split())
    return [word for word in words if word.startswith(PREFIXES)]


def problem_with(path, root):
    """Why `path` is not in the repository at `root`, or None when it is."""
    pattern = PLACEHOLDER.sub("*", path)
    target = os.path.normpath(os.path.join(root, pattern))
    if os.path.commonpath([target, root]) != root:
        return "leads out of the repository"
    if GLOB_CHARS.search(pattern):
        if not glob.glob(os.path.join(root, pattern), recursive=True):
            return "matches nothing in the repository"
        return None
    if not os.path.exists(os.path.join(root, path)):
        return "does not exist in the repository"
    if path.endswith("/") and not os.path.isdir(os.path.join(root, path)):
        return "is not a folder in the repository"
    return None


def check_file(markdown, root):
    """Every problem of one Markdown file, as printable lines."""
    with open(markdown, encoding="utf-8") as f:
        text = f.read()
    prose = prose_only(text)
    problems = []
    for match in CODE_SPAN.finditer(prose):
        span = match.group(2)
        line = prose.count("\n", 0, match.start(2)) + 1
        for word in candidate_paths(span):
            # A word's own line, when the span runs over a line break.
            at = line + span[: span.find(word)].count("\n")
            why = problem_with(word, root)
            if why:
                problems.append(f"{markdown}:{at}: `{word}` {why}")
    return problems


def main():
    default_root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    parser = argparse.ArgumentParser(
        description="Fail when a repository path written in backticks in a Markdown file is "
        "not in the repository.")
    parser.add_argument("markdown", nargs="+", help="the Markdown files to check")
    parser.add_argument("--root", default=default_root,
                        help="the repository's root (default: the folder above tools/)")
    args = parser.parse_args()
    root = os.path.realpath(args.root)

    problems = []
    for markdown in args.markdown:
        try:
            problems += check_file(markdown, root)
        except (OSError, UnicodeDecodeError) as e:
            print(f"{markdown}: cannot read the Markdown file: {e}", file=sys.stderr)
            return 2
    for problem in problems:
        print(problem, file=sys.stderr)
    if problems:
        print(f"{len(problems)} path(s) named in backticks are not in the repository at {root}",
              file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
