#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""An equity option chain in spot terms, from a spot, a rate and a dividend yield to the
smile and the Greeks, with tavrix's Black-Scholes-Merton ufuncs on pandas (and Dask).

    /usr/bin/python3 examples/python_equity_option_chain.py [--spot 100] [--rate 0.04]
        [--dividend-yield 0.015] [--picture chain.png] [--dask]

The chain: 41 strikes x 4 expiries on a spot that pays a continuous dividend yield, with
a continuously compounded rate; out-of-the-money calls and puts (relative to the forward
S e^((r-d)T)) priced with tavrix.black_scholes_merton from a skewed smile and rounded to a
tick of 0.01, as premiums paid today are quoted. tavrix.implied_black_scholes_merton_volatility
recovers the smile from the premiums as they are (no forward, no discount factor formed by
hand), and the Greeks in spot terms (delta, gamma, vega, theta per year, rho and dividend
rho) are columns of the same DataFrame. Prints the at-the-money row of each expiry and how
close the recovered smile is; --picture draws the smile and the Greeks with matplotlib;
--dask computes the Greeks again from a Dask dataframe of the chain and checks they are
the same bits.
"""
import argparse

import numpy as np
import pandas as pd

import tavrix

TICK = 0.01


def smile(log_moneyness, expiry):
    """The volatility the chain is priced from: a skew that flattens with expiry."""
    k = log_moneyness / np.sqrt(expiry)
    return 0.21 - 0.07 * k + 0.04 * k * k / (1.0 + 0.5 * np.abs(k))


def option_chain(spot, rate, dividend_yield):
    expiries = np.array([0.1, 0.25, 0.75, 2.0])
    strikes = np.round(spot * np.exp(np.linspace(-0.5, 0.4, 41)), 1)
    chain = pd.MultiIndex.from_product([expiries, strikes], names=["expiry", "strike"]).to_frame(index=False)
    chain["spot"], chain["rate"], chain["dividend_yield"] = spot, rate, dividend_yield
    forward = spot * np.exp((rate - dividend_yield) * chain.expiry)
    chain["kind"] = np.where(chain.strike >= forward, 1.0, -1.0)  # out of the money against the forward
    chain["true_volatility"] = smile(np.log(chain.strike / forward), chain.expiry)
    exact = tavrix.black_scholes_merton(chain.spot, chain.strike, chain.true_volatility, chain.expiry, chain.rate,
                                        chain.dividend_yield, chain.kind)
    chain["premium"] = np.round(exact / TICK) * TICK
    return chain


def with_smile_and_greeks(chain):
    """The same lines serve a pandas DataFrame and a Dask dataframe."""
    volatility = tavrix.implied_black_scholes_merton_volatility(chain.premium, chain.spot, chain.strike, chain.expiry,
                                                                chain.rate, chain.dividend_yield, chain.kind)
    chain = chain.assign(implied_volatility=tavrix.sentinels_to_nan(volatility, intrinsic=True))
    arguments = (chain.spot, chain.strike, chain.implied_volatility, chain.expiry, chain.rate, chain.dividend_yield,
                 chain.kind)
    # (a quote without a volatility, NaN, gives NaN Greeks; see main for numpy's warning of them)
    return chain.assign(delta=tavrix.black_scholes_merton_delta(*arguments),
                        gamma=tavrix.black_scholes_merton_gamma(*arguments),
                        vega=tavrix.black_scholes_merton_vega(*arguments),
                        theta=tavrix.black_scholes_merton_theta(*arguments),
                        rho=tavrix.black_scholes_merton_rho(*arguments),
                        dividend_rho=tavrix.black_scholes_merton_dividend_rho(*arguments))


def plot(chain, path):
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt
    figure, (top, bottom) = plt.subplots(2, 1, figsize=(9, 8), dpi=100)
    colours = plt.cm.viridis(np.linspace(0.0, 0.85, chain.expiry.nunique()))
    for colour, (expiry, quotes) in zip(colours, chain.groupby("expiry")):
        top.plot(quotes.strike, quotes.true_volatility, color=colour, linewidth=1.0, alpha=0.6)
        top.plot(quotes.strike, quotes.implied_volatility, "o", color=colour, markersize=3.5, label=f"T = {expiry:g}")
        bottom.plot(quotes.strike, quotes.delta, color=colour, label=f"delta, T = {expiry:g}")
    top.set_ylabel("implied Black-Scholes-Merton volatility")
    top.set_title("Smile recovered from premiums rounded to 0.01 (lines: the smile they were made from)")
    bottom.set_xlabel("strike")
    bottom.set_ylabel("delta of the quoted option")
    for axes in (top, bottom):
        axes.grid(True, alpha=0.3)
        axes.legend(fontsize=8)
    figure.tight_layout()
    figure.savefig(path)
    plt.close(figure)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--spot", type=float, default=100.0)
    parser.add_argument("--rate", type=float, default=0.04, help="continuously compounded rate per year")
    parser.add_argument("--dividend-yield", type=float, default=0.015, help="continuous dividend yield per year")
    parser.add_argument("--picture", help="write the smile and the deltas to this PNG")
    parser.add_argument("--dask", action="store_true", help="compute the Greeks again on a Dask dataframe")
    options = parser.parse_args()

    with np.errstate(invalid="ignore"):  # the NaN volatilities of quotes at their intrinsic value
        chain = with_smile_and_greeks(option_chain(options.spot, options.rate, options.dividend_yield))
    pd.set_option("display.width", 160)
    columns = ["expiry", "strike", "kind", "premium", "implied_volatility", "delta", "gamma", "vega", "theta", "rho",
               "dividend_rho"]
    at_the_money = chain.loc[(chain.strike - options.spot).abs().groupby(chain.expiry).idxmin(), columns]
    print(at_the_money.to_string(index=False, float_format=lambda v: f"{v:.6g}"))
    inside = chain.implied_volatility.notna()
    difference = (chain.implied_volatility[inside] / chain.true_volatility[inside] - 1).abs()
    print(f"{len(chain)} quotes from spot {options.spot:g}, rate {options.rate:g}, dividend yield "
          f"{options.dividend_yield:g}: {inside.sum()} with a volatility, relative difference from the smile "
          f"median {difference.median():.1e}, worst {difference.max():.1e} (the tick's rounding)")
    if options.dask:
        import dask.dataframe as dd
        with np.errstate(invalid="ignore"):  # computed in this thread, under this state
            frame = with_smile_and_greeks(dd.from_pandas(chain[chain.columns[:9]], npartitions=4)).compute(
                scheduler="synchronous")
        same = all(np.array_equal(frame[c].to_numpy().view(np.uint64), chain[c].to_numpy().view(np.uint64))
                   for c in columns[4:])
        print(f"the Greeks from a Dask dataframe of 4 partitions are the same bits: {same}")
    if options.picture:
        plot(chain, options.picture)
        print(f"wrote {options.picture}")


if __name__ == "__main__":
    main()
