// SPDX-License-Identifier: MIT
// Internal interface of the Black-Scholes-Merton operations: the discounted forward
// S e^(-dT) and the discounted strike K e^(-rT), formed at a common power of two, and
// products of numbers kept apart from their binary exponents. Black's formula is
// homogeneous of degree one in forward and strike, so e^(-rT) Black(S e^((r-d)T), K) =
// Black(S e^(-dT), K e^(-rT)): neither the forward nor the discount factor is formed
// on its own, and a premium is compared and inverted without a division by e^(-rT).
#ifndef TAVRIX_DISCOUNTED_PAIR_H
#define TAVRIX_DISCOUNTED_PAIR_H

#include "double_double.h"

namespace tavrix {

// mantissa 2^exponent, with 1/2 <= |mantissa| < 1 or mantissa 0 (then exponent 0);
// exponent an integer-valued double, +-inf for a factor beyond every double.
struct binary_scaled {
  double mantissa;
  double exponent;
};

// e^e as a binary_scaled, the mantissa within 0.51 ulp plus the rounding of e's
// reduction by multiples of ln 2 (to 2^-100 absolute). assumes e not NaN (+-inf allowed).
binary_scaled scaled_exp(double e);

// y a, rounded once. assumes y finite, a.mantissa finite.
binary_scaled scaled_product(double y, binary_scaled a);

// a b, rounded once. assumes both mantissas finite.
binary_scaled scaled_product(binary_scaled a, binary_scaled b);

// y 2^-scale_exponent, rounded once (the inverse of the pair's scale). assumes scale_exponent
// integer-valued and finite.
double scaled_back(double y, double scale_exponent);

// a 2^extra as a double (0, a subnormal or +-inf where it lies beyond the normal range,
// rounded once). assumes a.mantissa finite, extra integer-valued or +-inf.
double to_double(binary_scaled a, double extra);

// The discounted forward and strike at a common scale 2^scale_exponent:
//   forward = S e^(-dT) 2^scale_exponent, strike = K e^(-rT) 2^scale_exponent,
// each rounded once after the exponential (one rounding of d T and r T before it).
// Where S e^(-dT) and K e^(-rT) both lie in [2^-1000, 2^1000], scale_exponent = 0;
// otherwise the larger is brought down to 2^1000 or the smaller up towards 2^-1000.
// Where r T = d T = 0 the pair is (S, K) itself. within_range is false where, at that
// scale, the smaller is below 2^-1021 (its ratio to the larger beyond 2^-2021) or a
// factor is beyond every double; then forward and strike are the unscaled values
// S e^(-dT) and K e^(-rT) (0, subnormal or +inf where they lie beyond the normal range)
// for the limits, and scale_exponent is 0.
struct discounted_pair {
  double forward;
  double strike;
  double scale_exponent;
  binary_scaled dividend_discount;  // e^(-dT)
  bool within_range;
};
// assumes 0 < S, K < inf, T >= 0 finite, r and d finite.
discounted_pair discounted_forward_and_strike(double S, double K, double T, double r, double d);

// x = ln(S/K) + (r - d) T as a double-double, to about 2^-100 absolute where |x| < 2^900
// (log_ratio, the difference r - d and its product with T exact), the log-moneyness of the
// discounted pair without its roundings; beyond, x to a rounding (where the pair lies
// beyond the doubles). assumes 0 < S, K < inf, T >= 0, r and d finite.
double_double spot_log_moneyness(double S, double K, double T, double r, double d);

}  // namespace tavrix

#endif
