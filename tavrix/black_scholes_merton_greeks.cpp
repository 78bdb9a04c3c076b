// SPDX-License-Identifier: MIT
// Greeks of the Black-Scholes-Merton price V = Black(F, K_D, sigma, T, q) with the
// discounted forward F = S e^(-dT) and strike K_D = K e^(-rT) (black_scholes_merton.cpp),
// in spot terms, from the Greeks of Black's formula at the pair (Delta_F = dBlack/dF,
// Delta_K = dBlack/dK, the dual delta, which is BlackDelta with forward and strike
// exchanged and the other kind: -Phi(d2) for a call, Phi(-d2) for a put):
//
//   Delta       = dV/dS        = e^(-dT) Delta_F
//   Gamma       = d2V/dS2      = e^(-2dT) Gamma_F = e^(-dT) phi(d1)/(S s)
//   Vega        = dV/dsigma    = Vega_F
//   Theta       = -dV/dT       = d F Delta_F + r K_D Delta_K + Theta_F
//                              = r V + (d - r) F Delta_F + Theta_F   (r, d of one sign within a factor 2)
//   Rho         = dV/dr        = -T K_D Delta_K
//   DividendRho = dV/dd        = -T F Delta_F
//
// with the Greeks of Black's formula at (F, K_D) (Theta_F = BlackTheta, the forward fixed).
//
// Method. Black's Greeks are taken at the log-moneyness x = ln(S/K) + (r - d)T formed from
// the spot terms to about 2^-100 absolute (spot_log_moneyness), not from the rounded pair,
// whose roundings (an ulp or so of each, more with large r T or d T) would enter the
// exponent d1^2/2 amplified and, where s is small, move x across the step at 0. The pair
// is formed at a common power of two 2^k (discounted_pair.cpp). Each Greek is one of
// Black's at the pair times a factor: e^(-dT) for Delta, e^(-dT)/S for Gamma (Black's
// Gamma taken at the spot, which spares the square of e^(-dT)), 2^-k for Vega and Theta_F,
// T K_D 2^-k and T F 2^-k for the rhos, the rate times F or K_D for Theta's other terms.
// The factor enters the product with the density inside Black's kernel as its weight (as
// two factors where it lies beyond the doubles), so that a Greek of Black's below the
// normal range times a large factor keeps its digits and no factor overflows on its own;
// where it lies beyond even that (|exponent| > 2040), it multiplies the kernel's result.
// Theta's rate and dividend terms: where r and d have opposite signs (or one is 0)
// d F Delta_F and r K_D Delta_K have the same sign (Delta_F and Delta_K have opposite
// signs) and are added as they are; where r and d have the same sign and lie within a
// factor 2 of each other, they would cancel (to r V at r = d), and are formed as
// r V + (d - r) F Delta_F instead (d - r exact), with V from Black's kernel; farther apart
// the two forms cancel alike and the first is kept (also where r V and (d - r) F Delta_F
// overflow with opposite signs). What is left is the cancellation against the volatility
// term Theta_F, which is the Greek's own (a zero of Theta).
//
// Error bound, for a result that is a normal double, relative to the exact Greek of the
// given doubles: (c + 3 kappa + (|rT| + |dT|)/2) eps with kappa = the sum of |d ln|G|/d ln y|
// over y = S, K, sigma, T, r, d, c = 8 for Delta and Gamma (BlackDelta's 6 or BlackGamma's 4,
// and the products with e^(-dT)), 6 for Vega, Rho and DividendRho. Black's condition
// numbers at the pair are bounded by the spot ones (its T only through s: at most
// kappa_T + kappa_r + kappa_d); x is exact, so the pair's roundings enter only the factors
// e^(-dT), F and K_D: 1.01 ulp each and the rounding of d T or r T, a relative |dT|/2 or
// |rT|/2 eps, which is no change of d or r (x is not moved with it) and so is not within
// the condition number: the last term. Theta: the sum of its three terms t_i, each within
// (c_i + 3 kappa_i) eps (kappa_i its own condition number; c_i = 8 + (|rT| + |dT|)/2, and
// the price's |g| (1 + |x|) for r V), so within sum |t_i| (c_i + 3 kappa_i) eps / |Theta| + 2 eps.
// Measured against these bounds over random points by
// `python3 tavrix/tests/black_scholes_merton/scan_black_scholes_merton.py build/bin/Tavrix.xll
// build/bin/bsm_screen --points=1000000 --processes=6 --candidates=40`
// (docs/black-scholes-merton.md).
//
// The array forms of Delta, Gamma, Vega, Rho and DividendRho take these steps over lanes
// where the pair needs no scale (black_scholes_merton_greeks_lanes.h), in step with this file:
// a change to the order of its arithmetic, or of spot_log_moneyness's, is a change there.
//
// Domain and special cases: as BlackScholesMerton's, and the limits of Black's Greeks at
// the pair: sigma = 0 or T = 0 the step (Delta e^(-dT) or 0, +-e^(-dT)/2 where the pair
// is equal; Gamma 0, +inf there; Vega 0 but F sqrt(T/(2 pi)) at sigma = 0 < T where the
// pair is equal; Theta, Rho and DividendRho those of the intrinsic value
// max(F - K_D, 0)); where the pair's ratio lies beyond 2^2021, or S or K = +inf, the
// limits of the step alike (the side of the larger of the pair).
#include <cfloat>
#include <cmath>

