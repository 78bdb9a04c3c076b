// Implied volatility: the inverse of the normalised Black function in s.
//
// tav_rix(beta, x, N) finds the total volatility s with b(x, s) = beta for a
// normalised call price beta; ImpliedBlackVolatility maps a Black price to it.
// Puts and in-the-money calls are reduced to the out-of-the-money call at
// x <= 0 (b_put(x,s) = b_call(-x,s); an in-the-money call less its intrinsic
// value), so the solver only sees 0 < beta < e^(x/2), x <= 0.
//
// Method. b(s) has one inflection point, at s_c = sqrt(2|x|), where b'' = 0.
// Below it, and wherever beta is below half the maximum, the solver works on
// g(s) = ln(b(s)/beta), whose curvature stays mild down to the deepest tail,
// where ln b ~ -x^2/(2 s^2); above it on g(s) = ln((e^(x/2) - b(s)) /
// (e^(x/2) - beta)), which behaves like -s^2/8 as the price approaches its
// maximum, so that prices a hair below the maximum keep all their digits.
// Every step is a third-order Householder step: with b' = vega, b'' = b' a2,
// b''' = b' a3 in closed form (a2 = x^2/s^3 - s/4, a3 = a2^2 - 3x^2/s^4 - 1/4),
// the derivatives of g follow from b'/b or b'/(e^(x/2) - b) alone, and
//   s <- s + d (1 + h2 d/2) / (1 + h2 d + h3 d^2/6),  d = -g/g', h2 = g''/g', h3 = g'''/g'.
// Initial guess: below the inflection point the model ln(b/b_c) = -(|x|/4)(1/v^2 - 1)
// + kappa ln v, v = s/s_c, which has the right leading term in the tail and the
// right slope at s_c; between s_c and half the maximum the tangent at s_c (exact
// to second order there, since b'' = 0); above, Newton on ln(e^(x/2) - b) for the
// price with the Mills ratio replaced by 2/(w + sqrt(w^2 + 8/pi)) (within 6%).
// The guess is within about 40% everywhere and within a few percent in the
// tails; two steps, at most three, reach full accuracy: on the reference tables
// the result after three steps lies within 0.61 of the bound 2(1 + |1/f|) eps
// from the exact inverse (tavrix/tests/reference, tavrix_accuracy_report).
// The step converges with order four: one that moves s by e leaves an error of
// order e^4, so ImpliedBlackVolatility stops after the step that moved s by less
// than 2^-14 s (2^-56 and below after it).
//
// Sentinels: beta equal to the intrinsic value gives 0, below it -DBL_MAX, at or
// above the maximum DBL_MAX; NaN input gives NaN.
#include <cassert>
#include <cfloat>
#include <cmath>

#include "double_double.h"
#include "elementary_functions.h"
#include "normalised_black.h"
#include "mills_ratio.h"
#include "tavrix.h"

