// SPDX-License-Identifier: MIT
// The bounds that the round trips (a price made by the library, inverted by the
// library, compared with the volatility it was made from) are held to: the
// first-order bounds derived in tavrix/tests/properties/property_test.cpp, used
// there and by the fuzz target fuzz/library_fuzzer.cpp. f is the library's
// accuracy factor at the point. Header only.
#ifndef TAVRIX_TESTS_SUPPORT_ROUND_TRIP_BOUNDS_H
#define TAVRIX_TESTS_SUPPORT_ROUND_TRIP_BOUNDS_H

#include <cfloat>
#include <cmath>

namespace test_support {

constexpr double round_trip_eps = DBL_EPSILON;
// Bounds above this are too loose for their first-order form: not checked.
constexpr double round_trip_bound_limit = 1e-6;
// Room for the second-order term.
constexpr double second_order_margin = 1.05;

// Mills' ratio Phi(d)/phi(d), or an upper bound of it below d = -30 (where it
// lies below 1/|d|); +inf where it overflows.
inline double mills_ratio_bound(double d) {
  constexpr double sqrt_two_pi = 2.5066282746310002;
  if (d < -30) return 1 / -d;
  return 0.5 * std::erfc(-d / std::sqrt(2.0)) * sqrt_two_pi * std::exp(0.5 * d * d);
}

// tav_rix(NormalisedBlack(x, s, q) as a call, x, 3 steps or more) against s.
inline double tav_rix_round_trip_bound(double f) { return 4 * round_trip_eps + 6 * round_trip_eps / std::fabs(f); }

// How far the library's rounding of x = ln(F/K) may move it: (1 + |x|) eps, 0 at F = K.
inline double log_moneyness_rounding(double F, double K, double x) {
  return F == K ? 0 : (1 + std::fabs(x)) * round_trip_eps;
}

// How far the library's ends of the price range may be off, relative: its
// rounding dx of x moves the intrinsic value by |g| dx, g = coth(x/2)/2, and the
// maximum by dx/2; 8 eps more for its and our rounding of the rest.
inline double intrinsic_margin(double x, double dx) {
  return 8 * round_trip_eps + (dx == 0 ? 0 : dx * 0.5 / std::fabs(std::tanh(0.5 * x)));
}
inline double maximum_margin(double dx) { return 8 * round_trip_eps + 0.5 * dx; }

// |g/f| at (x, s) for an option of kind q (+1 or -1), g = d ln P / d ln(F/K):
// (M(q d1) + M(q d2)) / (2 s), M Mills' ratio.
inline double g_over_f(double x, double s, double q) {
  const double d1 = x / s + 0.5 * s, d2 = x / s - 0.5 * s;
  return (mills_ratio_bound(q * d1) + mills_ratio_bound(q * d2)) / (2 * s);
}

// ImpliedBlackVolatility(Black(F, K, sigma, T, q), F, K, T, q) against sigma, dx
// from log_moneyness_rounding: 6 eps + 9 eps/|f| + 2 |g/f| dx.
inline double implied_black_volatility_round_trip_bound(double f, double g_over_f_value, double dx) {
  return 4 * round_trip_eps + 2 * round_trip_eps + 9 * round_trip_eps / std::fabs(f) + 2 * g_over_f_value * dx;
}

}  // namespace test_support

#endif
