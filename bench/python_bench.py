#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The Python benchmark: implied volatilities per element, in one run, on the grid
of the benchmark program's invocation example (a subsample: --points per x), by

  - the ufunc tavrix.implied_black_volatility on the whole array,
  - a C loop of ImpliedBlackVolatility over the same points (build/bin/tavrix_c_loop),
  - one call of the C array form ImpliedBlackVolatilityArray on them (the same program),
  - tavrix.parallel.implied_black_volatility over a thread pool,
  - scipy.optimize.brentq on Black's formula from scipy.special.ndtr, one point at a
    time (on --brentq-points of the points, evenly spread),
  - a vectorised numpy Newton iteration on the same formula (all points);

and, apart, the ufunc tavrix.normalised_black against one call of the C array form
NormalisedBlackArray (through ctypes) on 10^6 contiguous points of practice.

    python bench/python_bench.py [--points 131072] [--build build]

with the interpreter of the environment the package is installed in
(docs/python.md: ~/tavrix-venv/bin/python). Needs that package and the CMake build's
tavrix_c_loop. Prints a Markdown table: nanoseconds per element, the time over the
ufunc's, and the error relative to the grid's volatility in units of the accuracy
attainable there (tavrix.implied_volatility_attainable_accuracy): median, 99th
percentile, and the points where a method fails (an exception, a result that is not
finite and positive, or an error above 10^6 attainable accuracies).

