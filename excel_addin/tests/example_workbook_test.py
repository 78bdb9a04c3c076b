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
  Excel's 15 significant digits;
- the same for the option chain sheet, whose formulas take ranges: each is an
  array formula over the cells its result spills to, worked out cell by cell
  as the add-in combines ranges (a single value with every cell, a shorter
  range's missing cells #N/A, a bad cell #VALUE! or its own error), and its
  chart plots the implied volatilities against the strikes.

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
from make_example_workbook import (CHAIN_TITLE, DEFAULT_README, RANGE, SHEET_TITLE, SMILE_X, SMILE_Y,  # noqa: E402
                                   chain_sheet, column_letters, column_number, example_sheet, spill_range)
from tavrix_operations import read_operations  # noqa: E402

EXCEL_FUNCTIONS = {"IF", "OR", "ABS", "NA"}
CALL = re.compile(r"([A-Za-z_][A-Za-z0-9_.]*)\(")
REFERENCE = re.compile(r"^[A-Z]+[0-9]+$")
ABSOLUTE_REFERENCE = re.compile(r"^\$?([A-Z]+)\$?([0-9]+)$")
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
    return call_operation(operation, functions, numbers)


def call_operation(operation, functions, numbers):
    """The add-in's value of one call on numbers: #NUM! for an integer out of
    range, a NaN or an infinity; None for a result that depends on the machine."""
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


def evaluate_chain(cells, operations, functions):
    """{"D2": value, ...}: every cell of the chain sheet that its formulas'
    results cover (formulas in the order of the sheet, so a formula may take
    the cells an earlier one spilled to), worked out the way the add-in
    combines ranges."""
    values = {}

    def cell_value(reference):
        if reference in values:
            return values[reference]
        value = cells.get(reference)
        if isinstance(value, (int, float)):
            return float(value)
        return "empty" if value is None else "text"

    def argument_value(text):
        """A single value, or a grid (list of rows) for a range."""
        whole = RANGE.fullmatch(text)
        if whole:
            first_column, first_row, last_column, last_row = whole.groups()
            return [[cell_value(f"{column_letters(column)}{row}")
                     for column in range(column_number(first_column), column_number(last_column) + 1)]
                    for row in range(int(first_row), int(last_row) + 1)]
        single = ABSOLUTE_REFERENCE.fullmatch(text)
        return cell_value(single.group(1) + single.group(2)) if single else None

    def cell_of(argument, row, column):
        if not isinstance(argument, list):
            return argument
        rows, columns = len(argument), len(argument[0])
        from_row, from_column = (0 if rows == 1 else row), (0 if columns == 1 else column)
        if from_row >= rows or from_column >= columns:
            return "#N/A"
        value = argument[from_row][from_column]
        return value if isinstance(value, float) or value.startswith("#") else "#VALUE!"

    for reference in sorted(cells, key=lambda r: (int(re.sub("[A-Z]", "", r)), column_number(re.sub("[0-9]", "", r)))):
        formula = cells[reference]
        if not (isinstance(formula, str) and formula.startswith("=")):
            continue
        match = re.fullmatch(r"=([A-Za-z_][A-Za-z0-9_]*)\((.*)\)", formula)
        if not match or match.group(1) not in operations:
            continue
        operation = operations[match.group(1)]
        arguments = [argument_value(name.strip()) for name in match.group(2).split(",")]
        if len(arguments) != len(operation.arguments) or None in arguments:
            continue
        spilled = spill_range(reference, formula) or f"{reference}:{reference}"
        first_column, first_row, last_column, last_row = RANGE.fullmatch(spilled).groups()
        whole_fault = any(not isinstance(argument, (list, float)) for argument in arguments)
        for row in range(int(last_row) - int(first_row) + 1):
            for column in range(column_number(last_column) - column_number(first_column) + 1):
                target = f"{column_letters(column_number(first_column) + column)}{int(first_row) + row}"
                numbers = [cell_of(argument, row, column) for argument in arguments]
                errors = [number for number in numbers if isinstance(number, str)]
                if whole_fault:
                    values[target] = "#VALUE!"
                elif errors:
                    values[target] = errors[0]
                else:
                    values[target] = call_operation(operation, functions, numbers)
    return values


def shown_values(readme_path, heading="What the cells show"):
    """{"F2": "17.2307647194638", ...} from the README's table of what the cells show."""
    with open(readme_path) as readme:
        text = readme.read()
    section = text.split(heading, 1)[1].split("|---|---|", 1)[1]
    values = {}
    for line in section.strip().splitlines():
        if not line.startswith("|"):
            break
        cells, what = [part.strip() for part in line.strip().strip("|").split("|")]
        for cell in cells.split(","):
            values[cell.strip()] = what.split(" ")[0]
    return values


def check_calls(problems, cells, operations, sheet_title):
    """Every function a formula calls is an operation with the table's number of
    arguments, or one of Excel's own functions; the operations called."""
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
                problems.check(count == expected,
                               f"{sheet_title}!{reference}: {name} with {count} arguments, the table has {expected}")
            else:
                problems.check(name in EXCEL_FUNCTIONS,
                               f"{sheet_title}!{reference}: {name} is neither an operation nor {EXCEL_FUNCTIONS}")
    return called


def check_shown(problems, sheet_title, shown_table, value_of):
    """Each value the README says a cell shows against value_of(reference); the number checked."""
    checked = 0
    for reference, what in shown_table.items():
        value = value_of(reference)
        if value is None:
            continue
        checked += 1
        expected = what if what.startswith("#") else float(what)
        problems.check(shown(value) == expected, f"{sheet_title}!{reference}: the README says {what}, "
                       f"the library gives {value!r} (shown {shown(value)})")
    return checked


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
    chain = chain_sheet(arguments.readme)
    problems.check(len(chain) > 40, f"the option chain sheet has only {len(chain)} cells")

    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "Tavrix-example.xlsx")
        status = os.system(f"{sys.executable} {os.path.join(HERE, os.pardir, 'make_example_workbook.py')} "
                           f"{path} {arguments.readme}")
        problems.check(status == 0, f"make_example_workbook.py ended with status {status}")
        workbook = load_workbook(path)
    problems.check(workbook.sheetnames == [SHEET_TITLE, CHAIN_TITLE], f"the workbook's sheets are {workbook.sheetnames}")
    for title, expected in ((SHEET_TITLE, cells), (CHAIN_TITLE, chain)):
        if title not in workbook.sheetnames:
            continue
        sheet = workbook[title]
        stored = {cell.coordinate: cell.value for row in sheet.iter_rows() for cell in row if cell.value is not None}
        problems.check(stored == expected, f"the workbook's sheet {title} holds {stored}, the README {expected}")

    # The chain's formulas that take ranges are array formulas over the cells they spill to.
    spilled = {reference: spill_range(reference, value) for reference, value in chain.items()
               if isinstance(value, str) and value.startswith("=") and spill_range(reference, value)}
    problems.check(len(spilled) >= 5, f"only {len(spilled)} formulas of the chain sheet take ranges")
    chain_sheet_stored = workbook[CHAIN_TITLE] if CHAIN_TITLE in workbook.sheetnames else None
    if chain_sheet_stored is not None:
        attributes = chain_sheet_stored.formula_attributes
        problems.check({reference: attributes.get(reference) for reference in spilled}
                       == {reference: {"t": "array", "ref": cover} for reference, cover in spilled.items()},
                       f"the chain's array formulas are {attributes}, expected over {spilled}")
        charts = chain_sheet_stored._charts
        plotted = [(series.xVal.numRef.f, series.yVal.numRef.f) for chart in charts for series in chart.series
                   if chart.tagname == "scatterChart"]
        sheet_name = f"'{CHAIN_TITLE}'!"
        absolute = [sheet_name + re.sub(r"([A-Z]+)([0-9]+)", r"$\1$\2", part) for part in (SMILE_X, SMILE_Y)]
        problems.check(plotted == [tuple(absolute)], f"the chain sheet's charts plot {plotted}, not the smile {absolute}")

    called = check_calls(problems, cells, operations, SHEET_TITLE)
    problems.check({"Black", "ImpliedBlackVolatility", "DblMax"} <= called, f"the sheet calls only {sorted(called)}")
    called = check_calls(problems, chain, operations, CHAIN_TITLE)
    greeks = {"ImpliedBlackVolatility", "BlackDelta", "BlackGamma", "BlackVega", "BlackTheta"}
    problems.check(greeks <= called, f"the chain sheet calls only {sorted(called)}")

    functions = library_functions(arguments.library, operations.values())
    checked = check_shown(problems, SHEET_TITLE, shown_values(arguments.readme),
                          lambda reference: evaluate(cells, reference, operations, functions))
    problems.check(checked >= 8, f"only {checked} shown values could be checked")
    chain_values = evaluate_chain(chain, operations, functions)
    chain_checked = check_shown(problems, CHAIN_TITLE, shown_values(arguments.readme, "What the chain's cells show"),
                                chain_values.get)
    problems.check(chain_checked >= 13, f"only {chain_checked} shown values of the chain could be checked")
    problems.check(len(chain_values) == 5 * 13, f"the chain's formulas cover {len(chain_values)} cells, not 5 x 13")
    numbers = [value for value in chain_values.values() if isinstance(value, float)]
    problems.check(len(numbers) == len(chain_values), f"the chain shows errors: {chain_values}")

    for problem in problems:
        print(problem)
    print(f"example sheet: {len(cells)} cells, {checked} shown values checked; option chain sheet: {len(chain)} cells, "
          f"{len(chain_values)} spilled, {chain_checked} shown values checked; {len(problems)} problems")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
