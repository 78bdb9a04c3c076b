#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The header and the table of operations agree: every TAVRIX_API declaration
of pricing/tavrix.h has an entry in pricing/tavrix_operations.def and every
entry a declaration, with the same result kind and the same arguments (count,
kinds and names, in order). Also: each snake_name and gnuplot name used once,
and the block of array forms is the one the table gives (every operation with
arguments has its NameArray declaration, and nothing else is in the block;
python3 cmake/tavrix_operations.py --write-header pricing/tavrix.h rewrites it).
(tavrix_operations.h checks the kinds at compile time as well, from the
table's side only.)

usage: check_header.py [<tavrix.h> <tavrix_operations.def>]
"""
import os
import re
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.join(HERE, os.pardir, os.pardir, os.pardir)
sys.path.insert(0, os.path.join(ROOT, "cmake"))
from tavrix_operations import ARRAY_SUFFIX, header_with_array_block, read_operations  # noqa: E402

C_KINDS = {"double": "real", "int": "integer", "const char*": "string"}
DECLARATION = re.compile(r"^TAVRIX_API\s+(.+?)\s*\b([A-Za-z_][A-Za-z0-9_]*)\s*\(([^)]*)\)\s*;", re.M)
PARAMETER = re.compile(r"^(.+?)\s*\b([A-Za-z_][A-Za-z0-9_]*)$")


def c_kind(text):
    return C_KINDS.get(re.sub(r"\s*\*", "*", " ".join(text.split())), f"unsupported C type '{text}'")


def declarations(header_text):
    """{name: (result kind, [(kind, argument name), ...])} of the TAVRIX_API lines."""
    declared = {}
    for result, name, parameters in DECLARATION.findall(header_text):
        arguments = []
        if parameters.strip() not in ("", "void"):
            for parameter in parameters.split(","):
                match = PARAMETER.match(parameter.strip())
                arguments.append((c_kind(match.group(1)), match.group(2)) if match else (f"'{parameter}'", "?"))
        declared[name] = (c_kind(result), arguments)
    return declared


def disagreements(header_path, table_path):
    with open(header_path) as header:
        header_text = header.read()
    declared = declarations(header_text)
    operations = read_operations(table_path)
    problems = []
    # The array forms are checked as the block the table gives, not one by one.
    arrays = {name for name in declared if name.endswith(ARRAY_SUFFIX)}
    declared = {name: value for name, value in declared.items() if name not in arrays}
    try:
        if header_with_array_block(header_text, operations) != header_text:
            problems.append(f"{header_path}: the array forms are not the table's; "
                            "run python3 cmake/tavrix_operations.py --write-header pricing/tavrix.h")
    except ValueError as missing:
        problems.append(f"{header_path}: {missing}")
    if not declared:
        problems.append(f"{header_path} declares no TAVRIX_API operation")
    listed = {operation.name: operation for operation in operations}
    for name in sorted(set(declared) - set(listed)):
        problems.append(f"{name} is declared in {header_path} but has no TAVRIX_OPERATION entry")
    for name in sorted(set(listed) - set(declared)):
        problems.append(f"{name} has a table entry but no TAVRIX_API declaration in {header_path}")
    for name in sorted(set(declared) & set(listed)):
        result, arguments = declared[name]
        operation = listed[name]
        if result != operation.result:
            problems.append(f"{name}: result {result} in the header, {operation.result} in the table")
        table_arguments = [(argument.kind, argument.name) for argument in operation.arguments]
        if arguments != table_arguments:
            show = lambda a: ", ".join(f"{kind} {argument}" for kind, argument in a) or "none"  # noqa: E731
            problems.append(f"{name}: arguments ({show(arguments)}) in the header, ({show(table_arguments)}) in the table")
    for field in ("snake_name", "gnuplot_name"):
        names = [getattr(operation, field) for operation in operations if getattr(operation, field) is not None]
        for twice in sorted({n for n in names if names.count(n) > 1}):
            problems.append(f"{field} {twice} is used by more than one operation")
    return problems, len(declared), len(operations)


def main():
    if len(sys.argv) not in (1, 3):
        print(__doc__.strip().splitlines()[-1])
        return 2
    header, table = (sys.argv[1:3] if len(sys.argv) == 3 else
                     (os.path.join(ROOT, "pricing", "tavrix.h"), os.path.join(ROOT, "pricing", "tavrix_operations.def")))
    problems, declared, listed = disagreements(header, table)
    for problem in problems:
        print("FAIL", problem)
    if not problems:
        print(f"{declared} declarations and {listed} table entries agree")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
