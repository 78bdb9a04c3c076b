// SPDX-License-Identifier: MIT
// The discounted forward S e^(-dT) and strike K e^(-rT) at a common power of two
// (discounted_pair.h), for the Black-Scholes-Merton operations.
//
// Method. Each factor e^e (e = -dT or -rT, one rounding of the product) is kept as a
// mantissa and a binary exponent: for |e| <= 708 e^e itself (tavrix::exp, 0.51 ulp)
// split by frexp; up to |e| = 1600 e^e = 2^j e^rho with j the integer nearest e/ln 2
// and rho = e - j ln 2 formed from ln 2 to 106 bits (the product j ln2_hi exact by
// Dekker's splitting), so that e^rho is a normal double whatever e^e is; beyond, where
// e^e exceeds 2^2300 or lies below 2^-2300 (every product with a double then lies
// beyond the doubles), 2^(e/ln 2) to the nearest power. S e^e is the product of the
// mantissas, rounded once, and the sum of the exponents. The common scale is a power of
// two, so it changes no bit; it is chosen only where one of the pair lies outside
// [2^-1000, 2^1000]: then the larger is brought to 2^1000 (both shrink) or, where both
// are small, the smaller up to 2^-1000 as far as the larger allows.
//
// spot_log_moneyness: ln(S/K) by log_ratio (2^-85 absolute), r - d exact as a two-sum, its
// product with T exact as Dekker's product, the three summed as double-doubles.
//
// The Black-Scholes-Merton array forms take the pair over lanes where it is the plain product
// S * e^(-dT) (black_scholes_merton_lanes.h), and spot_log_moneyness
// (black_scholes_merton_greeks_lanes.h): a change to exponent_of_discount, scaled_exp for
// |e| <= 708 or spot_log_moneyness is a change there.
//
// Error: S e^(-dT) within 1.01 ulp of S e^(-d T (1 + u)), |u| <= eps/2, the rounding
// of d T, which is a relative change of d by at most eps/2 (so within its condition
// number); the same for the strike.
#include "discounted_pair.h"

#include <cassert>
#include <cfloat>
#include <cmath>

#include "density_products.h"
#include "double_double.h"
#include "elementary_functions.h"
#include "generated/mathematical_constants.h"