The grid, as the benchmark program builds it for each x: F = 1, K = e^|x|, T = 1,
calls; half the points evenly spaced in the logarithm of the normalised price from
2^-1021 up to the price at s = sqrt(2|x|), half evenly spaced in volatility up to
the largest the library recovers; prices from tavrix.black; the usable range only.
Built here with numpy (its exp, which may differ from the C program's in the last bit).
"""
import argparse
import os
import subprocess
import sys
import tempfile
import time
import warnings

import numpy as np
import scipy
from scipy.optimize import brentq
from scipy.special import ndtr

import tavrix
import tavrix.parallel

X_VALUES = [0, 1e-14, 1e-8, 1e-4, 0.001, 0.01, 0.05, 0.1, 0.25, 0.5, 1, 2, 4, 8, 16, 32, 64, 128, 256, 512]
DBL_EPSILON = np.finfo(np.float64).eps
DBL_MAX = np.finfo(np.float64).max
LOG_BETA_MIN = 707.7032713517042


def grid(x, n):
    a = abs(x)
    K = np.exp(a)
    sqrt_K = np.sqrt(K)
    s_c = np.sqrt(2 * a) if 2 * a > DBL_EPSILON else np.sqrt(DBL_EPSILON)
    beta_mid = tavrix.normalised_black(-a, s_c, 1.0)
    s_max, l = DBL_MAX, 1
    while s_max >= DBL_MAX and l < 2 ** 31:
        beta_max = np.exp(-a / 2) * (1 - l * DBL_EPSILON)
        s_max = tavrix.implied_black_volatility(beta_max * sqrt_K, 1.0, K, 1.0, 1.0)
        l *= 2
    half = n // 2
    step_log = (np.log(beta_mid) + LOG_BETA_MIN) * (1.0 / (half - 1))
    step_lin = (s_max - s_c) * (1.0 / (n - half))
    lower = tavrix.implied_black_volatility(np.exp(np.arange(half) * step_log - LOG_BETA_MIN) * sqrt_K, 1.0, K,
                                            1.0, 1.0)
    upper = np.arange(1, n - half + 1) * step_lin + s_c
    sigma = np.concatenate([lower, upper])
    price = tavrix.black(1.0, K, sigma, 1.0, 1.0)
    usable = (price > 0) & (sigma > 0) & (price < 1) & (sigma < DBL_MAX)
    return sigma[usable], price[usable], np.full(usable.sum(), K), np.full(usable.sum(), -a)


def black_scipy(F, K, sigma, T):
    """Black's call price as a Python user writes it."""
    sd = sigma * np.sqrt(T)
    d1 = np.log(F / K) / sd + sd / 2
    return F * ndtr(d1) - K * ndtr(d1 - sd)


def brentq_volatility(price, F, K, T):
    try:
        return brentq(lambda sigma: black_scipy(F, K, sigma, T) - price, 1e-8, 100.0, xtol=1e-300,
                      rtol=4 * DBL_EPSILON, maxiter=500)
    except (ValueError, RuntimeError):
        return np.nan


def newton_volatility(price, F, K, T, iterations=100):
    """Vectorised Newton on Black's formula from the inflection point sqrt(2|ln(F/K)|/T)."""
    x = np.log(F / K)
    sigma = np.sqrt(np.maximum(2 * np.abs(x), 0.01) / T)
    for _ in range(iterations):
        sd = sigma * np.sqrt(T)
        d1 = x / sd + sd / 2
        vega = F * np.sqrt(T) * np.exp(-d1 * d1 / 2) / np.sqrt(2 * np.pi)
        step = (black_scipy(F, K, sigma, T) - price) / vega
        sigma = sigma - step
        if not np.any(np.abs(step) > 1e-15 * np.abs(sigma)):
            break
    return sigma


def best_time(function, repeats):
    best, result = np.inf, None
    for _ in range(repeats):
        start = time.perf_counter()
        result = function()
        best = min(best, time.perf_counter() - start)
    return best, result


def c_loop(program, arrays, repeats, array=False):
    with tempfile.TemporaryDirectory() as folder:
        points, results = os.path.join(folder, "points"), os.path.join(folder, "results")
        with open(points, "wb") as output:
            output.write(np.int64(arrays[0].size).tobytes())
            for column in arrays:
                output.write(np.ascontiguousarray(column, dtype=np.float64).tobytes())
        ns = float(subprocess.run([program, points, results, str(repeats)] + (["array"] if array else []), check=True,
                                  capture_output=True, text=True).stdout)
        return ns, np.fromfile(results, dtype=np.float64)


def ufunc_against_array_form(repeats, n=1_000_000):
    """ns per element of tavrix.normalised_black and of NormalisedBlackArray on the same n points."""
    import ctypes
    library = ctypes.CDLL(os.path.join(tavrix.dll_directory(), tavrix.dll_name()))
    array_form = library.NormalisedBlackArray
    array_form.restype = None
    pointer = ctypes.POINTER(ctypes.c_double)
    array_form.argtypes = [ctypes.c_size_t, pointer, pointer, pointer, pointer]
    random = np.random.default_rng(1)
    x, s = random.uniform(-1, 1, n), random.uniform(0.05, 1.5, n)
    q, out = np.ones(n), np.empty(n)
    ufunc_time = c_time = np.inf
    for _ in range(repeats):
        ufunc_time = min(ufunc_time, best_time(lambda: tavrix.normalised_black(x, s, q, out=out), 1)[0])
        by_ufunc = out.copy()
        c_time = min(c_time, best_time(lambda: array_form(n, *(a.ctypes.data_as(pointer) for a in (x, s, q, out))), 1)[0])
    identical = bool((out.view(np.uint64) == by_ufunc.view(np.uint64)).all())
    return ufunc_time / n * 1e9, c_time / n * 1e9, identical


def errors(found, sigma, attainable):
    with np.errstate(all="ignore"):
        units = np.abs(found / sigma - 1) / attainable
    failed = ~np.isfinite(found) | (found <= 0) | (found >= DBL_MAX) | ~(units <= 1e6)
    good = units[~failed]
    return (np.median(good) if good.size else np.nan, np.percentile(good, 99) if good.size else np.nan,
            int(failed.sum()))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--points", type=int, default=131072, help="grid points per x (the example: 2097152)")
    parser.add_argument("--repeats", type=int, default=5, help="passes per method, pairs in turn; the best counts")
    parser.add_argument("--brentq-points", type=int, default=4000, help="points given to brentq")
    parser.add_argument("--workers", type=int, default=None, help="threads of the pool (default: every core)")
    parser.add_argument("--build", default=os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir,
                                                        "build"), help="the CMake build folder")
    options = parser.parse_args()
    program = os.path.join(options.build, "bin", "tavrix_c_loop")

    warnings.simplefilter("ignore", RuntimeWarning)  # flags raised on the grid and by the peers
    parts = [grid(x, options.points) for x in X_VALUES]
    sigma, price, K, x = (np.concatenate(column) for column in zip(*parts))
    n = sigma.size
    F, T, q = np.ones(n), np.ones(n), np.ones(n)
    arguments = (price, F, K, T, q)
    with np.errstate(all="ignore"):
        attainable = tavrix.implied_volatility_attainable_accuracy(x, sigma, 1.0)
    workers = options.workers or tavrix.parallel.default_workers()

    rows = []
    # Each pair in turn, pass by pass, so that both see the same state of the machine.
    ufunc_time = c_ns = c_array_ns = one_thread = pool_time = np.inf
    for _ in range(options.repeats):
        elapsed, by_ufunc = best_time(lambda: tavrix.implied_black_volatility(*arguments), 1)
        ufunc_time = min(ufunc_time, elapsed)
        ns, by_c = c_loop(program, arguments, 2)  # its first pass warms it up, as the ufunc's earlier ones do
        c_ns = min(c_ns, ns)
        ns, by_c_array = c_loop(program, arguments, 2, array=True)
        c_array_ns = min(c_array_ns, ns)
    for _ in range(options.repeats):
        one_thread = min(one_thread, best_time(
            lambda: tavrix.parallel.implied_black_volatility(*arguments, workers=1), 1)[0])
        elapsed, by_pool = best_time(
            lambda: tavrix.parallel.implied_black_volatility(*arguments, workers=workers), 1)
        pool_time = min(pool_time, elapsed)
    identical_c = bool((by_c.view(np.uint64) == by_ufunc.view(np.uint64)).all())
    identical_c_array = bool((by_c_array.view(np.uint64) == by_ufunc.view(np.uint64)).all())
    identical_pool = bool((by_pool.view(np.uint64) == by_ufunc.view(np.uint64)).all())
    sample = np.linspace(0, n - 1, min(options.brentq_points, n)).astype(int)
    brentq_time, by_brentq = best_time(
        lambda: np.array([brentq_volatility(price[i], 1.0, K[i], 1.0) for i in sample]), 1)
    newton_time, by_newton = best_time(lambda: newton_volatility(price, F, K, T), 1)

    ufunc_ns = ufunc_time / n * 1e9
    rows.append(("tavrix.implied_black_volatility (ufunc)", n, ufunc_ns, errors(by_ufunc, sigma, attainable)))
    rows.append(("C loop of ImpliedBlackVolatility", n, c_ns, errors(by_c, sigma, attainable)))
    rows.append((f"C ImpliedBlackVolatilityArray ({tavrix.array_target()})", n, c_array_ns,
                 errors(by_c_array, sigma, attainable)))
    rows.append((f"tavrix.parallel, {workers} threads", n, pool_time / n * 1e9, errors(by_pool, sigma, attainable)))
    rows.append(("scipy.optimize.brentq on scipy.special.ndtr", sample.size, brentq_time / sample.size * 1e9,
                 errors(by_brentq, sigma[sample], attainable[sample])))
    rows.append(("numpy Newton, vectorised", n, newton_time / n * 1e9, errors(by_newton, sigma, attainable)))

    print(f"# {n} points: {options.points} per x for the {len(X_VALUES)} x of the invocation example "
          f"(usable range); numpy {np.__version__}, scipy {scipy.__version__}, Python {sys.version.split()[0]}; "
          f"{tavrix.cpu_name()}, {tavrix.compiler_version()}, {tavrix.build_configuration()}")
    print()
    print("| method | points | ns per element | time / ufunc's | median error | 99th percentile | failures |")
    print("|---|---|---|---|---|---|---|")
    for name, points, ns, (median, p99, failed) in rows:
        print(f"| {name} | {points} | {ns:.1f} | {ns / ufunc_ns:.2f} | {median:.3g} | {p99:.3g} | "
              f"{failed} ({100 * failed / points:.1f} %) |")
    print()
    print("Errors in units of the attainable accuracy (1 + |1/f|) DBL_EPSILON, f the accuracy factor.")
    print(f"ufunc / C loop: {ufunc_ns / c_ns:.3f}; results identical: {identical_c}")
    print(f"ufunc / C array form: {ufunc_ns / c_array_ns:.3f} (target at most 1.15); results identical: "
          f"{identical_c_array}")
    ufunc_nb, array_nb, identical_nb = ufunc_against_array_form(options.repeats)
    print(f"10^6 contiguous points: tavrix.normalised_black {ufunc_nb:.1f} ns per element, NormalisedBlackArray "
          f"({tavrix.array_target()}) {array_nb:.1f}: ufunc / C array form {ufunc_nb / array_nb:.3f} (target at most "
          f"1.15); results identical: {identical_nb}")
    print(f"thread pool: {one_thread / pool_time:.2f} times one thread with {workers} threads "
          f"(target at least 0.7 x {min(workers, 8)} = {0.7 * min(workers, 8):.1f}); "
          f"results identical: {identical_pool}")
    for name, found, where in (("brentq", by_brentq, sample), ("numpy Newton", by_newton, slice(None))):
        with np.errstate(all="ignore"):
            units = np.abs(found / sigma[where] - 1) / attainable[where]
        failed = ~np.isfinite(found) | (found <= 0) | (found >= DBL_MAX) | ~(units <= 1e6)
        lower = price[where] < tavrix.normalised_black(x[where], np.sqrt(2 * np.abs(x[where])), 1.0)
        print(f"{name} fails on {100 * failed[lower].mean():.1f} % of the lower half of the grid (prices below "
              f"the one at s = sqrt(2|x|)) and {100 * failed[~lower].mean():.1f} % of the upper half; by |x|: "
              + ", ".join(f"{a:g}: {100 * failed[np.abs(x[where]) == a].mean():.0f} %" for a in X_VALUES))
    return 0 if identical_c and identical_pool else 1


if __name__ == "__main__":
    sys.exit(main())
