#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Reads pricing/tavrix_operations.def, the table of the library's operations,
for the build's scripts and tests.

    from tavrix_operations import read_operations
    for operation in read_operations(path):
        operation.name, operation.snake_name, operation.result, operation.help
        operation.arguments  # [Argument(kind, name, help), ...] in C order
        operation.gnuplot_name  # None where the plug-in does not export it
        operation.gnuplot_order  # place of its TAVRIX_GNUPLOT line, None without one
        operation.group  # the one-line comment above it ("Greeks of Black's formula")
    library_exports(operations)  # the names Tavrix.xll exports
    array_operations(operations)  # the operations with arguments, which have an array form
    array_declaration(operation)  # its array form's declaration in tavrix.h
    gnuplot_functions(operations)  # the operations the plug-in exports, in line order
    gnuplot_exports(operations)  # the names the plug-in exports, version function included
    groups(operations)  # [(group, [operations])] in table order
    describe(operations)  # "Prices and implied volatilities (Black, ...); ..." (the .deb's too)

Kinds are "real", "integer" or "string". Run as a script it prints the table;
with --exports library or --exports gnuplot it prints those names, one a line;
with --write-header pricing/tavrix.h it rewrites the header's block of array
declarations from the table (tavrix/tests/operations/check_header.py checks it).
"""
import os
import re
import sys
from dataclasses import dataclass, field
from typing import List, Optional

DEFAULT_PATH = os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "pricing",
                            "tavrix_operations.def")

_ENTRY = re.compile(r"^(TAVRIX_OPERATION|TAVRIX_ARGUMENT|TAVRIX_GNUPLOT)\((.*)\)\s*$")
_FIELD = re.compile(r'\s*("[^"]*"|[^,]+?)\s*(?:,|$)')
_GROUP = re.compile(r"^/\* ([^*]*)\. \*/$")
_KINDS = {"TAVRIX_REAL": "real", "TAVRIX_INTEGER": "integer", "TAVRIX_STRING": "string"}

# The plug-in's version function, under its plain and its C++ name: exported
# beside the value functions, but not an operation of the library.
GNUPLOT_VERSION_EXPORTS = ["gnuplot_version", "_Z15gnuplot_versionv"]


@dataclass
class Argument:
    kind: str
    name: str
    help: str


@dataclass
class Operation:
    name: str
    snake_name: str
    result: str
    help: str
    arguments: List[Argument] = field(default_factory=list)
    gnuplot_name: Optional[str] = None
    gnuplot_order: Optional[int] = None
    group: str = ""


def _fields(text):
    values = [match.group(1) for match in _FIELD.finditer(text) if match.group(1)]
    return [value[1:-1] if value.startswith('"') else value for value in values]


def read_operations(path=DEFAULT_PATH):
    """The operations in the order of the table. Raises ValueError on a malformed entry."""
    operations, by_name, group = [], {}, ""
    with open(path) as table:
        for number, line in enumerate(table, 1):
            title = _GROUP.match(line.strip())
            if title:
                group = title.group(1)
                continue
            match = _ENTRY.match(line.strip())
            if not match or line.startswith("#define"):
                continue
            macro, values = match.group(1), _fields(match.group(2))
            where = f"{path}:{number}"
            if macro == "TAVRIX_OPERATION":
                if len(values) != 4 or values[2] not in _KINDS:
                    raise ValueError(f"{where}: TAVRIX_OPERATION(Name, snake_name, RESULT, \"help\") expected")
                if values[0] in by_name:
                    raise ValueError(f"{where}: {values[0]} listed twice")
                operation = Operation(values[0], values[1], _KINDS[values[2]], values[3], group=group)
                operations.append(operation)
                by_name[operation.name] = operation
            else:
                expected = 4 if macro == "TAVRIX_ARGUMENT" else 2
                if len(values) != expected or values[0] not in by_name:
                    raise ValueError(f"{where}: {macro} of an unknown operation or with {len(values)} fields")
                operation = by_name[values[0]]
                if macro == "TAVRIX_ARGUMENT":
                    if values[1] not in ("TAVRIX_REAL", "TAVRIX_INTEGER"):
                        raise ValueError(f"{where}: argument kind {values[1]}")
                    operation.arguments.append(Argument(_KINDS[values[1]], values[2], values[3]))
                else:
                    if operation.gnuplot_name is not None:
                        raise ValueError(f"{where}: a second gnuplot name for {operation.name}")
                    operation.gnuplot_name = values[1]
                    operation.gnuplot_order = sum(o.gnuplot_name is not None for o in operations) - 1
    return operations


# The array form of an operation: NameArray(n, a1, ..., result), result[i] = Name(a1[i], ...).
ARRAY_SUFFIX = "Array"
_C_TYPES = {"real": "double", "integer": "int", "string": "const char*"}


def array_operations(operations):
    """The operations with arguments, in table order: each has an array form."""
    return [operation for operation in operations if operation.arguments]


def array_name(operation):
    return operation.name + ARRAY_SUFFIX


def array_declaration(operation):
    """The declaration of the array form in tavrix.h, one line."""
    arguments = "".join(f", const {_C_TYPES[a.kind]}* {a.name}" for a in operation.arguments)
    return f"TAVRIX_API void {array_name(operation)}(size_t n{arguments}, {_C_TYPES[operation.result]}* result);"


# The block of tavrix.h that holds the array declarations, between these lines.
ARRAY_BLOCK_BEGIN = "/* Array forms (written by python3 cmake/tavrix_operations.py --write-header pricing/tavrix.h"
ARRAY_BLOCK_END = "/* End of the array forms. */"


def array_block(operations):
    """The lines between ARRAY_BLOCK_BEGIN's line and ARRAY_BLOCK_END, as the table gives them."""
    return [array_declaration(operation) for operation in array_operations(operations)]


