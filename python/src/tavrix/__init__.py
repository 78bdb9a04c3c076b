# SPDX-License-Identifier: MIT
"""Tavrix: Black's formula and implied volatilities to every digit a double allows.

The operations of Tavrix.xll (the same library the benchmark program and the
gnuplot plug-in load; this package carries its own copy beside its extension) as
numpy ufuncs, so that they broadcast, take ``out=`` and ``where=``, and work on
pandas Series and DataFrame columns, xarray DataArrays and Dask arrays:

>>> import numpy as np, tavrix
>>> strikes = np.array([90.0, 100.0, 110.0])
>>> prices = tavrix.black(100.0, strikes, 0.25, 1.0, 1.0)
>>> print(tavrix.implied_black_volatility(prices, 100.0, strikes, 1.0, 1.0))
[0.25 0.25 0.25]

Notation: F forward, K strike, sigma volatility, T time to expiry, q option kind
(q > 0 a call, anything else a put); x = ln(F/K), s = sigma*sqrt(T), beta =
price/sqrt(F*K). Prices are undiscounted.

Every operation of the library with arguments is a ufunc (``tavrix.ufuncs``);
the machine constants and the identification are plain functions
(``tavrix.functions``: ``tavrix.dll_name()``, ``tavrix.revision()``, ...).
The inversions return the library's sentinels: 0 for a price equal to the
intrinsic value, -DBL_MAX below it, DBL_MAX at or above the maximum, NaN for
invalid input; :func:`sentinels_to_nan` and :func:`sentinel_mask` deal with them.
``tavrix.parallel`` runs the same ufuncs over a thread pool on large arrays.
"""
import os as _os

import numpy as _np

from . import _tavrix
from ._tavrix import *  # noqa: F401,F403  (the ufuncs and functions of the table)
from ._tavrix import functions, ufuncs
from ._version import __version__  # written by setup.py: the project's version

__all__ = ([u.__name__ for u in ufuncs] + [f.__name__ for f in functions]
           + ["ufuncs", "functions", "sentinels_to_nan", "sentinel_mask", "library_path", "__version__"])

_DBL_MAX = _np.finfo(_np.float64).max


def sentinels_to_nan(volatility, *, intrinsic=False):
    """The result of an inversion with its failure sentinels replaced by NaN.

    ``implied_black_volatility`` and ``tav_rix`` return -DBL_MAX for a price below
    the intrinsic value and DBL_MAX for a price at or above the maximum (NaN for
    invalid input already). This maps both to NaN, and with ``intrinsic=True``
    also 0, the result for a price equal to the intrinsic value (a volatility
    that the price does not determine). Other values are returned unchanged, in
    a new float64 array (or a scalar for a scalar); pandas Series and xarray
    DataArrays keep their labels, Dask arrays stay lazy.

    Parameters
    ----------
    volatility : array_like
        Results of ``implied_black_volatility`` or ``tav_rix``.
    intrinsic : bool, optional
        Map 0 to NaN too.

    Examples
    --------
    >>> import tavrix
    >>> v = tavrix.implied_black_volatility([0.0, 5.0, 1e-3, 200.0], 100.0, 95.0, 1.0, 1.0)
    >>> print(v)
    [-1.79769313e+308  0.00000000e+000 -1.79769313e+308  1.79769313e+308]
    >>> print(tavrix.sentinels_to_nan(v))
    [nan  0. nan nan]
    >>> print(tavrix.sentinels_to_nan(v, intrinsic=True))
    [nan nan nan nan]
    """
    if not _labelled(volatility) and not hasattr(volatility, "__array_function__"):
        volatility = _np.asarray(volatility, dtype=_np.float64)
    failed = sentinel_mask(volatility)
    if intrinsic:
        failed = failed | (volatility == 0)
    if _labelled(volatility):
        return volatility.where(~failed)
    result = _np.where(failed, _np.nan, volatility)  # Dask dispatches this to its own where
    return result[()] if isinstance(result, _np.ndarray) else result


def _labelled(volatility):
    # pandas and Dask dataframes, xarray: their own where keeps labels (and laziness).
    return type(volatility).__module__.startswith(("pandas.", "xarray.", "dask.dataframe."))


def sentinel_mask(volatility):
    """True where an inversion's result is a failure sentinel, -DBL_MAX or DBL_MAX.

    Works on anything that compares elementwise (ndarray, pandas, xarray, Dask).

    Examples
    --------
    >>> import tavrix
    >>> v = tavrix.implied_black_volatility([1e-3, 5.0, 200.0], 100.0, 95.0, 1.0, 1.0)
    >>> print(tavrix.sentinel_mask(v))
    [ True False  True]
    """
    if not _labelled(volatility) and not hasattr(volatility, "__array_function__"):
        volatility = _np.asarray(volatility, dtype=_np.float64)
    return (volatility == _DBL_MAX) | (volatility == -_DBL_MAX)


def library_path():
    """The path of the Tavrix.xll this package calls (beside its extension).

    >>> import os, tavrix
    >>> os.path.basename(tavrix.library_path())
    'Tavrix.xll'
    """
    return _os.path.join(dll_directory(), dll_name())  # noqa: F405
