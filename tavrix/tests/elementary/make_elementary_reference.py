#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Reference values of tavrix::exp, log, expm1 and log1p (tavrix/elementary_functions.h),
computed with mpmath at 200 bits, for elementary_test.cpp.

Each line: function region x nearest offset, with x and nearest as hex floats: nearest is
the double nearest the exact value (on the subnormal grid below 2^-1022), offset the exact
value's distance from it in units of the ulp at the exact value (|offset| <= 1/2). A result y is then
(y - nearest)/ulp - offset ulps off. The arguments are pseudo-random (a fixed seed),
spread per region as the kernels split their work.

Usage: python3 tavrix/tests/elementary/make_elementary_reference.py > tavrix/tests/elementary/elementary_reference.txt
"""
import math
import random

import mpmath

mpmath.mp.prec = 200
POINTS = 160

FUNCTIONS = {"exp": mpmath.exp, "log": mpmath.log, "expm1": mpmath.expm1, "log1p": mpmath.log1p}


def uniform(rng, lo, hi):
    return rng.uniform(lo, hi)


def log_uniform(rng, lo_exponent, hi_exponent, sign=1.0):
    return sign * 2.0 ** rng.uniform(lo_exponent, hi_exponent)


# (function, region, argument maker)
REGIONS = [
    ("exp", "subnormal_result", lambda r: uniform(r, -745.13, -708.4)),
    ("exp", "negative", lambda r: uniform(r, -708.4, -0.35)),
    ("exp", "near_zero", lambda r: log_uniform(r, -60, -1.5, r.choice((-1.0, 1.0)))),
    ("exp", "positive", lambda r: uniform(r, 0.35, 709.78)),
    ("log", "subnormal_argument", lambda r: log_uniform(r, -1074, -1022)),
    ("log", "small", lambda r: log_uniform(r, -1022, -1)),
    ("log", "near_one", lambda r: 1.0 + log_uniform(r, -52, -3, r.choice((-1.0, 1.0)))),
    ("log", "large", lambda r: log_uniform(r, 1, 1023.99)),
    ("expm1", "series", lambda r: log_uniform(r, -54, -1.53, r.choice((-1.0, 1.0)))),
    ("expm1", "negative", lambda r: uniform(r, -38, -0.35)),
    ("expm1", "positive", lambda r: uniform(r, 0.35, 709.78)),
    ("log1p", "tiny", lambda r: log_uniform(r, -70, -54, r.choice((-1.0, 1.0)))),
    ("log1p", "small", lambda r: log_uniform(r, -54, -2, r.choice((-1.0, 1.0)))),
    ("log1p", "towards_minus_one", lambda r: -1.0 + log_uniform(r, -52, -1.5)),
    ("log1p", "large", lambda r: log_uniform(r, -2, 1023.99)),
]


def spacing(nearest, below):
    """The ulp at the exact value: the spacing of the doubles above |nearest|, halved
    when nearest is a power of two and the exact value lies below it in magnitude."""
    ulp = mpmath.mpf(math.ulp(nearest))
    normal_power_of_two = abs(nearest) >= 2.0 ** -1022 and math.frexp(nearest)[0] in (0.5, -0.5)
    return ulp / 2 if below and normal_power_of_two else ulp


def main():
    rng = random.Random(20261221)
    print("# function region x nearest offset (exact = nearest + offset * ulp(nearest))")
    for function, region, make in REGIONS:
        for _ in range(POINTS):
            x = make(rng)
            exact = FUNCTIONS[function](mpmath.mpf(x))
            nearest = float(exact)
            offset = float((exact - nearest) / spacing(nearest, abs(exact) < abs(nearest)))
            print(f"{function} {region} {x.hex()} {nearest.hex()} {offset.hex()}")


if __name__ == "__main__":
    main()
