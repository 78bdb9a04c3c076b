#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Writes the example workbook of the add-in's README: the sheet that
packaging/windows-x64/README-Excel.md shows between its markers
"<!-- example sheet -->" and "<!-- end of example sheet -->", cell by cell,
with openpyxl (Debian's python3-openpyxl). Excel calculates it when it opens
the file with the add-in loaded.

    make_example_workbook.py OUTPUT.xlsx [README]
"""
import os
import re
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
DEFAULT_README = os.path.join(HERE, os.pardir, "packaging", "windows-x64", "README-Excel.md")
BEGIN, END = "<!-- example sheet -->", "<!-- end of example sheet -->"
SHEET_TITLE = "Tavrix example"


def example_sheet(readme_path=DEFAULT_README):
    """{"A1": value, ...}: formulas as "=..." strings, numbers as int or float, text as str."""
    with open(readme_path) as readme:
        text = readme.read()
    if BEGIN not in text or END not in text:
        raise ValueError(f"{readme_path}: no example sheet between {BEGIN!r} and {END!r}")
    rows = text.split(BEGIN, 1)[1].split(END, 1)[0].strip().splitlines()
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
    workbook.calculation.fullCalcOnLoad = True
    workbook.save(output)
    return 0


if __name__ == "__main__":
    sys.exit(main())
