// SPDX-License-Identifier: MIT
// Implied Black-Scholes-Merton volatility: the sigma >= 0 at which
// BlackScholesMerton(S, K, sigma, T, r, d, q) equals a premium paid today.
//
// Method. The premium P is the undiscounted Black price of the discounted pair,
// P = Black(S e^(-dT), K e^(-rT), sigma, T, q) (black_scholes_merton.cpp), so the
// volatility is ImpliedBlackVolatility's at the pair, formed at a common power of two
// 2^k with the premium scaled by the same power (discounted_pair.cpp): no division of the
// premium by e^(-rT), whose rounding would reach the volatility amplified by 1/f near the
// ends of the range, and the sentinels are compared in premium terms.
//
// Error bound, relative to the exact volatility of the given premium where it is a normal
// double: ImpliedBlackVolatility's at the pair, 2 (1 + 1/|f|) eps plus its own rounding of
// ln(F/K) and sqrt(F K) ((|g| (1 + |x|) + 1.5 eps)/|f|, x = ln(S/K) + (r-d)T), plus the
// pair's roundings (1.01 ulp and half a rounding of d T and r T each, moving sigma by
// its sensitivities to S, K, r and d): within (2 + 3 kappa + (kappa_S + kappa_P)(1 + |x|)) eps
// with kappa the sum of |d ln sigma/d ln y| over y = P, S, K, T, r, d (kappa_P = 1/|f|).
// Measured against it over random premiums by
// `python3 tavrix/tests/black_scholes_merton/scan_black_scholes_merton.py build/bin/Tavrix.xll
// build/bin/bsm_screen --points=1000000 --processes=6 --candidates=40`
// (docs/black-scholes-merton.md).
//
// Sentinels, in premium terms (those of ImpliedBlackVolatility at the pair): a premium
// equal to the discounted intrinsic value max(S e^(-dT) - K e^(-rT), 0) (call) gives 0,
// below it -DBL_MAX, at or above the maximum (S e^(-dT) for a call, K e^(-rT) for a put)
// DBL_MAX, with the pair as the library rounds it. Domain: S <= 0, K <= 0, T <= 0, r or d
// infinite, S = K = +inf or any NaN gives NaN; S or K = +inf ImpliedBlackVolatility's
// limits. Where the pair's ratio lies beyond 2^2021 (|ln(S/K) + (r-d)T| > 1400) the
// sentinels alone: a premium strictly between the intrinsic value and the maximum gives NaN.
// A premium more than 2^2000 below the larger of the pair loses bits when scaled (only
// where that one lies beyond 2^1000).
#include <cfloat>
#include <cmath>

#include "discounted_pair.h"
#include "implied_volatility.h"
#include "tavrix.h"

namespace tavrix {

black_scholes_merton_as_black black_scholes_merton_inversion(double price, double S, double K, double T, double r, double d,
                                                            double q) {
  if (std::isnan(price) || std::isnan(q) || !(S > 0) || !(K > 0) || !(T > 0) || !std::isfinite(r) ||
      !std::isfinite(d))
    return {false, NAN, 0, 0, 0};
  if (S == HUGE_VAL || K == HUGE_VAL) return {true, 0, price, S, K};
  const discounted_pair pair = discounted_forward_and_strike(S, K, T, r, d);
  if (!pair.within_range) {
    if (pair.forward == pair.strike) return {false, NAN, 0, 0, 0};
    const bool call = q > 0;
    const double maximum = call ? pair.forward : pair.strike;
    const double other = call ? pair.strike : pair.forward;
    const double intrinsic = maximum > other ? maximum : 0.0;  // the smaller is below 2^-2021 of it
    if (price == intrinsic) return {false, 0, 0, 0, 0};
    if (price < intrinsic) return {false, -DBL_MAX, 0, 0, 0};
    if (price >= maximum) return {false, DBL_MAX, 0, 0, 0};
    return {false, NAN, 0, 0, 0};
  }
  return {true, 0, scaled_back(price, -pair.scale_exponent), pair.forward, pair.strike};
}

}  // namespace tavrix

double ImpliedBlackScholesMertonVolatility(double price, double S, double K, double T, double r, double d, double q) {
  const tavrix::black_scholes_merton_as_black inversion = tavrix::black_scholes_merton_inversion(price, S, K, T, r, d, q);
  return inversion.is_black ? ImpliedBlackVolatility(inversion.price, inversion.F, inversion.K, T, q) : inversion.result;
}