namespace tavrix {
namespace {

constexpr double one_over_sqrt_two_pi = 0x1.9884533d43651p-2;
constexpr double sqrt_half_pi = 0x1.40d931ff62706p+0;  // sqrt(pi/2) = R(0)
constexpr int default_steps = 10;
constexpr int steps_max = 64;
constexpr double iterate_max = 0x1p12;

// ln(a/b), accurate to an ulp of the result also when a and b are close.
// assumes a >= 0, b > 0.
double log_ratio(double a, double b) {
  assert(a >= 0 && b > 0);
  const double quotient = a / b;
  if (!(std::fabs(quotient - 1) < 0.5)) return tavrix::log(quotient);
  // a - b is exact here, but may fall below the normal range (and flush to zero).
  return tavrix::log1p(b > 0x1p-960 ? (a - b) / b : quotient - 1);
}

// One Householder step on ln(b/beta) (lower) or ln(c/c_beta) (upper), c = e^(x/2) - b,
// returned relative to s. With g' the first derivative, d = -g/g' the Newton step and
// delta = d/s, the products h2 d and h3 d^2 reduce to scale-free terms because g' d = -g:
//   h2 d = (h^2 - t^2) delta + g,
//   h3 d^2 = ((h^2 - t^2)^2 - 3h^2 - t^2) delta^2 + 3 (h^2 - t^2) delta g + 2 g^2,
// so nothing overflows where g' does (s near 0, prices near 2^-1021).
// assumes x <= 0, 0 < s < inf.
double householder_step(double x, double maximum, double s, double beta, double c_beta, bool lower) {
  assert(x <= 0 && s > 0 && s < HUGE_VAL);
  const otm_call value = normalised_otm_call(x, s, maximum);
  const double h = x / s;
  const double t = 0.5 * s;
  double g, delta;
  if (lower) {
    // Far below the normal range the price itself may have flushed to zero:
    // then ln b = ln(b/b') + ln b', which stays finite.
    g = value.price >= DBL_MIN ? log_ratio(value.price, beta)
                                : (tavrix::log(s / value.accuracy_factor) + normalised_log_vega(x, s)) - tavrix::log(beta);
    delta = -g / value.accuracy_factor;  // -g/(s b'/b)
  } else {
    g = log_ratio(value.complement, c_beta);
    delta = g * (value.complement / value.vega) / s;  // -g/(s (-b'/c))
  }
  const double curvature = h * h - t * t;  // s a2, a2 = b''/b'
  const double nu = curvature * delta + g;
  const double mu = (curvature * curvature - 3 * h * h - t * t) * delta * delta + 3 * curvature * delta * g + 2 * g * g;
  // Far from the root the rational correction of the Newton step can lose its
  // meaning (a denominator near or below zero): take the Newton step there.
  const double correction = (1 + 0.5 * nu) / (1 + nu + mu / 6);
  return correction > 0.1 && correction < 10 ? delta * correction : delta;
}

// The price and its derivatives at the inflection point s_c = sqrt(2|x|), where
// h = -t, t^2 = |x|/2: b' = e^(x/2)/sqrt(2 pi) and
//   b = e^(x/2) (1/2 - R(s_c)/sqrt(2 pi)) = e^(x/2) (sqrt(pi/2) - R(s_c))/sqrt(2 pi),
// accurate to a few ulps where s_c >= 1. Below, the difference cancels by about
// 1/s_c, leaving 30 bits or more down to s_c = 2^-13, and below that the first two
// terms of the expansion in s_c, b = s_c/sqrt(2 pi) - s_c^2/4 + O(s_c^3), are as
// good: far more than the initial guess needs, for a Mills ratio instead of a
// price evaluation.
// assumes s_c = sqrt(2|x|) >= 0, 0 < maximum = e^(x/2) <= 1.
otm_call inflection_point(double s_c, double maximum) {
  assert(s_c >= 0 && maximum > 0 && maximum <= 1);
  if (!(s_c > 0)) return otm_call{0, 1, one_over_sqrt_two_pi, 1};
  const double vega = one_over_sqrt_two_pi * maximum;
  const double price = s_c >= 1        ? maximum * (0.5 - one_over_sqrt_two_pi * mills_ratio(s_c))
                       : s_c >= 0x1p-13 ? vega * (sqrt_half_pi - mills_ratio(s_c))
                                        : s_c * (one_over_sqrt_two_pi - 0.25 * s_c);
  return {price, maximum - price, vega, s_c * vega / price};
}

// Initial guess of the out-of-the-money solver.
// assumes x <= 0, 0 < beta < e^(x/2), c_beta = e^(x/2) - beta.
double initial_guess(double x, double beta, double c_beta, bool lower, double s_c, const otm_call& centre) {
  assert(x <= 0 && beta > 0 && c_beta > 0);
  if (lower && beta < centre.price) {
    // ln(b/b_c) ~ -(|x|/4)(1/v^2 - 1) + kappa ln v, v = s/s_c, slope at v = 1 matched.
    const double f_c = centre.accuracy_factor;
    const double kappa = f_c - 0.5 * std::fabs(x);
    const double level = tavrix::log(beta / centre.price);
    // Leading order (|x|/4)(1/v^2 - 1) = -level, then Newton on the concave, increasing model,
    // which approaches the root from below.
    // Each term alone bounds the root from above: start from the nearer bound.
    double l = -0.5 * tavrix::log1p(-4 * level / std::fabs(x));  // ln v
    if (kappa > 0) l = std::fmax(l, level / kappa);
    // Newton on the model stops once its step is below 2^-12 (in ln v): the model
    // itself is only good to about 1%.
    for (int i = 0; i < 4; ++i) {
      if (!(l > -354)) break;  // e^(-2l) would overflow: s is below s_c e^-354, the model's leading term alone
      const double e = tavrix::exp(-2 * l);
      const double model = -0.25 * std::fabs(x) * (e - 1) + kappa * l - level;
      const double slope = 0.5 * std::fabs(x) * e + kappa;
      const double correction = model / slope;
      l -= correction;
      if (std::fabs(correction) < 0x1p-12) break;
    }
    return s_c * tavrix::exp(l);
  }
  const double tangent = s_c + (beta - centre.price) / centre.vega;
  if (lower) return tangent;
  // Above the inflection point: Newton on ln c(s) = ln c_beta for the model
  // c(s) = b'(s) [A(t - z) + A(t + z)], A(w) = 2/(w + sqrt(w^2 + 8/pi)) within 6% of the
  // Mills ratio, A'(w) = -A(w)/sqrt(w^2 + 8/pi). ln c is concave in s, so the iterates
  // approach the root from above after the first step from the tangent (a lower bound).
  const double abs_x = std::fabs(x);
  const double log_c_beta = tavrix::log(c_beta);
  double s = tangent;
  for (int i = 0; i < 3; ++i) {
    const double z = abs_x / s;
    const double t = 0.5 * s;
    const double w1 = t - z, w2 = t + z;
    const double q1 = std::sqrt(w1 * w1 + 0x1.45f306dc9c883p+1), q2 = std::sqrt(w2 * w2 + 0x1.45f306dc9c883p+1);
    const double a1 = 2 / (w1 + q1), a2 = 2 / (w2 + q2);
    const double model = -0.5 * (z * z + t * t) - 0x1.d67f1c864beb5p-1 + tavrix::log(a1 + a2) - log_c_beta;
    const double slope = (z * z - t * t) / s - (a1 / q1 * (0.5 + z / s) + a2 / q2 * (0.5 - z / s)) / (a1 + a2);
    const double next = s - model / slope;
    s = next > tangent ? next : 0.5 * (s + tangent);
  }
  return s;
}

// s with b(x, s) = beta for the out-of-the-money call, N refinement steps.
// assumes x <= 0, 0 < beta, 0 < c_beta = e^(x/2) - beta, steps >= 0, until_converged: stop early.
double solve_otm(double x, double beta, double c_beta, int steps, bool until_converged) {
  assert(x <= 0 && beta > 0 && c_beta > 0);
  // Near the money at the smallest scales b(x, s) = s (phi(h) + h Phi(h)) (1 + O(s^2)),
  // h = x/s, so b(2^400 x, 2^400 s) = 2^400 b(x, s) to far below an ulp while
  // 2^400 s < 2^-198: such prices are solved at that scale, clear of the subnormal range.
  if (beta < 0x1p-600 && -x < 0x1p-600) {
    const double x_scaled = 0x1p400 * x, beta_scaled = 0x1p400 * beta;
    return 0x1p-400 * solve_otm(x_scaled, beta_scaled, tavrix::exp(0.5 * x_scaled) - beta_scaled, steps, until_converged);
  }
  const double s_c = std::sqrt(2 * std::fabs(x));
  const double maximum = tavrix::exp(0.5 * x);
  const otm_call centre = inflection_point(s_c, maximum);
  // Where beta < e^(x/2)/2 the price itself is the better-conditioned quantity: the
  // distance below the maximum would carry the rounding of the maximum.
  const bool lower = beta <= std::fmax(centre.price, 0.5 * maximum);
  // Iterates stay in [DBL_MIN, 2^12]: every price that is not below the normal
  // range and not within an ulp of the maximum has its volatility there.
  double s = std::fmin(std::fmax(initial_guess(x, beta, c_beta, lower, s_c, centre), DBL_MIN), iterate_max);
  for (int i = 0; i < steps; ++i) {
    const double step = householder_step(x, maximum, s, beta, c_beta, lower);
    double next = s * (1 + step);  // s + s step would flush to zero for s near 2^-1022
    if (!(next > 0)) next = 0.125 * s;  // a step out of the domain: stay on its side
    next = std::fmin(std::fmax(next, DBL_MIN), iterate_max);
    const double change = std::fabs(next - s);
    s = next;
    if (until_converged && change <= 0x1p-14 * s) break;
  }
  return s;
}

// Normalised implied volatility of a call with the sentinels, steps >= 0.
double normalised_implied_volatility(double beta, double x, int steps, bool until_converged) {
  if (std::isnan(beta) || std::isnan(x)) return NAN;
  const double intrinsic = normalised_call_intrinsic(x);
  const double maximum = tavrix::exp(0.5 * x);
  if (beta == intrinsic) return 0;
  if (beta < intrinsic) return -DBL_MAX;
  if (beta >= maximum) return DBL_MAX;
  const double time_value = beta - intrinsic, distance_below_maximum = maximum - beta;
  if (!(time_value > 0)) return 0;  // flushed to zero: the intrinsic value as far as doubles tell
  if (!(distance_below_maximum > 0)) return DBL_MAX;
  return solve_otm(-std::fabs(x), time_value, distance_below_maximum, steps, until_converged);
}

}  // namespace
}  // namespace tavrix

