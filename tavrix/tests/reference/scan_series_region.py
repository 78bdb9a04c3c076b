#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""A dense scan of NormalisedBlack where the kernel sums its series in t, against mpmath:
the worst and the mean error in units of the bound (4 + 2|f|) eps, per part of the region
(near the money, s + |x| < 2; |x| <= 6 with t <= 0.3 |x|/s; around the edge s + |x| = 2),
for one or more builds of the library side by side. Not a test: a tool for changes to the
series, whose reference points are in the tables beside it.

    python3 tavrix/tests/reference/scan_series_region.py LIBRARY [LIBRARY ...] [--seed=N] [--points=N]
"""
import ctypes
import random
import sys

import mpmath

mpmath.mp.dps = 40
EPS = 2.0 ** -52
PARTS = ("money", "wide", "edge")


def exact(x, s):
    x, s = mpmath.mpf(x), mpmath.mpf(s)
    h, t = x / s, s / 2
    b = mpmath.exp(x / 2) * mpmath.ncdf(h + t) - mpmath.exp(-x / 2) * mpmath.ncdf(h - t)
    return b, s * mpmath.npdf(h + t) * mpmath.exp(x / 2) / b


def point(rng, part):
    if part == "money":
        ax = 2 * rng.random() ** 2
        s = (2 - ax) * (rng.random() if rng.random() < 0.7 else 10 ** (-6 * rng.random()))
    elif part == "wide":
        ax = 6 * rng.random()
        s = (0.6 * ax) ** 0.5 * 10 ** (-3 * rng.random())
    else:
        ax = 2 * rng.random()
        s = max(1e-9, 2 - ax) * (0.98 + 0.04 * rng.random())
    return -ax, s


def main():
    paths = [a for a in sys.argv[1:] if not a.startswith("--")]
    options = dict(a[2:].split("=", 1) for a in sys.argv[1:] if a.startswith("--"))
    rng = random.Random(int(options.get("seed", 1)))
    count = int(options.get("points", 30000))
    libraries = []
    for path in paths:
        library = ctypes.CDLL(path)
        library.NormalisedBlack.restype = ctypes.c_double
        library.NormalisedBlack.argtypes = [ctypes.c_double] * 3
        libraries.append(library)
    worst = [[0.0] * 3 for _ in paths]
    where = [[None] * 3 for _ in paths]
    total = [[0.0] * 3 for _ in paths]
    seen = [0] * 3
    for i in range(count):
        part = i % 3
        x, s = point(rng, PARTS[part])
        b, f = exact(x, s)
        if b < mpmath.mpf(2) ** -1020:
            continue
        seen[part] += 1
        bound = (4 + 2 * abs(f)) * EPS
        for j, library in enumerate(libraries):
            error = float(abs(mpmath.mpf(library.NormalisedBlack(x, s, 1.0)) - b) / b / bound)
            total[j][part] += error
            if error > worst[j][part]:
                worst[j][part], where[j][part] = error, "x=%s s=%s" % (x.hex(), s.hex())
    for j, path in enumerate(paths):
        print(path)
        for part in range(3):
            print("  %-6s %6d points  worst %.3f (%s)  mean %.4f"
                  % (PARTS[part], seen[part], worst[j][part], where[j][part], total[j][part] / max(1, seen[part])))


if __name__ == "__main__":
    main()
