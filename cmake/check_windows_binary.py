#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Checks a cross-built Windows binary's PE export and import tables, as
x86_64-w64-mingw32-objdump -p prints them.

Exports: exactly the names given (--exports), or the names that the table of
operations (pricing/tavrix_operations.def) gives the library or the plug-in
(--exports-from-table library|gnuplot; --table names another table), under
those plain names, and nothing else; with neither option, none at all.
--excel-addin adds the Excel add-in's exports of the Windows Tavrix.xll: its
entry points and the worksheet function Excel_<Name> of every operation.
Imports: only DLLs that Windows itself ships (the C runtime, KERNEL32 and the
like: no libstdc++-6.dll, libgcc_s_seh-1.dll or libwinpthread-1.dll), plus the
DLLs named by --imports-also.

usage: check_windows_binary.py --objdump OBJDUMP --binary FILE
           [--exports NAME... | --exports-from-table library|gnuplot [--table DEF]]
           [--excel-addin] [--imports-also DLL...]
"""
import argparse
import os
import re
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from tavrix_operations import (DEFAULT_PATH, excel_addin_exports, gnuplot_exports, library_exports,  # noqa: E402
                               read_operations)

# DLLs of every 64-bit Windows installation, in lower case; api-ms-win-* are
# the API sets of the universal C runtime and of the system.
SYSTEM_DLLS = {"kernel32.dll", "ntdll.dll", "msvcrt.dll", "ucrtbase.dll", "user32.dll", "advapi32.dll",
               "shell32.dll", "ws2_32.dll", "bcrypt.dll"}
SYSTEM_DLL_PATTERN = re.compile(r"api-ms-win-[a-z0-9-]+\.dll")


def export_names(listing):
    """The names of the export name table ([Ordinal/Name Pointer] Table)."""
    names, inside = [], False
    for line in listing.splitlines():
        if line.startswith("[Ordinal/Name Pointer] Table"):
            inside = True
        elif inside:
            match = re.match(r"^\s*\[\s*\d+\]\s+(\S+)\s*$", line)
            if not match:
                break
            names.append(match.group(1))
    return names


def import_names(listing):
    return re.findall(r"^\s*DLL Name: (\S+)\s*$", listing, re.M)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--objdump", required=True)
    parser.add_argument("--binary", required=True)
    expected = parser.add_mutually_exclusive_group()
    expected.add_argument("--exports", nargs="+", default=[])
    expected.add_argument("--exports-from-table", choices=["library", "gnuplot"])
    parser.add_argument("--table", default=DEFAULT_PATH)
    parser.add_argument("--excel-addin", action="store_true")
    parser.add_argument("--imports-also", nargs="+", default=[])
    arguments = parser.parse_args()

    listing = subprocess.run([arguments.objdump, "-p", arguments.binary], check=True, capture_output=True,
                             text=True).stdout
    name = os.path.basename(arguments.binary)
    problems = []

    if arguments.exports_from_table:
        operations = read_operations(arguments.table)
        face = library_exports if arguments.exports_from_table == "library" else gnuplot_exports
        wanted = set(face(operations))
    else:
        wanted = set(arguments.exports)
    if arguments.excel_addin:
        wanted |= set(excel_addin_exports(read_operations(arguments.table)))
    exported = export_names(listing)
    if len(exported) != len(set(exported)):
        problems.append(f"exports listed more than once: {sorted(e for e in set(exported) if exported.count(e) > 1)}")
    missing, extra = sorted(wanted - set(exported)), sorted(set(exported) - wanted)
    if missing:
        problems.append(f"not exported: {missing}")
    if extra:
        problems.append(f"exported beyond the expected names: {extra}")

    also = {dll.lower() for dll in arguments.imports_also}
    imported = import_names(listing)
    foreign = [dll for dll in imported
               if dll.lower() not in SYSTEM_DLLS | also and not SYSTEM_DLL_PATTERN.fullmatch(dll.lower())]
    if foreign:
        problems.append(f"imports DLLs that Windows does not ship: {foreign}")
    for dll in sorted(also - {dll.lower() for dll in imported}):
        problems.append(f"does not import {dll}")

    if problems:
        print(f"{name}:\n  " + "\n  ".join(problems) + f"\n--- {arguments.objdump} -p\n{listing}")
        return 1
    print(f"{name}: exports {len(exported)} names, exactly the expected ones; imports {', '.join(imported)}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
