// SPDX-License-Identifier: MIT
// Greeks of Black's formula: BlackDelta, BlackGamma, BlackVega, BlackVanna,
// BlackVolga and BlackTheta, the derivatives of the undiscounted price
// V = F Phi(d1) - K Phi(d2) (call; the put by parity, which leaves every Greek
// but Delta alone) with d1 = x/s + s/2, d2 = d1 - s, x = ln(F/K), s = sigma sqrt(T):
//
//   Delta = dV/dF          = Phi(d1) (call), Phi(d1) - 1 = -Phi(-d1) (put)
//   Gamma = d2V/dF2        = phi(d1) / (F s)
//   Vega  = dV/dsigma      = F phi(d1) sqrt(T)
//   Vanna = d2V/dF dsigma  = -phi(d1) d2 / sigma
//   Volga = d2V/dsigma2    = F phi(d1) sqrt(T) d1 d2 / sigma
//   Theta = -dV/dT         = -F phi(d1) sigma / (2 sqrt(T))    (forward fixed)
//
// Method. Every Greek is a product of simple factors with phi(d1) = exp(-d1^2/2)/sqrt(2 pi);
// Delta's smaller tail is phi(d1) R(|d1|), R the Mills ratio, and the larger 1 less that.
// What decides their accuracy is the exponent d1^2/2, which reaches 745 before phi
// underflows: an absolute error e in it is a relative error e in the Greek. So ln(F/K)
// is formed to about 2^-85 absolute (log_ratio: not the up to |x| eps/2 of a rounded
// logarithm), h = x/s as a quotient with its exact remainder, d1 = h + t and
// d2 = h - t (t = s/2) as double-doubles, and d1^2/2 from those: the exponent is the
// exact one of the rounded s to about 2^-100 relative. The products with the density
// are formed by density_product, which neither underflows nor overflows before the
// result does (tiny or huge F, sigma, T, a density below the normal range in a Greek
// that is not, or a density near 2^-1010 times a small F before sqrt(T) brings it back).
// At F = K s may lie below the normal range: Gamma takes s 2^600 = (sigma 2^600) sqrt(T)
// with the power of two among the factors, Volga T/4 as T over 4.
//
// Error bound, for a result that is a normal double, relative to the exact Greek of the
// given doubles: (c + kappa) eps with kappa = |d ln G/d ln F| + |d ln G/d ln K| +
// |d ln G/d ln sigma| + |d ln G/d ln T|, the condition number, and c = 4 (6 for
// Delta's smaller tail). The rounding of s = sigma sqrt(T) (one eps) costs at most
// kappa eps; the rest is the density's 0.51 ulp, the factors' roundings and, in Delta,
// the Mills ratio's error (mills_ratio.cpp). Measured against tavrix/tests/greeks/greeks_reference.txt by
// build/bin/tavrix_accuracy_report, and over F, K in [1e-300, 1e300] in both modes by
// build/bin/tavrix_bound_scan (tavrix/tests/scan).
//
// The array forms take these steps over lanes (black_greeks_lanes.h), in step with this
// file: a change to the order of black_greek_at's arithmetic is a change there.
//
// Domain and special cases (as Black's): F <= 0, K <= 0, sigma < 0, T < 0, F = K = +inf
// or any NaN gives NaN; q > 0 a call, anything else a put. The limits:
//   sigma = 0 or T = 0: Delta the step (1/2 or -1/2 at F = K), Gamma 0 (+inf at F = K),
//     Vega and Vanna 0 but at sigma = 0 with T > 0 and F = K (F sqrt(T/(2 pi)) and
//     sqrt(T/(2 pi))/2), Volga 0, Theta 0 but at T = 0 with sigma > 0 and F = K (-inf);
//   s = +inf (sigma or T infinite) and F or K = +inf: Delta 1 or 0 (call), 0 or -1 (put),
//     every other Greek 0.
#include <cfloat>
#include <cmath>

#include "black_greeks.h"
#include "density_products.h"
#include "generated/mathematical_constants.h"
#include "double_double.h"
#include "mills_ratio.h"
#include "tavrix.h"

