// SPDX-License-Identifier: MIT
// Accuracy factor f(x,s) = d ln b / d ln s of the normalised Black function.
//
// A relative error e in a price becomes the relative error e/f in the implied
// volatility, so (1 + |1/f|) eps is the best relative accuracy any inversion
// can attain from a price known to one rounding. f = s b'/b with b' = vega.
//
// Method, with t = s/2, z = |x|/s, w = t - z (the inflection point lies at w = 0):
// - Moderate arguments: out of the money b'/b is taken from the ratio price/vega that
//   the kernel forms without dividing two underflowed numbers; in the money the price
//   is bounded away from zero by its intrinsic value, and f = (s b')/b, or (s/b) b'
//   where s b' lies below the normal range (s < 1).
// - Above the inflection point where the vega lies below the normal range
//   ((h^2 + t^2)/2 > 707.5, always once t >= 40) while f may still be a normal double
//   (down to f ~ s e^(-w^2/2), w up to 46): f = s phi(w) e^(-c)/(1 - e^(-c) phi(w) (R(w) + R(t + z))),
//   c = 0 out of the money and |x| in it, with w in double-double and the density scaled
//   by a power of two (accuracy_factor_for_large_arguments in normalised_black.cpp).
// - Out of the money below it where z >= 40 and z - t or z + t would lose digits to
//   their rounding (z > 2^26, t < z/256 or z - t < z/256, |x| > 6):
//   f = (1/R(z - t)) (1/R(z + t)) s/(s - (K(z - t) - K(z + t))), K = 1/R - y, z - t in
//   double-double and 2t = s never formed as a difference (same function).
//
// Domain: every double x, s >= 0; q > 0 call, otherwise put. Special cases: s = 0
// the limits (+inf out of the money, 1 at the money, 0 in the money), s = +inf or
// |x| = +inf 0, s < 0 or NaN: NaN. f is 0 where it lies below the subnormal range,
// +inf beyond DBL_MAX (z > 2^512), and nowhere 0 where it is a normal double, with
// flush-to-zero and denormals-are-zero on or off.
//
// Error: within 1e-10 relative on the reference tables (tavrix/tests/reference, which
// check it), also where the price, the vega or e^(x/2) underflow. Measured against that
// tolerance by `build/bin/tavrix_accuracy_report`.
#include <cfloat>
#include <cmath>

#include "elementary_functions.h"
#include "normalised_black.h"
#include "tavrix.h"

namespace {

// Where the kernel's own factor loses digits or underflows early: above the inflection
// point from t = 40 on (it returns 0 there), below it out of the money for large z
// where the rounding of z - t or z + t would cost more than 2^8 eps.
// assumes abs_x >= 0, 0 < s < +inf.
bool beyond_the_kernels_factor(double abs_x, double s, bool in_the_money) {
  if (abs_x * 0x1p-1000 > s) return false;  // z > 2^1000: f = z^2 + 3 overflows, as the kernel has it
  const double t = 0.5 * s, z = abs_x / s;
  if (t > z) return !(t < 40);
  return !in_the_money && z >= 40 && abs_x > 6 && (z > 0x1p26 || t < 0x1p-8 * z || z - t < 0x1p-8 * z);
}

}  // namespace

double BlackAccuracyFactor(double x, double s, double q) {
  if (std::isnan(x) || std::isnan(q) || !(s >= 0)) return NAN;
  if (!(q > 0)) x = -x;
  if (s == 0) return x < 0 ? HUGE_VAL : (x == 0 ? 1.0 : 0.0);  // limits of f as s -> 0
  if (s == HUGE_VAL || std::fabs(x) == HUGE_VAL) return 0;
  const double abs_x = std::fabs(x);
  const bool in_the_money = x > 0;
  if (beyond_the_kernels_factor(abs_x, s, in_the_money))
    return tavrix::accuracy_factor_for_large_arguments(abs_x, s, in_the_money);
  const tavrix::otm_call otm = tavrix::normalised_otm_call(-abs_x, s, tavrix::exp(-0.5 * abs_x));
  // Above the inflection point with the vega below the normal range (or flushed to zero).
  // (t > z tested without dividing where z > 2^1000: |x|/s may overflow there, and t < z.)
  if (!(otm.vega >= DBL_MIN) && !(abs_x * 0x1p-1000 > s) && 0.5 * s > abs_x / s)
    return tavrix::accuracy_factor_for_large_arguments(abs_x, s, in_the_money);
  if (!in_the_money) return otm.accuracy_factor;
  const double price = otm.complement < otm.price ? tavrix::exp(0.5 * x) - otm.complement
                                                  : tavrix::normalised_call_intrinsic(x) + otm.price;
  if (!(price > 0)) return otm.accuracy_factor;  // both parts below the subnormal range
  const double scaled_vega = s * otm.vega;
  return scaled_vega >= DBL_MIN ? scaled_vega / price : (s / price) * otm.vega;
}

double ImpliedVolatilityAttainableAccuracy(double x, double s, double q) {
  // eps + eps/|f| is (1 + |1/f|) eps rounded alike (eps is a power of two), but finite
  // where f is subnormal; f = 0 (the vega below the subnormal range) gives +inf, both
  // without the overflow or the division by zero of 1/f.
  // Out of the money with z = |x|/s beyond 2^64 and t = s/2 below z/4, f > z^2/2 > 2^127:
  // eps/|f| vanishes beside eps, so the result is eps, which the factor would give too,
  // except that from z = 2^512 on the factor itself overflows.
  if (!std::isnan(x) && !std::isnan(q) && s > 0 && s < HUGE_VAL) {
    const double out_of_the_money_x = q > 0 ? x : -x;
    const double abs_x = std::fabs(x);
    if (out_of_the_money_x < 0 && abs_x < HUGE_VAL && abs_x * 0x1p-64 > s && s < std::sqrt(0.5 * abs_x))
      return DBL_EPSILON;
  }
  const double f = BlackAccuracyFactor(x, s, q);
  if (f == 0) return HUGE_VAL;
  return DBL_EPSILON + DBL_EPSILON / std::fabs(f);
}
