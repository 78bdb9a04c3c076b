// SPDX-License-Identifier: MIT
// Initial guess of the implied-volatility solver (implied_volatility.cpp): for the
// out-of-the-money normalised call at x <= 0 and a price 0 < beta < e^(x/2) (with its
// distance below the maximum c_beta = e^(x/2) - beta), a total volatility s close enough
// to the root of b(x, s) = beta that one Householder step, or two or three beyond the
// tables, reach full accuracy.
//
// Method. The price and its distance below the maximum are functions of
// w = s/2 - |x|/s and s_c = sqrt(2|x|) alone,
//   (e^(x/2) - b) e^(-x/2) = Phibar(w) + e^(s_c^2/2) Phibar(sqrt(w^2 + s_c^2)),
// so the root is interpolated (cubic, in both directions) in tables over a function of
// the price and one of s_c: above half the maximum over the distance below it
// (upper_guess), below it over the price, in three bands of s_c (lower_guess): from 1/2
// on, from 1e-3 to 1/2, and below 1e-3 one-dimensional tables of two limits of the price
// (lower_guess_s_c_below_milli). The tables are tavrix/generated/guess_tables.h, written
// by tavrix/generators/guess_tables.py.
// Beyond the tables (prices below 1e-326 e^(x/2) for s_c >= 1e-3) a model (initial_guess):
// below the inflection point ln(b/b_c) = -(|x|/4)(1/v^2 - 1) + kappa ln v, v = s/s_c,
// which has the right leading term in the tail and the right slope at s_c; between s_c
// and half the maximum the tangent at s_c (exact to second order there, since b'' = 0);
// above, Newton on ln(e^(x/2) - b) for the price with the Mills ratio replaced by
// 2/(w + sqrt(w^2 + 8/pi)) (within 6%). That guess is within about 40% everywhere and
// within a few percent in the tails.
//
// Domain: x <= 0 (the money, s_c = 0, included), 0 < beta < e^(x/2); each function states
// its own precondition. Special cases: the table guesses are NaN beyond their tables, and
// the caller then takes initial_guess (the models).
//
// Measured error: per table in the header of tavrix/generated/guess_tables.h, which
// `python3 tavrix/generators/generate.py --write guess_tables` writes and
// `python3 tavrix/generators/guess_tables.py --measure` measures again; of the solver
// that starts from it, `build/bin/tavrix_accuracy_report`.
//
// Everything here has internal linkage (an unnamed namespace) and is included by the
// solver's file alone: the table guesses are inlined into its common path. The vector form
// (implied_volatility_lanes.h) follows upper_guess, lower_guess, lower_guess_s_c_below_milli
// and interpolated, and elementary_functions.h's log_coarse and exp_coarse, step for step
// on lanes: a change here changes it too.
#ifndef TAVRIX_INITIAL_GUESS_H
#define TAVRIX_INITIAL_GUESS_H

#include <algorithm>
#include <cassert>
#include <cfloat>
#include <cmath>
#include <cstring>

#include "elementary_functions.h"
#include "generated/guess_tables.h"
#include "generated/mathematical_constants.h"
#include "mills_ratio.h"
#include "normalised_black.h"

