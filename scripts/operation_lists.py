#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Keeps every list of operations in the Markdown files the table's own
(pricing/tavrix_operations.def, read by cmake/tavrix_operations.py).

    python3 scripts/operation_lists.py --write    # after a change to the table: remake every list
    python3 scripts/operation_lists.py --check    # exit 1 where a list or a count is not current (a test)

A list is the text between two markers in any Markdown file of the repository:

    <!-- operations: KIND (python3 scripts/operation_lists.py --write) -->
    ...
    <!-- end of operations: KIND -->

KIND is one of the generators below (overview, c-declarations, gnuplot-functions,
python-ufuncs, python-functions, groups, matlab-functions). --write also remakes the Excel add-in's
list of worksheet functions (excel_addin/readme_functions.py). --check also
fails on a count of operations written out in prose ("the 17 operations") that is
not the table's. The package descriptions (the .deb's, the pip summary) are
made from the table when building and need nothing.
"""
import os
import re
import subprocess
import sys

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir))
sys.path.insert(0, os.path.join(ROOT, "cmake"))
sys.path.insert(0, os.path.join(ROOT, "excel_addin"))
from tavrix_operations import gnuplot_functions, groups, read_operations  # noqa: E402

C_TYPES = {"real": "double", "integer": "int", "string": "const char*"}
RESULTS = {"real": "real", "integer": "integer", "string": "string"}
BLOCK = re.compile(r"(<!-- operations: ([a-z-]+) \(python3 scripts/operation_lists\.py --write\) -->\n)(.*?)"
                   r"(<!-- end of operations: \2 -->)", re.S)
# "the 17 operations", "26 operations of tavrix.h": a count written out in prose.
COUNT = re.compile(r"\b(\d+) operations\b")


def cell(text):
    return text.replace("|", "\\|")


def code_list(names):
    return ", ".join(f"`{name}`" for name in names)


def overview(operations):
    lines = ["| group | operations |", "|---|---|"]
    for group, members in groups(operations):
        lines.append(f"| {group} | {code_list(o.name for o in members)} |")
    return lines


def c_declarations(operations):
    lines = []
    for group, members in groups(operations):
        lines += [f"**{group}**", "", "| declaration | what |", "|---|---|"]
        for o in members:
            arguments = ", ".join(f"{C_TYPES[a.kind]} {a.name}" for a in o.arguments) or "void"
            lines.append(f"| `{C_TYPES[o.result]} {o.name}({arguments})` | {cell(o.help)} |")
        lines.append("")
    return lines[:-1]


def gnuplot_function_table(operations):
    lines = ["| gnuplot function | arguments | library operation | result |", "|---|---|---|---|"]
    for o in gnuplot_functions(operations):
        arguments = ", ".join(a.name for a in o.arguments) or "one, not read"
        lines.append(f"| `{o.gnuplot_name}` | {arguments} | `{o.name}` | {RESULTS[o.result]} |")
    return lines


def python_ufuncs(operations):
    lines = ["| ufunc | arguments | what |", "|---|---|---|"]
    for o in operations:
        if o.arguments:
            arguments = ", ".join(a.name + (" (integer)" if a.kind == "integer" else "") for a in o.arguments)
            lines.append(f"| `tavrix.{o.snake_name}` | {arguments} | {cell(o.help)} |")
    return lines


def python_functions(operations):
    return ["Without arguments, plain functions (`tavrix.functions`): "
            + ", ".join(f"`tavrix.{o.snake_name}()`" for o in operations if not o.arguments) + "."]


def matlab_functions(operations):
    lines = ["| group | function | what |", "|---|---|---|"]
    for group, members in groups(operations):
        for i, o in enumerate(members):
            lines.append(f"| {group if i == 0 else ''} | `{o.name}({', '.join(a.name for a in o.arguments)})` "
                         f"| {cell(o.help)} |")
    return lines


def group_lines(operations):
    return [f"- {group}: {', '.join(o.name for o in members)}" for group, members in groups(operations)]


GENERATORS = {"overview": overview, "c-declarations": c_declarations, "gnuplot-functions": gnuplot_function_table,
              "python-ufuncs": python_ufuncs, "python-functions": python_functions, "groups": group_lines,
              "matlab-functions": matlab_functions}


def markdown_files():
    listed = subprocess.run(["git", "-C", ROOT, "ls-files", "--cached", "--others", "--exclude-standard", "*.md"],
                            capture_output=True, text=True, check=True)
    return [path for path in listed.stdout.splitlines() if os.path.isfile(os.path.join(ROOT, path))]


def current(text, operations, path):
    def replace(match):
        kind = match.group(2)
        if kind not in GENERATORS:
            raise ValueError(f"{path}: no list of kind {kind!r} (known: {', '.join(GENERATORS)})")
        return match.group(1) + "\n".join(GENERATORS[kind](operations)) + "\n" + match.group(4)
    return BLOCK.sub(replace, text)


def stale_counts(text, operations, path):
    """Counts of operations in prose that are not the table's (the CHANGELOG's history aside)."""
    if os.path.basename(path) == "CHANGELOG.md":
        return []
    prose = BLOCK.sub("", text)
    return [f"{path}: \"{match.group(0)}\", the table has {len(operations)}"
            for match in COUNT.finditer(prose) if int(match.group(1)) != len(operations)]


def main(arguments):
    if arguments not in (["--write"], ["--check"]):
        sys.exit(__doc__)
    write = arguments == ["--write"]
    operations = read_operations()
    problems = []
    for path in markdown_files():
        with open(os.path.join(ROOT, path), encoding="utf-8") as source:
            text = source.read()
        made = current(text, operations, path)
        if made != text:
            if write:
                with open(os.path.join(ROOT, path), "w", encoding="utf-8") as output:
                    output.write(made)
                print(f"written: {path}")
            else:
                problems.append(f"{path}: a list of operations is not the table's")
        problems += stale_counts(made, operations, path)
    if write:
        import readme_functions  # noqa: E402  (excel_addin/)
        with open(readme_functions.DEFAULT_README, encoding="utf-8") as source:
            text = source.read()
        made = readme_functions.with_current_list(text, operations)
        if made != text:
            with open(readme_functions.DEFAULT_README, "w", encoding="utf-8") as output:
                output.write(made)
            print(f"written: {os.path.relpath(readme_functions.DEFAULT_README, ROOT)}")
    for problem in problems:
        print(problem)
    if problems and not write:
        print("run: python3 scripts/operation_lists.py --write")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
