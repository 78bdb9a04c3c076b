// SPDX-License-Identifier: MIT
// Accuracy checks of the Greeks of Black's formula and of the normal model against the
// reference tables made by generate_greeks_reference.py: one check of one operation at
// one row, with the bound it is held to. Shared by the tests and tavrix_accuracy_report.
#ifndef TAVRIX_TESTS_GREEKS_GREEKS_CHECKS_H
#define TAVRIX_TESTS_GREEKS_GREEKS_CHECKS_H

#include <string>
#include <vector>

#include "accuracy_checks.h"

namespace greeks {

// One row of greeks_reference.txt or normal_reference.txt: operation at (F, K, sigma, T, q)
// with the exact value v (1 + v_rel) and its condition number kappa; for
// ImpliedNormalVolatility the price inverted and v the exact volatility of that price.
struct row {
  std::string region, operation;
  double q, F, K, sigma, T, v, v_rel, kappa, price;
};

// The tables from a directory; an unreadable or malformed file throws std::runtime_error.
std::vector<row> read_rows(const std::string& directory);
// The directory of the committed tables, fixed at build time.
std::string reference_directory();

// The operations, in the order the tests and the report use, and the regions.
const char* const operations[] = {"BlackDelta", "BlackGamma",    "BlackVega",
                                  "BlackVanna", "BlackVolga",    "BlackTheta",
                                  "Bachelier",  "BachelierVega", "ImpliedNormalVolatility"};
const char* const regions[] = {"money",    "tails",     "near_max",      "tiny_s",      "huge_s",
                               "wide",     "huge_difference", "negative", "underflow", "small_forward",
                               "subnormal_s", "tiny"};

// The relative error bound of the operation in units of eps, for condition number kappa:
// (c + kappa) for the Greeks and prices, c (1 + kappa) for ImpliedNormalVolatility.
double bound_in_eps(const std::string& operation, double kappa);
// A text stating the bound, for listings.
const char* bound_text(const std::string& operation);

// The check of the row's operation under the mode (the error is evaluated outside it).
// Rows of region underflow: 0 <= result/sign(exact) <= 2^-1021 (error 0 or +inf). With
// flush-to-zero and denormals-are-zero a row with a subnormal input is not checked (the
// processor reads that input as 0).
reference::check_result check(const row& r, reference::float_mode mode);

}  // namespace greeks

#endif
