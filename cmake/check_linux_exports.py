#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""A Linux shared object's dynamic symbol table defines exactly the names that
the table of operations (pricing/tavrix_operations.def) gives it: for the
library every operation; for the plug-in the version function, under both its
names, and the value functions of the TAVRIX_GNUPLOT lines.

usage: check_linux_exports.py <nm> <shared object> library|gnuplot [<table>]
"""
import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from tavrix_operations import DEFAULT_PATH, gnuplot_exports, library_exports, read_operations  # noqa: E402


def main():
    if len(sys.argv) not in (4, 5) or sys.argv[3] not in ("library", "gnuplot"):
        print(__doc__.strip().splitlines()[-1])
        return 2
    nm, binary, face = sys.argv[1:4]
    operations = read_operations(sys.argv[4] if len(sys.argv) == 5 else DEFAULT_PATH)
    expected = set(library_exports(operations) if face == "library" else gnuplot_exports(operations))
    listing = subprocess.run([nm, "-D", "--defined-only", binary], check=True,
                             capture_output=True, text=True).stdout
    # Lines are "address type name"; a versioned name carries "@VERSION".
    defined = {line.split()[-1].split("@")[0] for line in listing.splitlines() if line.strip()}
    missing, extra = sorted(expected - defined), sorted(defined - expected)
    if missing or extra:
        print(f"{binary}:\n  missing: {missing}\n  unexpected: {extra}\n--- nm -D --defined-only\n{listing}")
        return 1
    print(f"{binary}: exactly the {len(expected)} names of the table")
    return 0


if __name__ == "__main__":
    sys.exit(main())
