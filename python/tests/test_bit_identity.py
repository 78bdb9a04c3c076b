# SPDX-License-Identifier: MIT
"""The ufuncs give the C exports' results bit for bit: on the committed reference
tables' inputs, and on a grid of special values (NaN, infinities, zeros, negative,
subnormal and huge) for every operation of the table, new ones included."""
import math

import numpy as np
import pytest

import tavrix
from conftest import OPERATIONS, bits, hex_of, read_table

SPECIAL = [np.nan, -np.nan, np.inf, -np.inf, 0.0, -0.0, 5e-324, 2.2250738585072014e-308, 1e-300, 1e-8, 0.5,
           1.0, 2.0, -1.0, -0.5, 700.0, 1e300, 1.7976931348623157e308, -1.7976931348623157e308]
INTEGERS = [-(2 ** 31), -1, 0, 1, 2, 3, 4, 64, 65, 2 ** 31 - 1]
WITH_ARGUMENTS = [operation for operation in OPERATIONS if operation.arguments]


def reference_points():
    """Inputs per operation from black_reference.txt and normalised_black_reference.txt."""
    q, F, K, sigma, T, P = read_table("black_reference.txt", ["q", "F", "K", "sigma", "T", "P"])
    nq, x, s, b = read_table("normalised_black_reference.txt", ["q", "x", "s", "b"])
    steps = np.resize(np.arange(5), b.size)
    return {
        "black": (F, K, sigma, T, q),
        "implied_black_volatility": (P, F, K, T, q),
        "normalised_black": (x, s, nq),
        "black_accuracy_factor": (x, s, nq),
        "implied_volatility_attainable_accuracy": (x, s, nq),
        "tav_rix": (b, x, steps),
    }


def compare(library, operation, arguments):
    ufunc = getattr(tavrix, operation.snake_name)
    function = getattr(library, operation.name)
    results = ufunc(*arguments)
    expected = np.array([function(*(int(a) if argument.kind == "integer" else float(a)
                                    for a, argument in zip(point, operation.arguments)))
                         for point in zip(*np.broadcast_arrays(*arguments))])
    differ = np.flatnonzero(bits(results) != bits(expected))
    assert differ.size == 0, "\n".join(
        f"{operation.snake_name}({', '.join(hex_of([a[i] for a in np.broadcast_arrays(*arguments)]))}) = "
        f"{float(results[i]).hex()}, C export: {float(expected[i]).hex()}" for i in differ[:10])


@pytest.mark.parametrize("name", sorted(reference_points()))
def test_reference_tables(library, name):
    operation = next(o for o in OPERATIONS if o.snake_name == name)
    with np.errstate(all="ignore"):  # the tables reach the ends of the range
        compare(library, operation, reference_points()[name])


def sampled_product(values, limit):
    """Every point of itertools.product(*values) when there are at most limit of them, else
    every k-th (k = count // limit + 1) in the same order, made one at a time: for an
    operation of many arguments the whole product would not fit in memory."""
    count = math.prod(len(v) for v in values)
    step = 1 if count <= limit else count // limit + 1
    points = []
    for index in range(0, count, step):
        point = []
        for v in reversed(values):
            index, digit = divmod(index, len(v))
            point.append(v[digit])
        points.append(tuple(reversed(point)))
    return points


@pytest.mark.parametrize("operation", WITH_ARGUMENTS, ids=lambda operation: operation.snake_name)
def test_special_values(library, operation):
    values = [INTEGERS if argument.kind == "integer" else SPECIAL for argument in operation.arguments]
    points = sampled_product(values, 200_000)
    columns = [np.array(column, dtype=np.int64 if argument.kind == "integer" else np.float64)
               for column, argument in zip(zip(*points), operation.arguments)]
    with np.errstate(all="ignore"):
        compare(library, operation, columns)


# Any doubles at all, in arrays of any length, strided: the same bits as the C exports.
from hypothesis import given, settings  # noqa: E402
from hypothesis import strategies as st  # noqa: E402
from hypothesis.extra import numpy as hnp  # noqa: E402


@settings(max_examples=60, deadline=None)
@given(st.data())
def test_any_doubles(library, data):
    operation = data.draw(st.sampled_from(WITH_ARGUMENTS), label="operation")
    size = data.draw(st.integers(1, 40), label="size")
    arguments = []
    for argument in operation.arguments:
        if argument.kind == "integer":
            column = data.draw(hnp.arrays(np.int64, size, elements=st.integers(-(2 ** 31), 2 ** 31 - 1)))
        else:
            column = data.draw(hnp.arrays(np.float64, 2 * size, elements=st.floats(width=64)))[::2]
        arguments.append(column)
    with np.errstate(all="ignore"):
        compare(library, operation, arguments)


# The loops hand contiguous runs to the array forms whole and gather the others in
# blocks: contiguous, strided, reversed and broadcast inputs, and a strided out=, over
# lengths around and beyond a block, give the scalar exports' bits.
@pytest.mark.parametrize("layout", ["contiguous", "strided", "reversed", "broadcast", "strided_out"])
def test_layouts(library, layout):
    random = np.random.default_rng(22)
    for operation in WITH_ARGUMENTS:
        for size in (1, 7, 255, 256, 257, 1000):
            columns = []
            for index, argument in enumerate(operation.arguments):
                if argument.kind == "integer":
                    column = random.integers(-2, 8, 2 * size)
                else:
                    column = np.exp(random.uniform(-3, 3, 2 * size)) * (1 if index != 0 or size % 2 else -1)
                if layout == "strided":
                    column = column[::2]
                elif layout == "reversed":
                    column = column[size - 1::-1]
                elif layout == "broadcast" and index % 2 == 1:
                    column = column[:1]
                else:
                    column = column[:size]
                columns.append(column)
            with np.errstate(all="ignore"):
                if layout == "strided_out":
                    out = np.empty(2 * size)
                    getattr(tavrix, operation.snake_name)(*columns, out=out[::2])
                    expected = getattr(tavrix, operation.snake_name)(*[np.ascontiguousarray(c) for c in columns])
                    assert (bits(out[::2]) == bits(expected)).all(), f"{operation.snake_name}, {size} elements"
                else:
                    compare(library, operation, columns)
