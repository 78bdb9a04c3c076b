# SPDX-License-Identifier: MIT
"""Implied volatilities of a Dask dataframe of 10^6 generated quotes on a
dask.distributed LocalCluster of two worker processes, on the loopback interface
only: identical to the in-process ufunc."""
import numpy as np
import pandas as pd
import pytest

import tavrix
from conftest import bits

distributed = pytest.importorskip("distributed")
dd = pytest.importorskip("dask.dataframe")

QUOTES = 1_000_000


def generated_quotes(n=QUOTES, seed=11):
    rng = np.random.default_rng(seed)
    frame = pd.DataFrame({
        "forward": 100.0 * np.exp(rng.uniform(-0.2, 0.2, n)),
        "strike": 100.0 * np.exp(rng.uniform(-1.5, 1.5, n)),
        "expiry": rng.uniform(0.02, 10.0, n),
        "kind": rng.choice([-1.0, 1.0], n),
    })
    frame["price"] = tavrix.black(frame.forward, frame.strike, pd.Series(rng.uniform(0.05, 1.5, n)),
                                  frame.expiry, frame.kind)
    return frame


def test_local_cluster_of_two_processes():
    quotes = generated_quotes()
    expected = tavrix.implied_black_volatility(quotes.price, quotes.forward, quotes.strike, quotes.expiry,
                                               quotes.kind)
    with distributed.LocalCluster(n_workers=2, threads_per_worker=2, processes=True, host="127.0.0.1",
                                  dashboard_address=None, worker_dashboard_address=None) as cluster, \
            distributed.Client(cluster) as client:
        assert len(client.scheduler_info()["workers"]) == 2
        assert all(address.startswith("tcp://127.0.0.1:") for address in client.scheduler_info()["workers"])
        frame = dd.from_pandas(quotes, npartitions=16)
        volatility = tavrix.implied_black_volatility(frame.price, frame.forward, frame.strike, frame.expiry,
                                                     frame.kind)
        result = volatility.compute()
        # The work ran in the worker processes, each with its own copy of the library.
        directories = client.run(tavrix.dll_directory)
        assert len(directories) == 2 and set(directories.values()) == {tavrix.dll_directory()}
    assert len(result) == QUOTES
    assert (result.index == quotes.index).all()
    assert (bits(result.to_numpy()) == bits(expected.to_numpy())).all()


def test_the_cluster_example_runs(tmp_path):
    import os
    import subprocess
    import sys
    root = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    run = subprocess.run([sys.executable, os.path.join(root, "examples", "python_dask_cluster.py"), "--quotes",
                          "50000", "--partitions", "4"], capture_output=True, text=True, cwd=tmp_path, timeout=120)
    assert run.returncode == 0, run.stdout + run.stderr
    assert "50000 quotes in 4 partitions on 2 workers" in run.stdout and "identical to the in-process ufunc: True" \
        in run.stdout
