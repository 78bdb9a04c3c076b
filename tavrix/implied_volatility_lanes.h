// SPDX-License-Identifier: MIT
// ImpliedBlackVolatility over lanes (lanes.h): the vector form of
// ImpliedBlackVolatilityArray for the points of practice, with the scalar export's bits.
//
// What it computes: sigma with Black(F, K, sigma, T, q) = price, by the method of
// implied_volatility.cpp, step for step: the time value and the distance below the
// maximum, each normalised by sqrt(F K); x = -|ln(F/K)|; the initial guess from the tables
// of initial_guess.h on the price's side of half the maximum (their cubic interpolation by
// gathers); then third-order Householder steps on ln(b/beta)
// below half the maximum, on ln(c/c_beta) above it (c = e^(x/2) - b), each from the
// kernel's price, distance below the maximum, vega and accuracy factor at the iterate
// (otm_call of normalised_black_lanes.h), until a step moves s by at most 2^-14 s or ten
// steps are made; sigma = s/sqrt(T). ImpliedBlackScholesMertonVolatility reduces to it
// (black_scholes_merton_inversion, one element at a time).
//
// Domain of the vector path: q not NaN, T normal, F and K finite from 2^-900 on with F/K
// normal, the price strictly between the intrinsic value and the maximum (there the
// scalar export's common path, and its general one for F or K from 2^100 on, form
// sqrt(F K) and ln(F/K) alike, from the product and the quotient where these are normal);
// a normalised time value of at least DBL_MIN and a distance below the maximum above
// 2^-960 (near the money, where both the time value and |x| lie below 2^-600, the solve
// at 2^400 or 2^800 times them, as the scalar code's); a guess from the tables (not the
// models beyond them); and at every iterate s > 2^-900, a point (x, s) of the kernel's
// wider path (on_the_price_path: there otm_call forms the price, the distance below the
// maximum, the vega and the accuracy factor as the solver's scalar kernel,
// normalised_otm_call, does), a price of at least DBL_MIN below half the maximum,
// a distance below the maximum of at least DBL_MIN and a nonzero vega above it (no
// upper_tail). The inputs are judged by their bits (lanes.h), the rest on numbers a lane
// of the path has formed. A lane that leaves the path at any point is computed whole by
// the scalar export, which gives the same bits by construction; the lanes are judged
// before each piece that the scalar code would take differently, so that no lane
// computes what its scalar call would not (no flag of its own), and every lane off the
// path, and every lane that has converged, carries a harmless point through the
// arithmetic.
//
// Regions: the lower and the upper side share the step (they differ in which of the
// kernel's numbers enter, chosen by masks); the kernel's own branches are masked as in
// normalised_black_lanes.h, and so are the guess's tables: each runs only where a lane of
// the vector needs it. The lanes are not put in the order of the kernel's branches at
// their guesses (the counting sort of normalised_black_lanes.h): measured on the realistic
// set of bench/compare.cpp with AVX-512, the sort cost more than it saved (2.09 against
// 2.21 times the speed of the scalar loop). Each lane iterates to its own convergence and
// then holds its value; from the tables' guess (off by a few parts in 10^5 at worst) that
// is the first step, so a vector rarely makes a second one.
//
// Error: that of the scalar export (tavrix/tests/reference); the bits are checked against it
// by tavrix/tests/arrays.
#ifndef TAVRIX_IMPLIED_VOLATILITY_LANES_H
#define TAVRIX_IMPLIED_VOLATILITY_LANES_H

#include <cfloat>
#include <cstddef>
#include <cstring>

#include "black_greeks_lanes.h"
#include "generated/guess_tables.h"
#include "generated/mathematical_constants.h"
#include "implied_volatility.h"
#include "normalised_black_lanes.h"
#include "tavrix.h"

