// SPDX-License-Identifier: MIT
// Normalised Black function
//
//   b(x,s) = e^(x/2) Phi(h + t) - e^(-x/2) Phi(h - t),  h = x/s, t = s/2,
//
// the Black price of a call divided by sqrt(F K) at log-moneyness x = ln(F/K)
// and total volatility s = sigma sqrt(T). Puts and in-the-money calls reduce to
// the out-of-the-money call by b_put(x,s) = b_call(-x,s) and
// b_call(x,s) = (e^(x/2) - e^(-x/2)) + b_call(-x,s) for x > 0.
//
// Method, for x <= 0 (z = -h = |x|/s >= 0), with R the Mills ratio
// R(z) = (1 - Phi(z))/phi(z) and the common factor
//   P = exp(-(h^2 + t^2)/2)/sqrt(2 pi) = db/ds,
// which the two terms of b share because e^(x/2) phi(h+t) = e^(-x/2) phi(h-t):
//
//   b = P 2t sum_k M_(2k+1)(h) t^(2k)/(2k+1)!        if s + |x| < 2, or |x| <= 6 and t <= 0.3 z
//   b = P [R(z - t) - R(z + t)]                      otherwise, if t <= z
//       (for |x| > 6 as R(z-t) R(z+t) [2t - (K(z-t) - K(z+t))], K = 1/R - y)
//   e^(x/2) - b = P [R(t - z) + R(t + z)]            otherwise, if t >  z
//
// where M_n(h) = int_0^inf v^n exp(hv - v^2/2) dv: M_0 = R(z), M_1 = 1 - z R(z),
// M_(n+1) = h M_n + n M_(n-1). The series is the Taylor expansion in t of
// R(z - t) - R(z + t) = 2 int_0^inf exp(-zv - v^2/2) sinh(tv) dv; all its terms
// are positive. It replaces the difference of Mills ratios where that difference
// cancels by more than the attainable accuracy allows: with Mills ratios exact to
// an ulp the difference is good enough once 2t >= R(z), which s + |x| >= 3/2
// guarantees (t (1 + z) >= 3/4 and R(z) <= 1.26/(1 + z)). The series reaches on to
// s + |x| = 2 for the other side of the inflection point: there b = e^(x/2) - P [...]
// cancels where b is well below the maximum, which just past s + |x| = 3/2 cost more
// than an inversion may lose (near x = -0.497, s = 1.011), where the series of positive
// terms does not cancel. The difference still
// loses about log2(z/t) bits where t << z, which the bound forgives (there
// f ~ z^2) but neither the series, which also serves |x| <= 6 where t <= 0.3 z,
// nor, for |x| > 6, the difference rewritten through K(y) = 1/R(y) - y, whose
// difference is only a correction of order 1/(z^2 - t^2) to the exact 2t.
// In the series region t z = |x|/2 <= 3, which keeps the growth of rounding
// errors in the forward recurrence small (the k-th term carries at most
// (tz)^(2k)/(2k+1)! of it; beyond |x| = 6 it grows without bound), and the
// terms shrink at least like 2t^2/((2k+2)(2k+3)) with t < 1, or like
// (t/z)^2 <= 0.09: at most 16 terms (at x = 0, s = 2), fewer away from the money. The terms are
// taken from the recurrence two steps at a time, odd moments only (see
// bracket_series_over_2t): one product and one difference per term on the chain
// of dependent operations instead of two of each, which near the money, where
// most prices of practice lie and the series runs to ten terms, is most of the
// time of a call. Its first step, M_3 = (h^2 + 3) M_1 - 1, cancels by about
// z^4/6 where z is large, but that term weighs t^2/z^2 there: it carries
// (tz)^2/6 <= 1.5 eps into the sum, where the bound is over 2 z^2 eps. The error in the
// series' region and at its edges, against mpmath, in units of the bound:
// `python3 tavrix/tests/reference/scan_series_region.py build/bin/Tavrix.xll --points=60000
// --seed=N` (a few seeds).
//
// The exponent (h^2 + t^2)/2 reaches 745 before b underflows: it is formed in
// double-double arithmetic from h = x/s (quotient and remainder) so that its
// rounding does not reach the exponential, P = exp(-E_hi)(1 - E_lo).
//
// Domain: every double x, s >= 0; q > 0 call, otherwise put. Special cases:
// s = 0 intrinsic value, s = +inf maximum, s < 0 or any NaN: NaN. Results below
// the normal range underflow gracefully (to 0 when P does); the accuracy factor stays
// finite where they do, also where the price and P underflow together (x < -1416).
//
// Entries: normalised_otm_call (b with its complement, vega and accuracy factor, for the
// solver and the accuracy factor), normalised_otm_call_price (b alone, or where t > z the
// complement alone, for NormalisedBlack and Black (black.cpp): the same values, without
// the vega's share in the factor, the divisions of the factor or e^(x/2)), and
// scaled_normalised_otm_call_price (b 2^k, for Black where b lies below the normal range
// while sqrt(F K) b does not: the power of two enters the exponential, so b is never
// rounded to a subnormal before it is scaled back to the price).
//
// Error: the bound held is (4 + 2|f|) eps relative, f = d ln b/d ln s. Measured against it
// on the reference tables (tavrix/tests/reference) by `build/bin/tavrix_accuracy_report`.
#include "normalised_black.h"

