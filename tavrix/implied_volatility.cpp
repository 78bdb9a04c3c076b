// SPDX-License-Identifier: MIT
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
// Initial guess: interpolated in tables of the root over functions of the price and of
// s_c, and beyond the tables a model of the price around s_c (initial_guess.h; the tables
// are written by tavrix/generators/guess_tables.py). One step reaches full accuracy from
// the tables' guess, two, at most three, from the model's.
// The step converges with order four: one that moves s by e leaves an error of
// order e^4, so ImpliedBlackVolatility stops after the step that moved s by less
// than 2^-14 s (2^-56 and below after it).
//
// Normalised prices below the normal range. Black forms prices sqrt(F K) b that are normal
// doubles while b is subnormal or below the doubles (sqrt(F K) from about 2^30 on, deep in
// the tail, or at the money with s below DBL_MIN). ImpliedBlackVolatility never rounds such
// a b: it keeps b = (time value/m) 2^-k, sqrt(F K) = m 2^k, and works on ln b
// (volatility_of_a_tiny_price): away from the money from the tail law's guess with the lower
// step on ln b - ln beta, and at the money, where b = s phi(0) to the last bit, on b rescaled
// to near 2^-700, s scaled back with it.
//
// Sentinels: beta equal to the intrinsic value gives 0, below it -DBL_MAX, at or
// above the maximum DBL_MAX; NaN input gives NaN.
//
// Measured error, against the bound 2(1 + |1/f|) eps from the exact inverse: on the
// reference tables (tavrix/tests/reference) `build/bin/tavrix_accuracy_report`; over the
// whole range in both floating-point modes, the tiny prices included,
// `build/bin/tavrix_bound_scan --points=1000000 --worst=12` (tavrix/tests/scan).
#include <cassert>
#include <cfloat>
#include <cmath>

#include "double_double.h"
#include "elementary_functions.h"
#include "generated/mathematical_constants.h"
#include "initial_guess.h"
#include "mills_ratio.h"
#include "normalised_black.h"
#include "tavrix.h"

