// ImpliedNormalVolatility(price,F,K,T,q): the sigma_n >= 0 at which Bachelier's formula
// gives the undiscounted price.
//
// Reduction. With a = |F - K| (exact, as a double-double) the time value
// tau = price - max(+-(F - K), 0) (exact to its last bit) is s phi(z) S(z), z = a/s,
// s = sigma_n sqrt(T), S(z) = 1 - z R(z) the slope of the Mills ratio; so
// nu = tau/a = g(z) = phi(z) S(z)/z, which falls from +inf at z = 0 to 0.
//   a = 0 or nu >= 2^26: closed form s = sqrt(2 pi) (tau + a/2), from
//     g(z) = phi(0)/z - 1/2 + phi(0) z/2 + O(z^3) (relative error z^2/2 < 2^-55).
//   otherwise: Halley's iteration in z on r(z) = ln g(z) - ln nu, whose derivatives are
//     r' = -1/(z S) and r''/r'^2 = S (2 + z^2) - 1, so the step is
//       dz = r z S / (1 - r (S (2 + z^2) - 1)/2);
//     ln g = -z^2/2 - ln sqrt(2 pi) + ln(S/z) and ln nu in double-double (the residual's
//     error is then S's 0.71 ulp, not the rounding of logarithms of up to 1500); it
//     stops once a step is below 2^-20 of z (cubic convergence: the next error is far
//     below an ulp), at most 8 steps. Initial guess: for nu >= 1/4 the smaller root of
//     nu = phi(0)/z - 1/2 + phi(0) z/2, otherwise two fixed-point passes of
//     z^2 = 2 (-ln nu - ln sqrt(2 pi) - 3 ln z), the tail g ~ phi(z)/z^3.
//   sigma_n = a/(z sqrt(T)) or s/sqrt(T).
// Prices or forwards beyond 2^1000 in magnitude are scaled by 2^-8 (the volatility is
// homogeneous of degree one in price, F and K).
//
// Accuracy: within 4 (1 + kappa) eps of the exact volatility of the given price, with
// kappa = |d ln sigma_n/d ln price| = price/(s phi(z)) the attainable accuracy's factor
// (an error of one rounding in the price moves sigma_n by kappa eps/2), for every F, K
// (F = K included, |F - K| up to 1e300) where the result is a normal double. Measured:
// tavrix/tests/reference (normal_reference.txt).
//
// Sentinels: price equal to the intrinsic value -> 0; below it -> -DBL_MAX. The price has
// no upper bound, so every finite price above the intrinsic value has a finite sigma_n;
// where that sigma_n exceeds the largest double (prices near DBL_MAX, or a tiny T) the
// result is DBL_MAX, and price = +inf gives DBL_MAX. T <= 0 or any NaN gives NaN; with F or
// K infinite (F - K not NaN) the intrinsic value is 0 or +inf and no finite sigma_n reaches
// any other price: 0 at it, -DBL_MAX below, DBL_MAX above; T = +inf gives 0 above the
// intrinsic value (the volatility lies below every double).
#include <cassert>
#include <cfloat>
#include <cmath>

#include "density_products.h"
#include "elementary_functions.h"
#include "generated/mathematical_constants.h"
#include "mills_ratio.h"
#include "tavrix.h"

