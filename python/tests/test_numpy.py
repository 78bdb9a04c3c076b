# SPDX-License-Identifier: MIT
"""The operations behave as numpy ufuncs: broadcasting, out=, where=, dtypes and
casting, scalars, the integer step count, the GIL released in the loops, and the
floating-point flags numpy reports."""
import os
import threading
import warnings

import numpy as np
import pytest

import tavrix
from conftest import OPERATIONS, ROOT, bits

DBL_MAX = np.finfo(np.float64).max


def test_every_operation_of_the_table_is_here():
    for operation in OPERATIONS:
        member = getattr(tavrix, operation.snake_name)
        if operation.arguments:
            assert isinstance(member, np.ufunc) and member in tavrix.ufuncs
            assert (member.nin, member.nout) == (len(operation.arguments), 1)
            loop_types = {"real": "d", "integer": "l"}
            assert member.types == ["".join(loop_types[a.kind] for a in operation.arguments) + "->d"]
        else:
            assert not isinstance(member, np.ufunc) and member in tavrix.functions
            result = member()
            assert isinstance(result, {"real": float, "integer": int, "string": str}[operation.result])
    assert len(tavrix.ufuncs) + len(tavrix.functions) == len(OPERATIONS)
    with open(os.path.join(ROOT, "CMakeLists.txt")) as cmake:
        assert f"project(Tavrix VERSION {tavrix.__version__} " in cmake.read()


def test_constants_and_identification():
    assert tavrix.dbl_epsilon() == np.finfo(np.float64).eps
    assert tavrix.dbl_min() == np.finfo(np.float64).tiny
    assert tavrix.dbl_max() == DBL_MAX
    assert tavrix.bitness() == 64 and tavrix.dll_name() == "Tavrix.xll"
    assert tavrix.revision() >= 0 and len(tavrix.build_date()) == 10


def test_broadcasting_over_a_chain():
    strikes = np.linspace(80.0, 120.0, 5)[:, None]
    expiries = np.array([0.25, 1.0, 4.0])
    prices = tavrix.black(100.0, strikes, 0.2, expiries, 1.0)
    assert prices.shape == (5, 3) and prices.dtype == np.float64
    for i, strike in enumerate(strikes[:, 0]):
        for j, expiry in enumerate(expiries):
            assert bits(prices[i, j]) == bits(tavrix.black(100.0, strike, 0.2, expiry, 1.0))
    recovered = tavrix.implied_black_volatility(prices, 100.0, strikes, expiries, 1.0)
    np.testing.assert_allclose(recovered, 0.2, rtol=1e-14)
    with pytest.raises(ValueError, match="broadcast"):
        tavrix.black(np.ones(3), np.ones(2), 0.2, 1.0, 1.0)


def test_scalars_give_numpy_scalars():
    value = tavrix.black(100.0, 110.0, 0.2, 0.5, 1.0)
    assert isinstance(value, np.float64) and value.shape == ()


def test_out_and_where():
    x = np.linspace(-1.0, 1.0, 7)
    out = np.full(7, -7.0)
    result = tavrix.normalised_black(x, 0.3, 1.0, out=out, where=x > 0)
    assert result is out
    assert (out[x <= 0] == -7.0).all()
    assert (bits(out[x > 0]) == bits(tavrix.normalised_black(x[x > 0], 0.3, 1.0))).all()
    # out= of another float type: numpy's same_kind cast of the results.
    single = np.empty(7, dtype=np.float32)
    tavrix.normalised_black(x, 0.3, 1.0, out=single)
    assert (single == tavrix.normalised_black(x, 0.3, 1.0).astype(np.float32)).all()
    with pytest.raises(TypeError):
        tavrix.normalised_black(x, 0.3, 1.0, out=np.empty(7, dtype=np.int64))


@pytest.mark.parametrize("dtype", [np.float32, np.float16, np.int8, np.int32, np.int64, np.uint16, np.bool_])
def test_input_dtypes_cast_to_float64(dtype):
    values = np.array([1, 2, 3]).astype(dtype)
    assert (bits(tavrix.black(values, 2.0, 0.25, values, 1.0))
            == bits(tavrix.black(values.astype(np.float64), 2.0, 0.25, values.astype(np.float64), 1.0))).all()


