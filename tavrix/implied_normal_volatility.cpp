// SPDX-License-Identifier: MIT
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
//     where nu = tau/a is a normal double (as a double-double, the quotient with its
//     remainder) r = ln(1 + rho) from the ratio g(z)/nu = 1 + rho, one exponential and no
//     logarithm; elsewhere r = -z^2/2 - ln sqrt(2 pi) + ln(S/z) - ln nu with the logarithms
//     in double-double (the residual's error is then S's, under 0.75 ulp (mills_ratio.cpp),
//     not the rounding of logarithms of up to 1500). It stops once a step is below 2^-20 of z (cubic
//     convergence: the next error is far below an ulp), at most 8 steps. Initial guess:
//     piecewise polynomials of degree 5, in u = 1/(nu + 1/2) for nu >= 1 and in
//     y = sqrt(4 - 2 ln nu) below, within 8.2e-9 relative
//     (tavrix/generated/normal_guess_tables.h, made by tavrix/generators/normal_guess_tables.py):
//     one step reaches full accuracy.
//   sigma_n = a/(z sqrt(T)) or s/sqrt(T).
// Prices or forwards beyond 2^1000 in magnitude are scaled by 2^-8 (the volatility is
// homogeneous of degree one in price, F and K), and where price, F and K all lie below
// 2^-900 by 2^600, so that F - K and the time value do not fall below the normal range
// (nor flush to zero) where the volatility is a normal double.
//
// Accuracy: within 4 (1 + kappa) eps of the exact volatility of the given price, with
// kappa = |d ln sigma_n/d ln price| = price/(s phi(z)) the attainable accuracy's factor
// (an error of one rounding in the price moves sigma_n by kappa eps/2), for every F, K
// (F = K included, |F - K| up to 1e300) where the result is a normal double; the tests
// check it against tavrix/tests/greeks/normal_reference.txt, and
// `build/bin/tavrix_accuracy_report` measures it there.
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
#include "generated/normal_guess_tables.h"
#include "mills_ratio.h"
#include "tavrix.h"

