#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""gnuplot itself running tavrix_in_gnuplot.

gnuplot imports every value function of the plug-in and prints its values; the
same operations are called directly in Tavrix.xll (through ctypes, in a process
that has loaded the plug-in too, so that both compute with flush-to-zero and
denormals-are-zero on) and must agree bit for bit. Importing must print no
warning, in particular none about the plug-in's version. The string functions
are called many times over (gnuplot copies a returned string and never frees
the plug-in's pointer). The example script renders its PNG from the plug-in's
functions.

Failure records are checked in process only: gnuplot 5.4 treats them
differently from 6.1.

usage: gnuplot_test.py <gnuplot> <plug-in> <Tavrix.xll> <examples folder> <output folder>
"""
import ctypes
import math
import os
import struct
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, os.pardir, "cmake"))
from tavrix_operations import gnuplot_functions, read_operations  # noqa: E402

# The plug-in's functions, from the table of operations: those without arguments
# by the kind of their result, and those with arguments with their parameters.
FUNCTIONS = gnuplot_functions(read_operations())
STRING_FUNCTIONS = [(o.gnuplot_name, o.name) for o in FUNCTIONS if not o.arguments and o.result == "string"]
INTEGER_FUNCTIONS = [(o.gnuplot_name, o.name) for o in FUNCTIONS if not o.arguments and o.result == "integer"]
REAL_CONSTANTS = [(o.gnuplot_name, o.name) for o in FUNCTIONS if not o.arguments and o.result == "real"]
ARGUMENT_FUNCTIONS = [o for o in FUNCTIONS if o.arguments]
CTYPES = {"real": ctypes.c_double, "integer": ctypes.c_int, "string": ctypes.c_char_p}
# How gnuplot prints a result of each kind, and how the library's result reads then.
PRINTED = {"real": 'sprintf("%a", {})', "integer": 'sprintf("%d", {})', "string": "{}"}
DECODED = {"real": lambda v: v, "integer": lambda v: v, "string": lambda v: v.decode()}

INF = math.inf
NAN = math.nan
# Calls made in gnuplot, as gnuplot writes them, with the arguments the library
# must receive: integers whole (gnuplot's integers are 64-bit), the real part of
# complex numbers, and tavrix's third argument truncated to a 32-bit count.
CALLS = [
    ("black", "1, 1, 1, 1, 1", (1.0, 1.0, 1.0, 1.0, 1.0)),
    ("black", "100.0, 90.0, 0.25, 1.5, 1", (100.0, 90.0, 0.25, 1.5, 1.0)),
    ("black", "100, 110, 0.25, 1.5, -1", (100.0, 110.0, 0.25, 1.5, -1.0)),
    ("black", "{100, 5}, {90, -3}, {0.25, 1}, 1.5, 1", (100.0, 90.0, 0.25, 1.5, 1.0)),
    ("black", "2**32 + 5, 2**31, 0.3, 1, -1", (4294967301.0, 2147483648.0, 0.3, 1.0, -1.0)),
    ("black", "NaN, 90, 0.25, 1, 1", (NAN, 90.0, 0.25, 1.0, 1.0)),
    ("black", "100, 90, 1e308*10, 1, 1", (100.0, 90.0, INF, 1.0, 1.0)),
    ("black", "-100, 90, 0.25, 1, 1", (-100.0, 90.0, 0.25, 1.0, 1.0)),
    ("impliedblackvolatility", "12.5, 100, 95, 0.75, 1", (12.5, 100.0, 95.0, 0.75, 1.0)),
    ("impliedblackvolatility", "3, 100, 95, 2, -1", (3.0, 100.0, 95.0, 2.0, -1.0)),
    ("impliedblackvolatility", "100, 100, 95, 2, 1", (100.0, 100.0, 95.0, 2.0, 1.0)),
    ("impliedblackvolatility", "-(1e308*10), 100, 90, 1, 1", (-INF, 100.0, 90.0, 1.0, 1.0)),
    ("impliedvolatilityattainableaccuracy", "-0.5, {0.8, -2}, 1", (-0.5, 0.8, 1.0)),
    ("impliedvolatilityattainableaccuracy", "0, 1e-3, 1", (0.0, 1e-3, 1.0)),
    ("normalisedblack", "0, 2**32 + 5, 1", (0.0, 4294967301.0, 1.0)),
    ("normalisedblack", "-1, 2**31, -1", (-1.0, 2147483648.0, -1.0)),
    ("normalisedblack", "-9007199254740993, 1, 1", (-9007199254740992.0, 1.0, 1.0)),
    ("normalisedblack", "-0.25, 0.5, 1", (-0.25, 0.5, 1.0)),
    ("normalisedblack", "1e308*10, 1, NaN", (INF, 1.0, NAN)),
    ("tavrix", "0.1, -0.25, 2.9", (0.1, -0.25, 2)),
    ("tavrix", "0.1, -0.25, -2.9", (0.1, -0.25, -2)),
    ("tavrix", "0.1, -0.25, {2.9, 7}", (0.1, -0.25, 2)),
    ("tavrix", "0.1, -0.25, 3", (0.1, -0.25, 3)),
    ("tavrix", "0.1, -0.25, 3e9", (0.1, -0.25, -2147483648)),
    ("tavrix", "0.1, -0.25, -3e9", (0.1, -0.25, -2147483648)),
    ("tavrix", "0.1, -0.25, NaN", (0.1, -0.25, -2147483648)),
    ("tavrix", "0.1, -0.25, 2**32 + 5", (0.1, -0.25, -2147483648)),
]
# And every function with arguments once on plain numbers: 0.75 for a real, 3 for
# an integer (so that a function new in the table is run without a case of its own).
CALLS += [(o.gnuplot_name, ", ".join("3" if a.kind == "integer" else "0.75" for a in o.arguments),
           tuple(3 if a.kind == "integer" else 0.75 for a in o.arguments)) for o in FUNCTIONS if o.arguments]
STRING_REPEATS = 20000


def import_lines(plugin):
    lines = []
    for name, _ in STRING_FUNCTIONS + INTEGER_FUNCTIONS + REAL_CONSTANTS:
        # gnuplot functions take at least one parameter; these ignore theirs.
        lines.append(f'import {name}(unused) from "{plugin}:{name}"')
    for o in ARGUMENT_FUNCTIONS:
        parameters = ",".join(a.name for a in o.arguments)
        lines.append(f'import {o.gnuplot_name}({parameters}) from "{plugin}:{o.gnuplot_name}"')
    return lines


def run_gnuplot(gnuplot, script, cwd):
    return subprocess.run([gnuplot], input=script, capture_output=True, text=True, cwd=cwd, timeout=300)


def library(tavrix_path, plugin_path):
    # Loading the plug-in switches this thread to flush-to-zero, as in gnuplot.
    ctypes.CDLL(plugin_path)
    lib = ctypes.CDLL(tavrix_path)
    for operation in FUNCTIONS:
        function = getattr(lib, operation.name)
        function.restype = CTYPES[operation.result]
        function.argtypes = [CTYPES[argument.kind] for argument in operation.arguments]
    return lib


def same_double(a, b):
    if math.isnan(a) or math.isnan(b):
        return math.isnan(a) and math.isnan(b)
    return struct.pack("<d", a) == struct.pack("<d", b)


def main():
    gnuplot, plugin_path, tavrix_path, examples, output = sys.argv[1:6]
    os.makedirs(output, exist_ok=True)
    plugin = os.path.splitext(os.path.abspath(plugin_path))[0]  # gnuplot appends .so
    lib = library(tavrix_path, plugin_path)
    failures = []

    # Every function imported and evaluated; a subnormal product before and after.
    script = ['set print "-"', "tiny = 1e-300", "tinier = 1e-20",
              'print sprintf("before %a", tiny * tinier)']
    script += import_lines(plugin)
    script.append('print sprintf("after %a", tiny * tinier)')
    expected = []
    for name, operation in STRING_FUNCTIONS:
        script.append(f"print {name}(0)")
        expected.append((f"{name}(0)", getattr(lib, operation)().decode()))
    for name, operation in INTEGER_FUNCTIONS:
        script.append(f'print sprintf("%d", {name}(0))')
        expected.append((f"{name}(0)", getattr(lib, operation)()))
    for name, operation in REAL_CONSTANTS:
        script.append(f'print sprintf("%a", {name}(0))')
        expected.append((f"{name}(0)", getattr(lib, operation)()))
    operations = {o.gnuplot_name: o for o in ARGUMENT_FUNCTIONS}
    for name, text, arguments in CALLS:
        operation = operations[name]
        script.append("print " + PRINTED[operation.result].format(f"{name}({text})"))
        expected.append((f"{name}({text})", DECODED[operation.result](getattr(lib, operation.name)(*arguments))))
    run = run_gnuplot(gnuplot, "\n".join(script) + "\n", output)
    if run.returncode != 0 or run.stderr:
        failures.append(f"gnuplot exit status {run.returncode}, standard error:\n{run.stderr}")
    if "version" in run.stderr.lower():
        failures.append("gnuplot warned about the plug-in's version")
    lines = run.stdout.splitlines()
    if len(lines) != len(expected) + 2:
        failures.append("gnuplot printed\n" + run.stdout)
    else:
        before, after = lines[0], lines[1]
        if before == "before 0x0p+0" or after != "after 0x0p+0":
            failures.append(f"flush-to-zero in gnuplot: '{before}', '{after}' (want a subnormal, then 0x0p+0)")
        for line, (call, want) in zip(lines[2:], expected):
            if isinstance(want, str):
                ok, shown = line == want, repr(want)
            elif isinstance(want, int):
                ok, shown = line == str(want), str(want)
            else:
                ok, shown = same_double(float.fromhex(line), want), want.hex()
            if not ok:
                failures.append(f"{call}: gnuplot {line}, library {shown}")

    # The string functions, many times over, then once more to compare.
    loop = ['set print "-"'] + import_lines(plugin)
    body = "; ".join(f"s{i} = {name}(0)" for i, (name, _) in enumerate(STRING_FUNCTIONS))
    loop.append(f"do for [i = 1:{STRING_REPEATS}] {{ {body} }}")
    loop += [f"print s{i}" for i in range(len(STRING_FUNCTIONS))]
    run = run_gnuplot(gnuplot, "\n".join(loop) + "\n", output)
    want = [getattr(lib, operation)().decode() for _, operation in STRING_FUNCTIONS]
    if run.returncode != 0 or run.stderr or run.stdout.splitlines() != want:
        failures.append(f"string functions called {STRING_REPEATS} times: exit status {run.returncode}\n"
                        f"stdout:\n{run.stdout}\nstderr:\n{run.stderr}\nwanted:\n" + "\n".join(want))

    # The example renders one PNG plot from the plug-in's functions.
    png = os.path.join(output, "black_implied_volatility_across_strikes.png")
    if os.path.exists(png):
        os.remove(png)
    example = os.path.join(examples, "black_implied_volatility_across_strikes.gp")
    run = subprocess.run([gnuplot, "-e", f'plugin="{plugin}"; output="{png}"', example],
                         capture_output=True, text=True, timeout=300)
    if run.returncode != 0 or run.stderr:
        failures.append(f"example exit status {run.returncode}, standard error:\n{run.stderr}")
    elif not os.path.exists(png):
        failures.append(f"the example wrote no {png}")
    else:
        with open(png, "rb") as f:
            head = f.read(24)
        if head[:8] != b"\x89PNG\r\n\x1a\n" or head[12:16] != b"IHDR" or struct.unpack(">II", head[16:24]) != (800, 500):
            failures.append(f"{png} is not an 800x500 PNG image: {head!r}")

    for failure in failures:
        print("FAIL", failure)
    if not failures:
        print("gnuplot ran the plug-in; every value agrees with the library")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