#include "black_greeks.h"
#include "discounted_pair.h"
#include "elementary_functions.h"
#include "tavrix.h"

namespace tavrix {
namespace {

enum class greek { delta, gamma, vega, theta, rho, dividend_rho };

// a b, 0 where either is 0 (also where the other is +-inf). assumes a, b not NaN.
double rate_times(double a, double b) { return a == 0 || b == 0 ? 0.0 : a * b; }

// The Greek where the distribution is a step between forward and strike that lie beyond
// each other's double range (or one of them is +inf): the Greeks of the larger side's
// intrinsic value. assumes forward != strike, both >= 0, T >= 0.
template <greek which>
double beyond_the_ratio(double forward, double strike, double T, double r, double d, binary_scaled dividend_discount,
                        bool call) {
  const bool in_the_money = call ? forward > strike : strike > forward;
  if (!in_the_money) return 0.0;
  switch (which) {
    case greek::delta:
      return (call ? 1.0 : -1.0) * to_double(dividend_discount, 0);
    case greek::gamma:
    case greek::vega:
      return 0.0;
    case greek::theta:
      return call ? rate_times(d, forward) : rate_times(r, strike);
    case greek::rho:
      return call ? rate_times(T, strike) : -rate_times(T, strike);
    case greek::dividend_rho:
      return call ? -rate_times(T, forward) : rate_times(T, forward);
  }
  return NAN;
}

// a as a weight for the kernel: itself where it is a normal double, else as two factors
// 2^(e/2) apart where they are (|exponent| <= 2040); {0, 0} otherwise (no weight).
weight_pair usable_weight(binary_scaled a) {
  if (a.mantissa == 0 || !(std::fabs(a.exponent) <= 2040)) return {0.0, 0.0};
  const double w = to_double(a, 0);
  if (w >= DBL_MIN && w <= DBL_MAX) return {w, 1.0};
  const double half = std::trunc(a.exponent / 2);
  return {std::fabs(to_double(a, -half)), std::ldexp(1.0, static_cast<int>(half))};
}
constexpr weight_pair no_weight = {1.0, 1.0};

// y 2^-scale_exponent times z, rounded as one product. assumes y, z finite.
double product_scaled_back(double y, double z, double scale_exponent) {
  return to_double(scaled_product(y, scaled_product(z, binary_scaled{0.5, 1})), -scale_exponent);
}

// Theta at the pair: its forward term c F Delta_F (c = d - r with close_rates, else d), its
// other term r V (close_rates) or r K_D Delta_K, and the volatility term Theta_F.
struct theta_point {
  double F, K_D, scale;
  double_double x;
  bool at_the_money;
  double sigma, T, r, d, q;
};
double theta_at(const theta_point& p, bool close_rates) {
  const bool call = p.q > 0;
  const double_double minus_x = {-p.x.hi, -p.x.lo};
  const binary_scaled unscale = {0.5, 1 - p.scale};
  const double forward_coefficient = close_rates ? p.d - p.r : p.d;
  const weight_pair forward_weight =
      usable_weight(scaled_product(std::fabs(forward_coefficient), scaled_product(p.F, unscale)));
  const weight_pair strike_weight = usable_weight(scaled_product(std::fabs(p.r), scaled_product(p.K_D, unscale)));
  const weight_pair volatility_weight = usable_weight(unscale);
  const bool weighted = (forward_coefficient == 0 || forward_weight.first > 0) &&
                        (p.r == 0 || close_rates || strike_weight.first > 0) && volatility_weight.first > 0 &&
                        volatility_weight.second == 1;
  // At T = 0 < sigma with the pair equal Theta_F is -inf, whatever the other terms are.
  const double volatility_term =
      black_theta_at(p.F, p.x, p.at_the_money, p.sigma, p.T, call, weighted ? volatility_weight : no_weight);
  if (std::isinf(volatility_term)) return volatility_term;
  if (weighted) {
    const double forward_term =
        forward_coefficient == 0 ? 0.0
                                 : std::copysign(1.0, forward_coefficient) *
                                       black_delta_at(p.F, p.x, p.at_the_money, p.sigma, p.T, call, forward_weight);
    double other_term = 0;
    if (close_rates) {
      other_term = to_double(scaled_product(p.r, scaled_product(Black(p.F, p.K_D, p.sigma, p.T, p.q), unscale)), 0);
    } else if (p.r != 0) {
      other_term =
          std::copysign(1.0, p.r) * black_delta_at(p.K_D, minus_x, p.at_the_money, p.sigma, p.T, !call, strike_weight);
    }
    return (forward_term + other_term) + volatility_term;
  }
  const double forward_delta = p.F * black_delta_at(p.F, p.x, p.at_the_money, p.sigma, p.T, call, no_weight);
  double rate_and_dividend = 0;
  if (close_rates) {
    rate_and_dividend = p.r * Black(p.F, p.K_D, p.sigma, p.T, p.q) + (p.d - p.r) * forward_delta;
  } else {
    const double strike_delta = p.K_D * black_delta_at(p.K_D, minus_x, p.at_the_money, p.sigma, p.T, !call, no_weight);
    rate_and_dividend = rate_times(p.d, forward_delta) + rate_times(p.r, strike_delta);
  }
  return scaled_back(rate_and_dividend + volatility_term, p.scale);
}

template <greek which>
double black_scholes_merton_greek(double S, double K, double sigma, double T, double r, double d, double q) {
  if (!(S > 0) || !(K > 0) || !(sigma >= 0) || !(T >= 0) || std::isnan(q) || !std::isfinite(r) ||
      !std::isfinite(d))
    return NAN;
  const bool call = q > 0;
  if (S == HUGE_VAL || K == HUGE_VAL) {
    if (S == K) return NAN;
    const double forward = S == HUGE_VAL ? S : S * tavrix::exp(-rate_times(d, T));
    const double strike = K == HUGE_VAL ? K : K * tavrix::exp(-rate_times(r, T));
    return beyond_the_ratio<which>(forward, strike, T, r, d, scaled_exp(-rate_times(d, T)), call);
  }
  const discounted_pair pair = discounted_forward_and_strike(S, K, T, r, d);
  const double F = pair.forward, K_D = pair.strike, scale = pair.scale_exponent;
  if (!pair.within_range) {
    if (F == K_D) return F == 0 ? 0.0 : NAN;
    return beyond_the_ratio<which>(F, K_D, T, r, d, pair.dividend_discount, call);
  }
  // ln(F/K_D) from the spot terms, without the pair's roundings; below 2^-1000 it counts as 0
  // (it moves d1 by less than 2^-1000/s).
  double_double x = spot_log_moneyness(S, K, T, r, d);
  if (std::fabs(x.hi) < 0x1p-1000) x = {0.0, 0.0};
  const double_double minus_x = {-x.hi, -x.lo};
  const bool at_the_money = x.hi == 0;
  // Each Greek is a Greek of Black's at the pair times a factor (e^(-dT), T F, r K_D, ..., and
  // the pair's 2^-scale), which is given to the kernel as its weight where it is a normal
  // double, so that a Greek of Black's below the normal range times a large factor keeps its
  // digits; otherwise the factor multiplies the kernel's result.
  const binary_scaled unscale = {0.5, 1 - scale};
  switch (which) {
    case greek::delta: {
      const weight_pair weight = usable_weight(pair.dividend_discount);
      if (weight.first > 0) return black_delta_at(F, x, at_the_money, sigma, T, call, weight);
      return to_double(scaled_product(black_delta_at(F, x, at_the_money, sigma, T, call, no_weight), pair.dividend_discount), 0);
    }
    case greek::gamma: {
      // e^(-2dT) phi(d1)/(F s) 2^scale = e^(-dT) phi(d1)/(S s): the kernel's Gamma at the spot
      // weighted by e^(-dT), without the square of e^(-dT), which may overflow where Gamma does not.
      const weight_pair weight = usable_weight(pair.dividend_discount);
      if (weight.first > 0) return black_gamma_at(S, x, at_the_money, sigma, T, call, weight);
      binary_scaled factor = scaled_product(pair.dividend_discount, pair.dividend_discount);
      factor.exponent += scale;
      const double gamma = black_gamma_at(F, x, at_the_money, sigma, T, call, no_weight);
      if (!std::isfinite(gamma)) return gamma;
      return to_double(scaled_product(gamma, factor), 0);
    }
    case greek::vega: {
      const weight_pair weight = usable_weight(unscale);
      if (weight.first > 0) return black_vega_at(F, x, at_the_money, sigma, T, call, weight);
      return scaled_back(black_vega_at(F, x, at_the_money, sigma, T, call, no_weight), scale);
    }
    case greek::theta: {
      // r and d of the same sign within a factor 2 of each other: d F Delta_F and r K_D Delta_K
      // would cancel, r V + (d - r) F Delta_F does not (d - r exact by Sterbenz's lemma).
      const bool close_rates = ((r > 0 && d > 0) || (r < 0 && d < 0)) && std::fabs(d - r) <= std::fmin(std::fabs(r), std::fabs(d));
      const theta_point p = {F, K_D, scale, x, at_the_money, sigma, T, r, d, q};
      const double theta = theta_at(p, close_rates);
      // where r V and (d - r) F Delta_F overflow with opposite signs, the terms as they are
      return std::isnan(theta) && close_rates ? theta_at(p, false) : theta;
    }
    case greek::rho: {
      if (T == HUGE_VAL) return -rate_times(T, K_D * black_delta_at(K_D, minus_x, at_the_money, sigma, T, !call, no_weight));
      const weight_pair weight = usable_weight(scaled_product(T, scaled_product(K_D, unscale)));
      if (weight.first > 0) return -black_delta_at(K_D, minus_x, at_the_money, sigma, T, !call, weight);
      return -product_scaled_back(T, K_D * black_delta_at(K_D, minus_x, at_the_money, sigma, T, !call, no_weight), scale);
    }
    case greek::dividend_rho: {
      if (T == HUGE_VAL) return -rate_times(T, F * black_delta_at(F, x, at_the_money, sigma, T, call, no_weight));
      const weight_pair weight = usable_weight(scaled_product(T, scaled_product(F, unscale)));
      if (weight.first > 0) return -black_delta_at(F, x, at_the_money, sigma, T, call, weight);
      return -product_scaled_back(T, F * black_delta_at(F, x, at_the_money, sigma, T, call, no_weight), scale);
    }
  }
  return NAN;
}

}  // namespace
}  // namespace tavrix

