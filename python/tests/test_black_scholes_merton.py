# SPDX-License-Identifier: MIT
"""The Black-Scholes-Merton ufuncs (seven arguments) through pandas and Dask: labels kept,
Dask lazy, the same bits as the plain ufunc and the C exports; and the equity chain example."""
import os
import subprocess
import sys

import dask.array as da
import dask.dataframe as dd
import numpy as np
import pandas as pd

import tavrix
from conftest import bits

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
GREEKS = ["black_scholes_merton_delta", "black_scholes_merton_gamma", "black_scholes_merton_vega",
          "black_scholes_merton_theta", "black_scholes_merton_rho", "black_scholes_merton_dividend_rho"]


def chain():
    strikes = np.array([70.0, 90.0, 100.0, 110.0, 130.0])
    return pd.DataFrame({"spot": 100.0, "strike": np.repeat(strikes, 2), "volatility": 0.25,
                         "expiry": np.tile([0.5, 3.0], 5), "rate": np.tile([0.05, -0.01], 5),
                         "dividend_yield": np.tile([0.02, 0.03], 5), "kind": np.tile([1.0, -1.0], 5)},
                        index=pd.Index(list("abcdefghij"), name="quote"))


def spot_arguments(frame):
    return frame.spot, frame.strike, frame.volatility, frame.expiry, frame.rate, frame.dividend_yield, frame.kind


def test_pandas_columns_keep_their_labels_and_bits(library):
    frame = chain()
    premium = tavrix.black_scholes_merton(*spot_arguments(frame))
    assert isinstance(premium, pd.Series) and (premium.index == frame.index).all()
    for i, quote in enumerate(frame.itertuples()):
        assert bits(premium.to_numpy()[i:i + 1])[0] == bits(np.array([library.BlackScholesMerton(
            quote.spot, quote.strike, quote.volatility, quote.expiry, quote.rate, quote.dividend_yield, quote.kind)]))[0]
    volatility = tavrix.implied_black_scholes_merton_volatility(premium, frame.spot, frame.strike, frame.expiry,
                                                                frame.rate, frame.dividend_yield, frame.kind)
    assert isinstance(volatility, pd.Series) and (volatility - 0.25).abs().max() < 1e-13
    for name in GREEKS:
        greek = getattr(tavrix, name)(*spot_arguments(frame))
        assert isinstance(greek, pd.Series) and (greek.index == frame.index).all()
        plain = getattr(tavrix, name)(*(column.to_numpy() for column in spot_arguments(frame)))
        assert (bits(greek.to_numpy()) == bits(plain)).all(), name


def test_put_call_parity_through_the_ufuncs():
    frame = chain()
    arguments = list(spot_arguments(frame))
    call = tavrix.black_scholes_merton(*arguments[:6], pd.Series(1.0, index=frame.index))
    put = tavrix.black_scholes_merton(*arguments[:6], pd.Series(-1.0, index=frame.index))
    discounted = frame.spot * np.exp(-frame.dividend_yield * frame.expiry) - frame.strike * np.exp(
        -frame.rate * frame.expiry)
    assert ((call - put - discounted).abs() <= 1e-13 * frame.strike).all()


def test_dask_stays_lazy_with_seven_arguments():
    strikes = da.linspace(50.0, 150.0, 50_000, chunks=5_000)
    premium = tavrix.black_scholes_merton(100.0, strikes, 0.3, 1.5, 0.04, 0.01, -1.0)
    volatility = tavrix.implied_black_scholes_merton_volatility(premium, 100.0, strikes, 1.5, 0.04, 0.01, -1.0)
    assert isinstance(volatility, da.Array) and volatility.npartitions == 10
    plain_strikes = strikes.compute()
    plain = tavrix.implied_black_scholes_merton_volatility(
        tavrix.black_scholes_merton(100.0, plain_strikes, 0.3, 1.5, 0.04, 0.01, -1.0), 100.0, plain_strikes, 1.5, 0.04,
        0.01, -1.0)
    assert (bits(volatility.compute(scheduler="threads")) == bits(plain)).all()
    frame = dd.from_pandas(chain(), npartitions=3)
    delta = tavrix.black_scholes_merton_delta(*spot_arguments(frame))
    assert isinstance(delta, dd.Series)
    expected = tavrix.black_scholes_merton_delta(*spot_arguments(chain()))
    assert (bits(delta.compute().to_numpy()) == bits(expected.to_numpy())).all()


def test_the_equity_chain_example_runs(tmp_path):
    example = os.path.join(ROOT, "examples", "python_equity_option_chain.py")
    usage = subprocess.run([sys.executable, example, "--help"], capture_output=True, text=True, cwd=tmp_path)
    assert usage.returncode == 0 and "--dividend-yield" in usage.stdout
    picture = tmp_path / "chain.png"
    run = subprocess.run([sys.executable, example, "--dask", "--picture", str(picture)], capture_output=True, text=True,
                         cwd=tmp_path, timeout=300)
    assert run.returncode == 0 and run.stderr == "", run.stdout + run.stderr
    assert "164 quotes from spot 100" in run.stdout
    assert "the Greeks from a Dask dataframe of 4 partitions are the same bits: True" in run.stdout
    with open(picture, "rb") as png:
        assert png.read(8) == b"\x89PNG\r\n\x1a\n"
