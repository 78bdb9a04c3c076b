// SPDX-License-Identifier: MIT
// Internal interface of the normalised Black kernel, shared by the price, the
// accuracy factor and the implied-volatility solver.
#ifndef TAVRIX_NORMALISED_BLACK_H
#define TAVRIX_NORMALISED_BLACK_H

#include <cassert>
#include <cfloat>
#include <cmath>

#include "elementary_functions.h"

namespace tavrix {

// The out-of-the-money normalised call at log-moneyness x <= 0 and total volatility s > 0,
// b(x,s) = e^(x/2) Phi(x/s + s/2) - e^(-x/2) Phi(x/s - s/2), with what the solver needs beside it.
struct otm_call {
  double price;           // b
  double complement;      // e^(x/2) - b, the distance below the maximum, without cancellation
  double vega;            // db/ds = exp(-(h^2 + t^2)/2) / sqrt(2 pi), h = x/s, t = s/2
  double accuracy_factor; // s (db/ds) / b = d ln b / d ln s, finite where b and db/ds underflow
                          // below t = 40 (0 above the inflection point beyond: see
                          // accuracy_factor_for_large_arguments)
};

// Near the money, where s + |x| = s - x < series_region (and for |x| <= 6 where t <= 0.3 z,
// t = s/2, z = |x|/s), the kernel sums a Taylor series in t for the price
// (normalised_black.cpp says why); elsewhere it forms the price, or where t > z its
// distance below the maximum, from Mills ratios.
constexpr double series_region = 2.0;
// assumes x <= 0, 0 < s < +inf.
inline bool sums_series_near_the_money(double x, double s) {
  assert(x <= 0 && s > 0 && s < HUGE_VAL);
  return s - x < series_region;
}
// Its negation, written as the comparison a caller on the other side makes (s - x is a
// number there). assumes x <= 0, 0 < s < +inf.
inline bool clear_of_the_series_near_the_money(double x, double s) {
  assert(x <= 0 && s > 0 && s < HUGE_VAL);
  return s - x >= series_region;
}

// maximum = e^(x/2), which callers usually have at hand. Where t = s/2 <= z = |x|/s the
// price does not use it, where t > z and clear_of_the_series_near_the_money(x, s) the complement
// and the vega do not: a caller that needs only those may pass NaN (the others are NaN then).
// assumes x <= 0, 0 < s < +inf.
otm_call normalised_otm_call(double x, double s, double maximum);

// f = d ln b/d ln s of the call at x = |x| (in the money) or -|x|, accurate to a few ulps
// also where the kernel's own factor is not: above the inflection point (t > z) where the
// vega lies below the normal range or t >= 40, below it where z = |x|/s is large and the
// rounding of z - t or of z + t would cost digits. Not for arguments near the money at
// small s (|x| <= 6 with t <= 0.3 z: the kernel's series serves them).
// assumes abs_x >= 0, 0 < s < +inf, |x|/s <= 2^1000, and t = s/2 >= 16 wherever t > z.
double accuracy_factor_for_large_arguments(double abs_x, double s, bool in_the_money);

// The price alone, for callers that need neither the vega nor the accuracy factor
// (NormalisedBlack, Black): b itself where t <= z or in the series near the money, and
// otherwise the complement e^(x/2) - b, from which the caller, who knows its maximum,
// forms b; so that neither e^(x/2) nor a division is spent on what is not used. The
// values are those of normalised_otm_call to the bit. assumes x <= 0, 0 < s < +inf.
struct otm_call_price {
  double value;        // b, or e^(x/2) - b where is_complement
  bool is_complement;
};
otm_call_price normalised_otm_call_price(double x, double s);
// The same with h = x/s from the caller, rounded once or twice (x (1/s) where 1/s is at hand
// before x is). assumes x <= 0, 0 < s < +inf, |x| <= 2^1000 s, h = x/s to an ulp.
otm_call_price normalised_otm_call_price_at(double x, double s, double h);

// b 2^k, the price of normalised_otm_call scaled by a power of two without passing
// through the subnormal range: for prices sqrt(F K) b = m 2^k (m = sqrt(F K) 2^-k) that are
// normal doubles while b is subnormal or underflows. Where t <= z the scale enters the
// exponential, P 2^k = exp(k ln 2 - (h^2 + t^2)/2)/sqrt(2 pi) (and in the series 2^j of
// s = s_m 2^j with it); where t > z b is e^(x/2) less a smaller amount and is scaled after.
// assumes x <= 0, 0 < s < +inf, |k| <= 1100.
double scaled_normalised_otm_call_price(double x, double s, int k);

// ln(db/ds) = -(h^2 + t^2)/2 - ln sqrt(2 pi), finite where the vega underflows.
// assumes x <= 0 and 0 < s < +inf.
double normalised_log_vega(double x, double s);

// ln(F/K) and sqrt(F K), each rounded once where F/K and F K are normal and below
// 2^1023 (beyond, from the logarithms or square roots of F and K). Whether they stay
// below is tested first, by products that cannot overflow (and whose underflow, also
// flushed to zero, keeps the answer), so that neither raises overflow.
// assumes 0 < F, K < inf.
inline double log_moneyness(double F, double K) {
  assert(F > 0 && K > 0 && F < HUGE_VAL && K < HUGE_VAL);
  if (K >= 1 || F < 0x1p1023 * K) {  // F/K < 2^1023 (2^1023 K is exact below K = 1)
    const double ratio = F / K;
    if (ratio >= DBL_MIN) return elementary::log_of_normal(ratio, 0);
  }
  return tavrix::log(F) - tavrix::log(K);
}
inline double geometric_mean(double F, double K) {
  assert(F > 0 && K > 0 && F < HUGE_VAL && K < HUGE_VAL);
  // Both below 2^511 first: then F K < 2^1022 without a test product, which for F and K
  // near 1 would be subnormal (a microcode assist on x86 at every call).
  if ((F < 0x1p511 && K < 0x1p511) || (0x1p-512 * F) * (0x1p-512 * K) < 0.5) {  // F K < 2^1023
    const double product = F * K;
    if (product >= DBL_MIN) return std::sqrt(product);
  }
  return std::sqrt(F) * std::sqrt(K);
}

// sqrt(F K) where F K cannot overflow, rounded once where F K is normal.
// assumes 2^-900 <= F, K < 2^100.
inline double geometric_mean_of_moderate(double F, double K) {
  assert(F >= 0x1p-900 && K >= 0x1p-900 && F < 0x1p100 && K < 0x1p100);
  const double product = F * K;
  return product >= DBL_MIN ? std::sqrt(product) : std::sqrt(F) * std::sqrt(K);
}

// max(e^(x/2) - e^(-x/2), 0), the normalised intrinsic value of a call.
double normalised_call_intrinsic(double x);

}  // namespace tavrix

#endif