namespace tavrix {
namespace {

constexpr double log_sqrt_two_pi = -log_one_over_sqrt_two_pi;  // ln sqrt(2 pi) to 106 bits
constexpr double log_sqrt_two_pi_lo = -log_one_over_sqrt_two_pi_lo;
constexpr double large_magnitude = 0x1p1000;
constexpr double closed_form_ratio = 0x1p26;  // nu beyond it: the closed form
constexpr double small_z_guess_ratio = 0.25;  // nu beyond it: the guess of the small z
constexpr int steps_max = 8;

// ln y for y > 0 finite, subnormals included, to about 2^-85 absolute.
double_double log_of(double y, double y_lo) {
  assert(y > 0 && y <= DBL_MAX);
  if (y < DBL_MIN) return log_double_double(y * 0x1p64, y_lo * 0x1p64, -64);
  return log_double_double(y, y_lo, 0);
}

// z with g(z) = nu, ln nu = log_nu. assumes 0 < nu < 2^26 (nu may be 0 where it underflows).
double solve_for_z(double nu, double_double log_nu) {
  double z;
  if (nu >= small_z_guess_ratio) {
    const double b = nu + 0.5;
    z = (2 * one_over_sqrt_two_pi) / (b + std::sqrt(b * b - 2 * one_over_sqrt_two_pi * one_over_sqrt_two_pi));
  } else {
    const double c = -(log_nu.hi + log_sqrt_two_pi);  // > 0.46 for nu < 1/4
    z = std::sqrt(2 * c);
    for (int pass = 0; pass < 2; ++pass) {
      const double w = c - 3 * tavrix::log_coarse(z);
      z = std::sqrt(2 * (w > 0.5 ? w : 0.5));
    }
  }
  // -ln nu - ln sqrt(2 pi), in double-double.
  const double_double offset_head = two_sum(-log_nu.hi, -log_sqrt_two_pi);
  const double_double offset = two_sum(offset_head.hi, offset_head.lo + (-log_nu.lo - log_sqrt_two_pi_lo));
  for (int step = 0; step < steps_max; ++step) {
    const double S = mills_ratio_slope(z);
    const double_double ratio = quotient(S, 0, z);
    const double_double log_ratio = log_double_double(ratio.hi, ratio.lo, 0);
    const double_double half_z2 = half_square(z, 0);
    // r = ln(S/z) + offset - z^2/2
    const double_double first = two_sum(log_ratio.hi, offset.hi);
    const double_double second = two_sum(first.hi, -half_z2.hi);
    const double r = second.hi + (second.lo + (first.lo + ((log_ratio.lo + offset.lo) - half_z2.lo)));
    const double curvature = S * (2 + z * z) - 1;
    const double denominator = 1 - 0.5 * r * curvature;
    double dz = denominator > 0.5 ? (r * z * S) / denominator : r * z * S;
    if (dz > 3 * z) dz = 3 * z;
    if (dz < -0.75 * z) dz = -0.75 * z;
    z += dz;
    if (std::fabs(dz) <= 0x1p-20 * z) break;
  }
  return z;
}

double implied_normal_volatility(double price, double F, double K, double T, double q) {
  if (std::isnan(price) || std::isnan(F) || std::isnan(K) || std::isnan(q) || !(T > 0)) return NAN;
  const bool call = q > 0;
  if (std::isinf(F) || std::isinf(K)) {
    const double difference = F - K;
    if (std::isnan(difference)) return NAN;
    const double intrinsic = (call ? difference > 0 : difference < 0) ? HUGE_VAL : 0.0;
    if (price == intrinsic) return 0.0;
    return price < intrinsic ? -DBL_MAX : DBL_MAX;
  }
  if (price < 0) return -DBL_MAX;  // below every intrinsic value (-inf included)
  if (price == HUGE_VAL) return DBL_MAX;
  double scale = 1;
  if (std::fabs(F) > large_magnitude || std::fabs(K) > large_magnitude || std::fabs(price) > large_magnitude) {
    scale = 0x1p8;
    price *= 0x1p-8;
    F *= 0x1p-8;
    K *= 0x1p-8;
  }
  const double_double difference = two_sum(F, -K);  // exact
  const bool in_the_money = call ? difference.hi > 0 : difference.hi < 0;
  const double a_hi = std::fabs(difference.hi), a_lo = difference.hi < 0 ? -difference.lo : difference.lo;
  double time_value = price, time_value_lo = 0;
  if (in_the_money) {
    const double_double excess = two_sum(price, -a_hi);  // exact
    const double_double rest = two_sum(excess.hi, excess.lo - a_lo);
    time_value = rest.hi;
    time_value_lo = rest.lo;
  }
  if (time_value < 0) return -DBL_MAX;
  if (time_value == 0) return 0.0;
  const double root_T = std::sqrt(T);
  // sigma = numerator/denominator, DBL_MAX where that exceeds the largest double (tested
  // before dividing, so that no overflow is raised for a result that is a sentinel).
  double numerator, denominator;
  if (a_hi == 0 || a_hi <= time_value / closed_form_ratio) {
    const double total = time_value + (time_value_lo + 0.5 * a_hi);
    numerator = total * sqrt_two_pi + total * sqrt_two_pi_lo;
    denominator = root_T;
  } else {
    double nu;
    double_double log_nu;
    if (a_hi >= 0x1p-500 && a_hi <= 0x1p500 && time_value >= 0x1p-500 && time_value <= 0x1p500) {
      const double_double ratio = quotient(time_value, time_value_lo, a_hi);
      nu = ratio.hi;
      log_nu = log_double_double(ratio.hi, ratio.lo - ratio.hi * (a_lo / a_hi), 0);
    } else {
      nu = time_value / a_hi;
      const double_double log_tau = log_of(time_value, time_value_lo), log_a = log_of(a_hi, a_lo);
      const double_double head = two_sum(log_tau.hi, -log_a.hi);
      log_nu = two_sum(head.hi, head.lo + (log_tau.lo - log_a.lo));
    }
    const double z = solve_for_z(nu, log_nu);
    numerator = a_hi;
    denominator = z * root_T;
  }
  if (denominator == HUGE_VAL) return 0.0;  // T = +inf: below every double
  if (denominator < 1 && numerator > (DBL_MAX / scale) * denominator) return DBL_MAX;
  const double sigma = numerator / denominator;
  return sigma > DBL_MAX / scale ? DBL_MAX : sigma * scale;
}

}  // namespace
}  // namespace tavrix

double ImpliedNormalVolatility(double price, double F, double K, double T, double q) {
  return tavrix::implied_normal_volatility(price, F, K, T, q);
}
