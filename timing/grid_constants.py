#!/usr/bin/env python3
"""Prints the constants of the test grid (test_grid.cpp) as hex-float literals.

The lower half of the grid starts at the normalised price e^-L with L the double
nearest 1021*ln(2) = -ln(2^-1021), so that the first price lies just below
2^-1021, twice the smallest normal double. Run:  python3 timing/grid_constants.py
"""
import mpmath

mpmath.mp.prec = 256
minus_log_beta_min = mpmath.mpf(1021) * mpmath.log(2)
nearest = float(minus_log_beta_min)  # mpmath rounds to the nearest double
assert nearest == 707.7032713517042, nearest
assert mpmath.exp(-mpmath.mpf(nearest)) < mpmath.mpf(2) ** -1021
print(f"minus_log_beta_min = {nearest.hex()}  // {nearest!r}, the double nearest 1021*ln(2) = {mpmath.nstr(minus_log_beta_min, 30)}")
print(f"beta_min = {(2.0 ** -1021).hex()}  // 2^-1021 = {2.0 ** -1021!r}")
