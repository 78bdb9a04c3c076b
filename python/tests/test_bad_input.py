# SPDX-License-Identifier: MIT
"""Bad input: arguments that are not numbers raise TypeError naming the argument,
shapes that do not broadcast numpy's ValueError; NaN, infinities and values
outside the domain give the library's results element by element (the special
values of test_bit_identity.py); memory does not grow over 10^7 calls."""
import gc
import resource
import tracemalloc

import numpy as np
import pandas as pd
import pytest

import tavrix
import tavrix.parallel

BAD = [
    ("a string", "100", 1),
    ("None", None, 1),
    ("an array of strings", np.array(["100", "110"]), 1),
    ("an object array of non-numbers", np.array([object(), "x"], dtype=object), 1),
    ("an object array of numbers", np.array([1.0, 2.0], dtype=object), 1),
    ("a pandas column of strings", pd.Series(["1", "2"]), 1),
    ("complex numbers", np.array([1 + 1j]), 1),
    ("bytes", np.array([b"1"]), 1),
    ("a datetime", np.array(["2026-12-21"], dtype="datetime64[D]"), 1),
]


@pytest.mark.parametrize("what, value, unused", BAD, ids=[case[0] for case in BAD])
@pytest.mark.parametrize("position", range(5))
def test_not_a_number_raises_type_error_naming_the_argument(what, value, unused, position):
    arguments = [100.0, 110.0, 0.2, 1.0, 1.0]
    arguments[position] = value
    names = ["F", "K", "sigma", "T", "q"]
    with pytest.raises(TypeError, match=rf"^black: argument {position + 1} '{names[position]}' has dtype"):
        tavrix.black(*arguments)


def test_type_errors_of_other_operations_name_their_arguments():
    with pytest.raises(TypeError, match="implied_black_volatility: argument 1 'price'"):
        tavrix.implied_black_volatility("5", 100.0, 100.0, 1.0, 1.0)
    with pytest.raises(TypeError, match="tav_rix: argument 3 'N'"):
        tavrix.tav_rix(0.1, 0.0, "3")
    with pytest.raises(TypeError, match="normalised_black: argument 2 's'"):
        tavrix.parallel.normalised_black(0.1, [None] * 3, 1.0)


def test_wrong_number_of_arguments():
    with pytest.raises(TypeError):
        tavrix.black(1.0, 1.0, 1.0, 1.0)
    with pytest.raises(TypeError):
        tavrix.parallel.black(1.0, 1.0)
    with pytest.raises(TypeError):
        tavrix.dll_name(1)


def test_shapes_that_do_not_broadcast():
    with pytest.raises(ValueError, match="broadcast"):
        tavrix.implied_black_volatility(np.ones(3), np.ones(4), 1.0, 1.0, 1.0)
    with pytest.raises(ValueError, match="broadcast"):
        tavrix.black(np.ones((2, 3)), np.ones(3), 0.2, 1.0, 1.0, out=np.empty(3))
    with pytest.raises(ValueError):
        tavrix.parallel.black(np.ones(3), np.ones(4), 1.0, 1.0, 1.0)


def test_documented_results_on_invalid_input():
    nan = np.nan
    dbl_max = tavrix.dbl_max()
    with np.errstate(all="ignore"):
        assert np.isnan(tavrix.black([-1.0, 1.0, 1.0, nan], [1.0, 0.0, 1.0, 1.0], [0.2, 0.2, -0.1, 0.2], 1.0,
                                     1.0)).all()
        assert tavrix.black(1.0, 1.2, 0.0, 1.0, -1.0) == pytest.approx(0.2)   # intrinsic value
        assert tavrix.black(1.0, 1.2, np.inf, 1.0, 1.0) == 1.0               # maximum
        volatility = tavrix.implied_black_volatility([1.0, 0.0, 0.5, 2.0, nan], 2.0, 1.0, 1.0, 1.0)
    assert list(volatility[:4]) == [0.0, -dbl_max, -dbl_max, dbl_max] and np.isnan(volatility[4])


def rss_kib():
    with open("/proc/self/status") as status:
        return next(int(line.split()[1]) for line in status if line.startswith("VmRSS:"))


def test_no_memory_growth_over_ten_million_calls():
    """10^7 evaluations: 10^6 scalar calls (the ufunc machinery per call, each
    operation in turn, TypeErrors too) and 9 x 10^6 elements in 9000 array calls."""
    arrays = np.linspace(0.5, 2.0, 1000)
    calls = [(tavrix.black, (1.0, 1.1, 0.2, 1.0, 1.0)),
             (tavrix.implied_black_volatility, (0.05, 1.0, 1.1, 1.0, 1.0)),
             (tavrix.normalised_black, (-0.1, 0.2, 1.0)),
             (tavrix.black_accuracy_factor, (-0.1, 0.2, 1.0)),
             (tavrix.implied_volatility_attainable_accuracy, (-0.1, 0.2, 1.0)),
             (tavrix.tav_rix, (0.05, -0.1, 3))]

    def work(rounds):
        for _ in range(rounds):
            for ufunc, arguments in calls:
                ufunc(*arguments)
        for _ in range(rounds // 100):
            try:
                tavrix.black("x", 1.0, 1.0, 1.0, 1.0)
            except TypeError:
                pass
            tavrix.dll_directory()
            tavrix.cpu_name()

    def array_work(rounds):
        out = np.empty_like(arrays)
        for _ in range(rounds):
            tavrix.implied_black_volatility(arrays * 0.01, 1.0, arrays, 1.0, 1.0, out=out)

    work(2000)
    array_work(100)
    gc.collect()
    tracemalloc.start()
    before, rss_before = tracemalloc.take_snapshot(), rss_kib()
    work(1_000_000 // len(calls))
    array_work(9000)
    gc.collect()
    after, rss_after = tracemalloc.take_snapshot(), rss_kib()
    tracemalloc.stop()
    grown = sum(stat.size_diff for stat in after.compare_to(before, "filename"))
    assert grown < 64 * 1024, f"Python allocations grew by {grown} bytes"
    assert rss_after - rss_before < 4096, f"resident memory grew by {rss_after - rss_before} KiB"
    assert resource.getrusage(resource.RUSAGE_SELF).ru_maxrss > 0
