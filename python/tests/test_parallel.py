# SPDX-License-Identifier: MIT
"""tavrix.parallel: the same values as the single-threaded ufuncs, whatever the
number of threads, the chunk size, the shapes and strides of the arguments."""
from concurrent.futures import ThreadPoolExecutor

import numpy as np
import pytest

import tavrix
import tavrix.parallel
from conftest import bits


def quotes(n=300_001, seed=3):
    rng = np.random.default_rng(seed)
    strikes = 100.0 * np.exp(rng.uniform(-1.0, 1.0, n))
    expiries = rng.uniform(0.05, 5.0, n)
    kinds = rng.choice([-1.0, 1.0], n)
    prices = tavrix.black(100.0, strikes, rng.uniform(0.05, 1.0, n), expiries, kinds)
    return prices, strikes, expiries, kinds


def test_every_ufunc_has_a_parallel_function():
    for ufunc in tavrix.ufuncs:
        assert callable(getattr(tavrix.parallel, ufunc.__name__))
        assert ufunc.__name__ in tavrix.parallel.__all__


@pytest.mark.parametrize("workers, chunk", [(None, None), (1, None), (None, 1 << 16), (3, 1000), (8, 4097)])
def test_identical_to_the_ufunc(workers, chunk):
    prices, strikes, expiries, kinds = quotes()
    expected = tavrix.implied_black_volatility(prices, 100.0, strikes, expiries, kinds)
    result = tavrix.parallel.implied_black_volatility(prices, 100.0, strikes, expiries, kinds, workers=workers,
                                                      chunk=chunk)
    assert result.shape == expected.shape and (bits(result) == bits(expected)).all()


def test_broadcast_strided_and_integer_arguments():
    x = np.linspace(-2.0, 2.0, 2001)[::2]            # a strided view
    s = np.linspace(0.01, 3.0, 700)[:, None]         # broadcast against x
    expected = tavrix.black_accuracy_factor(x, s, -1.0)
    result = tavrix.parallel.black_accuracy_factor(x, s, -1.0, workers=4, chunk=5000)
    assert result.shape == (700, 1001) and (bits(result) == bits(expected)).all()
    beta = tavrix.normalised_black(x, s, 1.0)
    steps = np.arange(700)[:, None] % 5
    assert (bits(tavrix.parallel.tav_rix(beta, x, steps, workers=3, chunk=7000))
            == bits(tavrix.tav_rix(beta, x, steps))).all()


def test_out_executor_and_scalars():
    prices, strikes, expiries, kinds = quotes(100_000)
    out = np.empty(100_000)
    with ThreadPoolExecutor(2) as pool:
        result = tavrix.parallel.black(100.0, strikes, 0.2, expiries, kinds, out=out, executor=pool, chunk=999)
    assert result is out and (bits(out) == bits(tavrix.black(100.0, strikes, 0.2, expiries, kinds))).all()
    assert tavrix.parallel.black(100.0, 110.0, 0.2, 1.0, 1.0) == tavrix.black(100.0, 110.0, 0.2, 1.0, 1.0)
    with pytest.raises(ValueError, match="workers"):
        tavrix.parallel.black(1.0, 1.0, 1.0, 1.0, 1.0, workers=0)
    with pytest.raises(ValueError, match="out has shape"):
        tavrix.parallel.black(strikes, 1.0, 1.0, 1.0, 1.0, out=np.empty(3))


@pytest.mark.parametrize("layout", ["reversed", "shifted", "same_elements", "broadcast_row"])
def test_out_overlapping_an_argument(layout):
    # The ufunc gives the result as if every argument were read before out is written;
    # so does the pool, whose threads would otherwise read what others have written.
    rng = np.random.default_rng(7)
    forwards = rng.uniform(50.0, 150.0, 1 << 20)

    strikes = np.linspace(60.0, 140.0, 1 << 10)[:, None]

    def overlapping(a):  # (forward, strike, out)
        if layout == "reversed":
            return a, 100.0, a[::-1]
        if layout == "shifted":
            return a[:-1000], 100.0, a[1000:]
        if layout == "same_elements":
            return a, 100.0, a
        return a[:1 << 10], strikes, a.reshape(1 << 10, 1 << 10)  # a row broadcast into out, which holds it

    expected_array = forwards.copy()
    argument, strike, out = overlapping(expected_array)
    tavrix.black(argument, strike, 0.2, 1.0, 1.0, out=out)
    array = forwards.copy()
    argument, strike, out = overlapping(array)
    result = tavrix.parallel.black(argument, strike, 0.2, 1.0, 1.0, out=out, workers=6, chunk=4096)
    assert result is out and (bits(array) == bits(expected_array)).all()


def test_caller_error_state_holds_in_the_threads():
    forwards = np.full(1 << 18, 100.0)
    forwards[-1] = np.nan  # a NaN argument raises invalid in the ufunc's loop
    with np.errstate(invalid="raise"):
        with pytest.raises(FloatingPointError):
            tavrix.black(forwards, 100.0, 0.2, 1.0, 1.0)
        with pytest.raises(FloatingPointError):
            tavrix.parallel.black(forwards, 100.0, 0.2, 1.0, 1.0, workers=4, chunk=4096)
        with ThreadPoolExecutor(2) as pool, pytest.raises(FloatingPointError):
            tavrix.parallel.black(forwards, 100.0, 0.2, 1.0, 1.0, executor=pool, chunk=4096)
    with np.errstate(invalid="ignore"):
        result = tavrix.parallel.black(forwards, 100.0, 0.2, 1.0, 1.0, workers=4, chunk=4096)
        expected = tavrix.black(forwards, 100.0, 0.2, 1.0, 1.0)
    assert np.isnan(result[-1]) and (bits(result) == bits(expected)).all()
    calls = []
    with np.errstate(invalid="call", call=lambda kind, flag: calls.append(kind)):
        tavrix.parallel.black(forwards, 100.0, 0.2, 1.0, 1.0, workers=4, chunk=4096)
    assert calls and all("invalid" in kind for kind in calls)