#include <cassert>
#include <cfloat>
#include <cmath>

#include "double_double.h"
#include "elementary_functions.h"
#include "generated/mathematical_constants.h"
#include "mills_ratio.h"
#include "tavrix.h"

namespace tavrix {
namespace {

// The Taylor series in t serves s + |x| < series_region (sums_series_near_the_money in
// normalised_black.h) and, for |x| <= series_wide_x, t <= series_wide_ratio z.
constexpr double series_wide_x = 6;
constexpr double series_wide_ratio = 0.3;
constexpr int series_terms_max = 18;

// z = |x|/s > 2^1000, tested without x/s, which may overflow, and without a subnormal
// product: where |x| < 2^-22, -x 2^-1000 would be subnormal (a microcode assist on x86, at
// every call near the money), and z > 2^1000 needs a subnormal s. assumes x <= 0, s > 0.
inline bool beyond_the_largest_z(double x, double s) {
  assert(x <= 0 && s > 0);
  return (-x >= 0x1p-22 || s < DBL_MIN) && -x * 0x1p-1000 > s;
}

// Halved exponent E = (h^2 + t^2)/2 with h = x/s, t = s/2, as a double-double.
// assumes x <= 0, 0 < s < inf, |x/s| < 2^500 (larger quotients are handled by the caller).
double_double half_exponent(double x, double s, double h) {
  assert(x <= 0 && s > 0 && std::fabs(h) < 0x1p500);
  // h = x/s exactly as h + h_lo: the remainder x - h s is exact once x and s are
  // scaled (by a power of two, which leaves h alone) clear of the subnormal range.
  const double scale = std::fabs(x) < 0x1p-900 ? 0x1p600 : 1.0;
  const double x_scaled = scale * x, s_scaled = scale * s;
  // The remainder's quotient is a correction below an ulp of h: a product with 1/s,
  // which the divider forms beside h itself, is as good as a second, dependent division.
  const double inverse_s = s_scaled > 0x1p-1000 ? 1 / s_scaled : 0.0;
  const double_double hs = two_product(h, s_scaled);
  const double remainder = (x_scaled - hs.hi) - hs.lo;
  const double h_lo = s_scaled > 0x1p-1000 ? remainder * inverse_s : remainder / s_scaled;
  const double_double h_squared = two_product(h, h);
  const double h_squared_lo = h_squared.lo + 2 * h * h_lo;
  // Below s = 2^-32 t^2/2 < 2^-67 moves exp(-E) by less than 2^-67 relatively: left out,
  // and so are the products that would fall into the subnormal range, which cost
  // microcode assists on x86 (at x = 0 with tiny s a call took twice as long).
  if (s < 0x1p-32) return {0.5 * h_squared.hi, 0.5 * h_squared_lo};
  const double_double s_squared = two_product(s, s);
  const double_double sum = two_sum(h_squared.hi, 0.25 * s_squared.hi);
  const double lo = sum.lo + h_squared_lo + 0.25 * s_squared.lo;
  const double_double total = two_sum(sum.hi, lo);
  return {0.5 * total.hi, 0.5 * total.lo};
}

// (R(z - t) - R(z + t))/(2t) as a Taylor series in t, sum_k T_k with
// T_k = t^(2k) M_(2k+1)/(2k+1)!. The odd moments alone obey the recurrence of two steps of
// M_(n+1) = h M_n + n M_(n-1), M_(n+2) = (h^2 + 2n + 1) M_n - n (n - 1) M_(n-2) (and
// M_3 = (h^2 + 3) M_1 - 1, where M_1 = 1 + h M_0 enters), so that
//   T_k = a_k T_(k-1) - b_k T_(k-2),  a_k = t^2 (z^2 + 4k - 1)/(2k (2k + 1)),  b_k = t^4/(2k (2k + 1)):
// one product and one difference a term on the chain of dependent operations, where the
// plain recurrence takes two of each and the factorial a third product.
// assumes z >= 0, t >= 0 (0 where s/2 underflows), and t (1 + z) < 1 or (t z <= 3 and t <= 0.3 z).
double bracket_series_over_2t(double z, double t) {
  assert(z >= 0 && t >= 0 && (t * (1 + z) < 1.01 || (t * z <= 3.000001 && t <= 0.300001 * z)));
  const double m_1 = mills_ratio_slope(z);  // M_1
  // The next term is t^2 M_3/6 <= t^2 M_1/3 < 2^-57 M_1 (M_3 <= 2 M_1): the sum is M_1, and
  // t^2 is not formed where it would be subnormal (microcode assists on x86).
  if (t < 0x1p-28) return m_1;
  // 1/(2k (2k + 1)) for k = 1, 2, ...
  static constexpr double inverse_factor[series_terms_max] = {
      1.0 / 6,   1.0 / 20,  1.0 / 42,  1.0 / 72,  1.0 / 110, 1.0 / 156, 1.0 / 210, 1.0 / 272, 1.0 / 342,
      1.0 / 420, 1.0 / 506, 1.0 / 600, 1.0 / 702, 1.0 / 812, 1.0 / 930, 1.0 / 1056, 1.0 / 1190, 1.0 / 1332};
  const double t_squared = t * t;
  const double z_squared = z * z;
  const double t_fourth = t_squared * t_squared;
  double before = m_1;                                                       // T_0
  double term = (t_squared * inverse_factor[0]) * ((z_squared + 3) * m_1 - 1);  // T_1
  double sum = m_1 + term;
  for (int k = 2; k < series_terms_max && term > 0x1p-56 * sum; ++k) {
    const double a = (t_squared * inverse_factor[k - 1]) * (z_squared + (4 * k - 1));
    const double b = t_fourth * inverse_factor[k - 1];
    const double next = a * term - b * before;
    before = term;
    term = next;
    sum += term;
  }
  return sum;
}

// R(a) - R(b) for 0 <= a <= b without the cancellation of the plain difference:
// with R(y) = 1/(y + K(y)), K(y) = 1/R(y) - y = S(y)/R(y) (S the slope 1 - y R),
//   R(a) - R(b) = R(a) R(b) [(b - a) - (K(a) - K(b))],
// where K(a) - K(b) ~ (b - a)/(a b) is a small correction once a b = z^2 - t^2 is
// large, so b - a = 2t carries the result and the rounding of K costs about
// 2 eps/|x| of it. assumes 0 <= a <= b.
double mills_ratio_difference(double a, double b) {
  assert(0 <= a && a <= b);
  const double ratio_a = mills_ratio(a), ratio_b = mills_ratio(b);
  const double k_a = mills_ratio_slope(a) / ratio_a, k_b = mills_ratio_slope(b) / ratio_b;
  return (ratio_a * ratio_b) * ((b - a) - (k_a - k_b));
}

// f = s b'/b where t > z and e^(x/2) lies below the normal range (x < -1416), so that the
// vega and the price underflow together: from their ratios to e^(x/2),
// b'/e^(x/2) = phi(t - z) (the exponent (h^2 + t^2)/2 exceeds |x|/2 by (t - z)^2/2) and
// b/e^(x/2) = 1 - phi(t - z) (R(t - z) + R(t + z)). The rounding of t - z costs about
// (t - z) z eps of the result: below 2^-40 in this region, ample for an accuracy factor.
// assumes 0 <= z < t < 40, mills_ratio_sum = R(t - z) + R(t + z).
[[gnu::noinline]] double accuracy_factor_past_the_maximum(double z, double t, double mills_ratio_sum) {
  assert(z >= 0 && z < t && t < 40);
  const double w = t - z;
  const double relative_vega = one_over_sqrt_two_pi * tavrix::exp(-0.5 * (w * w));
  return (2 * t) * relative_vega / (1 - relative_vega * mills_ratio_sum);
}

// t - z = s/2 - |x|/s as hi + lo: the quotient z to three parts (each from the exact
// remainder of the one before), then exact differences. Where t and z agree to the last
// bit (s beyond 2^27) the whole of t - z lies in the second part, which is why there
// is a third. The remainders are left out where |x| < 2^-900 (z then lies far below an
// ulp of t wherever t > z) or z >= 2^600 (then t - z >= z/2 or s > 2^600: a rounding of
// z costs an ulp at most).
// assumes abs_x >= 0, 0 < s < 2^600.
double_double t_minus_z(double abs_x, double s) {
  assert(abs_x >= 0 && s > 0 && s < 0x1p600);
  const double z = abs_x / s;
  double z_second = 0, z_third = 0;
  if (abs_x >= 0x1p-900 && z < 0x1p600) {
    // Halved near DBL_MAX (exactly), where the partial products of z s could overflow.
    const double scale = abs_x > 0x1p1000 ? 0.5 : 1.0;
    const double x_scaled = scale * abs_x, s_scaled = scale * s;
    const double_double zs = two_product(z, s_scaled);
    const double_double remainder = two_sum(x_scaled - zs.hi, -zs.lo);  // x_scaled - zs.hi is exact (Sterbenz)
    z_second = remainder.hi / s_scaled;
    const double_double second_s = two_product(z_second, s_scaled);
    z_third = (((remainder.hi - second_s.hi) - second_s.lo) + remainder.lo) / s_scaled;
  }
  const double_double difference = two_sum(0.5 * s, -z);
  const double_double less_second = two_sum(difference.hi, -z_second);
  return two_sum(less_second.hi, (less_second.lo + difference.lo) - z_third);
}

// 1/R(y) and K(y) = 1/R(y) - y = S(y)/R(y); beyond y = 2^26 from R = 1/(y + 1/y) and
// K = 1/y, whose next terms (-2/y^3 in K) lie below 2^-52 of them.
// assumes y >= 0.
double reciprocal_mills_ratio(double y) {
  assert(y >= 0);
  return y < 0x1p26 ? 1 / mills_ratio(y) : y + 1 / y;
}
double mills_ratio_excess(double y) {
  assert(y >= 0);
  return y < 0x1p26 ? mills_ratio_slope(y) / mills_ratio(y) : 1 / y;
}

// f above the inflection point (w = t - z > 0), c = 0 out of the money, |x| in it:
//   f = s phi(w) e^(-c) / (1 - e^(-c) phi(w) (R(w) + R(t + z))),
// since the vega is e^(-|x|/2) phi(w) and the price e^(x/2) (1 - phi(w) (R(w) + R(t + z)))
// (e^(|x|/2) - e^(-|x|/2) phi(w) (...) in the money). With s = m 2^k, 1/2 <= m < 1, the
// density is formed as 2^k phi(w) e^(-c) = exp(-(w^2/2 + c - k ln 2))/sqrt(2 pi), the
// exponent in double-double, so that it stays a normal double wherever f is one and
// its rounding does not reach the exponential. The denominator lies in [0.47, 1] here (t >= 16).
// assumes w > 0 (hi + lo, from t_minus_z), s < 2^600, t = s/2 >= 16, c >= 0.
double accuracy_factor_above_the_inflection(double_double w, double t_plus_z, double s, double c) {
  assert(w.hi > 0 && s >= 32 && s < 0x1p600 && c >= 0);
  if (!(w.hi < 64)) return 0;  // f < 2^600 e^(-2048)
  const double_double w_squared = two_product(w.hi, w.hi);
  const double_double exponent = two_sum(0.5 * w_squared.hi, c);  // w^2/2 + c
  const double exponent_lo = exponent.lo + (0.5 * w_squared.lo + w.hi * w.lo);
  int k;
  const double m = std::frexp(s, &k);
  const double k_double = k;  // k ln2_hi is exact for |k| < 2^11
  const double_double reduced = two_sum(exponent.hi, -k_double * elementary::ln2_hi);
  const double reduced_lo = reduced.lo + (exponent_lo - k_double * elementary::ln2_lo);
  const double scaled_density = tavrix::exp(-reduced.hi) * (1 - reduced_lo);  // 2^k e^(-c) phi(w) sqrt(2 pi)
  const double density = one_over_sqrt_two_pi * tavrix::exp(-exponent.hi);    // e^(-c) phi(w): a correction
  const double denominator = 1 - density * (mills_ratio(w.hi) + mills_ratio(t_plus_z));
  return (scaled_density / denominator) * (one_over_sqrt_two_pi * m);
}

// f below the inflection point out of the money (u = z - t >= 0, v = z + t):
//   R(u) - R(v) = R(u) R(v) [(v - u) - (K(u) - K(v))] with v - u = 2t = s exactly, so
//   f = s / (R(u) - R(v)) = (1/R(u)) (1/R(v)) s / (s - (K(u) - K(v))),
// which needs u to be exact only relatively (where z - t rounded in plain double costs
// z eps absolute) and never forms 2t as a difference. K(u) - K(v) ~ s/(u v) is a correction
// except where u v is small, and its rounding (eps K(u)) costs eps/|x| of the result
// for large u, eps K(0)/s near t = z.
// assumes u >= 0, v >= u, s > 0.
double accuracy_factor_below_the_inflection(double u, double v, double s) {
  assert(u >= 0 && v >= u && s > 0);
  const double correction = mills_ratio_excess(u) - mills_ratio_excess(v);
  return (reciprocal_mills_ratio(u) * reciprocal_mills_ratio(v)) * (s / (s - correction));
}

}  // namespace

double accuracy_factor_for_large_arguments(double abs_x, double s, bool in_the_money) {
  assert(abs_x >= 0 && s > 0 && s < HUGE_VAL && abs_x * 0x1p-1000 <= s);
  if (!(s < 0x1p600)) return 0;  // z <= 2^424: t - z >= 2^598
  const double_double w = t_minus_z(abs_x, s);
  const double t_plus_z = 0.5 * s + abs_x / s;
  if (w.hi > 0) return accuracy_factor_above_the_inflection(w, t_plus_z, s, in_the_money ? abs_x : 0.0);
  // In the money below the inflection point f <= vega/z < exp(-t^2/2)/t underflows. Below
  // it z + t is formed as (z - t) + s, which keeps it at or above z - t where t is below
  // an ulp of z.
  if (in_the_money) return 0.0;
  const double z_minus_t = -w.hi;
  // f ~ (z - t)(z + t) is beyond DBL_MAX from z - t = 2^512 on: +inf without the overflow.
  if (!(z_minus_t < 0x1p512)) return HUGE_VAL;
  return accuracy_factor_below_the_inflection(z_minus_t, z_minus_t + s, s);
}

otm_call normalised_otm_call(double x, double s, double maximum) {
  assert(x <= 0 && s > 0 && s < HUGE_VAL);
  // Beyond z = 2^1000 the price and the vega are 0 and f = z^2 + 3 is +inf: tested
  // before x/s, which would overflow (and raise it) from z = 2^1024 on. (Where -x 2^-1000
  // flushes to zero, |x| < 2^-22, x/s is finite for every normal s.)
  if (beyond_the_largest_z(x, s)) return {0, maximum, 0, HUGE_VAL};
  const double h = x / s;
  const double z = -h;
  const double t = 0.5 * s;
  assert(maximum == tavrix::exp(0.5 * x) || maximum != maximum);
  // Whether b is summed as the series; formed only past the early returns for the largest
  // z or t, where s - x is far from overflowing (s < 2^28, |x| < 2^54).
  const auto in_series_region = [&] {
    return sums_series_near_the_money(x, s) || (x >= -series_wide_x && t <= series_wide_ratio * z);
  };
  if (t <= z && !(z < 40)) {
    // exp(-h^2/2) < 2^-1150: the price underflows; the accuracy factor stays finite
    // (but where z^2 overflows).
    // Beyond z = 2^26 f = z^2 + 3 + O(1/z^2) to the last bit, and the Mills ratios
    // themselves may lie below the normal range.
    if (z > 0x1p26) return {0, maximum, 0, z < 0x1p512 ? z * z + 3 : HUGE_VAL};  // z^2 overflows beyond
    const double factor = in_series_region() ? 1 / bracket_series_over_2t(z, t) : s / mills_ratio_difference(z - t, z + t);
    return {0, maximum, 0, factor};
  }
  if (t > z && t >= 40) return {maximum, 0, 0, 0};  // exp(-t^2/2) < 2^-1150
  const bool series = in_series_region();
  const double_double exponent = half_exponent(x, s, h);
  const double vega = one_over_sqrt_two_pi * (tavrix::exp(-exponent.hi) * (1 - exponent.lo));
  if (series) {
    // b = vega 2t S = vega s S and f = 1/S: no product of two small numbers but the last.
    const double sum = bracket_series_over_2t(z, t);
    const double price = (vega * s) * sum;
    return {price, maximum - price, vega, 1 / sum};
  }
  if (t <= z) {
    const double bracket = x < -series_wide_x ? mills_ratio_difference(z - t, z + t) : mills_ratio(z - t) - mills_ratio(z + t);
    const double price = vega * bracket;
    return {price, maximum - price, vega, s / bracket};
  }
  const double mills_ratio_sum = mills_ratio(t - z) + mills_ratio(t + z);
  const double complement = vega * mills_ratio_sum;
  const double price = maximum - complement;
  // A quiet comparison: the price is NaN where the caller passed no maximum, and an
  // ordered one would raise invalid on it.
  if (std::isless(price, DBL_MIN)) return {price, complement, vega, accuracy_factor_past_the_maximum(z, t, mills_ratio_sum)};
  return {price, complement, vega, s * vega / price};
}

otm_call_price normalised_otm_call_price(double x, double s) {
  assert(x <= 0 && s > 0 && s < HUGE_VAL);
  // Beyond z = 2^1000 b is 0: tested before x/s, which would overflow (as in normalised_otm_call).
  if (beyond_the_largest_z(x, s)) return {0, false};
  return normalised_otm_call_price_at(x, s, x / s);
}

otm_call_price normalised_otm_call_price_at(double x, double s, double h) {
  assert(x <= 0 && s > 0 && s < HUGE_VAL && h <= 0 && !beyond_the_largest_z(x, s));
  const double z = -h;
  const double t = 0.5 * s;
  if (t <= z) {
    if (!(z < 40)) return {0, false};  // exp(-h^2/2) < 2^-1150
    const double_double exponent = half_exponent(x, s, h);
    const double vega = one_over_sqrt_two_pi * (tavrix::exp(-exponent.hi) * (1 - exponent.lo));
    if (sums_series_near_the_money(x, s) || (x >= -series_wide_x && t <= series_wide_ratio * z))
      return {(vega * s) * bracket_series_over_2t(z, t), false};
    const double bracket = x < -series_wide_x ? mills_ratio_difference(z - t, z + t) : mills_ratio(z - t) - mills_ratio(z + t);
    return {vega * bracket, false};
  }
  if (t >= 40) return {0, true};  // exp(-t^2/2) < 2^-1150: b is the maximum
  const double_double exponent = half_exponent(x, s, h);
  const double vega = one_over_sqrt_two_pi * (tavrix::exp(-exponent.hi) * (1 - exponent.lo));
  if (sums_series_near_the_money(x, s)) return {(vega * s) * bracket_series_over_2t(z, t), false};
  return {vega * (mills_ratio(t - z) + mills_ratio(t + z)), true};
}

double scaled_normalised_otm_call_price(double x, double s, int k) {
  assert(x <= 0 && s > 0 && s < HUGE_VAL && k >= -1100 && k <= 1100);
  if (beyond_the_largest_z(x, s)) return 0;  // z > 2^1000, before x/s could overflow
  const double h = x / s;
  const double z = -h;
  const double t = 0.5 * s;
  if (t > z) {
    // b > e^(x/2) (1 - 2 phi(0) R(0))/2 or so: subnormal only below x = -1416.
    const double price = normalised_otm_call(x, s, tavrix::exp(0.5 * x)).price;
    return (price * elementary::power_of_two(k / 2)) * elementary::power_of_two(k - k / 2);
  }
  if (z > 0x1p26) return 0;  // exp(-h^2/2) < 2^-(2^50)
  const bool series = sums_series_near_the_money(x, s) || (x >= -series_wide_x && t <= series_wide_ratio * z);
  // In the series b = P s S: s = s_m 2^j joins the scale, so that s P 2^k is formed
  // as s_m (P 2^(k + j)) with neither factor out of range.
  int j = 0;
  double s_mantissa = s;
  if (series) {
    s_mantissa = std::frexp(s, &j);
  }
  const int e = k + j;
  if (e < -2000) return 0;  // b 2^k < 2^-2000 s_m S
  const double_double exponent = half_exponent(x, s, h);
  double scaled_vega;
  if (exponent.hi < 700) {
    // P is normal: scaled exactly, in two steps of which neither leaves the range.
    const double vega = one_over_sqrt_two_pi * (tavrix::exp(-exponent.hi) * (1 - exponent.lo));
    scaled_vega = (vega * elementary::power_of_two(e / 2)) * elementary::power_of_two(e - e / 2);
  } else {
    // e ln2_hi is exact (|e| < 2^11, ln2_hi has 42 bits) and so is its sum with -E_hi as a pair.
    const double_double head = two_sum(e * elementary::ln2_hi, -exponent.hi);
    const double lo = head.lo + (e * elementary::ln2_lo - exponent.lo);
    if (head.hi > 709) return HUGE_VAL;  // not for a price below the overflow threshold
    scaled_vega = one_over_sqrt_two_pi * (tavrix::exp(head.hi) * (1 + lo));
  }
  if (series) return (scaled_vega * s_mantissa) * bracket_series_over_2t(z, t);
  const double bracket = x < -series_wide_x ? mills_ratio_difference(z - t, z + t) : mills_ratio(z - t) - mills_ratio(z + t);
  return scaled_vega * bracket;
}

double normalised_log_vega(double x, double s) {
  assert(x <= 0 && s > 0 && s < HUGE_VAL);
  // |x/s| >= 2^500 tested before x/s, which may overflow.
  if (-x * 0x1p-500 >= s || !(s < 0x1p500)) return -HUGE_VAL;
  const double h = x / s;
  if (!(std::fabs(h) < 0x1p500)) return -HUGE_VAL;  // where -x 2^-500 flushed to zero
  const double_double exponent = half_exponent(x, s, h);
  return (log_one_over_sqrt_two_pi - exponent.hi) - exponent.lo;
}

double normalised_call_intrinsic(double x) {
  if (!(x > 0)) return x == x ? 0.0 : x;
  if (x == HUGE_VAL) return x;
  // e^(x/2) - e^(-x/2) = m + m/(1 + m), m = e^(x/2) - 1, without cancellation.
  const double m = tavrix::expm1(0.5 * x);
  return m == HUGE_VAL ? m : m + m / (1 + m);  // e^(x/2) overflows beyond x = 1419.6
}

}  // namespace tavrix

double NormalisedBlack(double x, double s, double q) {
  if (std::isnan(x) || std::isnan(q) || !(s >= 0)) return NAN;
  if (!(q > 0)) x = -x;  // put(x) = call(-x)
  if (!(s > 0) || s == HUGE_VAL || std::fabs(x) == HUGE_VAL) {
    if (std::fabs(x) == HUGE_VAL) return x > 0 ? HUGE_VAL : 0.0;
    return s == 0 ? tavrix::normalised_call_intrinsic(x) : tavrix::exp(0.5 * x);
  }
  // The out-of-the-money option at -|x|; in the money its time value is added to the
  // intrinsic value, and near the maximum the distance below it is the better-conditioned
  // quantity: b = e^(x/2) - that distance, the same for the call at x and at -x.
  const tavrix::otm_call_price otm = tavrix::normalised_otm_call_price(-std::fabs(x), s);
  if (otm.is_complement) return tavrix::exp(0.5 * x) - otm.value;
  return x <= 0 ? otm.value : tavrix::normalised_call_intrinsic(x) + otm.value;
}
