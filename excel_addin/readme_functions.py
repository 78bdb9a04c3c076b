#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Keeps the list of worksheet functions in the add-in's README
(packaging/windows-x64/README-Excel.md) the table of operations' own: the
lines between the two markers below are made from pricing/tavrix_operations.def.

    readme_functions.py --check [README]           exit 1 when the list is not current
    readme_functions.py --write [README]           bring it up to date in place
    readme_functions.py --output FILE [README]     write the README, list made anew, to FILE
"""
import argparse
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, os.pardir, "cmake"))
from tavrix_operations import read_operations  # noqa: E402

DEFAULT_README = os.path.join(HERE, os.pardir, "packaging", "windows-x64", "README-Excel.md")
BEGIN = "<!-- worksheet functions: made by excel_addin/readme_functions.py from pricing/tavrix_operations.def -->"
END = "<!-- end of worksheet functions -->"
RESULTS = {"real": "number", "integer": "whole number", "string": "text"}


def cell(text):
    return text.replace("|", "\\|")


def function_list(operations):
    lines = ["| function | arguments | result |", "|---|---|---|"]
    for operation in operations:
        call = f"`{operation.name}({', '.join(argument.name for argument in operation.arguments)})`"
        arguments = "; ".join(f"{argument.name}: {cell(argument.help)}" for argument in operation.arguments) or "none"
        lines.append(f"| {call} | {arguments} | {RESULTS[operation.result]}: {cell(operation.help)} |")
    return lines


def with_current_list(text, operations):
    if BEGIN not in text or END not in text:
        raise ValueError(f"the README lacks the markers {BEGIN!r} and {END!r}")
    head, rest = text.split(BEGIN, 1)
    _, tail = rest.split(END, 1)
    return head + BEGIN + "\n" + "\n".join(function_list(operations)) + "\n" + END + tail


def main():
    parser = argparse.ArgumentParser()
    mode = parser.add_mutually_exclusive_group(required=True)
    mode.add_argument("--check", action="store_true")
    mode.add_argument("--write", action="store_true")
    mode.add_argument("--output")
    parser.add_argument("readme", nargs="?", default=DEFAULT_README)
    arguments = parser.parse_args()
    with open(arguments.readme) as readme:
        text = readme.read()
    current = with_current_list(text, read_operations())
    if arguments.check:
        if current != text:
            print(f"{arguments.readme}: the list of worksheet functions is not the table's; bring it up to date with\n"
                  f"    python3 excel_addin/readme_functions.py --write")
            return 1
        print(f"{arguments.readme}: the list of worksheet functions is current")
        return 0
    with open(arguments.output or arguments.readme, "w") as written:
        written.write(current)
    return 0


if __name__ == "__main__":
    sys.exit(main())
