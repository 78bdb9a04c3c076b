// SPDX-License-Identifier: MIT
// Textbook implied-volatility solvers for comparison (see peers.h). They are
// written the way a textbook states them, on purpose: no rescaling of the
// formula, no care for cancellation or underflow, so the comparison shows
// what that care buys in time and in accuracy.
#include "peers.h"

#include <cassert>
#include <cmath>
#include <limits>

namespace {

// The doubles nearest 1/sqrt(2), 1/sqrt(2 pi) and sqrt(2 pi), from
//   python3 -c "import mpmath as m; m.mp.prec = 200; print([float(v).hex() for v in
//               (1/m.sqrt(2), 1/m.sqrt(2*m.pi), m.sqrt(2*m.pi))])"
constexpr double one_over_sqrt_two = 0x1.6a09e667f3bcdp-1;
constexpr double one_over_sqrt_two_pi = 0x1.9884533d43651p-2;
constexpr double sqrt_two_pi = 0x1.40d931ff62706p+1;
constexpr double relative_tolerance = 0x1p-50;
constexpr int newton_steps_max = 100;
constexpr int doublings_max = 64;
constexpr int halvings_max = 100;

// The standard normal distribution function through the complementary error function.
double normal_cdf(double z) { return 0.5 * std::erfc(-z * one_over_sqrt_two); }

// The call price at total volatility s. Precondition: s > 0 (x = ln(F/K)).
double black_call_of_total_volatility(double F, double K, double log_moneyness, double s) {
  assert(s > 0);
  const double d1 = log_moneyness / s + 0.5 * s;
  return F * normal_cdf(d1) - K * normal_cdf(d1 - s);
}

// Whether price lies strictly between the intrinsic value and the maximum F of a call.
bool is_recoverable_call_price(double price, double F, double K) {
  const double intrinsic = F > K ? F - K : 0.0;
  return price > intrinsic && price < F;
}

}  // namespace

double textbook_black_call(double F, double K, double sigma, double T) {
  const double s = sigma * std::sqrt(T);
  return black_call_of_total_volatility(F, K, std::log(F / K), s);
}

double newton_bisection_implied_volatility(double price, double F, double K, double T) {
  if (!is_recoverable_call_price(price, F, K)) return std::numeric_limits<double>::quiet_NaN();
  const double sqrt_T = std::sqrt(T);
  const double log_moneyness = std::log(F / K);
  double s = std::sqrt(2 * std::fabs(log_moneyness));
  if (!(s > 0)) s = sqrt_two_pi * price / F;
  double lo = 0;
  double hi = std::numeric_limits<double>::infinity();
  for (int step = 0; step < newton_steps_max; ++step) {
    const double d1 = log_moneyness / s + 0.5 * s;
    const double excess = F * normal_cdf(d1) - K * normal_cdf(d1 - s) - price;
    if (excess == 0) break;
    if (excess < 0) {
      lo = s;
    } else {
      hi = s;
    }
    const double vega = F * one_over_sqrt_two_pi * std::exp(-0.5 * d1 * d1);
    double next = s - excess / vega;
    if (!(next > lo && next < hi))
      next = hi < std::numeric_limits<double>::infinity() ? 0.5 * (lo + hi) : 2 * s;
    const bool converged = std::fabs(next - s) <= relative_tolerance * next;
    s = next;
    if (converged) break;
  }
  return s / sqrt_T;
}

double bisection_implied_volatility(double price, double F, double K, double T) {
  if (!is_recoverable_call_price(price, F, K)) return std::numeric_limits<double>::quiet_NaN();
  const double sqrt_T = std::sqrt(T);
  const double log_moneyness = std::log(F / K);
  double lo = 0;
  double hi = 1;
  for (int doubling = 0;
       doubling < doublings_max && black_call_of_total_volatility(F, K, log_moneyness, hi) < price;
       ++doubling) {
    lo = hi;
    hi *= 2;
  }
  for (int halving = 0; halving < halvings_max && hi - lo > relative_tolerance * hi; ++halving) {
    const double mid = 0.5 * (lo + hi);
    if (black_call_of_total_volatility(F, K, log_moneyness, mid) < price) {
      lo = mid;
    } else {
      hi = mid;
    }
  }
  return 0.5 * (lo + hi) / sqrt_T;
}
