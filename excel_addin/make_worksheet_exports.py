#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Writes the parameter lists of the add-in's worksheet functions from the table
of operations, for tavrix_in_excel.cpp: one line per operation,

    TAVRIX_WORKSHEET_FUNCTION(Name, (XLOPER12* a1, ...), (&Name, a1, ...))

(the only thing about a worksheet function that C++ cannot spell out from the
table by itself: a parameter list of the operation's length). The build runs it:

    make_worksheet_exports.py pricing/tavrix_operations.def OUTPUT
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "cmake"))
from tavrix_operations import read_operations  # noqa: E402


def worksheet_lines(operations):
    for operation in operations:
        names = [f"a{i + 1}" for i in range(len(operation.arguments))]
        parameters = ", ".join(f"XLOPER12* {name}" for name in names) or "void"
        call = ", ".join([f"&{operation.name}"] + names)
        yield f"TAVRIX_WORKSHEET_FUNCTION({operation.name}, ({parameters}), ({call}))"


def main():
    table, output = sys.argv[1], sys.argv[2]
    text = (f"/* Made by excel_addin/make_worksheet_exports.py from {os.path.basename(table)}: do not edit. */\n"
            + "".join(line + "\n" for line in worksheet_lines(read_operations(table))))
    if os.path.exists(output):
        with open(output) as existing:
            if existing.read() == text:
                return 0
    with open(output, "w") as written:
        written.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main())