namespace tavrix {
namespace {

// The price and its derivatives at the inflection point s_c = sqrt(2|x|), where
// h = -t, t^2 = |x|/2: b' = e^(x/2)/sqrt(2 pi) and
//   b = e^(x/2) (1/2 - R(s_c)/sqrt(2 pi)) = e^(x/2) (sqrt(pi/2) - R(s_c))/sqrt(2 pi),
// accurate to a few ulps where s_c >= 1. Below, the difference cancels by about
// 1/s_c, leaving 30 bits or more down to s_c = 2^-13, and below that the first two
// terms of the expansion in s_c, b = s_c/sqrt(2 pi) - s_c^2/4 + O(s_c^3), are as
// good: far more than the initial guess needs, for a Mills ratio instead of a
// price evaluation.
// assumes s_c = sqrt(2|x|) >= 0, 0 < maximum = e^(x/2) <= 1.
[[gnu::noinline]] otm_call inflection_point(double s_c, double maximum) {
  assert(s_c >= 0 && maximum > 0 && maximum <= 1);
  if (!(s_c > 0)) return otm_call{0, 1, one_over_sqrt_two_pi, 1};
  const double vega = one_over_sqrt_two_pi * maximum;
  const double price = s_c >= 1        ? maximum * (0.5 - one_over_sqrt_two_pi * mills_ratio(s_c))
                       : s_c >= 0x1p-13 ? vega * (sqrt_half_pi - mills_ratio(s_c))
                                        : s_c * (one_over_sqrt_two_pi - 0.25 * s_c);
  return {price, maximum - price, vega, s_c * vega / price};
}

// Two doubles in one SSE register (a GCC and Clang vector type): the tables are
// interpolated two columns at a time.
typedef double double_pair __attribute__((vector_size(16)));

// A constant as a double or as a pair of it (a vector constant: one load, where a
// scalar would need a load and a broadcast).
template <typename number>
number constant(double value);
template <>
double constant<double>(double value) { return value; }
template <>
double_pair constant<double_pair>(double value) { return double_pair{value, value}; }

// The weights of the cubic through the nodes 0, 1, 2, 3 at position f:
// -(f-1)(f-2)(f-3)/6, f(f-2)(f-3)/2, -f(f-1)(f-3)/2, f(f-1)(f-2)/6, without a division;
// for a double, or lane by lane for a pair of them (the row's and the column's).
// assumes 0 <= f <= 3 (up to 1e-9).
template <typename number>
void lagrange_weights(number f, number (&weight)[4]) {
  const number f1 = f - constant<number>(1), f2 = f - constant<number>(2), f3 = f - constant<number>(3);
  const number outer = f * f1, inner = f2 * f3;
  weight[0] = constant<number>(-one_sixth) * (f1 * inner);
  weight[1] = constant<number>(0.5) * (f * inner);
  weight[2] = constant<number>(-0.5) * (outer * f3);
  weight[3] = constant<number>(one_sixth) * (outer * f2);
}

double_pair load_pair(const double* two) {
  double_pair pair;
  std::memcpy(&pair, two, sizeof pair);
  return pair;
}

// A table of tavrix/generated/guess_tables.h (whose script says how they are made) interpolated
// at (row, column) positions in units of its rows and columns: cubic in both
// directions, on the 4 x 4 nodes around the point, shifted inwards at the edges; the
// four rows are combined first, two columns at a time, then the four columns.
// assumes 0 <= row_position <= rows - 1, 0 <= column_position <= columns - 1, each up to
// the rounding of the coordinates (1e-9 of a row or column: a hair of extrapolation).
template <int rows, int columns>
double interpolated(const double (&table)[rows][columns], double row_position, double column_position) {
  assert(row_position >= -1e-9 && row_position <= rows - 1 + 1e-9);
  assert(column_position >= -1e-9 && column_position <= columns - 1 + 1e-9);
  const int row = std::min(std::max(static_cast<int>(row_position) - 1, 0), rows - 4);
  const int column = std::min(std::max(static_cast<int>(column_position) - 1, 0), columns - 4);
  double_pair weight[4];  // (row weight, column weight) of node k
  lagrange_weights(double_pair{row_position - row, column_position - column}, weight);
  const double* nodes = table[row] + column;
  double_pair first_columns = double_pair{weight[0][0], weight[0][0]} * load_pair(nodes);
  double_pair last_columns = double_pair{weight[0][0], weight[0][0]} * load_pair(nodes + 2);
  for (int i = 1; i < 4; ++i) {
    nodes += columns;
    const double_pair row_weight = {weight[i][0], weight[i][0]};
    first_columns += row_weight * load_pair(nodes);
    last_columns += row_weight * load_pair(nodes + 2);
  }
  const double_pair sum = first_columns * double_pair{weight[0][1], weight[1][1]} +
                          last_columns * double_pair{weight[2][1], weight[3][1]};
  return sum[0] + sum[1];
}

// A one-dimensional table of tavrix/generated/guess_tables.h interpolated at a position in units
// of its nodes: cubic, on the 4 nodes around the point, shifted inwards at the edges.
// assumes 0 <= position <= nodes - 1 (up to 1e-9 of a node, as above).
template <int nodes>
double interpolated(const double (&table)[nodes], double position) {
  assert(position >= -1e-9 && position <= nodes - 1 + 1e-9);
  const int node = std::min(std::max(static_cast<int>(position) - 1, 0), nodes - 4);
  double weight[4];
  lagrange_weights(position - node, weight);
  const double* values = table + node;
  return (weight[0] * values[0] + weight[1] * values[1]) + (weight[2] * values[2] + weight[3] * values[3]);
}

// Initial guess above half the maximum from the table of s (1 - A) = 2s/(s_c + 2) over
// v = sqrt(-ln(c_beta e^(-x/2))) and A = s_c/(s_c + 2) (its measured error is stated in
// tavrix/generated/guess_tables.h), close enough that one step reaches full accuracy.
// NaN beyond the table.
// assumes x <= 0, s_c = sqrt(2|x|), 0 < c_beta <= e^(x/2).
double upper_guess(double x, double s_c, double c_beta) {
  assert(x <= 0 && s_c >= 0 && c_beta > 0);
  const double v = std::sqrt(0.5 * x - tavrix::log_coarse(c_beta));  // -ln(c_beta e^(-x/2))
  if (!(v >= upper_row_first && v <= upper_row_last)) return NAN;
  const double column_position = (s_c / (s_c + guess_table_scale) - upper_column_first) * upper_columns_per_unit;
  const double row_position = (v - upper_row_first) * upper_rows_per_unit;
  return interpolated(upper_table, row_position, column_position) * (1 + 0.5 * s_c);
}

// Initial guess below half the maximum for s_c < 1e-3 from the two limits of the price
// there (see the script): below beta = 2^-9 the scale-free one, b = s psi(|x|/s)
// (1 + O(s^2)), whose root is a function of rho = ln(beta/(2|x|)) alone (and
// s = sqrt(2 pi) (beta + |x|/2) beyond rho = 20, at x = 0 too); above it the one at
// x = 0, b = 2 Phi(s/2) - 1 - |x|/2 + O(x^2/s). The errors of both limits and of their
// interpolation are stated in tavrix/generated/guess_tables.h.
// assumes -5e-7 <= x <= 0, 0 < beta <= 0.5078.
[[gnu::noinline]] double lower_guess_s_c_below_milli(double x, double beta) {
  assert(x <= 0 && x >= -5e-7 && beta > 0 && beta <= lower_body_s_c_below_milli_last);
  const double two_abs_x = -2 * x;  // s_c^2
  if (beta >= guess_below_milli_body_min) {
    const double y = beta - 0.5 * x;
    return y * interpolated(lower_body_s_c_below_milli_table,
                            (y - lower_body_s_c_below_milli_first) * lower_body_s_c_below_milli_nodes_per_unit);
  }
  if (!(beta < guess_below_milli_ratio_max * two_abs_x)) return sqrt_two_pi * (beta - 0.5 * x);
  const double rho = tavrix::log_coarse(beta / two_abs_x);
  if (rho >= lower_near_s_c_below_milli_first)
    return beta * interpolated(lower_near_s_c_below_milli_table,
                               (rho - lower_near_s_c_below_milli_first) * lower_near_s_c_below_milli_nodes_per_unit);
  const double q = std::sqrt(-rho);
  if (!(q <= lower_deep_s_c_below_milli_last)) return NAN;
  return interpolated(lower_deep_s_c_below_milli_table,
                      (q - lower_deep_s_c_below_milli_first) * lower_deep_s_c_below_milli_nodes_per_unit) *
         (two_abs_x / q);
}

// Initial guess below half the maximum from the tables over mu = -ln(2 beta e^(-x/2)):
// for s_c >= 1/2 of A s_c/s over sqrt(mu) and A = s_c/(s_c + 2); for 1e-3 <= s_c < 1/2
// over ln s_c, of ln s over sqrt(mu + 1) up to mu = 36 and of s_c^2/s over
// sqrt(mu + 2 ln s_c + 30) beyond; below s_c = 1e-3 see lower_guess_s_c_below_milli.
// Their measured errors are stated in tavrix/generated/guess_tables.h. NaN beyond the
// tables (prices below 1e-326 e^(x/2)).
// assumes x <= 0, s_c = sqrt(2|x|), 0 < beta <= e^(x/2)/2.
double lower_guess(double x, double s_c, double beta) {
  assert(x <= 0 && s_c >= 0 && beta > 0);
  const double level = 0.5 * x - tavrix::log_coarse(2 * beta);  // -ln(2 beta e^(-x/2))
  const double mu = level > 0 ? level : 0.0;
  if (s_c >= guess_s_c_half) {
    const double A = s_c / (s_c + guess_table_scale);
    const double column_position = (A - lower_near_s_c_from_half_column_first) * lower_near_s_c_from_half_columns_per_unit;
    const double v = std::sqrt(mu);
    if (v <= lower_near_s_c_from_half_row_last)
      return (A * s_c) / interpolated(lower_near_s_c_from_half_table,
                                      (v - lower_near_s_c_from_half_row_first) * lower_near_s_c_from_half_rows_per_unit,
                                      column_position);
    if (!(v <= lower_deep_s_c_from_half_row_last)) return NAN;
    return (A * s_c) / interpolated(lower_deep_s_c_from_half_table,
                                    (v - lower_deep_s_c_from_half_row_first) * lower_deep_s_c_from_half_rows_per_unit,
                                    column_position);
  }
  if (!(s_c >= guess_s_c_milli)) return lower_guess_s_c_below_milli(x, beta);
  const double log_s_c = tavrix::log_coarse(s_c);
  const double column_position =
      (log_s_c - lower_near_s_c_milli_to_half_column_first) * lower_near_s_c_milli_to_half_columns_per_unit;
  if (mu <= guess_milli_to_half_near_mu_max) {
    const double r = std::sqrt(mu + 1);
    return tavrix::exp_coarse(interpolated(
        lower_near_s_c_milli_to_half_table,
        (r - lower_near_s_c_milli_to_half_row_first) * lower_near_s_c_milli_to_half_rows_per_unit, column_position));
  }
  // Deep in the tail s/s_c^2 is nearly a function of mu + 2 ln s_c alone.
  const double shifted = std::sqrt(mu + 2 * log_s_c + guess_milli_to_half_deep_shift);
  if (!(shifted <= lower_deep_s_c_milli_to_half_row_last)) return NAN;
  const double row_position =
      (shifted - lower_deep_s_c_milli_to_half_row_first) * lower_deep_s_c_milli_to_half_rows_per_unit;
  return (s_c * s_c) / interpolated(lower_deep_s_c_milli_to_half_table, row_position, column_position);
}

// The guesses beyond the tables (prices below 1e-326 e^(x/2) for s_c >= 1e-3), from three
// models of the price around the inflection point s_c, whose price b_c, vega and accuracy
// factor f_c are at hand (inflection_point).

// Below the inflection point, the tail's law matched at s_c:
//   ln(b/b_c) = -(|x|/4)(1/v^2 - 1) + kappa ln v,  v = s/s_c,  kappa = f_c - |x|/2,
// which has the right leading term in the tail and the right slope (f_c) at v = 1.
// Within a few percent in the tail. From level = ln(beta/b_c) (formed by the caller, also for
// a beta below the normal range). assumes x < 0, s_c = sqrt(2|x|), level < 0.
double guess_from_the_tail_law_at_level(double x, double level, double s_c, const otm_call& centre) {
  assert(x < 0 && level < 0);
  const double f_c = centre.accuracy_factor;
  const double kappa = f_c - 0.5 * std::fabs(x);
  // Leading order (|x|/4)(1/v^2 - 1) = -level, then Newton on the concave, increasing model,
  // which approaches the root from below.
  // Each term alone bounds the root from above: start from the nearer bound.
  double l = -0.5 * tavrix::log1p(-4 * level / std::fabs(x));  // ln v
  if (kappa > 0) l = std::fmax(l, level / kappa);
  // Newton on the model stops once its step is below 2^-12 (in ln v): the model
  // itself is only good to about 1%.
  for (int i = 0; i < 4; ++i) {
    if (!(l > -354)) break;  // e^(-2l) would overflow: s is below s_c e^-354, the model's leading term alone
    const double e = tavrix::exp(-2 * l);
    const double model = -0.25 * std::fabs(x) * (e - 1) + kappa * l - level;
    const double slope = 0.5 * std::fabs(x) * e + kappa;
    const double correction = model / slope;
    l -= correction;
    if (std::fabs(correction) < 0x1p-12) break;
  }
  return s_c * tavrix::exp(l);
}

// The same at beta. assumes x < 0, s_c = sqrt(2|x|), 0 < beta < b_c.
double guess_from_the_tail_law(double x, double beta, double s_c, const otm_call& centre) {
  assert(x < 0 && beta > 0 && beta < centre.price);
  return guess_from_the_tail_law_at_level(x, tavrix::log(beta / centre.price), s_c, centre);
}

// Between the inflection point and half the maximum, the tangent at s_c, exact to second
// order there since b'' = 0. assumes s_c = sqrt(2|x|), 0 < beta, centre the values at s_c.
double guess_from_the_inflection_tangent(double beta, double s_c, const otm_call& centre) {
  assert(s_c >= 0 && beta > 0 && centre.vega > 0);
  return s_c + (beta - centre.price) / centre.vega;
}

// Above half the maximum: Newton on ln c(s) = ln c_beta for the model of the distance
// below the maximum c(s) = b'(s) [A(t - z) + A(t + z)], the Mills ratio replaced by
// A(w) = 2/(w + sqrt(w^2 + 8/pi)) (within 6% of it, A'(w) = -A(w)/sqrt(w^2 + 8/pi)). ln c is
// concave in s, so the iterates approach the root from above after the first step from
// the tangent at s_c (a lower bound).
// assumes x <= 0, 0 < c_beta, tangent = the guess from the inflection tangent > 0.
double guess_from_the_approximate_mills_ratio(double x, double c_beta, double tangent) {
  assert(x <= 0 && c_beta > 0 && tangent > 0);
  const double abs_x = std::fabs(x);
  const double log_c_beta = tavrix::log(c_beta);
  double s = tangent;
  for (int i = 0; i < 3; ++i) {
    const double z = abs_x / s;
    const double t = 0.5 * s;
    const double w1 = t - z, w2 = t + z;
    const double q1 = std::sqrt(w1 * w1 + eight_over_pi), q2 = std::sqrt(w2 * w2 + eight_over_pi);
    const double a1 = 2 / (w1 + q1), a2 = 2 / (w2 + q2);
    const double model = -0.5 * (z * z + t * t) + log_one_over_sqrt_two_pi + tavrix::log(a1 + a2) - log_c_beta;
    const double slope = (z * z - t * t) / s - (a1 / q1 * (0.5 + z / s) + a2 / q2 * (0.5 - z / s)) / (a1 + a2);
    const double next = s - model / slope;
    s = next > tangent ? next : 0.5 * (s + tangent);
  }
  return s;
}

// Initial guess of the out-of-the-money solver beyond the tables: the model of its side
// of s_c and of half the maximum. That guess is within about 40% everywhere and within a
// few percent in the tails; two steps, at most three, reach full accuracy from it.
// assumes x <= 0, 0 < beta < e^(x/2), c_beta = e^(x/2) - beta.
[[gnu::noinline]] double initial_guess(double x, double beta, double c_beta, bool lower, double s_c, const otm_call& centre) {
  assert(x <= 0 && beta > 0 && c_beta > 0);
  if (lower && beta < centre.price) return guess_from_the_tail_law(x, beta, s_c, centre);
  const double tangent = guess_from_the_inflection_tangent(beta, s_c, centre);
  if (lower) return tangent;
  return guess_from_the_approximate_mills_ratio(x, c_beta, tangent);
}

}  // namespace
}  // namespace tavrix

#endif  // TAVRIX_INITIAL_GUESS_H
