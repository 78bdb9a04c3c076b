# SPDX-License-Identifier: MIT
"""Constants of the benchmark's test grid (timing/test_grid.cpp), computed with mpmath, in
tavrix/generated/test_grid_constants.h.

The lower half of the grid starts at the normalised price e^-L with L the double nearest
1021*ln(2) = -ln(2^-1021), so that the first price lies just below 2^-1021, twice the
smallest normal double; the file states how far L lies from 1021*ln(2) and where e^-L lies.

Usage (tavrix/generators/generate.py writes and checks the file):
    python3 tavrix/generators/generate.py --write test_grid_constants
    python3 tavrix/generators/generate.py --check test_grid_constants
"""
OUTPUT = "tavrix/generated/test_grid_constants.h"


def make():
    import mpmath
    from generated_file import include_guard, opening
    mpmath.mp.prec = 256
    minus_log_beta_min = mpmath.mpf(1021) * mpmath.log(2)
    nearest = float(minus_log_beta_min)  # mpmath rounds to the nearest double
    beta_min = 2.0 ** -1021
    first_price = mpmath.exp(-mpmath.mpf(nearest))
    # The grid needs e^-L below beta_min, so that the first price is not replaced by it.
    assert first_price < beta_min, first_price
    ulp = mpmath.mpf(2) ** (mpmath.floor(mpmath.log(nearest, 2)) - 52)
    guard = include_guard("test_grid_constants")
    lines = opening("test_grid_constants", "test_grid_constants.py", [
        "Constants of the benchmark's test grid (timing/test_grid.cpp).",
        "",
        f"Measured error: minus_log_beta_min lies {mpmath.nstr((nearest - minus_log_beta_min) / ulp, 2)} ulp from "
        f"1021 ln 2 = {mpmath.nstr(minus_log_beta_min, 20)};",
        f"e^-minus_log_beta_min = {mpmath.nstr(first_price / beta_min, 17)} beta_min, just below it.",
    ])
    lines += [
        f"#ifndef {guard}", f"#define {guard}", "", "namespace test_grid {", "",
        f"// The double nearest 1021 ln 2 = -ln(2^-1021) ({nearest!r}); e^-it lies",
        "// just below beta_min and is not replaced by it.",
        f"constexpr double minus_log_beta_min = {nearest.hex()};",
        "// 2^-1021, twice the smallest normal double: the bottom of the grid as the",
        "// header line shows it.",
        f"constexpr double beta_min = {beta_min.hex()};",
        "", "}  // namespace test_grid", "", "#endif", ""]
    return "\n".join(lines)
