// SPDX-License-Identifier: MIT
// Accuracy checks of the pricing library against the reference tables made by
// generate_reference.py: one check of one operation at one reference point,
// with the bound it is held to. Shared by the accuracy tests and the accuracy
// report program.
#ifndef TAVRIX_TESTS_REFERENCE_ACCURACY_CHECKS_H
#define TAVRIX_TESTS_REFERENCE_ACCURACY_CHECKS_H

#include <ostream>
#include <string>
#include <vector>

#include "float_mode.h"

namespace reference {

// The SSE floating-point modes every check runs under (tavrix/tests/support).
using test_support::float_mode;
using test_support::float_mode_name;
using test_support::float_mode_scope;
using test_support::float_modes;
using test_support::flushes_to_zero;
using test_support::float_mode_label;
using test_support::name_call;
using test_support::traps_exceptions;
using test_support::trapped_float_modes;
using test_support::untrapped;

// One row of normalised_black_reference.txt (see its header): the option of kind q
// at (x, s), its exact price b (1 + b_rel), accuracy factor f, and the distance
// d (1 + d_rel) of b from the nearer end of its range (kind 'L': the intrinsic
// value bound + bound_lo below; 'U': the maximum above; '-': not inverted).
struct normalised_point {
  std::string region;
  double q, x, s, b, b_rel, f;
  char kind;
  double bound, bound_lo, d, d_rel, f_d;
};

// One row of black_reference.txt: Black(F, K, sigma, T, q) = P (1 + P_rel) exactly,
// f and g = d ln P / d ln(F/K), and the distance D (1 + D_rel) of P from the
// nearer end of its range (the ends follow from F, K and q).
struct black_case {
  std::string region;
  double q, F, K, sigma, T, P, P_rel, f, g;
  char kind;
  double D, D_rel, f_d;
};

// One row of bounds_reference.txt: the correctly rounded ends of the normalised
// price range at x.
struct bounds_row {
  double x, exp_half_x, exp_minus_half_x, call_intrinsic, put_intrinsic;
};

// The tables from a directory; an unreadable or malformed file throws std::runtime_error.
std::vector<normalised_point> read_normalised_points(const std::string& directory);
std::vector<black_case> read_black_cases(const std::string& directory);
std::vector<bounds_row> read_bounds(const std::string& directory);
// The directory of the committed tables, fixed at build time.
std::string reference_directory();

// The regions of the tables, in the order the tables and the report use.
const char* const regions[] = {"deep_tail", "money", "middle", "near_max", "in_the_money", "underflow"};

// tav_rix refinement steps at which the inversion must be fully accurate.
constexpr int tav_rix_steps = 3;

enum class operation {
  normalised_black,
  black,
  tav_rix,
  implied_black_volatility,
  black_accuracy_factor,
  attainable_accuracy,
};
const operation operations[] = {operation::normalised_black, operation::black, operation::tav_rix,
                                operation::implied_black_volatility, operation::black_accuracy_factor,
                                operation::attainable_accuracy};
const char* operation_name(operation op);
// Whether the operation is checked on black_case rows (else on normalised_point rows).
bool uses_black_cases(operation op);

// The outcome of one check. error and tolerance are relative; a sentinel that
// must be returned exactly has tolerance 1 and error 0 (right) or +inf (wrong).
struct check_result {
  bool checked;        // false where the operation has no requirement at this point
  double error;
  double tolerance;
  std::string report;  // the point, the library's output, the exact value, error and tolerance
};
inline bool within_bound(const check_result& c) { return !c.checked || c.error <= c.tolerance; }
inline double units_of_bound(const check_result& c) { return c.error / c.tolerance; }

// The check of op at a point; the library runs under the mode, the error is
// evaluated with the default mode (it needs subnormal differences).
// steps: the tav_rix refinement steps.
check_result check_point(operation op, const normalised_point& point, float_mode mode, int steps = tav_rix_steps);
check_result check_case(operation op, const black_case& c, float_mode mode);

// The distance of the inverted price from the exact one, in ln s, where the
// library price p lies strictly inside the range. See accuracy_checks.cpp.
double inverse_log_change(double rho, double f_d, double h, double t);

}  // namespace reference

#endif