double BlackScholesMertonDelta(double S, double K, double sigma, double T, double r, double d, double q) {
  return tavrix::black_scholes_merton_greek<tavrix::greek::delta>(S, K, sigma, T, r, d, q);
}
double BlackScholesMertonGamma(double S, double K, double sigma, double T, double r, double d, double q) {
  return tavrix::black_scholes_merton_greek<tavrix::greek::gamma>(S, K, sigma, T, r, d, q);
}
double BlackScholesMertonVega(double S, double K, double sigma, double T, double r, double d, double q) {
  return tavrix::black_scholes_merton_greek<tavrix::greek::vega>(S, K, sigma, T, r, d, q);
}
double BlackScholesMertonTheta(double S, double K, double sigma, double T, double r, double d, double q) {
  return tavrix::black_scholes_merton_greek<tavrix::greek::theta>(S, K, sigma, T, r, d, q);
}
double BlackScholesMertonRho(double S, double K, double sigma, double T, double r, double d, double q) {
  return tavrix::black_scholes_merton_greek<tavrix::greek::rho>(S, K, sigma, T, r, d, q);
}
double BlackScholesMertonDividendRho(double S, double K, double sigma, double T, double r, double d, double q) {
  return tavrix::black_scholes_merton_greek<tavrix::greek::dividend_rho>(S, K, sigma, T, r, d, q);
}