def test_step_count_is_an_integer_argument():
    beta = tavrix.normalised_black(-0.5, 0.3, 1.0)
    steps = np.array([-(2 ** 40), -1, 0, 1, 2, 3, 64, 2 ** 31, 2 ** 62])
    results = tavrix.tav_rix(beta, -0.5, steps)
    # Beyond a C int the count is clamped to it, which keeps its meaning (<= 0 the
    # guess, above 64 as 64).
    clamped = np.clip(steps, -(2 ** 31), 2 ** 31 - 1)
    assert (bits(results) == bits([tavrix.tav_rix(beta, -0.5, int(n)) for n in clamped])).all()
    assert results[0] == results[2] and results[-1] == results[6]
    for dtype in (np.int8, np.int16, np.int32, np.uint8, np.uint32):
        assert tavrix.tav_rix(beta, -0.5, np.array([3], dtype=dtype))[0] == results[5]
    assert tavrix.tav_rix(beta, -0.5, np.array([True]))[0] == results[3]
    with pytest.raises(TypeError, match="argument 3 'N'"):
        tavrix.tav_rix(beta, -0.5, 3.0)
    with pytest.raises(TypeError, match="argument 3 'N'"):
        tavrix.tav_rix(beta, -0.5, np.array([3], dtype=np.uint64))
    # An explicit cast is the user's choice, as with any integer ufunc.
    assert tavrix.tav_rix(beta, -0.5, np.array([3.0]).astype(int))[0] == results[5]


def test_no_reduce_for_functions_of_three_or_more():
    with pytest.raises(ValueError):
        tavrix.normalised_black.reduce(np.ones(3))


def test_loops_release_the_gil():
    """Python code runs in another thread while a long ufunc call is in its loop."""
    n = 2_000_000
    prices = tavrix.black(1.0, np.linspace(0.5, 2.0, n), 0.3, 1.0, 1.0)
    strikes = np.linspace(0.5, 2.0, n)
    started, finished = threading.Event(), threading.Event()
    ticks_during_call = []

    def invert():
        started.set()
        tavrix.implied_black_volatility(prices, 1.0, strikes, 1.0, 1.0)
        finished.set()

    worker = threading.Thread(target=invert)
    worker.start()
    started.wait()
    ticks = 0
    while not finished.is_set():
        ticks += 1
    ticks_during_call.append(ticks)
    worker.join()
    # With the GIL held for the whole loop this thread would not run until the
    # call returns; it counts many times meanwhile (the switch interval is 5 ms).
    assert ticks_during_call[0] > 1000


def valid_inputs(n=200_000, seed=7):
    rng = np.random.default_rng(seed)
    F = np.exp(rng.uniform(-5.0, 5.0, n))
    K = F * np.exp(rng.uniform(-3.0, 3.0, n))
    sigma = np.exp(rng.uniform(-5.0, 0.5, n))
    T = rng.uniform(0.01, 30.0, n)
    q = rng.choice([-1.0, 1.0], n)
    return F, K, sigma, T, q


@pytest.mark.parametrize("name", [ufunc.__name__ for ufunc in tavrix.ufuncs])
def test_no_floating_point_warning_on_valid_input(name):
    """The library raises no invalid, divide-by-zero or overflow flag on valid input,
    so numpy, which reports the flags a loop leaves, warns of nothing."""
    F, K, sigma, T, q = valid_inputs()
    x, s = np.log(F / K), sigma * np.sqrt(T)
    # The normal model at forwards and strikes of either sign, its volatility in price units.
    normal_F, normal_K, normal_sigma = (F - 1) * 0.05, (K - 1) * 0.05, sigma * 0.05
    black_arguments = (F, K, sigma, T, q)
    normal_arguments = (normal_F, normal_K, normal_sigma, T, q)
    # Spot terms: the forward's draws as spots, rates and dividend yields of either sign.
    r, d = np.resize([-0.02, 0.0, 0.05, 0.3, -1.5], F.size), np.resize([0.0, 0.01, 0.05, -0.02, 2.0], F.size)
    spot_arguments = (F, K, sigma, T, r, d, q)
    arguments = {
        "black": black_arguments,
        "implied_black_volatility": (tavrix.black(F, K, sigma, T, q), F, K, T, q),
        "tav_rix": (tavrix.normalised_black(x, s, 1.0), x, 3),
        "bachelier": normal_arguments,
        "bachelier_vega": normal_arguments,
        "implied_normal_volatility": (tavrix.bachelier(*normal_arguments), normal_F, normal_K, T, q),
        "implied_black_scholes_merton_volatility": (tavrix.black_scholes_merton(*spot_arguments), F, K, T, r, d, q),
    }.get(name, spot_arguments if name.startswith("black_scholes_merton") else
          black_arguments if name.startswith("black_") and name != "black_accuracy_factor" else (x, s, q))
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        getattr(tavrix, name)(*arguments)