namespace tavrix {
namespace {

constexpr double inverse_ln_two = 0x1.71547652b82fep+0;  // the nearest j needs no last bit
constexpr double largest_exponent = 2200;                // beyond 2^+-2200 every double is 0 or +inf

double clamped(double exponent) {
  return exponent > largest_exponent ? largest_exponent : (exponent < -largest_exponent ? -largest_exponent : exponent);
}

// -rate T, 0 where rate is 0 (also at T = +inf), +-inf beyond DBL_MAX without the overflow
// of the product (and its flag). assumes rate finite, T >= 0.
double exponent_of_discount(double rate, double T) {
  if (rate == 0) return 0.0;
  if (std::fabs(rate) > 1 && T > DBL_MAX / std::fabs(rate)) return rate > 0 ? -HUGE_VAL : HUGE_VAL;
  return -(rate * T);
}

}  // namespace

binary_scaled scaled_exp(double e) {
  assert(e == e);
  if (e == 0) return {0.5, 1};
  int exponent = 0;
  if (std::fabs(e) <= 708) {
    const double mantissa = std::frexp(tavrix::exp(e), &exponent);
    return {mantissa, static_cast<double>(exponent)};
  }
  if (std::fabs(e) <= 1600) {
    const double j = std::nearbyint(e * inverse_ln_two);
    const double_double j_ln2 = two_product(j, ln_two);
    const double rho = ((e - j_ln2.hi) - j_ln2.lo) - j * ln_two_lo;
    const double mantissa = std::frexp(tavrix::exp(rho), &exponent);
    return {mantissa, exponent + j};
  }
  if (!(std::fabs(e) < 0x1p1000)) return {0.5, e > 0 ? HUGE_VAL : -HUGE_VAL};  // e/ln 2 would overflow
  return {0.5, std::nearbyint(e * inverse_ln_two) + 1};
}

binary_scaled scaled_product(double y, binary_scaled a) {
  assert(std::isfinite(y) && std::isfinite(a.mantissa));
  int exponent = 0;
  const double y_mantissa = std::frexp(y, &exponent);
  return scaled_product(binary_scaled{y_mantissa, static_cast<double>(exponent)}, a);
}

binary_scaled scaled_product(binary_scaled a, binary_scaled b) {
  assert(std::isfinite(a.mantissa) && std::isfinite(b.mantissa));
  int exponent = 0;
  const double mantissa = std::frexp(a.mantissa * b.mantissa, &exponent);  // exact scaling of one rounding
  if (mantissa == 0) return {0.0, 0.0};
  return {mantissa, a.exponent + b.exponent + exponent};
}

double scaled_back(double y, double scale_exponent) {
  assert(std::isfinite(scale_exponent));
  if (scale_exponent == 0 || y == 0 || !std::isfinite(y)) return y;
  return std::ldexp(y, static_cast<int>(clamped(-scale_exponent)));
}

double to_double(binary_scaled a, double extra) {
  assert(std::isfinite(a.mantissa));
  if (a.mantissa == 0) return a.mantissa;
  const double exponent = a.exponent + extra;
  if (exponent != exponent) return NAN;
  return std::ldexp(a.mantissa, static_cast<int>(clamped(exponent)));
}

discounted_pair discounted_forward_and_strike(double S, double K, double T, double r, double d) {
  assert(S > 0 && K > 0 && S < HUGE_VAL && K < HUGE_VAL && T >= 0 && std::isfinite(r) && std::isfinite(d));
  const double dividend_exponent = exponent_of_discount(d, T);
  const double rate_exponent = exponent_of_discount(r, T);
  const binary_scaled dividend_discount = scaled_exp(dividend_exponent);
  if (dividend_exponent == 0 && rate_exponent == 0) return {S, K, 0, dividend_discount, true};
  const binary_scaled forward = scaled_product(S, dividend_discount);
  const binary_scaled strike = scaled_product(K, scaled_exp(rate_exponent));
  // Binary exponents of the pair as doubles: y = m 2^e with 1/2 <= m < 1 lies in [2^(e-1), 2^e).
  const double larger = std::fmax(forward.exponent, strike.exponent);
  const double smaller = std::fmin(forward.exponent, strike.exponent);
  double scale = 0;
  if (larger > 1000) {
    scale = 1000 - larger;
  } else if (smaller < -1000) {
    scale = std::fmin(-1000 - smaller, 1000 - larger);
  }
  if (std::isinf(larger) || std::isinf(smaller) || smaller + scale < -1020)
    return {to_double(forward, 0), to_double(strike, 0), 0, dividend_discount, false};
  return {to_double(forward, scale), to_double(strike, scale), scale, dividend_discount, true};
}

double_double spot_log_moneyness(double S, double K, double T, double r, double d) {
  assert(S > 0 && K > 0 && S < HUGE_VAL && K < HUGE_VAL && T >= 0 && std::isfinite(r) && std::isfinite(d));
  const double_double log_spot_over_strike = log_ratio(S, K);
  if (r == d || T == 0) return log_spot_over_strike;
  // r - d as a two-sum, taken at half scale where r or d lies beyond 2^1020 (the two-sum's
  // own differences overflow there even where r - d does not); halving and doubling are exact.
  const bool huge_rates = std::fabs(r) > 0x1p1020 || std::fabs(d) > 0x1p1020;
  double_double rate_difference = huge_rates ? two_sum(0.5 * r, -0.5 * d) : two_sum(r, -d);
  if (huge_rates) rate_difference = {2 * rate_difference.hi, 2 * rate_difference.lo};
  const double carry = rate_difference.hi * T;
  if (!(std::fabs(carry) < 0x1p900)) return {carry + log_spot_over_strike.hi, 0.0};
  double_double carried{carry, 0.0};
  // below 2^-900 the product's low part does not matter (nor an exact one exist)
  if (std::fabs(carry) > 0x1p-900) {
    // Dekker's product of the mantissas, exact whatever the exponents (two_product's own
    // range stops at 2^996); its parts then lie in [2^-1010, 2^900], where scaling is exact.
    int a_exponent = 0, b_exponent = 0;
    const double a_mantissa = std::frexp(rate_difference.hi, &a_exponent);
    const double b_mantissa = std::frexp(T, &b_exponent);
    const double_double product = two_product(a_mantissa, b_mantissa);
    carried = {std::ldexp(product.hi, a_exponent + b_exponent), std::ldexp(product.lo, a_exponent + b_exponent)};
  }
  carried.lo += rate_difference.lo * T;
  const double_double sum = two_sum(log_spot_over_strike.hi, carried.hi);
  return two_sum(sum.hi, sum.lo + (log_spot_over_strike.lo + carried.lo));
}

}  // namespace tavrix