namespace tavrix {
namespace {

// Out of line, and with GCC kept out of interprocedural analysis too: the tiny price's solver
// passes solve_otm constant arguments that would otherwise make GCC clone solve_otm, and the
// common path's copy would then no longer have its Householder step inlined.
#if defined(__clang__)
#  define TAVRIX_NOT_PROPAGATED __attribute__((noinline))
#else
#  define TAVRIX_NOT_PROPAGATED __attribute__((noipa))
#endif

constexpr int default_steps = 10;
constexpr int steps_max = 64;
constexpr double iterate_max = 0x1p12;

// ln(a/b), accurate to two ulps of the result also when a and b are close. With
// inverse_b = 1/b computed ahead, a ratio near 1 costs a product, not a division.
// assumes a >= 0, b > 0, inverse_b = 1/b rounded (where b > 2^-960).
double log_ratio(double a, double b, double inverse_b) {
  assert(a >= 0 && b > 0 && (b <= 0x1p-960 || inverse_b == 1 / b));
  // a - b is exact where it is below b/2 (Sterbenz), but may fall below the normal
  // range there (and flush to zero).
  const double difference = a - b;
  if (!(std::fabs(difference) < 0.5 * b)) return tavrix::log(a / b);
  return tavrix::log1p(b > 0x1p-960 ? difference * inverse_b : a / b - 1);
}

// The upper side's c/b' = R(t - z) + R(t + z) and g = ln(c/c_beta), c = e^(x/2) - b, where
// the kernel's c or vega is zero: below the normal range with FTZ (x near -1400, where
// e^(x/2) itself is close to DBL_MIN), or beyond t = 40. From c = b' (R(t - z) + R(t + z)):
// g = ln(b' (R(t - z) + R(t + z))/c_beta) as one product where b' and c_beta are normal,
// else ln b' + ln(R(t - z) + R(t + z)) - ln c_beta, both finite.
// assumes x <= 0, 0 < s < inf, t = s/2 > z = |x|/s, c_beta > 0, vega the kernel's b'.
struct upper_tail_terms {
  double complement_over_vega;
  double g;
};
[[gnu::noinline]] upper_tail_terms upper_tail(double x, double s, double vega, double c_beta) {
  assert(x <= 0 && s > 0 && s < HUGE_VAL && 0.5 * s > -x / s && c_beta > 0);
  const double z = -x / s, t = 0.5 * s;
  const double mills_ratio_sum = mills_ratio(t - z) + mills_ratio(t + z);
  const double g = vega >= DBL_MIN && c_beta >= DBL_MIN
                       ? tavrix::log(vega * (mills_ratio_sum / c_beta))
                       : (normalised_log_vega(x, s) + tavrix::log(mills_ratio_sum)) - tavrix::log(c_beta);
  return {mills_ratio_sum, g};
}

// The vector form (implied_volatility_lanes.h) follows log_ratio, householder_step and the
// loop of solve_otm step for step on lanes: a change to either side changes both.
//
// One Householder step on ln(b/beta) (lower) or ln(c/c_beta) (upper), c = e^(x/2) - b,
// returned relative to s. With g' the first derivative, d = -g/g' the Newton step and
// delta = d/s, the products h2 d and h3 d^2 reduce to scale-free terms because g' d = -g:
//   h2 d = (h^2 - t^2) delta + g,
//   h3 d^2 = ((h^2 - t^2)^2 - 3h^2 - t^2) delta^2 + 3 (h^2 - t^2) delta g + 2 g^2,
// so nothing overflows where g' does (s near 0, prices near 2^-1021). With r = 1/(s g'),
// delta = -g r and both are multiples of g and g^2, whose factors the price evaluation
// gives before the logarithm g does:
//   h2 d = g p,  p = 1 - (h^2 - t^2) r,   h3 d^2 = g^2 q,  q = p (p + 1) - (3h^2 + t^2) r^2.
// So the chain of dependent operations after g is short: two products, the rational
// correction and its one division. The quotients that only scale the step (1/s, 1/beta)
// are products with reciprocals formed beside the price evaluation too.
// assumes x <= 0, 0 < s < inf, maximum = e^(x/2) (or NaN where the step's side of s_c needs
// none, see solve_otm), inverse_target = 1/beta (lower) or 1/c_beta (upper) rounded.
// tiny_target: beta lies below the normal range and is given by its logarithm log_beta
// (lower only), g = ln b - ln beta.
template <bool tiny_target = false>
double householder_step(double x, double maximum, double s, double beta, double c_beta, double inverse_target,
                        bool lower, double log_beta = 0) {
  assert(x <= 0 && s > 0 && s < HUGE_VAL);
  const otm_call value = normalised_otm_call(x, s, maximum);
  const double inverse_s = 1 / s;  // s >= DBL_MIN: finite
  const double h = x * inverse_s;
  const double t = 0.5 * s;
  // Above s_c the distance below the maximum or the vega may be zero (see upper_tail).
  const bool upper_tail_needed = !lower && !(value.complement > 0 && value.vega > 0) && t > -x / s;
  const upper_tail_terms tail = upper_tail_needed ? upper_tail(x, s, value.vega, c_beta) : upper_tail_terms{0, 0};
  // r = 1/(s g'): b/(s b') below, -c/(s b') above.
  const double r = lower               ? 1 / value.accuracy_factor
                   : upper_tail_needed ? -tail.complement_over_vega * inverse_s
                                       : -(value.complement / value.vega) * inverse_s;
  const double h_squared = h * h, t_squared = t * t;
  const double curvature = h_squared - t_squared;  // s a2, a2 = b''/b'
  const double p = 1 - curvature * r;
  // h3 d^2 = g^2 ((c r)^2 - 3 c r + 2 - (3h^2 + t^2) r^2), c = h^2 - t^2, and (c r)^2 - 3 c r + 2 = p (p + 1).
  const double q = p * (p + 1) - (3 * h_squared + t_squared) * (r * r);
  double g;
  if (tiny_target) {
    g = (value.price >= DBL_MIN ? tavrix::log(value.price)
                                : tavrix::log(s / value.accuracy_factor) + normalised_log_vega(x, s)) -
        log_beta;
  } else if (lower) {
    // Far below the normal range the price itself may have flushed to zero:
    // then ln b = ln(b/b') + ln b', which stays finite.
    g = value.price >= DBL_MIN ? log_ratio(value.price, beta, inverse_target)
                                : (tavrix::log(s / value.accuracy_factor) + normalised_log_vega(x, s)) - tavrix::log(beta);
  } else {
    g = upper_tail_needed ? tail.g : log_ratio(value.complement, c_beta, inverse_target);
  }
  const double delta = -g * r;
  const double nu = g * p;         // h2 d
  const double mu = (g * g) * q;   // h3 d^2
  // Far from the root the rational correction of the Newton step can lose its
  // meaning (a denominator near or below zero): take the Newton step there.
  const double correction = (1 + 0.5 * nu) / (1 + nu + one_sixth * mu);
  return correction > 0.1 && correction < 10 ? delta * correction : delta;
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
  // Where beta < e^(x/2)/2 the price itself is the better-conditioned quantity: the
  // distance below the maximum would carry the rounding of the maximum. Above half
  // the maximum the root lies above s_c, since b(x, s_c) < e^(x/2)/2.
  const bool lower = beta <= c_beta;
  double guess = lower ? lower_guess(x, s_c, beta) : upper_guess(x, s_c, c_beta);
  if (!(guess > 0)) guess = initial_guess(x, beta, c_beta, lower, s_c, inflection_point(s_c, tavrix::exp(0.5 * x)));
  // Iterates stay in [DBL_MIN, 2^12]: every price that is not below the normal
  // range and not within an ulp of the maximum has its volatility there.
  double s = guess > DBL_MIN ? guess : DBL_MIN;  // NaN too
  s = s < iterate_max ? s : iterate_max;
  // The price below s_c and, where the kernel does not sum its series, the distance below
  // the maximum above s_c need no e^(x/2) (see normalised_otm_call), and the step works on
  // the one or the other: e^(x/2) is computed once a step needs it (the margins on s_c
  // cover its rounding and that of the kernel's t and z).
  double maximum = NAN;
  // 1/target is used only above 2^-960 (log_ratio): below, the bound keeps it from overflowing.
  const double target = lower ? beta : c_beta;
  const double inverse_target = 1 / (target > 0x1p-960 ? target : 0x1p-960);
  for (int i = 0; i < steps; ++i) {
    const bool needs_maximum = lower ? !(s < 0x1.ffp-1 * s_c) : !(s > 0x1.008p0 * s_c && clear_of_the_series_near_the_money(x, s));
    if (needs_maximum && maximum != maximum) maximum = tavrix::exp(0.5 * x);
    const double step = householder_step(x, maximum, s, beta, c_beta, inverse_target, lower);
    // s + s step rounds once, where s (1 + step) would round 1 + step first, up to half
    // an ulp more; near 2^-1022, though, s step may fall below the normal range (and flush).
    double next = s > 0x1p-900 ? s + s * step : s * (1 + step);
    if (!(next > 0)) next = 0.125 * s;  // a step out of the domain: stay on its side
    next = next > DBL_MIN ? next : DBL_MIN;
    next = next < iterate_max ? next : iterate_max;
    const double change = std::fabs(next - s);
    s = next;
    if (until_converged && change <= 0x1p-14 * s) break;
  }
  return s;
}

// sigma = s/sqrt(T) with b(x, s) = beta where beta = beta_scaled 2^exponent lies below the
// normal range (Black's price sqrt(F K) beta is a normal double for sqrt(F K) from about
// 2^30 on): beta is never rounded to a subnormal (nor flushed to zero), only its logarithm
// ln beta = ln beta_scaled + exponent ln 2 enters. Away from the money (|x| >= 2^-54 for
// distinct doubles F and K) such a price lies deep in the tail, below the inflection point,
// where ln b ~ -x^2/(2 s^2) and s is a normal double: the guess from the tail law is within a
// few percent, and the lower step works on g = ln b - ln beta, with ln b from the price or,
// where that lies below the normal range too, from ln(s/f) + ln b'. At the money s itself
// lies below the normal range, and b is proportional to s there (see below).
// assumes x <= 0, beta_scaled >= DBL_MIN, beta_scaled 2^exponent < DBL_MIN, |exponent| <= 2200,
// root_T > 0 (+inf gives 0), steps >= 0.
TAVRIX_NOT_PROPAGATED double volatility_of_a_tiny_price(double x, double beta_scaled, int exponent, double root_T,
                                                    int steps, bool until_converged) {
  assert(x <= 0 && beta_scaled >= DBL_MIN && exponent >= -2200 && exponent <= 2200 && root_T > 0 &&
         steps >= 0);
  if (x == 0) {
    // At the money b(0, s) = 2 Phi(s/2) - 1 = s phi(0) (1 - s^2/24 + ...): beta 2^L, near 2^-700,
    // has the volatility s 2^L to far below an ulp (scaled back in two steps, which underflow
    // only where sigma itself does).
    const int L = -700 - (exponent + std::ilogb(beta_scaled));
    const int k = exponent + L;  // beta 2^L = beta_scaled 2^k
    const double beta_up = (beta_scaled * elementary::power_of_two(k / 2)) * elementary::power_of_two(k - k / 2);
    const double s_up = solve_otm(x, beta_up, 1 - beta_up, steps, until_converged);
    return ((s_up / root_T) * elementary::power_of_two(-L / 2)) * elementary::power_of_two(-L - (-L / 2));
  }
  const double log_beta =
      exponent * elementary::ln2_hi + (tavrix::log(beta_scaled) + exponent * elementary::ln2_lo);
  const double s_c = std::sqrt(2 * std::fabs(x));
  const otm_call centre = inflection_point(s_c, tavrix::exp(0.5 * x));
  const double level = log_beta - tavrix::log(centre.price);
  double s = level < 0 ? guess_from_the_tail_law_at_level(x, level, s_c, centre) : s_c;
  s = s > DBL_MIN ? s : DBL_MIN;  // NaN too
  s = s < iterate_max ? s : iterate_max;
  double maximum = NAN;
  for (int i = 0; i < steps; ++i) {
    if (!(s < 0x1.ffp-1 * s_c) && maximum != maximum) maximum = tavrix::exp(0.5 * x);
    const double step = householder_step<true>(x, maximum, s, 0, 0, 0, true, log_beta);
    double next = s > 0x1p-900 ? s + s * step : s * (1 + step);
    if (!(next > 0)) next = 0.125 * s;
    next = next > DBL_MIN ? next : DBL_MIN;
    next = next < iterate_max ? next : iterate_max;
    const double change = std::fabs(next - s);
    s = next;
    if (until_converged && change <= 0x1p-14 * s) break;
  }
  return s / root_T;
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

// The volatility where the normalised time value (time value)/root lies below the normal range:
// carried as ((time value)/m) 2^-k, root = m 2^k, never rounded to a subnormal; 0 where the
// time value itself is 0 (the intrinsic value as far as doubles tell), DBL_MAX where the
// distance below the maximum is. assumes 0 < F, K < inf, T > 0, root = sqrt(F K) (at the caller's
// scale, as the time value), scaled_time_value/root below DBL_MIN.
[[gnu::noinline]] double volatility_of_a_tiny_time_value(double F, double K, double T, double root,
                                                         double scaled_time_value, double distance_below_maximum) {
  assert(F > 0 && K > 0 && F < HUGE_VAL && K < HUGE_VAL && T > 0 && root > 0);
  if (!(scaled_time_value > 0)) return 0;
  if (!(distance_below_maximum > 0)) return DBL_MAX;
  int k = 0;
  const double m = std::frexp(root, &k);
  const double x = -std::fabs(log_moneyness(F, K));
  // A subnormal price (without flush-to-zero) leaves a subnormal time value: at 2^64, exactly.
  const bool subnormal = scaled_time_value < DBL_MIN;
  const double beta_scaled = (subnormal ? scaled_time_value * 0x1p64 : scaled_time_value) / m;
  return volatility_of_a_tiny_price(x, beta_scaled, subnormal ? -k - 64 : -k, std::sqrt(T), default_steps, true);
}

// The volatility of a price strictly between the exact intrinsic value and the maximum, its
// differences from both formed at scale (a power of two) and normalised by sqrt(F K).
// assumes 0 < F, K < inf, T > 0, scale = 1 or 2^600, scaled_intrinsic = hi + lo the exact
// intrinsic value times scale, hi + lo < scale price, price < maximum; moderate:
// 2^-900 <= F, K < 2^100, where F/K is normal and F K cannot overflow.
[[gnu::always_inline]] inline double volatility_inside_the_range(double price, double F, double K, double T, double maximum,
                                                                 double_double scaled_intrinsic, double scale, bool moderate) {
  assert(F > 0 && K > 0 && F < HUGE_VAL && K < HUGE_VAL && T > 0 && scale * price >= scaled_intrinsic.hi && price < maximum);
  assert(!moderate || (F >= 0x1p-900 && K >= 0x1p-900 && F < 0x1p100 && K < 0x1p100));
  const double root = scale * (moderate ? geometric_mean_of_moderate(F, K) : geometric_mean(F, K));
  const double scaled_time_value = (scale * price - scaled_intrinsic.hi) - scaled_intrinsic.lo;
  const double time_value = scaled_time_value / root;
  const double distance_below_maximum = (scale * maximum - scale * price) / root;
  if (__builtin_expect(!(time_value >= DBL_MIN), 0))  // the normalised price below the normal range, or at the intrinsic value
    return volatility_of_a_tiny_time_value(F, K, T, root, scaled_time_value, distance_below_maximum);
  if (!(distance_below_maximum > 0)) return DBL_MAX;
  const double x = -std::fabs(moderate ? tavrix::log(F / K) : log_moneyness(F, K));
  return solve_otm(x, time_value, distance_below_maximum, default_steps, true) / std::sqrt(T);
}

// ImpliedBlackVolatility for every input: the sentinels, and the tiniest forwards and strikes.
[[gnu::noinline]] double implied_black_volatility_in_general(double price, double F, double K, double T, double q) {
  if (std::isnan(price) || std::isnan(q) || !(F > 0) || !(K > 0) || !(T > 0) || (F == HUGE_VAL && K == HUGE_VAL))
    return NAN;
  // The sentinels compare the price itself with the intrinsic value and the maximum
  // (the forward of a call, the strike of a put), before any rounding of ln(F/K).
  // The intrinsic value is kept exact as a double-double: where F - K rounds to F
  // (K below an ulp of F) a price of F is the maximum, not the intrinsic value.
  const bool call = q > 0;
  const double maximum = call ? F : K;
  const double other = call ? K : F;
  // Both differences are exact up to the low part; a power of two keeps them out of the
  // subnormal range (where flush-to-zero would erase them) for the tiniest forwards and strikes,
  // and so the intrinsic value too, which may lie below it where the price does not: the
  // sentinels compare at that scale (the low part of F - K, below the normal range, flushed
  // to zero, made a price a hair above the intrinsic value equal to it).
  const double scale = maximum < 0x1p-900 ? 0x1p600 : 1.0;
  tavrix::double_double scaled_intrinsic = {0, 0};
  if (maximum > other)
    scaled_intrinsic = maximum == HUGE_VAL ? tavrix::double_double{HUGE_VAL, 0}
                                           : tavrix::two_sum(scale * maximum, -(scale * other));
  // A price beyond 2^400 in magnitude compares as it is (at scale it could overflow; the
  // scaled intrinsic value lies below 2^-300).
  const double scaled_price = std::fabs(price) < 0x1p400 ? scale * price : price;
  if (scaled_price == scaled_intrinsic.hi && scaled_intrinsic.lo == 0) return 0;
  if (scaled_price < scaled_intrinsic.hi || (scaled_price == scaled_intrinsic.hi && scaled_intrinsic.lo > 0))
    return -DBL_MAX;
  if (price >= maximum || F == HUGE_VAL || K == HUGE_VAL) return DBL_MAX;  // no finite sigma reaches it
  return volatility_inside_the_range(price, F, K, T, maximum, scaled_intrinsic, scale, false);
}

}  // namespace
}  // namespace tavrix

double ImpliedBlackVolatility(double price, double F, double K, double T, double q) {
  // The common case with fewer tests: forward and strike from 2^-900 (below, the general
  // path scales them) to 2^100 (F/K normal, F K far from overflowing), and a price strictly
  // between the intrinsic value and the maximum, where none of the sentinels applies. Any
  // NaN fails a test.
  const bool call = q > 0;
  const double maximum = call ? F : K;
  const double other = call ? K : F;
  if (q == q && T > 0 && other >= 0x1p-900 && other < 0x1p100 && maximum >= 0x1p-900 && maximum < 0x1p100) {
    const tavrix::double_double intrinsic = maximum > other ? tavrix::two_sum(maximum, -other) : tavrix::double_double{0, 0};
    if (price > intrinsic.hi && price < maximum)
      return tavrix::volatility_inside_the_range(price, F, K, T, maximum, intrinsic, 1.0, true);
  }
  return tavrix::implied_black_volatility_in_general(price, F, K, T, q);
}

double tav_rix(double beta, double x, int N) {
  const int steps = N <= 0 ? 0 : (N > tavrix::steps_max ? tavrix::steps_max : N);
  return tavrix::normalised_implied_volatility(beta, x, steps, false);
}
