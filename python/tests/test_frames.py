# SPDX-License-Identifier: MIT
"""pandas, xarray and Dask through numpy's ufunc protocol: labels kept, Dask lazy,
values those of the plain ufunc; the sentinel helpers on each."""
import dask.array as da
import dask.dataframe as dd
import numpy as np
import pandas as pd
import xarray as xr

import tavrix
from conftest import bits

DBL_MAX = np.finfo(np.float64).max


def chain():
    strikes = np.array([60.0, 80.0, 100.0, 120.0, 140.0])
    frame = pd.DataFrame({"forward": 100.0, "strike": np.repeat(strikes, 2), "volatility": 0.3,
                          "expiry": np.tile([0.5, 2.0], 5), "kind": np.tile([1.0, -1.0], 5)},
                         index=pd.Index(list("abcdefghij"), name="quote"))
    frame["price"] = tavrix.black(frame.forward, frame.strike, frame.volatility, frame.expiry, frame.kind)
    frame.loc["c", "price"] = 1e-9     # below the call's intrinsic value 40
    frame.loc["j", "price"] = 500.0    # above the put's maximum 140
    return frame


def test_pandas_series_and_columns():
    frame = chain()
    assert isinstance(frame.price, pd.Series) and (frame.price.index == frame.index).all()
    volatility = tavrix.implied_black_volatility(frame.price, frame.forward, frame.strike, frame.expiry, frame.kind)
    assert isinstance(volatility, pd.Series) and (volatility.index == frame.index).all()
    # One Series among scalars (pandas 1.5 refuses two or more Series mixed with scalars).
    assert isinstance(tavrix.black(100.0, frame.strike, 0.3, 1.0, 1.0), pd.Series)
    plain = tavrix.implied_black_volatility(frame.price.to_numpy(), 100.0, frame.strike.to_numpy(),
                                            frame.expiry.to_numpy(), frame.kind.to_numpy())
    assert (bits(volatility.to_numpy()) == bits(plain)).all()
    assert volatility["c"] == -DBL_MAX and volatility["j"] == DBL_MAX
    cleaned = tavrix.sentinels_to_nan(volatility)
    assert isinstance(cleaned, pd.Series) and cleaned[["c", "j"]].isna().all()
    assert cleaned.drop(["c", "j"]).sub(0.3).abs().max() < 1e-14
    assert list(tavrix.sentinel_mask(volatility).index[tavrix.sentinel_mask(volatility)]) == ["c", "j"]
    # A DataFrame's columns as the ufunc's arguments, and a whole DataFrame as one.
    moneyness = tavrix.normalised_black(np.log(100.0 / frame[["strike"]]), 0.3, 1.0)
    assert isinstance(moneyness, pd.DataFrame) and list(moneyness.columns) == ["strike"]


def test_xarray_data_array():
    strikes = xr.DataArray(np.linspace(80.0, 120.0, 5), dims="strike")
    expiries = xr.DataArray([0.25, 1.0, 4.0], dims="expiry", coords={"expiry": [0.25, 1.0, 4.0]})
    prices = tavrix.black(100.0, strikes, 0.2, expiries, 1.0)
    assert isinstance(prices, xr.DataArray) and prices.dims == ("strike", "expiry")
    volatility = tavrix.implied_black_volatility(prices, 100.0, strikes, expiries, 1.0)
    assert isinstance(volatility, xr.DataArray) and list(volatility.expiry.values) == [0.25, 1.0, 4.0]
    plain = tavrix.implied_black_volatility(prices.values, 100.0, strikes.values[:, None], expiries.values, 1.0)
    assert (bits(volatility.values) == bits(plain)).all()
    assert isinstance(tavrix.sentinels_to_nan(volatility), xr.DataArray)


def test_dask_array_stays_lazy():
    strikes = da.linspace(50.0, 150.0, 100_000, chunks=10_000)
    prices = tavrix.black(100.0, strikes, 0.25, 1.5, -1.0)
    volatility = tavrix.implied_black_volatility(prices, 100.0, strikes, 1.5, -1.0)
    assert isinstance(volatility, da.Array) and volatility.npartitions == 10
    plain = tavrix.implied_black_volatility(tavrix.black(100.0, strikes.compute(), 0.25, 1.5, -1.0), 100.0,
                                            strikes.compute(), 1.5, -1.0)
    assert (bits(volatility.compute(scheduler="threads")) == bits(plain)).all()
    cleaned = tavrix.sentinels_to_nan(volatility)
    assert isinstance(cleaned, da.Array)
    assert (bits(cleaned.compute()) == bits(tavrix.sentinels_to_nan(plain))).all()


def test_dask_dataframe_columns():
    frame = dd.from_pandas(chain(), npartitions=3)
    volatility = tavrix.implied_black_volatility(frame.price, frame.forward, frame.strike, frame.expiry, frame.kind)
    assert isinstance(volatility, dd.Series)
    expected = chain()
    plain = tavrix.implied_black_volatility(expected.price, expected.forward, expected.strike, expected.expiry,
                                            expected.kind)
    assert (bits(volatility.compute().to_numpy()) == bits(plain.to_numpy())).all()
    assert tavrix.sentinels_to_nan(volatility).compute()[["c", "j"]].isna().all()
