// SPDX-License-Identifier: MIT
// Black-Scholes-Merton price of a European option on a spot S paying a continuous
// dividend yield d, with a continuously compounded rate r, the premium paid today:
//
//   V = e^(-rT) Black(S e^((r-d)T), K, sigma, T, q) = Black(S e^(-dT), K e^(-rT), sigma, T, q),
//
// the second form by the homogeneity of Black's formula in forward and strike.
//
// Method. The discounted forward S e^(-dT) and strike K e^(-rT) are formed at a common
// power of two 2^k (discounted_pair.cpp), Black's kernel prices the pair and the result
// is scaled back by 2^-k. So neither the forward S e^((r-d)T) nor the discount factor is
// formed on its own: the forward does not overflow where the price does not (a large
// r - d with a larger r), no digits go in e^(-rT) times a price, and where r T = d T = 0
// the result is Black's to the bit.
//
// Error bound, for a result that is a normal double, relative to the exact price of the
// given doubles: Black's own bound at the pair, (5.5 + 3|f| + |g|(1 + |x|)) eps
// (f = d ln V/d ln sigma, g = d ln V/d x at fixed sqrt(F K) and s, x = ln(S/K) + (r-d)T),
// plus what the pair's roundings add, 1.01 ulp and half of d T's rounding for the
// forward (a relative change of d by eps/2), the same for the strike: together
// (7 + 3 kappa + |g|(1 + |x|)) eps with kappa the condition number, the sum of
// |d ln V/d ln y| over y = S, K, sigma, T, r, d (|f| <= kappa_sigma, and the pair's
// roundings cost at most 1.01 (kappa_S + kappa_K) + (kappa_r + kappa_d)/2). Within it on the
// reference table in both floating-point modes (tavrix/tests/black_scholes_merton); measured
// against it over random points by
// `python3 tavrix/tests/black_scholes_merton/scan_black_scholes_merton.py build/bin/Tavrix.xll
// build/bin/bsm_screen --points=1000000 --processes=6 --candidates=40`
// (docs/black-scholes-merton.md).
//
// The array form takes these steps over lanes where the pair needs no scale
// (black_scholes_merton_lanes.h), in step with this file and discounted_pair.cpp: a change
// to the order of the pair's arithmetic is a change there.
//
// Domain and special cases: S <= 0, K <= 0, sigma < 0, T < 0, r or d infinite, S = K = +inf
// or any NaN gives NaN; q > 0 a call, anything else a put. sigma = 0 or T = 0 gives the
// discounted intrinsic value max(S e^(-dT) - K e^(-rT), 0) (call); S or K = +inf Black's
// limits (+inf for the option on the infinite side, 0 for the other); where the
// discounted forward and strike differ by more than 2^2021 (|ln(S/K) + (r-d)T| > 1400),
// or one of them lies beyond every double (|dT| or |rT| beyond about 1600), the limit of a
// step: the call S e^(-dT) where the forward is the larger, else 0 (the put alike).
#include <cmath>

#include "discounted_pair.h"
#include "tavrix.h"

namespace tavrix {
namespace {

// The option where the pair's ratio lies beyond the doubles: the intrinsic value, which
// is the larger of the pair or 0. assumes forward != strike, both >= 0.
double price_beyond_the_ratio(double forward, double strike, bool call) {
  if (call) return forward > strike ? forward : 0.0;
  return strike > forward ? strike : 0.0;
}

}  // namespace
}  // namespace tavrix

double BlackScholesMerton(double S, double K, double sigma, double T, double r, double d, double q) {
  if (!(S > 0) || !(K > 0) || !(sigma >= 0) || !(T >= 0) || std::isnan(q) || !std::isfinite(r) ||
      !std::isfinite(d))
    return NAN;
  if (S == HUGE_VAL || K == HUGE_VAL) return Black(S, K, sigma, T, q);
  const tavrix::discounted_pair pair = tavrix::discounted_forward_and_strike(S, K, T, r, d);
  if (!pair.within_range) {
    if (pair.forward == pair.strike) return pair.forward == 0 ? 0.0 : NAN;
    return tavrix::price_beyond_the_ratio(pair.forward, pair.strike, q > 0);
  }
  return tavrix::scaled_back(Black(pair.forward, pair.strike, sigma, T, q), pair.scale_exponent);
}
