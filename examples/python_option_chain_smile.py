#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""An option chain as a pandas DataFrame, its smile recovered with tavrix, plotted
with matplotlib.

    python examples/python_option_chain_smile.py [picture.png]

(the venv's python, where the package is installed: docs/python.md; default
picture docs/img/python_option_chain_smile.png). The chain: 61 strikes x 5 expiries on a forward of
100, out-of-the-money calls and puts priced with Black's formula from a smile
sigma(k, T) with skew and curvature that flatten with expiry, the prices rounded
to a tick of 0.01 as a market quotes them. The rounding is what the recovered
smile shows: where a price is many ticks the volatility is the smile's to a few
digits; in the far wings, where a price is a tick or two, it moves in steps, and a
price rounded to 0 equals the option's intrinsic value, for which the library
returns 0: tavrix.sentinels_to_nan(..., intrinsic=True) makes those NaN, as it does
the sentinels of prices outside their range.
"""
import argparse
import os

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402
import numpy as np  # noqa: E402
import pandas as pd  # noqa: E402

import tavrix  # noqa: E402

FORWARD = 100.0
TICK = 0.01


def smile(log_moneyness, expiry):
    """The volatility the chain is priced from: skewed, curved, flatter at long expiries."""
    k = log_moneyness / np.sqrt(expiry)
    return 0.22 - 0.06 * k + 0.05 * k * k / (1.0 + 0.8 * np.abs(k))


def option_chain():
    strikes = np.round(FORWARD * np.exp(np.linspace(-0.9, 0.6, 61)), 1)
    expiries = np.array([1 / 12, 0.25, 0.5, 1.0, 2.0])
    chain = pd.MultiIndex.from_product([expiries, strikes], names=["expiry", "strike"]).to_frame(index=False)
    chain["forward"] = FORWARD
    chain["kind"] = np.where(chain.strike >= FORWARD, 1.0, -1.0)   # out-of-the-money calls and puts
    chain["true_volatility"] = smile(np.log(chain.strike / FORWARD), chain.expiry)
    exact = tavrix.black(chain.forward, chain.strike, chain.true_volatility, chain.expiry, chain.kind)
    chain["price"] = np.round(exact / TICK) * TICK
    return chain


def recover_smile(chain):
    chain = chain.copy()
    volatility = tavrix.implied_black_volatility(chain.price, chain.forward, chain.strike, chain.expiry, chain.kind)
    chain["implied_volatility"] = tavrix.sentinels_to_nan(volatility, intrinsic=True)
    return chain


def plot(chain, path):
    figure, axes = plt.subplots(figsize=(9, 5.5), dpi=100)
    colours = plt.cm.viridis(np.linspace(0.0, 0.85, chain.expiry.nunique()))
    for colour, (expiry, quotes) in zip(colours, chain.groupby("expiry")):
        k = np.log(quotes.strike / quotes.forward)
        axes.plot(k, quotes.true_volatility, color=colour, linewidth=1.0, alpha=0.6)
        axes.plot(k, quotes.implied_volatility, "o", color=colour, markersize=3.5,
                  label=f"T = {expiry:.3g} years ({quotes.implied_volatility.isna().sum()} of {len(quotes)} quotes give none)")
    axes.set_xlabel("log-moneyness ln(K/F)")
    axes.set_ylabel("implied Black volatility")
    axes.set_title("Smile recovered by tavrix.implied_black_volatility from prices rounded to 0.01\n"
                   "(lines: the volatilities the prices were made from)")
    axes.grid(True, alpha=0.3)
    axes.legend(fontsize=8, loc="upper center")
    figure.tight_layout()
    figure.savefig(path)
    plt.close(figure)


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("picture", nargs="?", default=os.path.join(root, "docs", "img", "python_option_chain_smile.png"),
                        help="the PNG to write (default: %(default)s)")
    path = parser.parse_args().picture
    chain = recover_smile(option_chain())
    plot(chain, path)
    inside = chain.implied_volatility.notna()
    error = (chain.implied_volatility[inside] / chain.true_volatility[inside] - 1).abs()
    print(f"{len(chain)} quotes, {inside.sum()} with a volatility; relative difference from the smile: "
          f"median {error.median():.1e}, worst {error.max():.1e} (the tick's rounding); wrote {path}")


if __name__ == "__main__":
    main()
