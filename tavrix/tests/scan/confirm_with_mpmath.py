#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The worst points of tavrix_bound_scan again, against mpmath at 60 digits (and 90: the two
must agree): the error of the library's result in units of its bound, beside the scan's figure.

    build/bin/tavrix_bound_scan --points=1000000 > scan.txt
    python3 tavrix/tests/scan/confirm_with_mpmath.py scan.txt

Reads the scan's CANDIDATE lines (class operation mode q F K sigma_or_price T result units);
the bounds are those of the scan (bound_scan.cpp) and of the tests: the Greeks (c + kappa) eps
with kappa in closed form (greek_condition of generate_greeks_reference.py), Bachelier (2 + kappa) eps,
BachelierVega (4 + kappa) eps, ImpliedNormalVolatility 4 (1 + kappa) eps, ImpliedBlackVolatility
2 (1 + 1/f) eps + (|g| (1 + |x|) eps + 1.5 eps)/f + eps (the last 0 at T = 1) against the exact
inverse of the price.
"""
import os
import sys

import mpmath as mp
from mpmath import mpf

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "greeks"))
import generate_greeks_reference as reference  # noqa: E402

EPS = mpf(2) ** -52


def black(F, K, sigma, T, q):
    s = sigma * mp.sqrt(T)
    d1 = mp.log(F / K) / s + s / 2
    d2 = d1 - s
    if q > 0:
        return F * mp.ncdf(d1) - K * mp.ncdf(d2)
    return K * mp.ncdf(-d2) - F * mp.ncdf(-d1)


def exact_units(operation, q, F, K, third, T, result):
    F, K, third, T = mpf(F), mpf(K), mpf(third), mpf(T)
    if operation.startswith("Black") and operation != "ImpliedBlackVolatility":
        value = reference.greek(operation, F, K, third, T, q)
        kappa = reference.greek_condition(operation, F, K, third, T, q)
        bound = (6 if operation == "BlackDelta" else 4) + kappa
    elif operation == "Bachelier":
        value = reference.bachelier(F, K, third, T, q)
        bound = 2 + reference.condition(reference.bachelier, (F, K, third, T, q))
    elif operation == "BachelierVega":
        value = reference.bachelier_vega(F, K, third, T, q)
        bound = 4 + reference.condition(reference.bachelier_vega, (F, K, third, T, q))
    elif operation == "ImpliedNormalVolatility":
        price = third
        value = mp.findroot(lambda sg: mp.log(reference.bachelier(F, K, mp.exp(sg), T, q) - max((F - K) if q > 0 else (K - F), 0))
                            - mp.log(price - max((F - K) if q > 0 else (K - F), 0)), mp.log(mpf(result)))
        value = mp.exp(value)
        s = value * mp.sqrt(T)
        kappa = price / (s * mp.npdf((F - K) / s))
        bound = 4 * (1 + kappa)
    else:
        price = third
        value = mp.exp(mp.findroot(lambda l: mp.log(black(F, K, mp.exp(l), T, q)) - mp.log(price),
                                   mp.log(mpf(result) if result > 0 else mpf("0.1"))))
        f = mp.diff(lambda l: mp.log(black(F, K, mp.exp(l), T, q)), mp.log(value))
        root, x = mp.sqrt(F * K), mp.log(F / K)
        g = mp.diff(lambda y: mp.log(root * (black(mp.exp(y / 2), mp.exp(-y / 2), value, T, q))), x)
        dx = 0 if F == K else (1 + abs(x)) * EPS
        bound = 2 * (1 + 1 / f) + (abs(g) * dx + mpf(1.5) * EPS) / f / EPS + (0 if T == 1 else 1)
    return abs((mpf(result) - value) / value) / (bound * EPS)


def main():
    path = sys.argv[1] if len(sys.argv) > 1 else "-"
    lines = (sys.stdin if path == "-" else open(path)).read().splitlines()
    worst = {}
    for line in lines:
        if not line.startswith("CANDIDATE "):
            continue
        _, cls, operation, mode, q, F, K, third, T, result, units = line.split()
        args = (float(q), float.fromhex(F), float.fromhex(K), float.fromhex(third), float.fromhex(T),
                float.fromhex(result))
        with mp.workdps(60):
            first = exact_units(operation, *args)
        with mp.workdps(90):
            second = exact_units(operation, *args)
        if abs(first - second) > mpf(10) ** -6 * (1 + abs(second)):
            print("no agreement at 60 and 90 digits: %s" % line)
        key = (cls, operation, mode)
        worst[key] = max(worst.get(key, 0), float(second))
        print("%-8s %-24s %-5s scan %-10s mpmath %.4g" % (cls, operation, mode, units, float(second)))
    print("worst per class, operation and mode, in units of the bound (mpmath):")
    for key in sorted(worst):
        print("  %-8s %-24s %-5s %.4g" % (key + (worst[key],)))


if __name__ == "__main__":
    main()
