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
    gnuplot_functions(operations)  # the operations the plug-in exports, in line order
    gnuplot_exports(operations)  # the names the plug-in exports, version function included
    groups(operations)  # [(group, [operations])] in table order
    describe(operations)  # "Prices and implied volatilities (Black, ...); ..." (the .deb's too)

Kinds are "real", "integer" or "string". Run as a script it prints the table;
with --exports library or --exports gnuplot it prints those names, one a line.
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


def library_exports(operations):
    """The names that Tavrix.xll exports: every operation, in table order."""
    return [operation.name for operation in operations]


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
