// SPDX-License-Identifier: MIT
// Black's price of a call or put on a forward F with strike K, volatility sigma and
// time T (undiscounted):
//
//   Black(F, K, sigma, T, q) = sqrt(F K) b(ln(F/K), sigma sqrt(T))
//
// with b the normalised Black function of normalised_black.cpp.
//
// Method. In price terms: the intrinsic value plus sqrt(F K) times the out-of-the-money
// option at x = -|ln(F/K)| (put-call parity), or near the maximum (F for a call, K for a
// put) the maximum less sqrt(F K) times the kernel's distance below it, clamped into
// [intrinsic value, maximum], where the exact price lies. ln(F/K) and sqrt(F K) are
// rounded once where F/K and F K are normal doubles (log_moneyness, geometric_mean). For
// the tiniest forwards and strikes (the maximum below 2^-900) the sums are formed at 2^600,
// clear of the subnormal range. Where b lies at the bottom of the normal range or below it
// while sqrt(F K) b does not, b is formed scaled by the power of two of sqrt(F K)
// (scaled_normalised_otm_call_price), never rounded to a subnormal. At the money with
// s = sigma sqrt(T) below the normal range (where a subnormal s would have kept only its
// last bits, or flushed to zero) the price is F phi(0) s with s formed at 2^600.
//
// Domain: F, K > 0, sigma, T >= 0; q > 0 a call, otherwise a put. Special cases: sigma = 0
// or T = 0 the intrinsic value, sigma sqrt(T) = +inf the maximum; F <= 0, K <= 0,
// sigma < 0, T < 0, F = K = +inf or any NaN: NaN; F or K = +inf the limit (+inf for the
// option on the infinite side, 0 for the other).
//
// Error: the kernel's bound (4 + 2|f|) eps relative, f = d ln b/d ln s, plus the rounding of
// ln(F/K) and sqrt(F K), also where b is subnormal or underflows but the price is a normal
// double. Measured against it on the reference tables (tavrix/tests/reference) by
// `build/bin/tavrix_accuracy_report`.
#include <cassert>
#include <cfloat>
#include <cmath>

#include "elementary_functions.h"
#include "generated/mathematical_constants.h"
#include "normalised_black.h"
#include "tavrix.h"

namespace tavrix {
namespace {

// price clamped into [low, high]. assumes low <= high, price not NaN.
inline double within_range(double price, double low, double high) {
  assert(low <= high && price == price);
  return price < low ? low : (price > high ? high : price);
}

// F phi(0) s with s 2^600 = (sigma 2^600) sqrt(T), for Black at the money where s lies below the
// normal range (see Black). assumes F > 0 finite, 0 < sigma < 2^-485, T > 0.
[[gnu::noinline]] double black_at_the_money_below_the_normal_range(double F, double sigma, double T) {
  assert(F > 0 && F < HUGE_VAL && sigma > 0 && sigma < 0x1p-485 && T > 0);
  return ((one_over_sqrt_two_pi * F) * ((0x1p600 * sigma) * std::sqrt(T))) * 0x1p-600;
}

}  // namespace
}  // namespace tavrix

double Black(double F, double K, double sigma, double T, double q) {
  if (!(F > 0) || !(K > 0) || !(sigma >= 0) || !(T >= 0) || std::isnan(q)) return NAN;
  if (F == HUGE_VAL || K == HUGE_VAL) {
    // The limits at a finite strike or forward: the option on the infinite side is worth +inf.
    if (F == K) return NAN;
    return (q > 0) == (F == HUGE_VAL) ? HUGE_VAL : 0.0;
  }
  // In price terms: the intrinsic value plus the out-of-the-money option at -|ln(F/K)|
  // scaled by sqrt(F K) (put-call parity), or near the maximum (F for a call, K for a
  // put) the maximum less the scaled distance below it. Rounding cannot take the
  // result out of [intrinsic value, maximum], where the exact price lies.
  const bool call = q > 0;
  const double maximum = call ? F : K;
  const double other = call ? K : F;
  const double intrinsic = maximum > other ? maximum - other : 0.0;
  // sigma sqrt(T) beyond DBL_MAX is +inf (the maximum), without the overflow: scaled
  // by 2^-512 where it could overflow, which leaves its bits alone.
  double total_volatility = 0;
  if (sigma != 0 && T != 0) {
    const double root_T = std::sqrt(T);
    if (sigma < 0x1p511) {
      total_volatility = sigma * root_T;
    } else {
      const double scaled_volatility = (0x1p-512 * sigma) * root_T;
      total_volatility = scaled_volatility < 0x1p512 ? 0x1p512 * scaled_volatility : HUGE_VAL;
    }
  }
  if (total_volatility < DBL_MIN) {
    // At the money with s below the normal range (rounded to fewer bits, or flushed to zero)
    // b = 2 Phi(s/2) - 1 = s phi(0) (1 - s^2/24 + ...) = s phi(0) to the last bit: the price
    // F phi(0) s with s 2^600 = (sigma 2^600) sqrt(T) rounded once in the normal range (sigma is
    // below 2^-485 there, F phi(0) s 2^600 below 2^601). Elsewhere such an s leaves the
    // intrinsic value (|x|/s > 2^960).
    if (F == K && sigma != 0 && T != 0) return tavrix::black_at_the_money_below_the_normal_range(F, sigma, T);
    if (total_volatility == 0) return intrinsic;
  }
  if (total_volatility == HUGE_VAL) return maximum;
  // At the money ln(F/K) = 0 without a logarithm (and sqrt(F K) = F).
  const double x = F == K ? -0.0 : -std::fabs(tavrix::log_moneyness(F, K));
  // |x| < 1490 for any two doubles: from s = 2^-980 on, x/s cannot overflow, and x (1/s)
  // costs a product after the logarithm where x/s would cost a division (1/s is ready by
  // then). The kernel takes either quotient: one more rounding of h is within its bound.
  const tavrix::otm_call_price otm =
      total_volatility >= 0x1p-980 ? tavrix::normalised_otm_call_price_at(x, total_volatility, x * (1 / total_volatility))
                                   : tavrix::normalised_otm_call_price(x, total_volatility);
  // A power of two keeps the sums clear of the subnormal range (and flush-to-zero)
  // for the tiniest forwards and strikes.
  const bool tiny = maximum < 0x1p-900;
  const double scale = tiny ? 0x1p600 : 1.0;
  const double unscale = tiny ? 0x1p-600 : 1.0;  // 1/scale: a product rounds as the quotient would
  const double root = scale * tavrix::geometric_mean(F, K);
  if (otm.is_complement) return tavrix::within_range((scale * maximum - root * otm.value) * unscale, intrinsic, maximum);
  // The intrinsic value formed at scale too: F - K itself may lie below the normal range
  // (and flush to zero) where the time value does not.
  const double scaled_intrinsic = maximum > other ? scale * maximum - scale * other : 0.0;
  // Where b lies at the bottom of the normal range or below it, root b may still be a
  // normal double: then b is formed scaled by root's power of two, root = m 2^k.
  double time_value = root * otm.value;
  if (!(otm.value >= 0x1p-1020)) {
    int k = 0;
    const double m = std::frexp(root, &k);
    time_value = m * tavrix::scaled_normalised_otm_call_price(x, total_volatility, k);
  }
  return tavrix::within_range((scaled_intrinsic + time_value) * unscale, intrinsic, maximum);
}