namespace tavrix {
namespace {

#define TAVRIX_IMPLIED_LANES_INLINE inline __attribute__((always_inline))

// The solver's constants (implied_volatility.cpp: default_steps, iterate_max).
constexpr int lanes_default_steps = 10;
constexpr double lanes_iterate_max = 0x1p12;

// elementary::log_series on lanes: ln(1 + v) - v for |v| <= 1/128 (Estrin's pairs).
template <typename L>
TAVRIX_IMPLIED_LANES_INLINE real_of<L> log_series_on_lanes(real_of<L> v) {
  using namespace elementary;
  const double* c = log_coefficients;
  const real_of<L> v2 = v * v;
  const real_of<L> p01 = c[0] + v * c[1];
  const real_of<L> p23 = c[2] + v * c[3];
  const real_of<L> p45 = c[4] + v * c[5];
  const real_of<L> v4 = v2 * v2;
  const real_of<L> series = v2 * ((p01 + v2 * p23) + v4 * (p45 + v2 * c[6]));
  return series;
}

// tavrix::log1p (elementary_functions.h) on lanes, for |v| < 1/2 (its branches near 0:
// v itself below 2^-54, v + the series below 2^-8, the logarithm of 1 + v as a pair beyond).
template <typename L>
TAVRIX_IMPLIED_LANES_INLINE real_of<L> log1p_near_zero(real_of<L> v) {
  using namespace elementary;
  const real_of<L> av = magnitude<L>(v);
  const real_of<L> series = log_series_on_lanes<L>(v);
  real_of<L> result = select<L>(less<L>(av, splat<L>(0x1p-54)), v, v + series);
  const mask_of<L> wide = less_equal<L>(splat<L>(0x1p-8), av);
  if (L::any(wide)) {
    const lane_pair<L> y = two_sum<L>(splat<L>(1.0), select<L>(wide, v, splat<L>(0.25)));
    const lane_pair<L> parts = log_of_sum_parts_near_one<L>(y.hi, y.lo);
    result = select<L>(wide, parts.hi + parts.lo, result);
  }
  return result;
}

// log_ratio (implied_volatility.cpp) on lanes: ln(a/b), from log1p of (a - b)/b where
// |a - b| < b/2 (formed as (a - b)(1/b) where b > 2^-960, else as a/b - 1), else the
// logarithm of a/b. assumes a >= DBL_MIN, b >= DBL_MIN, inverse_b = 1/b rounded (where
// b > 2^-960), a/b normal.
template <typename L>
TAVRIX_IMPLIED_LANES_INLINE real_of<L> log_ratio_of(real_of<L> a, real_of<L> b, real_of<L> inverse_b) {
  const real_of<L> difference = a - b;
  const mask_of<L> near = less<L>(magnitude<L>(difference), 0.5 * b);
  const real_of<L> one = splat<L>(1.0);
  const mask_of<L> normal_b = less<L>(splat<L>(0x1p-960), b);
  real_of<L> relative = difference * inverse_b;
  if (!L::all(normal_b)) relative = select<L>(normal_b, relative, a / b - 1);
  real_of<L> result = log1p_near_zero<L>(select<L>(near, relative, splat<L>(0.0)));
  if (!L::all(near)) result = select<L>(near, result, log_of_normal<L>(select<L>(near, one, a / b)));
  return result;
}

// The state of a lane of the solver: the out-of-the-money call's x <= 0, its price beta
// and distance below the maximum c_beta (normalised), the target of the step's side
// (beta below half the maximum, c_beta above) with its reciprocal, e^(x/2), the iterate s,
// sqrt(T), and the masks of the side and of the path.
template <typename L>
struct lane_solver {
  real_of<L> x, beta, c_beta, inverse_target, maximum, s, root_T;
  mask_of<L> lower, path;
  mask_of<L> scaled_once, scaled_twice;  // solved at 2^400 or 2^800 times x and beta (see prepare_solver)
};

// A harmless point of the solver, for the lanes that are off the path or have converged:
// x = -1, s = 1, beta = 1/4, and e^(-1/2) and its distance above beta (rounded).
constexpr double harmless_maximum = 0x1.368b2fc6f960ap-1;
constexpr double harmless_c_beta = 0x1.6d165f8df2c14p-2;

// householder_step (implied_volatility.cpp) on the lanes of active, which hold points of
// the kernel's vector path with s > 2^-900 (the others a harmless point); ok is cleared
// where the scalar step would take a branch that this one does not (upper_tail, the price
// below the normal range, a logarithm's argument below it). The kernel's numbers of a lane
// that is not ok are replaced by the harmless point's before anything is formed from them.
template <typename L>
struct lane_step {
  real_of<L> step;
  mask_of<L> ok;
};
template <typename L>
TAVRIX_IMPLIED_LANES_INLINE lane_step<L> householder_step_on_lanes(real_of<L> x, real_of<L> s, real_of<L> beta,
                                                                  real_of<L> c_beta, real_of<L> inverse_target,
                                                                  real_of<L> maximum, mask_of<L> lower) {
  const lane_otm_call<L> value = otm_call<L>(x, s, maximum);
  const real_of<L> zero = splat<L>(0.0), one = splat<L>(1.0), quarter = splat<L>(0.25);
  // Below half the maximum the price must be normal (the scalar code takes ln b from
  // ln(s/f) + ln b' below), above it the distance below the maximum and the vega nonzero
  // (the scalar code takes upper_tail where either is not), and the distance normal too.
  const mask_of<L> ok = select_integer<L>(lower, less_equal<L>(splat<L>(DBL_MIN), value.price),
                                          less_equal<L>(splat<L>(DBL_MIN), value.complement) & less<L>(zero, value.vega));
  const real_of<L> price = select<L>(ok, value.price, quarter);
  const real_of<L> complement = select<L>(ok, value.complement, quarter);
  const real_of<L> vega = select<L>(ok, value.vega, quarter);
  const real_of<L> accuracy_factor = select<L>(ok, value.accuracy_factor, one);
  const real_of<L> s_ok = select<L>(ok, s, one), x_ok = select<L>(ok, x, splat<L>(-1.0));
  const real_of<L> beta_ok = select<L>(ok, beta, quarter), c_beta_ok = select<L>(ok, c_beta, quarter);
  const real_of<L> inverse_target_ok = select<L>(ok, inverse_target, splat<L>(4.0));
  const real_of<L> inverse_s = 1 / s_ok;
  const real_of<L> h = x_ok * inverse_s;
  const real_of<L> t = 0.5 * s_ok;
  // r = 1/(s g'): b/(s b') below, -c/(s b') above, each formed only on its side (the other
  // side's quotient may not be finite: c/b' overflows deep in the tail, and the factor of
  // a price far above the inflection point may flush to zero).
  const real_of<L> r = select<L>(lower, 1 / select<L>(lower, accuracy_factor, one),
                                 -(select<L>(lower, quarter, complement) / select<L>(lower, quarter, vega)) *
                                     select<L>(lower, one, inverse_s));
  const real_of<L> h_squared = h * h, t_squared = t * t;
  const real_of<L> curvature = h_squared - t_squared;
  const real_of<L> p = 1 - curvature * r;
  const real_of<L> q = p * (p + 1) - (3 * h_squared + t_squared) * (r * r);
  const real_of<L> g = log_ratio_of<L>(select<L>(lower, price, complement), select<L>(lower, beta_ok, c_beta_ok),
                                       inverse_target_ok);
  const real_of<L> delta = -g * r;
  const real_of<L> nu = g * p;
  const real_of<L> mu = (g * g) * q;
  const real_of<L> correction = (1 + 0.5 * nu) / (1 + nu + one_sixth * mu);
  const mask_of<L> rational = less<L>(splat<L>(0.1), correction) & less<L>(correction, splat<L>(10.0));
  return {select<L>(rational, delta * correction, delta), ok};
}

// What the solver needs of the caller's inputs, with the path so far (the inputs' ranges,
// the time value's and the distance's).
// assumes nothing of the inputs: they are judged by their bits first.
template <typename L>
TAVRIX_IMPLIED_LANES_INLINE lane_solver<L> prepare_solver(real_of<L> price_given, real_of<L> F_given,
                                                          real_of<L> K_given, real_of<L> T_given,
                                                          real_of<L> q_given) {
  const double below_high = DBL_MAX;
  const mask_of<L> moderate = bits_within<L>(F_given, 0x1p-900, below_high) &
                              bits_within<L>(K_given, 0x1p-900, below_high) &
                              bits_within<L>(T_given, DBL_MIN, DBL_MAX) & not_nan<L>(q_given) &
                              not_nan<L>(price_given);
  const real_of<L> one = splat<L>(1.0), two = splat<L>(2.0), zero = splat<L>(0.0);
  // The harmless point: a call at F = 1, K = 2, priced 0.1, T = 1.
  const auto moneyness = [&](mask_of<L> on, real_of<L>& price, real_of<L>& F, real_of<L>& K, real_of<L>& maximum,
                             lane_pair<L>& intrinsic) {
    price = select<L>(on, price_given, splat<L>(0.1));
    F = select<L>(on, F_given, one);
    K = select<L>(on, K_given, two);
    const mask_of<L> call = less<L>(zero, select<L>(on, q_given, one));
    maximum = select<L>(call, F, K);
    const real_of<L> other = select<L>(call, K, F);
    const mask_of<L> in_the_money = less<L>(other, maximum);
    const lane_pair<L> difference = two_sum<L>(maximum, -other);
    intrinsic = {select<L>(in_the_money, difference.hi, zero), select<L>(in_the_money, difference.lo, zero)};
    return less<L>(intrinsic.hi, price) & less<L>(price, maximum);
  };
  real_of<L> price, F, K, maximum;
  lane_pair<L> intrinsic;
  const mask_of<L> inside = moderate & moneyness(moderate, price, F, K, maximum, intrinsic);
  lane_solver<L> r = {one, one, one, one, one, one, one, inside, inside, inside & ~inside, inside & ~inside};
  if (!L::any(inside)) return r;
  moneyness(inside, price, F, K, maximum, intrinsic);
  // sqrt(F K) as geometric_mean forms it (and geometric_mean_of_moderate below 2^100): from
  // the product where it is normal and F K < 2^1023 (tested first, by F, K < 2^511 or by a
  // product that cannot overflow), else as sqrt(F) sqrt(K).
  const real_of<L> high = splat<L>(0x1p511);
  mask_of<L> product_path = less<L>(F, high) & less<L>(K, high);
  if (!L::all(product_path)) product_path = product_path | less<L>((0x1p-512 * F) * (0x1p-512 * K), splat<L>(0.5));
  const real_of<L> product = select<L>(product_path, F, one) * select<L>(product_path, K, one);
  const mask_of<L> normal_product = product_path & less_equal<L>(splat<L>(DBL_MIN), product);
  real_of<L> root = sqrt_lanes<L>(product);
  if (!L::all(normal_product)) root = select<L>(normal_product, root, sqrt_lanes<L>(F) * sqrt_lanes<L>(K));
  const real_of<L> time_value = ((price - intrinsic.hi) - intrinsic.lo) / root;
  const real_of<L> distance_below_maximum = (maximum - price) / root;
  // ln(F/K) from the quotient where it is normal (log_moneyness: tested first, as there, by
  // K >= 1 or F < 2^1023 K, so that the quotient cannot overflow).
  const mask_of<L> K_from_one = less_equal<L>(one, K);  // 2^1023 K formed only below K = 1, where it is exact
  const mask_of<L> ratio_finite = K_from_one | less<L>(F, 0x1p1023 * select<L>(K_from_one, splat<L>(0.5), K));
  const real_of<L> ratio = select<L>(ratio_finite, F, one) / select<L>(ratio_finite, K, one);
  const mask_of<L> ratio_normal = ratio_finite & less_equal<L>(splat<L>(DBL_MIN), ratio);
  const real_of<L> x = -magnitude<L>(log_of_normal<L>(select<L>(ratio_normal, ratio, one)));
  // A lane whose inflection point s_c = sqrt(2|x|) (or s = 1 near the money) lies off the
  // kernel's vector path goes to the scalar export before its guess: far from the money its
  // iterates would leave the path too (x = 512 on tavrix_timing's grid), and the guess
  // would be spent for nothing.
  const real_of<L> s_c = sqrt_lanes<L>(2 * magnitude<L>(x));
  const mask_of<L> inflection_on_path = on_the_price_path<L>(x, select<L>(less<L>(s_c, one), one, s_c), one);
  r.path = inside & ratio_normal & inflection_on_path & less_equal<L>(splat<L>(DBL_MIN), time_value) &
           less<L>(splat<L>(0x1p-960), distance_below_maximum);
  r.x = select<L>(r.path, x, splat<L>(-1.0));
  r.beta = select<L>(r.path, time_value, splat<L>(0.25));
  r.c_beta = select<L>(r.path, distance_below_maximum, splat<L>(harmless_c_beta));
  // solve_otm solves where beta < 2^-600 and |x| < 2^-600 at 2^400 times x and beta, with
  // c_beta = e^(x/2) - beta there, and scales s back by 2^-400: once, or twice where beta
  // and |x| lie below 2^-600 still (beta >= DBL_MIN: at most twice).
  for (int level = 0; level < 2; ++level) {
    const mask_of<L> rescaled = r.path & less<L>(r.beta, splat<L>(0x1p-600)) & less<L>(-r.x, splat<L>(0x1p-600));
    if (!L::any(rescaled)) break;
    r.x = select<L>(rescaled, 0x1p400 * r.x, r.x);
    r.beta = select<L>(rescaled, 0x1p400 * r.beta, r.beta);
    r.c_beta = select<L>(rescaled, exp_normal<L>(0.5 * r.x) - r.beta, r.c_beta);
    if (level == 0) r.scaled_once = rescaled;
    else r.scaled_twice = rescaled;
  }
  r.lower = less_equal<L>(r.beta, r.c_beta);
  // 1/target is used only above 2^-960 (as in solve_otm).
  const real_of<L> target = select<L>(r.lower, r.beta, r.c_beta);
  r.inverse_target = 1 / select<L>(less<L>(splat<L>(0x1p-960), target), target, splat<L>(0x1p-960));
  r.maximum = exp_normal<L>(0.5 * r.x);
  r.root_T = sqrt_lanes<L>(select<L>(r.path, T_given, one));
  r.s = one;
  return r;
}

// initial_guess.h's coarse logarithm and exponential on lanes (log_coarse for normal x,
// exp_coarse for |x| <= 700), for the guess.
template <typename L>
TAVRIX_IMPLIED_LANES_INLINE real_of<L> log_coarse_on_lanes(real_of<L> x) {
  using namespace elementary;
  const lane_log_reduction<L> reduced = reduce_for_log<L>(x);
  const typename L::integer row = (reduced.k + 38) * 3;
  const real_of<L> u = (reduced.m - reduced.F) * L::gather(&log_table[0][2], row);
  const real_of<L> series = log_series_on_lanes<L>(u);
  const real_of<L> ed = reduced.ed;
  return (ed * ln2_hi + L::gather(&log_table[0][0], row)) +
         (u + ((ed * ln2_lo + L::gather(&log_table[0][1], row)) + series));
}
template <typename L>
TAVRIX_IMPLIED_LANES_INLINE real_of<L> exp_coarse_on_lanes(real_of<L> x) {
  using namespace elementary;
  typedef typename L::integer integer;
  typedef unsigned long long unsigned_lane __attribute__((vector_size(sizeof(integer))));
  const real_of<L> shift = splat<L>(0x1.8p52);
  const real_of<L> shifted = x * inverse_ln2_64 + shift;
  const real_of<L> kd = shifted - shift;
  const integer n = bits_of<L>(shifted) - bits_of<L>(shift);
  const integer j = n & 63;
  const integer power_bits =
      reinterpret_cast<integer>((reinterpret_cast<unsigned_lane>(n - j) << 46) + (1023ULL << 52));  // 2^((n - j)/64)
  const real_of<L> r = (x - kd * ln2_64_hi) - kd * ln2_64_lo;
  const real_of<L> p = r + r * r * (exp_coefficients[0] + r * (exp_coefficients[1] + r * exp_coefficients[2]));
  const real_of<L> t_hi = L::gather(&exp_table[0][0], j * 2);
  return (t_hi + t_hi * p) * from_bits<L>(power_bits);
}

// initial_guess.h's interpolated(table, row_position, column_position) on lanes: the
// cubic in both directions on the 4 x 4 nodes around each lane's point, the rows combined
// first, then the columns, in the scalar code's order. assumes every lane's positions lie
// in the table (up to 1e-9 of a row or column).
template <typename L, int rows, int columns>
TAVRIX_IMPLIED_LANES_INLINE real_of<L> interpolated_on_lanes(const double (&table)[rows][columns], real_of<L> row_position,
                                                            real_of<L> column_position) {
  typedef typename L::integer integer;
  const auto node = [](real_of<L> position, long long last) {
    const integer i = L::truncate(position) - 1;
    const integer at_least_0 = select_integer<L>(reinterpret_cast<mask_of<L>>(i < 0), splat_integer<L>(0), i);
    return select_integer<L>(reinterpret_cast<mask_of<L>>(at_least_0 > last), splat_integer<L>(last), at_least_0);
  };
  const integer row = node(row_position, rows - 4), column = node(column_position, columns - 4);
  const real_of<L> shift = splat<L>(0x1.8p52);
  const auto as_real = [&](integer i) { return from_bits<L>(bits_of<L>(shift) + i) - shift; };  // exact, 0 <= i < 2^31
  // lagrange_weights at f = position - node.
  const auto weights = [](real_of<L> f, real_of<L> (&weight)[4]) {
    const real_of<L> f1 = f - 1, f2 = f - 2, f3 = f - 3;
    const real_of<L> outer = f * f1, inner = f2 * f3;
    weight[0] = -one_sixth * (f1 * inner);
    weight[1] = 0.5 * (f * inner);
    weight[2] = -0.5 * (outer * f3);
    weight[3] = one_sixth * (outer * f2);
  };
  real_of<L> row_weight[4], column_weight[4];
  weights(row_position - as_real(row), row_weight);
  weights(column_position - as_real(column), column_weight);
  const integer base = row * columns + column;
  const double* const nodes = &table[0][0];
  real_of<L> combined[4];
  for (int k = 0; k < 4; ++k) {
    real_of<L> sum = row_weight[0] * L::gather(nodes + k, base);
    for (int i = 1; i < 4; ++i) sum = sum + row_weight[i] * L::gather(nodes + i * columns + k, base);
    combined[k] = sum;
  }
  return (combined[0] * column_weight[0] + combined[2] * column_weight[2]) +
         (combined[1] * column_weight[1] + combined[3] * column_weight[3]);
}

// initial_guess.h's interpolated(table, position) of a one-dimensional table on lanes: the
// cubic on the 4 nodes around each lane's point, in the scalar code's order. assumes every
// lane's position lies in the table (up to 1e-9 of a node).
template <typename L, int nodes>
TAVRIX_IMPLIED_LANES_INLINE real_of<L> interpolated_on_lanes(const double (&table)[nodes], real_of<L> position) {
  typedef typename L::integer integer;
  const integer i = L::truncate(position) - 1;
  const integer at_least_0 = select_integer<L>(reinterpret_cast<mask_of<L>>(i < 0), splat_integer<L>(0), i);
  const integer node =
      select_integer<L>(reinterpret_cast<mask_of<L>>(at_least_0 > nodes - 4), splat_integer<L>(nodes - 4), at_least_0);
  const real_of<L> shift = splat<L>(0x1.8p52);
  const real_of<L> f = position - (from_bits<L>(bits_of<L>(shift) + node) - shift);
  const real_of<L> f1 = f - 1, f2 = f - 2, f3 = f - 3;
  const real_of<L> outer = f * f1, inner = f2 * f3;
  const real_of<L> w0 = -one_sixth * (f1 * inner), w1 = 0.5 * (f * inner);
  const real_of<L> w2 = -0.5 * (outer * f3), w3 = one_sixth * (outer * f2);
  return (w0 * L::gather(table, node) + w1 * L::gather(table + 1, node)) +
         (w2 * L::gather(table + 2, node) + w3 * L::gather(table + 3, node));
}

// initial_guess.h's lower_guess_s_c_below_milli on the lanes of active (s_c < 1e-3, below half
// the maximum): the body's table from beta = 2^-9 on, the closed form beyond the ratio
// beta/(2|x|) = e^20, the near and the deep tables of the scale-free limit between; zero
// (no guess) beyond the deep table. The other lanes give what a harmless point gives.
template <typename L>
TAVRIX_IMPLIED_LANES_INLINE real_of<L> guess_below_milli_on_lanes(real_of<L> x, real_of<L> beta_given, mask_of<L> active) {
  const real_of<L> one = splat<L>(1.0), zero = splat<L>(0.0);
  const real_of<L> beta = select<L>(active, beta_given, splat<L>(0.25));
  const real_of<L> two_abs_x = -2 * x;
  const mask_of<L> body = active & less_equal<L>(splat<L>(guess_below_milli_body_min), beta);
  const mask_of<L> closed = active & ~body & ~less<L>(beta, guess_below_milli_ratio_max * two_abs_x);
  const mask_of<L> scale_free = active & ~body & ~closed;
  real_of<L> guess = zero;
  if (L::any(body)) {
    const real_of<L> y = beta - 0.5 * x;
    const real_of<L> position = (y - lower_body_s_c_below_milli_first) * lower_body_s_c_below_milli_nodes_per_unit;
    guess = select<L>(body, y * interpolated_on_lanes<L>(lower_body_s_c_below_milli_table, select<L>(body, position, one)),
                      guess);
  }
  if (L::any(closed)) guess = select<L>(closed, sqrt_two_pi * (beta - 0.5 * x), guess);
  if (L::any(scale_free)) {
    const real_of<L> rho = log_coarse_on_lanes<L>(select<L>(scale_free, beta / select<L>(scale_free, two_abs_x, one), one));
    const mask_of<L> near = scale_free & less_equal<L>(splat<L>(lower_near_s_c_below_milli_first), rho);
    const mask_of<L> deep_range = scale_free & ~near;
    if (L::any(near)) {
      const real_of<L> position = (rho - lower_near_s_c_below_milli_first) * lower_near_s_c_below_milli_nodes_per_unit;
      guess = select<L>(near, beta * interpolated_on_lanes<L>(lower_near_s_c_below_milli_table, select<L>(near, position, one)),
                        guess);
    }
    if (L::any(deep_range)) {
      const real_of<L> q = sqrt_lanes<L>(select<L>(deep_range, -rho, splat<L>(4.0)));
      const mask_of<L> deep = deep_range & less_equal<L>(q, splat<L>(lower_deep_s_c_below_milli_last));
      const real_of<L> position = (q - lower_deep_s_c_below_milli_first) * lower_deep_s_c_below_milli_nodes_per_unit;
      guess = select<L>(deep,
                        interpolated_on_lanes<L>(lower_deep_s_c_below_milli_table, select<L>(deep, position, one)) *
                            (two_abs_x / q),
                        guess);
    }
  }
  return guess;
}

// The initial guess of the lanes of the path as solve_otm takes it (initial_guess.h's
// upper_guess and lower_guess, whose steps these follow), clamped to [DBL_MIN, 2^12]; a lane
// whose table gives no guess leaves the path (the scalar code takes the models there).
// Each table is interpolated only where a lane needs it.
template <typename L>
TAVRIX_IMPLIED_LANES_INLINE void guess_on_lanes(lane_solver<L>& r) {
  const real_of<L> one = splat<L>(1.0), zero = splat<L>(0.0);
  const real_of<L> x = select<L>(r.path, r.x, splat<L>(-1.0));
  const real_of<L> s_c = sqrt_lanes<L>(2 * magnitude<L>(x));
  const mask_of<L> lower = r.lower;
  // -ln(c_beta e^(-x/2)) above half the maximum, -ln(2 beta e^(-x/2)) below.
  const real_of<L> level = 0.5 * x - log_coarse_on_lanes<L>(select<L>(lower, 2 * r.beta, r.c_beta));
  const real_of<L> v_upper = sqrt_lanes<L>(select<L>(lower, one, level));
  const mask_of<L> upper = r.path & ~lower & less_equal<L>(splat<L>(upper_row_first), v_upper) &
                           less_equal<L>(v_upper, splat<L>(upper_row_last));
  const real_of<L> mu = select<L>(less<L>(zero, level), level, zero);
  const mask_of<L> from_half = r.path & lower & less_equal<L>(splat<L>(guess_s_c_half), s_c);
  const mask_of<L> milli_to_half = r.path & lower & ~from_half & less_equal<L>(splat<L>(guess_s_c_milli), s_c);
  const mask_of<L> below_milli = r.path & lower & ~from_half & ~milli_to_half;
  const real_of<L> A = s_c / (s_c + guess_table_scale);
  real_of<L> guess = zero;  // not a guess: off the path
  if (L::any(upper)) {
    const real_of<L> column_position = (A - upper_column_first) * upper_columns_per_unit;
    const real_of<L> row_position = (v_upper - upper_row_first) * upper_rows_per_unit;
    const real_of<L> value =
        interpolated_on_lanes<L>(upper_table, select<L>(upper, row_position, one), select<L>(upper, column_position, one));
    guess = select<L>(upper, value * (1 + 0.5 * s_c), guess);
  }
  if (L::any(from_half)) {
    const real_of<L> column_position =
        (A - lower_near_s_c_from_half_column_first) * lower_near_s_c_from_half_columns_per_unit;
    const real_of<L> v = sqrt_lanes<L>(mu);
    const mask_of<L> near = from_half & less_equal<L>(v, splat<L>(lower_near_s_c_from_half_row_last));
    const mask_of<L> deep = from_half & ~near & less_equal<L>(v, splat<L>(lower_deep_s_c_from_half_row_last));
    const real_of<L> scale = A * s_c;
    if (L::any(near)) {
      const real_of<L> row_position = (v - lower_near_s_c_from_half_row_first) * lower_near_s_c_from_half_rows_per_unit;
      guess = select<L>(near,
                        scale / interpolated_on_lanes<L>(lower_near_s_c_from_half_table, select<L>(near, row_position, one),
                                                         select<L>(near, column_position, one)),
                        guess);
    }
    if (L::any(deep)) {
      const real_of<L> row_position = (v - lower_deep_s_c_from_half_row_first) * lower_deep_s_c_from_half_rows_per_unit;
      guess = select<L>(deep,
                        scale / interpolated_on_lanes<L>(lower_deep_s_c_from_half_table, select<L>(deep, row_position, one),
                                                         select<L>(deep, column_position, one)),
                        guess);
    }
  }
  if (L::any(milli_to_half)) {
    const real_of<L> log_s_c = log_coarse_on_lanes<L>(select<L>(milli_to_half, s_c, one));
    const real_of<L> column_position =
        (log_s_c - lower_near_s_c_milli_to_half_column_first) * lower_near_s_c_milli_to_half_columns_per_unit;
    const mask_of<L> near = milli_to_half & less_equal<L>(mu, splat<L>(guess_milli_to_half_near_mu_max));
    const mask_of<L> deep_range = milli_to_half & ~near;
    if (L::any(near)) {
      const real_of<L> root = sqrt_lanes<L>(mu + 1);
      const real_of<L> row_position =
          (root - lower_near_s_c_milli_to_half_row_first) * lower_near_s_c_milli_to_half_rows_per_unit;
      guess = select<L>(near,
                        exp_coarse_on_lanes<L>(interpolated_on_lanes<L>(lower_near_s_c_milli_to_half_table,
                                                                        select<L>(near, row_position, one),
                                                                        select<L>(near, column_position, one))),
                        guess);
    }
    if (L::any(deep_range)) {
      const real_of<L> shifted =
          sqrt_lanes<L>(select<L>(deep_range, mu + 2 * log_s_c + guess_milli_to_half_deep_shift, one));
      const mask_of<L> deep = deep_range & less_equal<L>(shifted, splat<L>(lower_deep_s_c_milli_to_half_row_last));
      const real_of<L> row_position =
          (shifted - lower_deep_s_c_milli_to_half_row_first) * lower_deep_s_c_milli_to_half_rows_per_unit;
      guess = select<L>(deep,
                        (s_c * s_c) / interpolated_on_lanes<L>(lower_deep_s_c_milli_to_half_table,
                                                               select<L>(deep, row_position, one),
                                                               select<L>(deep, column_position, one)),
                        guess);
    }
  }
  if (L::any(below_milli)) guess = select<L>(below_milli, guess_below_milli_on_lanes<L>(x, r.beta, below_milli), guess);
  // Not NaN and positive (a quiet test: a lane whose table gave no guess holds zero or NaN).
  const mask_of<L> guessed = r.path & reinterpret_cast<mask_of<L>>(bits_of<L>(guess) > 0) & not_nan<L>(guess);
  const real_of<L> clamped = select<L>(less<L>(splat<L>(DBL_MIN), select<L>(guessed, guess, one)), guess, splat<L>(DBL_MIN));
  const real_of<L> clamped_kept = select<L>(guessed, clamped, one);
  r.s = select<L>(guessed, select<L>(less<L>(clamped_kept, splat<L>(lanes_iterate_max)), clamped, splat<L>(lanes_iterate_max)), one);
  r.path = guessed;
}

// solve_otm's iteration on lanes from the guess in r.s: each lane until its own step moves
// s by at most 2^-14 s, or ten steps; a lane that leaves the path is cleared from r.path.
// Returns the volatility s/sqrt(T) (meaningless off the path).
template <typename L>
TAVRIX_IMPLIED_LANES_INLINE real_of<L> iterate_on_lanes(lane_solver<L>& r) {
  const real_of<L> one = splat<L>(1.0), minus_one = splat<L>(-1.0), quarter = splat<L>(0.25);
  real_of<L> s = r.s;
  mask_of<L> running = r.path;
  for (int i = 0; i < lanes_default_steps; ++i) {
    const mask_of<L> on = running & less<L>(splat<L>(0x1p-900), select<L>(running, s, one)) &
                          on_the_price_path<L>(select<L>(running, r.x, minus_one), select<L>(running, s, one), one);
    r.path = r.path & ~(running & ~on);
    running = on;
    if (!L::any(running)) break;
    const real_of<L> s_on = select<L>(running, s, one);
    const lane_step<L> step =
        householder_step_on_lanes<L>(select<L>(running, r.x, minus_one), s_on, select<L>(running, r.beta, quarter),
                                     select<L>(running, r.c_beta, quarter), select<L>(running, r.inverse_target, splat<L>(4.0)),
                                     select<L>(running, r.maximum, splat<L>(harmless_maximum)), r.lower | ~running);
    r.path = r.path & ~(running & ~step.ok);
    running = running & step.ok;
    real_of<L> next = s_on + s_on * step.step;
    next = select<L>(less<L>(splat<L>(0.0), next), next, 0.125 * s_on);  // a step out of the domain: stay on its side
    next = select<L>(less<L>(splat<L>(DBL_MIN), next), next, splat<L>(DBL_MIN));
    next = select<L>(less<L>(next, splat<L>(lanes_iterate_max)), next, splat<L>(lanes_iterate_max));
    const real_of<L> change = magnitude<L>(next - s_on);
    s = select<L>(running, next, s);
    running = running & ~less_equal<L>(change, 0x1p-14 * next);
  }
  s = select<L>(r.scaled_once, 0x1p-400 * s, s);
  s = select<L>(r.scaled_twice, 0x1p-400 * s, s);
  return select<L>(r.path, s, one) / r.root_T;
}

// ImpliedBlackVolatilityArray on lanes of type L, blocks of Vectors vectors: the solver's
// state of every lane of a block first (inputs judged, guess), then, where the vectors mix
// the kernel's branches at their guesses, the block's lanes put in the order of those
// branches, then the iterations, vector by vector; the scalar export for every lane off
// the path.
template <typename L, int Vectors>
TAVRIX_IMPLIED_LANES_INLINE void implied_black_volatility_on_lanes(std::size_t n, double* result, const double* price,
                                                                   const double* F, const double* K, const double* T,
                                                                   const double* q) {
  constexpr int W = L::width, B = Vectors * W;
  const double* const arguments[5] = {price, F, K, T, q};
  static constexpr double harmless[5] = {0.1, 1.0, 2.0, 1.0, 1.0};
  double given[5][B];
  lane_solver<L> solvers[Vectors];
  for (std::size_t start = 0; start < n; start += B) {
    const std::size_t count = n - start < static_cast<std::size_t>(B) ? n - start : B;
    for (int a = 0; a < 5; ++a) {
      if (count == static_cast<std::size_t>(B)) {
        std::memcpy(given[a], arguments[a] + start, sizeof given[a]);
      } else {
        for (int i = 0; i < B; ++i)
          given[a][i] = static_cast<std::size_t>(i) < count ? arguments[a][start + static_cast<std::size_t>(i)] : harmless[a];
      }
    }
    bool any_on_path = false;
    for (int v = 0; v < Vectors; ++v) {
      solvers[v] = prepare_solver<L>(L::load(given[0] + v * W), L::load(given[1] + v * W), L::load(given[2] + v * W),
                                     L::load(given[3] + v * W), L::load(given[4] + v * W));
      if (L::any(solvers[v].path)) {
        guess_on_lanes<L>(solvers[v]);
        any_on_path = any_on_path || L::any(solvers[v].path);
      }
    }
    double out[B];
    bool all_on_path = any_on_path;
    if (any_on_path) {
      for (int v = 0; v < Vectors; ++v) {
        if (L::any(solvers[v].path)) L::store(out + v * W, iterate_on_lanes<L>(solvers[v]));
        all_on_path = all_on_path && L::all(solvers[v].path);
      }
    }
    if (all_on_path) {
      std::memcpy(result + start, out, count * sizeof(double));
      continue;
    }
    for (std::size_t i = 0; i < count; ++i) {
      const int v = static_cast<int>(i) / W, lane = static_cast<int>(i) % W;
      result[start + i] = any_on_path && solvers[v].path[lane] != 0
                              ? out[i]
                              : ImpliedBlackVolatility(given[0][i], given[1][i], given[2][i], given[3][i], given[4][i]);
    }
  }
}

// ImpliedBlackScholesMertonVolatilityArray on lanes: each element reduced to Black's
// inversion at the discounted pair as the scalar export reduces it
// (black_scholes_merton_inversion), those inversions gathered into a block and solved by
// implied_black_volatility_on_lanes, the NaN and the sentinels of the others as they are.
template <typename L, int Vectors>
TAVRIX_IMPLIED_LANES_INLINE void implied_black_scholes_merton_volatility_on_lanes(std::size_t n, double* result,
                                                                                  const double* price, const double* S,
                                                                                  const double* K, const double* T,
                                                                                  const double* r, const double* d,
                                                                                  const double* q) {
  constexpr std::size_t block = 256;
  double black_price[block], forward[block], strike[block], expiry[block], kind[block], volatility[block];
  std::size_t place[block];
  for (std::size_t start = 0; start < n; start += block) {
    const std::size_t count = n - start < block ? n - start : block;
    std::size_t m = 0;
    for (std::size_t i = start; i < start + count; ++i) {
      const black_scholes_merton_as_black inversion = black_scholes_merton_inversion(price[i], S[i], K[i], T[i], r[i], d[i], q[i]);
      if (!inversion.is_black) {
        result[i] = inversion.result;
        continue;
      }
      black_price[m] = inversion.price, forward[m] = inversion.F, strike[m] = inversion.K, expiry[m] = T[i], kind[m] = q[i];
      place[m++] = i;
    }
    implied_black_volatility_on_lanes<L, Vectors>(m, volatility, black_price, forward, strike, expiry, kind);
    for (std::size_t j = 0; j < m; ++j) result[place[j]] = volatility[j];
  }
}

#undef TAVRIX_IMPLIED_LANES_INLINE

}  // namespace
}  // namespace tavrix

#endif
