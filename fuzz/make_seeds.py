#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Writes the seed corpora of the fuzz targets (fuzz/corpus/<target>/), in the
input layouts that library_fuzzer.cpp, plugin_fuzzer.cpp and timing_fuzzer.cpp
describe. Run from anywhere:  python3 fuzz/make_seeds.py
The files are named by the hash of their contents, as libFuzzer names its own."""
import hashlib
import math
import os
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, os.pardir, "cmake"))
from tavrix_operations import gnuplot_functions, read_operations  # noqa: E402

NAN_PAYLOAD = struct.unpack("<d", struct.pack("<Q", 0x7FF4000000C0FFEE))[0]  # signalling NaN with a payload
NEG_NAN = struct.unpack("<d", struct.pack("<Q", 0xFFF8000000000001))[0]
DENORM = 5e-324
DBL_MAX = 1.7976931348623157e308
INF = math.inf


def write(target, data):
    folder = os.path.join(HERE, "corpus", target)
    os.makedirs(folder, exist_ok=True)
    name = hashlib.sha1(data).hexdigest()
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def library_input(flush, F, K, sigma, T, q, price, x, s, beta, spare, N):
    return bytes([1 if flush else 0]) + struct.pack("<10d", F, K, sigma, T, q, price, x, s, beta, spare) + struct.pack("<i", N)


def library_seeds():
    # (F, K, sigma, T, q, price, x, s, beta, spare, N): ordinary options, the ends of
    # the range, the regions of the accuracy bounds and invalid or special numbers.
    rows = [
        (1, 1.1, 0.2, 1, 1, 0.05, -0.1, 0.2, 0.05, 0.5, 3),
        (100, 90, 0.25, 1.5, -1, 3, 0.105, 0.3, 0.12, 0.25, 0),
        (1, 1, 0.3, 2, 1, 0.1, 0, 1e-300, 1e-301, 0.75, 1),
        (1, 2.718281828459045, 1.2, 1, 1, 1e-300, -700, 20, 2.2250738585072014e-308, 0.1, 64),
        (1, 1e-300, 5, 0.5, -1, 1e-310, 690, 1, 1e-308, 0.9, -5),
        (2, 1, 0.0, 1, 1, 1, 0.6931471805599453, 0, 0.7, 0.3, 2),
        (1, 3, INF, 1, -1, 3, -1, INF, 1.5, 0.6, 1000),
        (1e300, 1e-300, 0.2, 1, 1, 1e300, 1381, 0.1, 1e200, 0.2, 3),
        (1e-300, 1e300, 0.2, 1e10, -1, 1e300, -1381, 100, 1e-200, 0.8, 3),
        (DENORM, DENORM, DENORM, DENORM, DENORM, DENORM, DENORM, DENORM, DENORM, DENORM, 3),
        (-0.0, -0.0, -0.0, -0.0, -0.0, -0.0, -0.0, -0.0, -0.0, -0.0, 0),
        (NAN_PAYLOAD, 1, 0.2, 1, 1, 0.1, NAN_PAYLOAD, 0.2, 0.1, 0.5, 3),
        (1, NEG_NAN, 0.2, 1, NEG_NAN, 0.1, 0.1, NEG_NAN, NEG_NAN, 0.5, 3),
        (INF, 1, 0.2, 1, 1, 1, INF, 1, 1, 0.5, 3),
        (1, INF, 0.2, 1, -1, 1, -INF, 1, 1e-300, 0.5, 3),
        (DBL_MAX, DBL_MAX, DBL_MAX, DBL_MAX, 1, DBL_MAX, DBL_MAX, DBL_MAX, DBL_MAX, DBL_MAX, 2147483647),
        (1, 2.0 ** -54, 0.2, 1, 1, 1, 37.4, 0.01, 1.2e8, 0.5, -2147483648),
        (1, 1, 0.2, 1, 1, 0.0796557, 0, 0.2, 0.0796557, 0.5, 3),
        (1, 1.0000000000000002, 1e-8, 1, 1, 1e-17, -2.2e-16, 1e-16, 4e-17, 0.5, 3),
        (5, 4, 0.2, 1, 1, 1.0000000001, 0.223, 1e-3, 0.2231, 0.4, 3),
        # x/2 rounds up to DBL_MIN, but flushes to zero under FTZ (tininess before rounding)
        (1, 1.1, 0.2, 1, 1, 0.05, float.fromhex("0x1.fffffffffffffp-1022"), 0.2, float.fromhex("0x0.00000003fc999p-1022"), 0.5, 3),
        # at the money with sigma = 0 and T = +inf: the vega F sqrt(T/(2 pi)) = +inf, where F/sqrt(2 pi) underflows
        (DENORM, DENORM, 0.0, INF, 2.0 ** -992, 1, 0, 0, 0.5, 0.5, 3),
        # a small F deep in the tail: the density times F below the normal range, Vega and Volga not
        (float.fromhex("0x1.4484bfeebc2ap-100"), float.fromhex("0x1.d5d75ee458325p-46"),
         float.fromhex("0x1.dee7a4ad4b81fp-167"), float.fromhex("0x1.249ad2594c37dp+332"), 1, 0.1, 0, 0.2, 0.1, 0.5, 3),
        (1e-10, 2608143.099750247, 1e-6, 1e12, 1, 0.1, 0, 0.2, 0.1, 0.5, 3),
        # F = K with sigma sqrt(T) below DBL_MIN (Gamma overflowed), and with T subnormal (Volga gave 0)
        (1e10, 1e10, float.fromhex("0x0.00000000007e8p-1022"), 1e10, 1, 0.1, 0, 0.2, 0.1, 0.5, 3),
        (1e5, 1e5, 1e-200, 1e-220, 1, 0.1, 0, 0.2, 0.1, 0.5, 3),
        (1e308, 1e308, 1e161, 2.0 ** -1074, 1, 0.1, 0, 0.2, 0.1, 0.5, 3),
        # Black's price whose normalised price is below the normal range, inverted (it gave 0)
        (1e100, 1.1e100, 0.0024, 1, 1, float.fromhex("0x1.f85d0dfeeec11p-827"), 0, 0.2, 0.1, 0.5, 3),
        # a price of 0 below an intrinsic value F - K under DBL_MIN: -DBL_MAX in both modes
        (float.fromhex("0x1.ffp-1020"), float.fromhex("0x1.f847ad03fp-1020"), 0.2, float.fromhex("0x1.ff0001a00008ep-1020"),
         float.fromhex("0x1.798p-1021"), 0.0, 0, 0.2, 0.1, 0.5, 3),
        # the normal model with F - K and s below the normal range (flushed to zero with FTZ)
        (float.fromhex("-0x1.0322c8cadbd62p-994"), float.fromhex("-0x1.0322c8cadbd71p-994"),
         float.fromhex("0x1.1634b03b47d1ap-1008"), float.fromhex("0x1.380228d461d9ap-33"), 1, 1e-300, 0, 0.2, 0.1, 0.5, 3),
    ]
    for row in rows:
        for flush in (False, True):
            write("library", library_input(flush, *row))


def record(selector, type_code, payload, imaginary=0.0, unused=0):
    if isinstance(payload, float):
        body = struct.pack("<d", payload)
    else:
        body = struct.pack("<q", payload)
    return bytes([selector]) + struct.pack("<ii", type_code, unused) + body + struct.pack("<d", imaginary)


COMPLEX = 100  # selector: type 2
INTEGER = 10   # selector: type 1
RAW = 250      # selector: the type code as written


def complex_record(v, imaginary=0.0):
    return record(COMPLEX, 2, float(v), imaginary)


def integer_record(v):
    return record(INTEGER, 1, int(v))


def plugin_input(function, records, count=None, errno_choice=0):
    flags = (1 if count is not None else 0) | (errno_choice << 1)
    return bytes([function, flags]) + struct.pack("<i", count or 0) + b"".join(records)


# Function numbers in plugin_fuzzer.cpp's table: the order of the TAVRIX_GNUPLOT lines.
NUMBER = {operation.gnuplot_name: i for i, operation in enumerate(gnuplot_functions(read_operations()))}
CPUNAME, REVISION, DBLEPSILON = NUMBER["cpuname"], NUMBER["revision"], NUMBER["dblepsilon"]
BLACK, IMPLIED, ATTAINABLE = NUMBER["black"], NUMBER["impliedblackvolatility"], NUMBER["impliedvolatilityattainableaccuracy"]
NORMALISED, TAVRIX = NUMBER["normalisedblack"], NUMBER["tavrix"]
DELTA, BACHELIER, IMPLIED_NORMAL = NUMBER["blackdelta"], NUMBER["bachelier"], NUMBER["impliednormalvolatility"]


def plugin_seeds():
    write("plugin", plugin_input(CPUNAME, []))
    write("plugin", plugin_input(REVISION, [complex_record(1)], count=-7, errno_choice=2))
    write("plugin", plugin_input(DBLEPSILON, [], errno_choice=1))
    write("plugin", plugin_input(BLACK, [complex_record(v) for v in (1, 1.1, 0.2, 1, 1)]))
    write("plugin", plugin_input(BLACK, [integer_record(1)] * 5, errno_choice=2))
    write("plugin", plugin_input(BLACK, [complex_record(v) for v in (1, 1.1, 0.2, 1)]))
    write("plugin", plugin_input(BLACK, [complex_record(1)] * 4 + [record(RAW, 3, 0x4141414141414141)]))
    write("plugin", plugin_input(BLACK, [complex_record(1)] * 5, count=2147483647))
    write("plugin", plugin_input(IMPLIED, [complex_record(0.05), integer_record(1), complex_record(1.1, 3),
                                           integer_record((1 << 32) + 5), integer_record(-1)], errno_choice=3))
    write("plugin", plugin_input(ATTAINABLE, [complex_record(-0.5), complex_record(0.2), integer_record(1)]))
    write("plugin", plugin_input(NORMALISED, [complex_record(math.nan), complex_record(INF), record(RAW, 12, 0)]))
    write("plugin", plugin_input(NORMALISED, [complex_record(0), integer_record(-(1 << 63)), complex_record(-1)]))
    write("plugin", plugin_input(TAVRIX, [complex_record(0.05), complex_record(-0.1), complex_record(2.9)]))
    write("plugin", plugin_input(TAVRIX, [complex_record(0.05), complex_record(-0.1), complex_record(-3e9)]))
    write("plugin", plugin_input(TAVRIX, [complex_record(0.05), complex_record(0), complex_record(math.nan)], count=3))
    write("plugin", plugin_input(TAVRIX, [], count=3))
    write("plugin", plugin_input(DELTA, [complex_record(v) for v in (100, 90, 0.25, 1.5, 1)]))
    write("plugin", plugin_input(BACHELIER, [complex_record(v) for v in (-0.5, 0.25, 0.01, 2, -1)]))
    write("plugin", plugin_input(IMPLIED_NORMAL, [complex_record(0.004), integer_record(1), complex_record(1.01),
                                                  complex_record(0.5), complex_record(1)]))


def timing_input(*arguments):
    return b"\0".join(a.encode() for a in arguments)


def timing_seeds():
    for arguments in [
        (),
        ("tavrix_timing",),
        ("tavrix_timing", "4"),
        ("tavrix_timing", "4", "1"),
        ("/usr/bin/tavrix_timing", "8", "0", "1E-14", "1e-8", "0.5", "-2", "64", "512"),
        ("C:\\bin\\tavrix_timing.exe", "5.99", "nan"),
        ("back\\then/slash", "1e20", "inf", "-inf", "1e400"),
        ("", "text", "0x10", " 7", "-0"),
        ("slash/then\\back", "2147483648", "700", "-700", "1e-320"),
        ("t", "-7", "abc", "1e308", "4.9e-324"),
    ]:
        write("timing", timing_input(*arguments))


if __name__ == "__main__":
    library_seeds()
    plugin_seeds()
    timing_seeds()