namespace tavrix {
namespace {

constexpr double far_volatility = 0x1p500;  // beyond it (in s or |x|/s) phi(d1) is below 2^-10^300

enum class greek { delta, gamma, vega, vanna, volga, theta };

// The Greek where the distribution is a step: s = 0 at finite F, K (at_the_money: F = K,
// in_the_money_call: F > K). assumes F > 0 finite.
template <greek which>
double without_volatility_unweighted(double F, bool at_the_money, bool in_the_money_call, double sigma, double T, bool call) {
  switch (which) {
    case greek::delta:
      if (at_the_money) return call ? 0.5 : -0.5;
      if (call) return in_the_money_call ? 1.0 : 0.0;
      return in_the_money_call ? 0.0 : -1.0;
    case greek::gamma:
      return at_the_money ? HUGE_VAL : 0.0;
    case greek::vega:
      // F last: F phi(0) may lie below the normal range (0 * inf at T = +inf) where F sqrt(T) phi(0) is not.
      return at_the_money && sigma == 0 && T > 0 ? (one_over_sqrt_two_pi * std::sqrt(T)) * F : 0.0;
    case greek::vanna:
      return at_the_money && sigma == 0 && T > 0 ? (0.5 * one_over_sqrt_two_pi) * std::sqrt(T) : 0.0;
    case greek::volga:
      return 0.0;
    case greek::theta:
      return at_the_money && sigma > 0 ? -HUGE_VAL : 0.0;
  }
  return NAN;
}

// The same times weight. assumes weight > 0 finite.
template <greek which>
double without_volatility(double F, bool at_the_money, bool in_the_money_call, double sigma, double T, bool call,
                          double weight) {
  const double unweighted = without_volatility_unweighted<which>(F, at_the_money, in_the_money_call, sigma, T, call);
  return weight == 1 || unweighted == 0 ? unweighted : unweighted * weight;
}

// The Greek where phi(d1) is 0 to every double: the step's sides (d1 = +-inf).
template <greek which>
double beyond_the_density(bool d1_positive, bool call) {
  if (which != greek::delta) return 0.0;
  if (call) return d1_positive ? 1.0 : 0.0;
  return d1_positive ? 0.0 : -1.0;
}

// The Greek at the forward F and the log-moneyness x = ln(F/K), given to about 2^-100
// absolute (at_the_money: x = 0 exactly), times weight, which enters the product with the
// density (so that a Greek below the normal range times a large weight keeps its digits).
// assumes 0 < F < inf, sigma >= 0, T >= 0, x = 0 or 2^-1000 <= |x| <= 1500, weight and
// second_weight > 0 finite (their product may overflow), both 1 for Vanna and Volga,
// second_weight 1 for Theta.
template <greek which>
double black_greek_at(double F, double_double x, bool at_the_money, double sigma, double T, bool call, double weight,
                      double second_weight) {
  if (sigma == 0 || T == 0)
    return without_volatility<which>(F, at_the_money, x.hi > 0, sigma, T, call, weight) * second_weight;
  const double root_T = std::sqrt(T);
  const double s = product_up_to(sigma, root_T, far_volatility);
  if (!(s < far_volatility)) return weight * beyond_the_density<which>(true, call) * second_weight;
  if (std::fabs(x.hi) > far_volatility * s) return weight * beyond_the_density<which>(x.hi > 0, call) * second_weight;
  const double_double h = x.hi == 0 ? double_double{0.0, 0.0} : quotient(x.hi, x.lo, s);
  const double t = 0.5 * s;
  const double_double d1_sum = two_sum(h.hi, t);
  const double_double d1 = two_sum(d1_sum.hi, d1_sum.lo + h.lo);
  const double_double exponent = half_square(d1.hi, d1.lo);
  switch (which) {
    case greek::delta: {
      const bool tail_below = d1.hi < 0;  // Phi(d1) itself is the smaller tail
      // The weight enters the smaller tail where that is the result, the larger side after.
      const bool result_is_the_tail = call == tail_below;
      const double smaller_tail = density_product(exponent.hi, exponent.lo, mills_ratio(std::fabs(d1.hi)),
                                                  result_is_the_tail ? weight : 1, result_is_the_tail ? second_weight : 1, 1,
                                                  1, 1);
      if (result_is_the_tail) return call ? smaller_tail : -smaller_tail;
      const double larger_side = call ? 1 - smaller_tail : smaller_tail - 1;
      return weight == 1 && second_weight == 1 ? larger_side : (larger_side * weight) * second_weight;
    }
    case greek::gamma:
      // s = sigma sqrt(T) may lie below the normal range (only at F = K, where x = 0): then
      // s 2^600 = (sigma 2^600) sqrt(T), one rounding in the normal range (sigma 2^600 is
      // exact, and below 2^115 since sqrt(T) >= 2^-537), with the power of two among the
      // factors, so that neither phi/(F sigma) nor a quotient by sqrt(T) overflows or
      // underflows before the result does.
      if (s < DBL_MIN)
        return density_product(exponent.hi, exponent.lo, 0x1p600, weight, second_weight, 1, F, (0x1p600 * sigma) * root_T);
      return density_product(exponent.hi, exponent.lo, weight, second_weight, 1, 1, F, s);
    case greek::vega:
      return density_product(exponent.hi, exponent.lo, F, root_T, weight, second_weight, 1, 1);
    case greek::theta:
      return -density_product(exponent.hi, exponent.lo, F, sigma, 0.5, weight * second_weight, root_T, 1);
    case greek::vanna:
    case greek::volga: {
      if (x.hi == 0) {
        // d1 = t, d2 = -t: Vanna = phi(t) sqrt(T)/2, Volga = -F phi(t) sqrt(T) sigma T/4, without
        // the factor s, which may lie below the normal range.
        if (which == greek::vanna) return density_product(exponent.hi, exponent.lo, root_T, 0.5, 1, 1, 1, 1);
        // T/4 as T over 4 where T/4 would lose bits below the normal range (T subnormal).
        const bool tiny_T = T < 0x1p-1000;
        return -density_product(exponent.hi, exponent.lo, F, root_T, sigma, tiny_T ? T : 0.25 * T, tiny_T ? 4 : 1, 1);
      }
      const double_double d2_sum = two_sum(h.hi, -t);
      const double d2 = d2_sum.hi + (d2_sum.lo + h.lo);
      if (which == greek::vanna) {
        const double magnitude = density_product(exponent.hi, exponent.lo, std::fabs(d2), 1, 1, 1, sigma, 1);
        return d2 > 0 ? -magnitude : magnitude;
      }
      const double magnitude =
          density_product(exponent.hi, exponent.lo, F, root_T, std::fabs(d1.hi), std::fabs(d2), sigma, 1);
      return (d1.hi < 0) == (d2 < 0) ? magnitude : -magnitude;
    }
  }
  return NAN;
}

template <greek which>
double black_greek(double F, double K, double sigma, double T, double q) {
  if (!(F > 0) || !(K > 0) || !(sigma >= 0) || !(T >= 0) || std::isnan(q)) return NAN;
  const bool call = q > 0;
  if (F == HUGE_VAL || K == HUGE_VAL) {
    if (F == K) return NAN;
    return beyond_the_density<which>(F == HUGE_VAL, call);
  }
  // The logarithm only where s is neither 0 nor beyond far_volatility, which need only its sign.
  const bool needs_x = sigma != 0 && T != 0 && product_up_to(sigma, std::sqrt(T), far_volatility) < far_volatility;
  const double_double x = needs_x ? log_ratio(F, K) : double_double{F > K ? 1.0 : (F < K ? -1.0 : 0.0), 0.0};
  return black_greek_at<which>(F, x, F == K, sigma, T, call, 1.0, 1.0);
}

}  // namespace

double black_delta_at(double F, double_double x, bool at_the_money, double sigma, double T, bool call, weight_pair w) {
  return black_greek_at<greek::delta>(F, x, at_the_money, sigma, T, call, w.first, w.second);
}
double black_gamma_at(double F, double_double x, bool at_the_money, double sigma, double T, bool call, weight_pair w) {
  return black_greek_at<greek::gamma>(F, x, at_the_money, sigma, T, call, w.first, w.second);
}
double black_vega_at(double F, double_double x, bool at_the_money, double sigma, double T, bool call, weight_pair w) {
  return black_greek_at<greek::vega>(F, x, at_the_money, sigma, T, call, w.first, w.second);
}
double black_theta_at(double F, double_double x, bool at_the_money, double sigma, double T, bool call, weight_pair w) {
  return black_greek_at<greek::theta>(F, x, at_the_money, sigma, T, call, w.first, w.second);
}

}  // namespace tavrix

double BlackDelta(double F, double K, double sigma, double T, double q) {
  return tavrix::black_greek<tavrix::greek::delta>(F, K, sigma, T, q);
}
double BlackGamma(double F, double K, double sigma, double T, double q) {
  return tavrix::black_greek<tavrix::greek::gamma>(F, K, sigma, T, q);
}
double BlackVega(double F, double K, double sigma, double T, double q) {
  return tavrix::black_greek<tavrix::greek::vega>(F, K, sigma, T, q);
}
double BlackVanna(double F, double K, double sigma, double T, double q) {
  return tavrix::black_greek<tavrix::greek::vanna>(F, K, sigma, T, q);
}
double BlackVolga(double F, double K, double sigma, double T, double q) {
  return tavrix::black_greek<tavrix::greek::volga>(F, K, sigma, T, q);
}
double BlackTheta(double F, double K, double sigma, double T, double q) {
  return tavrix::black_greek<tavrix::greek::theta>(F, K, sigma, T, q);
}
