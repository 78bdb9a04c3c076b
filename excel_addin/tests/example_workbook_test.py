#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The add-in README's example sheet and the workbook made from it.

- make_example_workbook.py writes a workbook that openpyxl opens again with
  exactly the README's cells: the same formulas, numbers and texts;
- every function a formula calls is a worksheet function of the table of
  operations, with the table's number of arguments, or one of Excel's own
  functions the sheet uses (IF, OR, ABS, NA);
- the values the README says the cells show are the library's: each cell that
  calls an operation is worked out with the library itself (through ctypes; the
  Linux build gives the Windows build's bits) the way the add-in passes values
  (an empty cell gives #VALUE!, NaN and infinities #NUM!), and shown with
  Excel's 15 significant digits.

usage: example_workbook_test.py --library build/bin/Tavrix.xll
"""
import argparse
import ctypes
import math
import os
import re
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, os.pardir))
sys.path.insert(0, os.path.join(HERE, os.pardir, os.pardir, "cmake"))
from make_example_workbook import DEFAULT_README, example_sheet  # noqa: E402
from tavrix_operations import read_operations  # noqa: E402

EXCEL_FUNCTIONS = {"IF", "OR", "ABS", "NA"}
CALL = re.compile(r"([A-Za-z_][A-Za-z0-9_.]*)\(")
REFERENCE = re.compile(r"^[A-Z]+[0-9]+$")
SENTINEL_FORMULA = re.compile(r"^=IF\(OR\(([A-Z]+[0-9]+)=0, ABS\(\1\)=DblMax\(\)\), NA\(\), \1\)$")
DBL_MAX = sys.float_info.max


class Problems(list):
    def check(self, condition, message):
        if not condition:
            self.append(message)


def call_arguments(formula, start):
    """The top-level arguments of the call whose "(" is at formula[start]."""
    depth, current, arguments = 0, "", []
    for character in formula[start:]:
        if character == "(":
            depth += 1
            if depth == 1:
                continue
        elif character == ")":
            depth -= 1
            if depth == 0:
                break
        if character == "," and depth == 1:
            arguments.append(current.strip())
            current = ""
        else:
            current += character
    if current.strip():
        arguments.append(current.strip())
    return arguments


def library_functions(path, operations):
    library = ctypes.CDLL(os.path.abspath(path))
    types = {"real": ctypes.c_double, "integer": ctypes.c_int, "string": ctypes.c_char_p}
    functions = {}
    for operation in operations:
        function = getattr(library, operation.name)
        function.restype = types[operation.result]
        function.argtypes = [types[argument.kind] for argument in operation.arguments]
        functions[operation.name] = function
    return functions


def shown(value):
    """A value as Excel shows it: errors by name, numbers with 15 significant digits."""
    return value if isinstance(value, str) else float("%.15g" % value)


def evaluate(cells, reference, operations, functions):
    """The value of a cell that holds a number, one call of an operation on cell
    references, or the README's sentinel formula; None for anything else."""
    value = cells.get(reference)
    if isinstance(value, (int, float)):
        return float(value)
    if value is None:
        return "empty"
    if not isinstance(value, str) or not value.startswith("="):
        return None
    sentinel = SENTINEL_FORMULA.match(value)
    if sentinel:
        inner = evaluate(cells, sentinel.group(1), operations, functions)
        if isinstance(inner, str) or inner is None:
            return "#VALUE!" if inner == "empty" else inner
        return "#N/A" if inner == 0 or abs(inner) == DBL_MAX else inner
    match = re.fullmatch(r"=([A-Za-z_][A-Za-z0-9_]*)\((.*)\)", value)
    if not match or match.group(1) not in operations:
        return None
    operation = operations[match.group(1)]
    names = [name.strip() for name in match.group(2).split(",")] if match.group(2).strip() else []
    if len(names) != len(operation.arguments):
        return None  # reported by the check of the argument counts
    numbers = []
    for name in names:
        if not REFERENCE.match(name):
            return None
        number = evaluate(cells, name, operations, functions)
        if not isinstance(number, float):
            return "#VALUE!"  # an empty cell, text or an error
        numbers.append(number)
    arguments = []
    for argument, number in zip(operation.arguments, numbers):
        if argument.kind == "integer":
            if not -2147483649.0 < number < 2147483648.0:
                return "#NUM!"
            number = int(number)
        arguments.append(number)
    result = functions[operation.name](*arguments)
    if operation.result != "real":
        return None  # identification: depends on the machine
    return result if math.isfinite(result) else "#NUM!"


def shown_values(readme_path):
    """{"F2": "17.2307647194638", ...} from the README's table of what the cells show."""
    with open(readme_path) as readme:
        text = readme.read()
    section = text.split("What the cells show", 1)[1].split("|---|---|", 1)[1]
    values = {}
    for line in section.strip().splitlines():
        if not line.startswith("|"):
            break
        cells, what = [part.strip() for part in line.strip().strip("|").split("|")]
        for cell in cells.split(","):
            values[cell.strip()] = what.split(" ")[0]
    return values


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--library", required=True)
    parser.add_argument("--readme", default=DEFAULT_README)
    arguments = parser.parse_args()
    from openpyxl import load_workbook

    problems = Problems()
    operations = {operation.name: operation for operation in read_operations()}
    cells = example_sheet(arguments.readme)
    problems.check(len(cells) > 20, f"the example sheet has only {len(cells)} cells")

    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "Tavrix-example.xlsx")
        status = os.system(f"{sys.executable} {os.path.join(HERE, os.pardir, 'make_example_workbook.py')} "
                           f"{path} {arguments.readme}")
        problems.check(status == 0, f"make_example_workbook.py ended with status {status}")
        sheet = load_workbook(path).active
        stored = {cell.coordinate: cell.value for row in sheet.iter_rows() for cell in row if cell.value is not None}
    problems.check(stored == cells, f"the workbook holds {stored}, the README {cells}")

    called = set()
    for reference, value in cells.items():
        if not (isinstance(value, str) and value.startswith("=")):
            continue
        for match in CALL.finditer(value):
            name = match.group(1)
            count = len(call_arguments(value, match.end() - 1))
            if name in operations:
                called.add(name)
                expected = len(operations[name].arguments)
                problems.check(count == expected, f"{reference}: {name} with {count} arguments, the table has {expected}")
            else:
                problems.check(name in EXCEL_FUNCTIONS, f"{reference}: {name} is neither an operation nor {EXCEL_FUNCTIONS}")
    problems.check({"Black", "ImpliedBlackVolatility", "DblMax"} <= called, f"the sheet calls only {sorted(called)}")

    functions = library_functions(arguments.library, operations.values())
    checked = 0
    for reference, what in shown_values(arguments.readme).items():
        value = evaluate(cells, reference, operations, functions)
        if value is None:
            continue
        checked += 1
        expected = what if what.startswith("#") else float(what)
        problems.check(shown(value) == expected,
                       f"{reference}: the README says {what}, the library gives {value!r} (shown {shown(value)})")
    problems.check(checked >= 8, f"only {checked} shown values could be checked")

    for problem in problems:
        print(problem)
    print(f"example sheet: {len(cells)} cells, {checked} shown values checked, {len(problems)} problems")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
