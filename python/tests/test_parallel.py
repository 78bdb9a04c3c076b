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
