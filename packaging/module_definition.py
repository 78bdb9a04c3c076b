#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Writes Tavrix.def, the module-definition file of Tavrix.xll: its name and the
exports of the table of operations, from which Microsoft's librarian makes an
import library for MSVC (lib /def:Tavrix.def /machine:x64 /out:Tavrix.lib).
MinGW's dlltool reads it too (dlltool -d Tavrix.def -l libtavrix.a).

usage: module_definition.py TABLE VERSION OUTPUT
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "cmake"))
from tavrix_operations import library_exports, read_operations  # noqa: E402


def main():
    table, version, output = sys.argv[1:]
    lines = [f"; Tavrix.xll {version}: the library's exports, written by packaging/module_definition.py",
             "; from pricing/tavrix_operations.def. An import library for MSVC:",
             ";   lib /def:Tavrix.def /machine:x64 /out:Tavrix.lib",
             'LIBRARY "Tavrix.xll"',
             "EXPORTS"]
    lines += [f"    {name}" for name in library_exports(read_operations(table))]
    with open(output, "w", newline="\r\n") as definition:
        definition.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
