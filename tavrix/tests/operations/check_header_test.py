#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""check_header.py finds each kind of disagreement between a header and a table:
copies of pricing/tavrix.h and pricing/tavrix_operations.def, each with one
fault, must be refused with a message naming it, and the real pair accepted.

usage: check_header_test.py
"""
import os
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from check_header import ROOT, disagreements  # noqa: E402

HEADER = os.path.join(ROOT, "pricing", "tavrix.h")
TABLE = os.path.join(ROOT, "pricing", "tavrix_operations.def")

# (what, file changed, text replaced, replacement, words the message must hold)
FAULTS = [
    ("a declaration without an entry", "header", "TAVRIX_API double DblMax(void);",
     "TAVRIX_API double DblMax(void);\nTAVRIX_API double Vega(double x, double s);", ["Vega", "no TAVRIX_OPERATION"]),
    ("an entry without a declaration", "header", "TAVRIX_API int Bitness(void);\n", "", ["Bitness", "no TAVRIX_API"]),
    ("another result kind", "header", "TAVRIX_API int Revision(void);", "TAVRIX_API double Revision(void);",
     ["Revision", "result real"]),
    ("an argument of an unknown operation", "table", "TAVRIX_ARGUMENT(Black, TAVRIX_REAL, q,", "TAVRIX_ARGUMENT(Nothing, TAVRIX_REAL, q,",
     None),  # an argument of an unknown operation: the reader refuses the table itself
    ("an argument missing", "header", "double tav_rix(double beta, double x, int N)", "double tav_rix(double beta, double x)",
     ["tav_rix", "arguments"]),
    ("another argument kind", "table", "TAVRIX_ARGUMENT(tav_rix, TAVRIX_INTEGER, N,", "TAVRIX_ARGUMENT(tav_rix, TAVRIX_REAL, N,",
     ["tav_rix", "real N"]),
    ("arguments in another order", "header", "double NormalisedBlack(double x, double s, double q)",
     "double NormalisedBlack(double s, double x, double q)", ["NormalisedBlack", "arguments"]),
    ("an array form missing", "header", "TAVRIX_API void BlackGammaArray(", "void Ignored(", ["array forms"]),
    ("an array form out of step with its operation", "table", "TAVRIX_ARGUMENT(tav_rix, TAVRIX_INTEGER, N,",
     "TAVRIX_ARGUMENT(tav_rix, TAVRIX_INTEGER, steps,", ["array forms"]),
    ("a snake name used twice", "table", "TAVRIX_OPERATION(DblMin, dbl_min,", "TAVRIX_OPERATION(DblMin, dbl_max,",
     ["snake_name dbl_max"]),
]


def main():
    failures = []
    problems, _, _ = disagreements(HEADER, TABLE)
    if problems:
        failures.append(f"the committed header and table disagree: {problems}")
    with open(HEADER) as f:
        header_text = f.read()
    with open(TABLE) as f:
        table_text = f.read()
    with tempfile.TemporaryDirectory() as folder:
        for what, changed, old, new, words in FAULTS:
            source = header_text if changed == "header" else table_text
            if old not in source:
                failures.append(f"{what}: '{old}' is not in the {changed}")
                continue
            header, table = os.path.join(folder, "tavrix.h"), os.path.join(folder, "tavrix_operations.def")
            with open(header, "w") as f:
                f.write(source.replace(old, new) if changed == "header" else header_text)
            with open(table, "w") as f:
                f.write(source.replace(old, new) if changed == "table" else table_text)
            try:
                problems, _, _ = disagreements(header, table)
            except ValueError as refused:
                problems = [f"table refused: {refused}"]
                if words is None:
                    continue
            if words is None:
                failures.append(f"{what}: the reader accepted the table")
            elif not any(all(word in problem for word in words) for problem in problems):
                failures.append(f"{what}: no message with {words} in {problems}")
    for failure in failures:
        print("FAIL", failure)
    if not failures:
        print(f"each of the {len(FAULTS)} faults found; the committed pair agrees")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
