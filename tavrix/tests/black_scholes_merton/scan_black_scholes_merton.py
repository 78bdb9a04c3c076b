#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The worst error of the Black-Scholes-Merton operations over many random points, in units
of the bounds pricing/tavrix.h states.

Command (from the top of the source tree, after building build/bin/bsm_screen):
    python3 tavrix/tests/black_scholes_merton/scan_black_scholes_merton.py build/bin/Tavrix.xll \\
        build/bin/bsm_screen --points=1000000 --processes=6 --candidates=40

Two stages: bsm_screen measures every point against an extended-precision (x87, 64-bit
significand) reference, in --processes processes of points/processes points each (seeds
1, 2, ...), and keeps each process's --candidates worst points per operation; then mpmath
(generate_bsm_reference.py's definitions, 80 and 120 digits, the bound from its
condition numbers) measures those candidates again, in as many processes. Prints per
operation the points screened, the worst ratio of the screen and the worst ratio mpmath
confirms, with the point.
"""

import argparse
import ctypes
import importlib.util
import multiprocessing
import os
import subprocess
import sys

import mpmath as mp
from mpmath import mpf

HERE = os.path.dirname(os.path.abspath(__file__))
spec = importlib.util.spec_from_file_location("generate_bsm_reference", os.path.join(HERE, "generate_bsm_reference.py"))
reference = importlib.util.module_from_spec(spec)
spec.loader.exec_module(reference)

EPS = 2.0 ** -52
LIBRARY = None


def library_value(path, name, arguments):
    global LIBRARY
    if LIBRARY is None:
        LIBRARY = ctypes.CDLL(path)
    function = getattr(LIBRARY, name)
    function.restype = ctypes.c_double
    function.argtypes = [ctypes.c_double] * 7
    return function(*arguments)


def measure(job):
    """The error of the library at a candidate in units of its bound, by mpmath."""
    path, name, q, S, K, first, T, r, d = job
    case = (S, K, first, T, r, d, q)
    mp.mp.dps = 80
    if name == "ImpliedBlackScholesMertonVolatility":
        premium = first
        out = library_value(path, name, (premium, S, K, T, r, d, q))
        exact, kappa, bound = reference.implied_exact(premium, S, K, T, r, d, q, out if out > 0 else 0.2)
    else:
        out = library_value(path, name, (S, K, first, T, r, d, q))
        exact = reference.exact(lambda *a: reference.greek(name, *a), case)
        with mp.workdps(60):
            derivatives = reference.log_derivatives(lambda *a: reference.greek(name, *a), case, 6)
            kappa = mp.fsum(abs(v) for v in derivatives)
            bound = reference.theta_bound(case) if name == "BlackScholesMertonTheta" else \
                reference.bsm_bound(name, case, kappa, derivatives)
    error = abs((mpf(out) - exact) / exact) / EPS
    return name, float(error / bound), job


def screen(arguments):
    binary, points, seed, candidates = arguments
    text = subprocess.run([binary, str(points), str(seed), str(candidates)], check=True, capture_output=True,
                          text=True).stdout
    return text.splitlines()


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("library")
    parser.add_argument("screen")
    parser.add_argument("--points", type=int, default=1000000)
    parser.add_argument("--processes", type=int, default=6)
    parser.add_argument("--candidates", type=int, default=40)
    options = parser.parse_args()
    processes = min(options.processes, 6)
    per_process = (options.points + processes - 1) // processes
    with multiprocessing.Pool(processes) as pool:
        outputs = pool.map(screen, [(options.screen, per_process, seed, options.candidates)
                                    for seed in range(1, processes + 1)])
    screened, worst_screen, jobs = {}, {}, []
    for lines in outputs:
        for line in lines:
            fields = line.split()
            if fields[0] == "worst":
                name, ratio, count = fields[1], float(fields[2]), int(fields[3])
                screened[name] = screened.get(name, 0) + count
                worst_screen[name] = max(worst_screen.get(name, 0.0), ratio)
            elif fields[0] == "candidate":
                name = fields[1]
                q = float(fields[3])
                S, K, first, T, r, d = (float.fromhex(v) for v in fields[4:10])
                jobs.append((os.path.abspath(options.library), name, q, S, K, first, T, r, d))
    with multiprocessing.Pool(processes) as pool:
        results = pool.map(measure, jobs, chunksize=2)
    confirmed = {}
    for name, ratio, job in results:
        if name not in confirmed or ratio > confirmed[name][0]:
            confirmed[name] = (ratio, job)
    print("%-38s %10s %14s %14s  %s" % ("operation", "points", "worst (screen)", "worst (mpmath)", "at (q S K sigma|price T r d)"))
    for name in reference.OPERATIONS:
        ratio, job = confirmed.get(name, (float("nan"), None))
        where = " ".join(v.hex() if isinstance(v, float) and i > 2 else str(v) for i, v in enumerate(job[2:], 2)) if job else ""
        print("%-38s %10d %14.4f %14.4f  %s" % (name, screened.get(name, 0), worst_screen.get(name, float("nan")), ratio,
                                               where))


if __name__ == "__main__":
    main()
