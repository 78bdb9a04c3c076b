# SPDX-License-Identifier: MIT
"""Every core on one large array: the ufuncs of tavrix over a thread pool.

For each ufunc of tavrix this module has a function of the same name and
arguments that broadcasts them, cuts the result into contiguous chunks and lets a
pool of threads fill the chunks with the ufunc itself. The ufuncs' inner loops
release the GIL, so the threads run at once; each element is computed by the same
call as in the single-threaded ufunc, so the results are identical, bit for bit.

>>> import numpy as np, tavrix, tavrix.parallel
>>> strikes = np.linspace(50.0, 150.0, 1_000_000)
>>> prices = tavrix.black(100.0, strikes, 0.2, 1.0, 1.0)
>>> volatilities = tavrix.parallel.implied_black_volatility(prices, 100.0, strikes, 1.0, 1.0)
>>> bool((volatilities == tavrix.implied_black_volatility(prices, 100.0, strikes, 1.0, 1.0)).all())
True

``workers=None`` uses every core this process may run on; ``workers=1`` runs in
the calling thread. Arrays of one chunk or less are not split. Pass
``executor=`` to reuse a pool of your own, ``out=`` to fill an existing float64
array. For more than one machine, see the README's Dask section.

As with the ufunc, ``out=`` may overlap the arguments (an argument that shares
memory with ``out`` other than element for element is copied first, as NumPy
does), and the caller's ``np.errstate`` holds in the pool's threads (an
``invalid='raise'`` raises FloatingPointError in the caller).
"""
import os
from concurrent.futures import ThreadPoolExecutor

import numpy as np

from . import ufuncs

__all__ = ["apply", "default_workers"] + [ufunc.__name__ for ufunc in ufuncs]

_MAXIMUM_CHUNK = 1 << 16
_MINIMUM_CHUNK = 1 << 12


def default_workers():
    """The number of cores this process may run on."""
    try:
        return len(os.sched_getaffinity(0))
    except (AttributeError, OSError):
        return os.cpu_count() or 1


def apply(ufunc, *arguments, workers=None, out=None, chunk=None, executor=None):
    """``ufunc(*arguments)`` computed over a thread pool; the same values as the ufunc.

    Parameters
    ----------
    ufunc : numpy.ufunc
        One of ``tavrix.ufuncs`` (any ufunc with one output works).
    *arguments : array_like
        Broadcast against each other as the ufunc would.
    workers : int, optional
        Threads to use; None: every core this process may run on.
    out : ndarray, optional
        The array to fill, of the broadcast shape and the result's dtype.
    chunk : int, optional
        Elements per task (at least 1); None: about a quarter of each worker's
        share, between 4096 and 65536.
    executor : concurrent.futures.Executor, optional
        A pool to submit to instead of a new one of ``workers`` threads.

    Returns
    -------
    ndarray (a NumPy scalar for scalar arguments): pandas and xarray labels are
    not kept (the ufunc itself keeps them), nor is a Dask array lazy.
    """
    workers = default_workers() if workers is None else int(workers)
    if workers < 1:
        raise ValueError(f"workers must be at least 1, not {workers}")
    if chunk is not None and chunk < 1:
        raise ValueError(f"chunk must be at least 1, not {chunk}")
    if len(arguments) != ufunc.nin:
        raise TypeError(f"{ufunc.__name__} takes {ufunc.nin} arguments ({len(arguments)} given)")
    arrays = [np.asarray(argument) for argument in arguments]
    inputs = np.broadcast_arrays(*arrays)
    shape = inputs[0].shape
    if out is None:
        # The ufunc on empty arrays of the same dtypes: its result type, or its TypeError.
        result_type = ufunc(*[np.empty(0, dtype=argument.dtype) for argument in inputs]).dtype
        out = np.empty(shape, dtype=result_type)
    elif out.shape != shape:
        raise ValueError(f"out has shape {out.shape}, but the arguments broadcast to {shape}")
    if chunk is None:
        chunk = min(_MAXIMUM_CHUNK, max(_MINIMUM_CHUNK, -(-out.size // (4 * workers))))
    if workers == 1 or out.size <= chunk:
        ufunc(*inputs, out=out)
        return out[()] if out.ndim == 0 else out
    # The threads write out while others still read the arguments: an argument that shares
    # memory with out, other than as the very same elements, is copied first (the ufunc
    # itself gives the result as if every input were read before any output is written).
    if any(_overlaps(out, view) for view in inputs):
        inputs = np.broadcast_arrays(*[array.copy() if _overlaps(out, view) else array
                                       for array, view in zip(arrays, inputs)])
    # Cut along the longest axis: every slice is a view, of the inputs and of out.
    axis = int(np.argmax(shape))
    length = shape[axis]
    step = max(1, chunk // (out.size // length))
    # NumPy's floating-point error handling is kept per thread: the caller's, in every task.
    error_state, error_call = np.geterr(), np.geterrcall()

    def run(start):
        part = (slice(None),) * axis + (slice(start, min(start + step, length)),)
        with np.errstate(call=error_call, **error_state):
            ufunc(*[argument[part] for argument in inputs], out=out[part])

    starts = range(0, length, step)
    if executor is not None:
        for future in [executor.submit(run, start) for start in starts]:
            future.result()
    else:
        with ThreadPoolExecutor(max_workers=workers) as pool:
            list(pool.map(run, starts))
    return out


def _overlaps(out, view):
    """Whether the broadcast argument view shares memory with out other than element for
    element (the same start, shape and strides: each task then reads only what it writes)."""
    if not np.may_share_memory(out, view):
        return False
    same_elements = (view.dtype == out.dtype and view.strides == out.strides
                     and view.__array_interface__["data"][0] == out.__array_interface__["data"][0])
    return not same_elements


def _make(ufunc):
    def parallel_ufunc(*arguments, workers=None, out=None, chunk=None, executor=None):
        return apply(ufunc, *arguments, workers=workers, out=out, chunk=chunk, executor=executor)

    parallel_ufunc.__name__ = parallel_ufunc.__qualname__ = ufunc.__name__
    parallel_ufunc.__doc__ = (
        f"tavrix.{ufunc.__name__} over a thread pool: the same values, every core at work.\n\n"
        f"Arguments as for the ufunc (see help(tavrix.{ufunc.__name__})), and the keywords of\n"
        f"tavrix.parallel.apply: workers (None: every core), out, chunk, executor.\n")
    return parallel_ufunc


for _ufunc in ufuncs:
    globals()[_ufunc.__name__] = _make(_ufunc)
del _ufunc