def header_with_array_block(header_text, operations):
    """header_text with its array block replaced by the table's. Raises ValueError without the markers."""
    lines = header_text.split("\n")
    begin = next((i for i, line in enumerate(lines) if line.startswith(ARRAY_BLOCK_BEGIN)), None)
    if begin is None:
        raise ValueError(f"no line starting with {ARRAY_BLOCK_BEGIN!r}")
    # The opening comment may run over several lines; the block starts after its end.
    first = next(i for i in range(begin, len(lines)) if lines[i].rstrip().endswith("*/")) + 1
    end = next((i for i in range(first, len(lines)) if lines[i] == ARRAY_BLOCK_END), None)
    if end is None:
        raise ValueError(f"no line {ARRAY_BLOCK_END!r} after the array block's opening")
    return "\n".join(lines[:first] + array_block(operations) + lines[end:])


def library_exports(operations):
    """The names that Tavrix.xll exports: every operation in table order, then the
    array form of every operation with arguments, in table order."""
    return [operation.name for operation in operations] + [array_name(o) for o in array_operations(operations)]


# The Excel add-in of the Windows Tavrix.xll: its entry points, and the prefix
# of its worksheet functions' exports (excel_addin/tavrix_in_excel.cpp).
EXCEL_ENTRY_POINTS = ["xlAutoOpen", "xlAutoClose", "xlAddInManagerInfo12", "xlAutoFree12"]
EXCEL_WORKSHEET_PREFIX = "Excel_"


def excel_addin_exports(operations):
    """The names that the Windows Tavrix.xll exports beside the operations: the
    add-in's entry points, then Excel_<Name> for every operation, in table order."""
    return EXCEL_ENTRY_POINTS + [EXCEL_WORKSHEET_PREFIX + operation.name for operation in operations]


def gnuplot_functions(operations):
    """The operations with a gnuplot name, in the order of their TAVRIX_GNUPLOT lines."""
    return sorted((o for o in operations if o.gnuplot_name is not None), key=lambda o: o.gnuplot_order)


def gnuplot_exports(operations):
    """The names that the plug-in exports: the version function, then the value functions."""
    return GNUPLOT_VERSION_EXPORTS + [operation.gnuplot_name for operation in gnuplot_functions(operations)]


def groups(operations):
    """The table's groups in order, each with its operations: [(group, [Operation, ...])]."""
    grouped = {}
    for operation in operations:
        grouped.setdefault(operation.group, []).append(operation)
    return list(grouped.items())


def describe(operations):
    """Every operation by group in one line, as the Debian package's description has it
    (cmake/tavrix_operations.cmake's tavrix_describe_operations writes the same)."""
    return "; ".join(f"{group} ({', '.join(o.name for o in members)})" for group, members in groups(operations))


def main():
    arguments = sys.argv[1:]
    if arguments[:1] == ["--write-header"] and len(arguments) in (2, 3):
        with open(arguments[1]) as header:
            text = header.read()
        rewritten = header_with_array_block(text, read_operations(arguments[2] if len(arguments) == 3 else DEFAULT_PATH))
        if rewritten != text:
            with open(arguments[1], "w") as header:
                header.write(rewritten)
        return
    if arguments[:1] == ["--exports"] and len(arguments) in (2, 3) and arguments[1] in ("library", "gnuplot"):
        operations = read_operations(arguments[2] if len(arguments) == 3 else DEFAULT_PATH)
        print("\n".join(library_exports(operations) if arguments[1] == "library" else gnuplot_exports(operations)))
        return
    path = arguments[0] if arguments else DEFAULT_PATH
    for operation in read_operations(path):
        arguments = ", ".join(f"{a.kind} {a.name}" for a in operation.arguments)
        gnuplot = f"  [gnuplot: {operation.gnuplot_name}]" if operation.gnuplot_name else ""
        print(f"{operation.result} {operation.name}({arguments})  python: {operation.snake_name}{gnuplot}")


if __name__ == "__main__":
    main()