double tav_rix(double beta, double x, int N) {
  const int steps = N <= 0 ? 0 : (N > tavrix::steps_max ? tavrix::steps_max : N);
  return tavrix::normalised_implied_volatility(beta, x, steps, false);
}

double ImpliedBlackVolatility(double price, double F, double K, double T, double q) {
  if (std::isnan(price) || std::isnan(q) || !(F > 0) || !(K > 0) || !(T > 0) || (F == HUGE_VAL && K == HUGE_VAL))
    return NAN;
  // The sentinels compare the price itself with the intrinsic value and the maximum
  // (the forward of a call, the strike of a put), before any rounding of ln(F/K).
  // The intrinsic value is kept exact as a double-double: where F - K rounds to F
  // (K below an ulp of F) a price of F is the maximum, not the intrinsic value.
  const bool call = q > 0;
  const double maximum = call ? F : K;
  const double other = call ? K : F;
  tavrix::double_double intrinsic = {0, 0};
  if (maximum > other) intrinsic = maximum == HUGE_VAL ? tavrix::double_double{HUGE_VAL, 0} : tavrix::two_sum(maximum, -other);
  if (price == intrinsic.hi && intrinsic.lo == 0) return 0;
  if (price < intrinsic.hi || (price == intrinsic.hi && intrinsic.lo > 0)) return -DBL_MAX;
  if (price >= maximum || F == HUGE_VAL || K == HUGE_VAL) return DBL_MAX;  // no finite sigma reaches it
  // Both differences are exact up to the low part; a power of two keeps them out of the
  // subnormal range (where flush-to-zero would erase them) for the tiniest forwards and strikes.
  const double scale = maximum < 0x1p-900 ? 0x1p600 : 1.0;
  const double root = scale * tavrix::geometric_mean(F, K);
  const double time_value = ((scale * price - scale * intrinsic.hi) - scale * intrinsic.lo) / root;
  const double distance_below_maximum = (scale * maximum - scale * price) / root;
  if (!(time_value > 0)) return 0;  // below the subnormal range: the intrinsic value as far as doubles tell
  if (!(distance_below_maximum > 0)) return DBL_MAX;
  const double x = -std::fabs(tavrix::log_moneyness(F, K));
  const double s = tavrix::solve_otm(x, time_value, distance_below_maximum, tavrix::default_steps, true);
  return s / std::sqrt(T);
}
