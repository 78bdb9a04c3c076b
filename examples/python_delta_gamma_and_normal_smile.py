#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The Greeks and the normal model with tavrix: a delta-and-gamma profile of a call
across forwards, and a normal-volatility smile recovered from Bachelier prices at
strikes that go negative, plotted with matplotlib.

    python examples/python_delta_gamma_and_normal_smile.py [picture.png]

(the venv's python, where the package is installed: docs/python.md; default picture
docs/img/python_delta_gamma_and_normal_smile.png). Left: tavrix.black_delta and
tavrix.black_gamma of a call struck at 100 with volatility 25 % over forwards from 50
to 160, for three expiries (numpy broadcasting: one call gives every curve). Right: a
pandas DataFrame of options on a forward rate of 0.5 %, struck from -1.5 % to 3 %,
priced with tavrix.bachelier from a normal-volatility smile and recovered with
tavrix.implied_normal_volatility; it prints the worst relative difference.
"""
import argparse
import os

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402
import numpy as np  # noqa: E402
import pandas as pd  # noqa: E402

import tavrix  # noqa: E402

STRIKE, VOLATILITY, CALL = 100.0, 0.25, 1.0
EXPIRIES = np.array([1.0, 0.25, 0.02])
RATE_FORWARD, RATE_EXPIRY = 0.005, 2.0


def delta_gamma_profile():
    """Forwards (a column) against expiries (a row): delta and gamma broadcast to one table each."""
    forwards = np.linspace(50.0, 160.0, 301)[:, None]
    delta = tavrix.black_delta(forwards, STRIKE, VOLATILITY, EXPIRIES, CALL)
    gamma = tavrix.black_gamma(forwards, STRIKE, VOLATILITY, EXPIRIES, CALL)
    return forwards[:, 0], delta, gamma


def normal_smile(strike):
    """Normal volatility a year (0.0075 is 75 basis points): skewed and curved."""
    distance = strike - RATE_FORWARD
    return 0.0075 + 0.5 * distance ** 2 - 0.04 * distance


def normal_model_chain():
    chain = pd.DataFrame({"strike": np.linspace(-0.015, 0.03, 46)})
    chain["forward"], chain["expiry"] = RATE_FORWARD, RATE_EXPIRY
    chain["kind"] = np.where(chain.strike >= RATE_FORWARD, 1.0, -1.0)   # out-of-the-money calls and puts
    chain["normal_volatility"] = normal_smile(chain.strike)
    chain["price"] = tavrix.bachelier(chain.forward, chain.strike, chain.normal_volatility, chain.expiry, chain.kind)
    chain["recovered"] = tavrix.implied_normal_volatility(chain.price, chain.forward, chain.strike, chain.expiry,
                                                          chain.kind)
    return chain


def plot(forwards, delta, gamma, chain, path):
    figure, (left, right) = plt.subplots(1, 2, figsize=(12, 5), dpi=100)
    gamma_axis = left.twinx()
    for column, expiry in enumerate(EXPIRIES):
        left.plot(forwards, delta[:, column], color=plt.cm.Blues(0.9 - 0.3 * column), label=f"delta, T = {expiry:g}")
        gamma_axis.plot(forwards, gamma[:, column], "--", color=plt.cm.Reds(0.9 - 0.3 * column),
                        label=f"gamma, T = {expiry:g}")
    left.set_xlabel("forward F")
    left.set_ylabel("delta dV/dF")
    gamma_axis.set_ylabel("gamma d²V/dF²")
    left.set_title(f"Delta and gamma of a call, K = {STRIKE:g}, volatility {100 * VOLATILITY:g} %")
    lines = left.get_legend_handles_labels()
    more = gamma_axis.get_legend_handles_labels()
    left.legend(lines[0] + more[0], lines[1] + more[1], fontsize=8, loc="center right")
    left.grid(True, alpha=0.3)

    right.plot(100 * chain.strike, 1e4 * chain.normal_volatility, color="#a0c0e0", linewidth=5,
               label="volatility the prices were made with")
    right.plot(100 * chain.strike, 1e4 * chain.recovered, "o", color="#8b0000", markersize=3.5,
               label="tavrix.implied_normal_volatility of the price")
    right.set_xlabel("strike K (%)")
    right.set_ylabel("normal volatility (basis points a year)")
    right.set_title(f"Normal-model smile, F = {100 * RATE_FORWARD:g} %, T = {RATE_EXPIRY:g}")
    right.legend(fontsize=8)
    right.grid(True, alpha=0.3)
    figure.tight_layout()
    figure.savefig(path)
    plt.close(figure)


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("picture", nargs="?",
                        default=os.path.join(root, "docs", "img", "python_delta_gamma_and_normal_smile.png"),
                        help="the PNG to write (default: %(default)s)")
    path = parser.parse_args().picture
    forwards, delta, gamma = delta_gamma_profile()
    chain = normal_model_chain()
    plot(forwards, delta, gamma, chain, path)
    worst = (chain.recovered / chain.normal_volatility - 1).abs().max()
    print(f"delta from {delta.min():.3g} to {delta.max():.3g}, highest gamma {gamma.max():.3g}; "
          f"{len(chain)} normal-model quotes, worst relative difference of the recovered volatility {worst:.1e}; "
          f"wrote {path}")


if __name__ == "__main__":
    main()
