#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Implied volatilities of a Dask dataframe of generated option quotes on a
dask.distributed cluster, checked against the in-process ufunc.

    python examples/python_dask_cluster.py [--quotes 1000000] [--workers 2]
    python examples/python_dask_cluster.py --scheduler tcp://scheduler:8786

Without --scheduler it starts a LocalCluster of --workers worker processes on this
machine's loopback interface (127.0.0.1) only. With --scheduler it connects to a
running cluster instead; tavrix must be installed in every worker's Python. The code
that computes is the same in both cases: a ufunc on dataframe columns.
"""
import argparse
import time

import dask.dataframe as dd
import numpy as np
import pandas as pd
from distributed import Client, LocalCluster

import tavrix


def generated_quotes(n, seed=2026):
    """n option quotes: forwards, strikes, expiries and kinds at random, priced from
    volatilities at random with tavrix.black."""
    rng = np.random.default_rng(seed)
    quotes = pd.DataFrame({
        "forward": 100.0 * np.exp(rng.uniform(-0.2, 0.2, n)),
        "strike": 100.0 * np.exp(rng.uniform(-1.5, 1.5, n)),
        "volatility": rng.uniform(0.05, 1.5, n),
        "expiry": rng.uniform(0.02, 10.0, n),
        "kind": rng.choice([-1.0, 1.0], n),
    })
    quotes["price"] = tavrix.black(quotes.forward, quotes.strike, quotes.volatility, quotes.expiry, quotes.kind)
    return quotes


def implied_volatilities(frame):
    """The same line for a pandas DataFrame and a Dask dataframe."""
    return tavrix.implied_black_volatility(frame.price, frame.forward, frame.strike, frame.expiry, frame.kind)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--quotes", type=int, default=1_000_000)
    parser.add_argument("--workers", type=int, default=2, help="worker processes of the local cluster")
    parser.add_argument("--partitions", type=int, default=16)
    parser.add_argument("--scheduler", help="address of a running scheduler instead of a local cluster")
    options = parser.parse_args()

    quotes = generated_quotes(options.quotes)
    start = time.perf_counter()
    expected = implied_volatilities(quotes)
    in_process = time.perf_counter() - start

    if options.scheduler:
        cluster, client = None, Client(options.scheduler)
    else:
        cluster = LocalCluster(n_workers=options.workers, threads_per_worker=1, processes=True, host="127.0.0.1",
                               dashboard_address=None)
        client = Client(cluster)
    try:
        frame = dd.from_pandas(quotes, npartitions=options.partitions)
        start = time.perf_counter()
        result = implied_volatilities(frame).compute()
        distributed = time.perf_counter() - start
        workers = len(client.scheduler_info()["workers"])
    finally:
        client.close()
        if cluster is not None:
            cluster.close()

    identical = bool((result.to_numpy().view(np.uint64) == expected.to_numpy().view(np.uint64)).all())
    recovered = np.abs(tavrix.sentinels_to_nan(result) / quotes.volatility - 1)
    print(f"{len(result)} quotes in {options.partitions} partitions on {workers} workers: {distributed:.2f} s "
          f"(in process: {in_process:.2f} s, which includes no transfer); identical to the in-process ufunc: "
          f"{identical}; within 1e-12 of the volatility priced: {100 * (recovered <= 1e-12).mean():.2f} % "
          f"(the others are quotes whose price hardly moves with the volatility)")
    return 0 if identical else 1


if __name__ == "__main__":
    raise SystemExit(main())