namespace tavrix {
namespace {

constexpr double log_sqrt_two_pi = -log_one_over_sqrt_two_pi;  // ln sqrt(2 pi) to 106 bits
constexpr double log_sqrt_two_pi_lo = -log_one_over_sqrt_two_pi_lo;
constexpr double large_magnitude = 0x1p1000;
constexpr double tiny_magnitude = 0x1p-900;
constexpr double closed_form_ratio = 0x1p26;  // nu beyond it: the closed form
constexpr int steps_max = 8;

// c[0] + c[1] t + ... + c[5] t^5.
double polynomial(const double* c, double t) {
  return c[0] + t * (c[1] + t * (c[2] + t * (c[3] + t * (c[4] + t * c[5]))));
}

// ln y for y > 0 finite, subnormals included, to about 2^-85 absolute.
double_double log_of(double y, double y_lo) {
  assert(y > 0 && y <= DBL_MAX);
  if (y < DBL_MIN) return log_double_double(y * 0x1p64, y_lo * 0x1p64, -64);
  return log_double_double(y, y_lo, 0);
}

// The tabled guess of z with g(z) = nu (normal_guess_tables.h), within 8.2e-9 relative.
// For nu >= 1, in u = 1/(nu + 1/2). assumes 1 <= nu < 2^26.
double small_z_guess(double nu) {
  using namespace normal_guess;
  const double u = 1 / (nu + 0.5);
  const double position = u * small_piece_scale;
  const int k = position < small_pieces - 1 ? static_cast<int>(position) : small_pieces - 1;
  return u * polynomial(small_coefficients[k], 2 * (position - k) - 1);
}

// For nu < 1, in y = sqrt(4 - 2 ln nu); beyond the tables (nu < e^-1566, which no pair of
// doubles reaches) the tail's asymptotic form. assumes log_nu_hi = ln nu < 0 to an ulp.
double large_z_guess(double log_nu_hi) {
  using namespace normal_guess;
  const double y = std::sqrt(4 - 2 * log_nu_hi);
  const double position = (y - large_y_min) * large_pieces_per_unit;
  if (position < large_pieces) {
    const int k = static_cast<int>(position);
    return polynomial(large_coefficients[k], 2 * (position - k) - 1);
  }
  // phi(z)/z^3 ~ nu: two fixed-point passes of z^2 = 2 (-ln nu - ln sqrt(2 pi) - 3 ln z).
  const double c = -(log_nu_hi + log_sqrt_two_pi);
  double z = std::sqrt(2 * c);
  for (int pass = 0; pass < 2; ++pass) z = std::sqrt(2 * (c - 3 * tavrix::log_coarse(z)));
  return z;
}

// Halley's step for r(z) = ln g(z) - ln nu: dz = r z S / (1 - r (S (2 + z^2) - 1)/2),
// clamped to [-3z/4, 3z]. assumes z > 0, S = S(z).
double halley_step(double z, double S, double r) {
  const double curvature = S * (2 + z * z) - 1;
  const double correction = 0.5 * r * curvature;
  // 1/(1 - c) as 1 + c + c^2 where |c| < 2^-10 (the usual last step: the rest is below
  // 2^-30 of a step that is itself below 2^-20 of z).
  double dz = std::fabs(correction) < 0x1p-10 ? (r * z * S) * (1 + correction * (1 + correction))
              : correction < 0.5              ? (r * z * S) / (1 - correction)
                                              : r * z * S;
  if (dz > 3 * z) dz = 3 * z;
  if (dz < -0.75 * z) dz = -0.75 * z;
  return dz;
}

// z with g(z) = nu where nu = nu_hi (1 + nu_relative_lo), nu_hi in [2^-1000, 2^26),
// |nu_relative_lo| <= 2^-52: the residual from the ratio g(z)/nu = phi(z) S/(z nu) = 1 + rho,
// r = ln(1 + rho), with one exponential and no logarithm (rho's error is that of the
// ratio, about 4 eps, which moves ln s by 4 eps S, inside the bound).
double solve_for_z_from_ratio(double nu_hi, double nu_relative_lo) {
  double z = nu_hi >= 1 ? small_z_guess(nu_hi) : large_z_guess(tavrix::log_coarse(nu_hi));
  for (int step = 0; step < steps_max; ++step) {
    const double S = mills_ratio_slope(z);
    const double_double half_z2 = half_square(z, 0);
    const double ratio = density_product(half_z2.hi, half_z2.lo, S, 1, 1, 1, z * nu_hi, 1);
    const double rho = (ratio - 1) - ratio * nu_relative_lo;
    const double r = std::fabs(rho) < 0x1p-10 ? rho * (1 - rho * (0.5 - rho * (1.0 / 3))) : tavrix::log1p(rho);
    const double dz = halley_step(z, S, r);
    z += dz;
    if (std::fabs(dz) <= 0x1p-20 * z) break;
  }
  return z;
}

// z with g(z) = nu from ln nu = log_nu, where nu itself may lie below the normal range:
// the residual r = ln(S/z) - ln nu - ln sqrt(2 pi) - z^2/2 with its logarithms in
// double-double (the error is then S's, under 0.75 ulp (mills_ratio.cpp), not the rounding
// of logarithms of up to 1500). assumes log_nu.hi < ln 2^26.
double solve_for_z_from_logarithm(double_double log_nu) {
  double z = log_nu.hi >= 0 ? small_z_guess(tavrix::exp(log_nu.hi)) : large_z_guess(log_nu.hi);
  // -ln nu - ln sqrt(2 pi), in double-double.
  const double_double offset_head = two_sum(-log_nu.hi, -log_sqrt_two_pi);
  const double_double offset = two_sum(offset_head.hi, offset_head.lo + (-log_nu.lo - log_sqrt_two_pi_lo));
  for (int step = 0; step < steps_max; ++step) {
    const double S = mills_ratio_slope(z);
    const double_double ratio = quotient(S, 0, z);
    const double_double log_ratio = log_double_double(ratio.hi, ratio.lo, 0);
    const double_double half_z2 = half_square(z, 0);
    const double_double first = two_sum(log_ratio.hi, offset.hi);
    const double_double second = two_sum(first.hi, -half_z2.hi);
    const double r = second.hi + (second.lo + (first.lo + ((log_ratio.lo + offset.lo) - half_z2.lo)));
    const double dz = halley_step(z, S, r);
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
  } else if (__builtin_expect(price < tiny_magnitude, 0) && std::fabs(F) < tiny_magnitude && std::fabs(K) < tiny_magnitude) {
    // F - K, its low part and the time value may lie below the normal range (and flush to
    // zero) where the volatility does not: carried at 2^600, the volatility scaled back last.
    scale = 0x1p-600;
    price *= 0x1p600;
    F *= 0x1p600;
    K *= 0x1p600;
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
    // With flush-to-zero a/2 would vanish below the normal range: such prices are scaled
    // by 2^600 here, the volatility back at the end.
    const double up = time_value < 0x1p-900 ? 0x1p600 : 1.0;
    if (up > 1) scale *= 0x1p-600;
    const double total = up * time_value + (up * time_value_lo + 0.5 * (up * a_hi));
    numerator = total * sqrt_two_pi + total * sqrt_two_pi_lo;
    denominator = root_T;
  } else {
    double z;
    if (a_hi >= 0x1p-500 && a_hi <= 0x1p500 && time_value >= 0x1p-500 && time_value <= 0x1p500) {
      // nu = (tau + tau_lo)/(a + a_lo) = nu_hi (1 + remainder/tau) to first order, the
      // remainder exact but for nu_hi a_lo's rounding (2^-106 relative).
      const double nu_hi = time_value / a_hi;
      // The same exact product with nu_hi at 2^64 where it lies below 2^-900: the halves of
      // Dekker's split of nu_hi would otherwise lie below the normal range (and flush to zero).
      const double_double product = nu_hi < 0x1p-900 ? two_product(nu_hi * 0x1p64, a_hi * 0x1p-64) : two_product(nu_hi, a_hi);
      const double remainder = (((time_value - product.hi) - product.lo) + time_value_lo) - nu_hi * a_lo;
      z = solve_for_z_from_ratio(nu_hi, remainder / time_value);
    } else {
      const double_double log_tau = log_of(time_value, time_value_lo), log_a = log_of(a_hi, a_lo);
      const double_double head = two_sum(log_tau.hi, -log_a.hi);
      z = solve_for_z_from_logarithm(two_sum(head.hi, head.lo + (log_tau.lo - log_a.lo)));
    }
    numerator = a_hi;
    denominator = z * root_T;
  }
  if (denominator == HUGE_VAL) return 0.0;  // T = +inf: below every double
  const double limit = scale > 1 ? DBL_MAX / scale : DBL_MAX;
  if (denominator < 1 && numerator > limit * denominator) return DBL_MAX;
  const double sigma = numerator / denominator;
  return sigma > limit ? DBL_MAX : sigma * scale;
}

}  // namespace
}  // namespace tavrix

double ImpliedNormalVolatility(double price, double F, double K, double T, double q) {
  return tavrix::implied_normal_volatility(price, F, K, T, q);
}
