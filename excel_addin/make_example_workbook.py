#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Writes the example workbook of the add-in's README, with openpyxl (Debian's
python3-openpyxl), cell by cell from the sheets that
packaging/windows-x64/README-Excel.md shows between its markers:

- "Tavrix example": "<!-- example sheet -->" to "<!-- end of example sheet -->";
- "Option chain": "<!-- option chain sheet -->" to
  "<!-- end of option chain sheet -->". A formula there that takes ranges
  spills: it is written as an array formula over the cells its result covers,
  from its own cell down (and across) as many rows (and columns) as its
  largest range, which every Excel version calculates. A scatter chart beside
  the chain plots the smile: the implied volatilities against the strikes.

Excel calculates the workbook when it opens the file with the add-in loaded.

    make_example_workbook.py OUTPUT.xlsx [README]
"""
import os
import re
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
DEFAULT_README = os.path.join(HERE, os.pardir, "packaging", "windows-x64", "README-Excel.md")
BEGIN, END = "<!-- example sheet -->", "<!-- end of example sheet -->"
CHAIN_BEGIN, CHAIN_END = "<!-- option chain sheet -->", "<!-- end of option chain sheet -->"
SHEET_TITLE = "Tavrix example"
CHAIN_TITLE = "Option chain"
RANGE = re.compile(r"\$?([A-Z]+)\$?([0-9]+):\$?([A-Z]+)\$?([0-9]+)")
# The smile's chart: strikes (x) and implied volatilities (y) of the chain sheet.
SMILE_X, SMILE_Y, SMILE_ANCHOR = "A2:A14", "D2:D14", "J4"


def sheet_cells(readme_path, begin, end):
    """{"A1": value, ...} of the table between two markers of the README:
    formulas as "=..." strings, numbers as int or float, text as str."""
    with open(readme_path) as readme:
        text = readme.read()
    if begin not in text or end not in text:
        raise ValueError(f"{readme_path}: no sheet between {begin!r} and {end!r}")
    rows = text.split(begin, 1)[1].split(end, 1)[0].strip().splitlines()
    header = [cell.strip() for cell in rows[0].strip().strip("|").split("|")]
    columns = header[1:]
    cells = {}
    for row in rows[2:]:
        values = [cell.strip() for cell in row.strip().strip("|").split("|")]
        number, values = values[0], values[1:]
        for column, value in zip(columns, values):
            if not value:
                continue
            if value.startswith("`=") and value.endswith("`"):
                cells[f"{column}{number}"] = value[1:-1]
            elif re.fullmatch(r"-?[0-9]+", value):
                cells[f"{column}{number}"] = int(value)
            elif re.fullmatch(r"-?[0-9]*\.[0-9]+(E[-+]?[0-9]+)?", value):
                cells[f"{column}{number}"] = float(value)
            else:
                cells[f"{column}{number}"] = value
    return cells


def example_sheet(readme_path=DEFAULT_README):
    return sheet_cells(readme_path, BEGIN, END)


def chain_sheet(readme_path=DEFAULT_README):
    return sheet_cells(readme_path, CHAIN_BEGIN, CHAIN_END)


def column_number(letters):
    number = 0
    for letter in letters:
        number = number * 26 + ord(letter) - ord("A") + 1
    return number


def column_letters(number):
    letters = ""
    while number > 0:
        number, remainder = divmod(number - 1, 26)
        letters = chr(ord("A") + remainder) + letters
    return letters


def range_shape(text):
    """(rows, columns) of a range "A2:B14" (dollar signs allowed)."""
    first_column, first_row, last_column, last_row = RANGE.fullmatch(text).groups()
    return int(last_row) - int(first_row) + 1, column_number(last_column) - column_number(first_column) + 1


def spill_range(reference, formula):
    """The cells a formula's result covers, "D2:D14", or None for a formula
    that takes no range (it gives one value)."""
    shapes = [range_shape(match.group(0)) for match in RANGE.finditer(formula)]
    if not shapes:
        return None
    rows, columns = max(shape[0] for shape in shapes), max(shape[1] for shape in shapes)
    column, row = re.fullmatch(r"([A-Z]+)([0-9]+)", reference).groups()
    last = f"{column_letters(column_number(column) + columns - 1)}{int(row) + rows - 1}"
    return f"{reference}:{last}"


def smile_chart(sheet):
    from openpyxl.chart import Reference, ScatterChart, Series
    chart = ScatterChart()
    chart.title = "Implied volatility smile"
    chart.style = 13
    chart.x_axis.title = "Strike"
    chart.y_axis.title = "Implied volatility"
    chart.legend = None

    def reference(text):
        first_column, first_row, last_column, last_row = RANGE.fullmatch(text).groups()
        return Reference(sheet, min_col=column_number(first_column), min_row=int(first_row),
                         max_col=column_number(last_column), max_row=int(last_row))

    series = Series(reference(SMILE_Y), reference(SMILE_X), title="Implied volatility")
    series.marker.symbol = "circle"
    chart.series.append(series)
    return chart


def main():
    from openpyxl import Workbook
    output = sys.argv[1]
    readme = sys.argv[2] if len(sys.argv) > 2 else DEFAULT_README
    workbook = Workbook()
    sheet = workbook.active
    sheet.title = SHEET_TITLE
    for reference, value in example_sheet(readme).items():
        sheet[reference] = value
    for column in "ABCDEFGH":
        sheet.column_dimensions[column].width = 20

    chain = workbook.create_sheet(CHAIN_TITLE)
    for reference, value in chain_sheet(readme).items():
        chain[reference] = value
        if isinstance(value, str) and value.startswith("="):
            spilled = spill_range(reference, value)
            if spilled is not None:
                chain.formula_attributes[reference] = {"t": "array", "ref": spilled}
    for column in "ABCDEFGHJK":
        chain.column_dimensions[column].width = 18
    chain.add_chart(smile_chart(chain), SMILE_ANCHOR)

    workbook.calculation.fullCalcOnLoad = True
    workbook.save(output)
    return 0


if __name__ == "__main__":
    sys.exit(main())
