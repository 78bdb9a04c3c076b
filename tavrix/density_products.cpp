// SPDX-License-Identifier: MIT
// Double-double logarithms and quotients, and products of a normal density with
// other factors, for the Greeks and the normal model (density_products.h).
//
// log_double_double: the reduction and series of tavrix::log (elementary_functions.h),
//   y = 2^e (F + f), ln y = e ln2 + ln F + ln(1 + f/F), but with the last additions
//   kept as a double-double instead of rounded to one double; a further multiple of
//   ln 2 (beyond the exponent range of one double) is added as the exact product of
//   n and ln 2's leading 53 bits plus n times its next 53. Error about 2^-85 absolute
//   (the tables hold ln F and ln 2 to 106 bits; ulp(n ln2_lo) is 2^-87 for the
//   exponents of one double).
// log_ratio: F = mF 2^eF, K = mK 2^eK with mantissas in [1, 2); mF/mK = q + q_lo
//   with q_lo = (mF - q mK)/mK, the remainder exact (Dekker's product), then
//   ln(F/K) = ln(q + q_lo) + (eF - eK) ln 2. The same error, for every F, K > 0.
// density_product: a product of up to six factors with exp(-E)/sqrt(2 pi).
//   Where every factor lies in [2^-240, 2^240], E < 700 and every partial product of the
//   density with the numerator's factors, left to right, is a normal double, the plain
//   products (only the last one, the quotient, can round into the subnormals, once);
//   elsewhere the factors' binary exponents are summed apart
//   from their mantissas and exp(-E) = 2^-n e^r with r = n ln2 - E (|r| <= ln2/2,
//   formed from E's two parts and ln 2 to 106 bits), and the power of two is applied
//   last, in steps that keep every intermediate normal until the final one.
//   Error: the exponential's 0.51 ulp, E_lo to first order (|E_lo|^2 < 2^-80), and
//   one rounding per factor: below 3.5 eps + 0.51 ulp for a normal result.
//   black_greeks_lanes.h has both paths over lanes, in step with this file.
#include "density_products.h"

#include <cassert>
#include <cfloat>
#include <cmath>
#include <cstdint>

#include "elementary_functions.h"
#include "generated/mathematical_constants.h"

namespace tavrix {
namespace {

using namespace density_product_constants;

// x = mantissa 2^exponent with 1 <= mantissa < 2. assumes 0 < x < inf.
struct binary_parts {
  double mantissa;
  int exponent;
};
binary_parts split_binary(double x) {
  assert(x > 0 && x <= DBL_MAX);
  int extra = 0;
  if (x < DBL_MIN) {
    x *= 0x1p64;
    extra = -64;
  }
  const std::uint64_t bits = elementary::bits_of(x);
  const int exponent = static_cast<int>(bits >> 52) - 1023;
  const double mantissa = elementary::from_bits((bits & 0x000fffffffffffffu) | 0x3ff0000000000000u);
  return {mantissa, exponent + extra};
}

bool plain(double factor) { return factor >= plain_low && factor <= plain_high; }

// y 2^k, rounded once. assumes 2^-8 <= y < 2^8.
double scale_by_power_of_two(double y, int k) {
  assert(y >= 0x1p-8 && y < 0x1p8);
  if (k > 2200) return HUGE_VAL;
  if (k < -2200) return 0.0;
  while (k > 1000) {
    y *= 0x1p1000;
    k -= 1000;
  }
  while (k < -1000) {
    y *= 0x1p-1000;
    k += 1000;
  }
  return y * elementary::power_of_two(k);
}

[[gnu::noinline]] double density_product_wide(double E_hi, double E_lo, double n1, double n2, double n3, double n4,
                                              double m1, double m2) {
  if (n1 == 0 || n2 == 0 || n3 == 0 || n4 == 0) return 0.0;
  if (!(E_hi < wide_exponent)) return 0.0;
  const binary_parts a = split_binary(n1), b = split_binary(n2), c = split_binary(n3), d = split_binary(n4);
  const binary_parts u = split_binary(m1), v = split_binary(m2);
  const double nd = (E_hi * inverse_ln2 + round_shift) - round_shift;
  const double_double n_ln2 = two_product(nd, ln_two);  // exact: nd has at most 14 bits
  const double r = ((n_ln2.hi - E_hi) + (n_ln2.lo + nd * ln_two_lo)) - E_lo;
  const double mantissas = ((a.mantissa * b.mantissa) * (c.mantissa * d.mantissa)) / (u.mantissa * v.mantissa);
  const double y = (one_over_sqrt_two_pi * tavrix::exp(r)) * mantissas;
  const int k = a.exponent + b.exponent + c.exponent + d.exponent - u.exponent - v.exponent - static_cast<int>(nd);
  return scale_by_power_of_two(y, k);
}

}  // namespace

double_double log_double_double(double y, double y_lo, int exponent_of_two) {
  using namespace elementary;
  assert(y >= DBL_MIN && y <= DBL_MAX);
  const double_double parts = log_of_sum_parts(y, y_lo, 0);
  double_double result = two_sum(parts.hi, parts.lo);
  if (exponent_of_two != 0) {
    const double n = static_cast<double>(exponent_of_two);
    const double_double n_ln2 = two_product(n, ln_two);  // exact below 2^20
    const double_double head_sum = two_sum(result.hi, n_ln2.hi);
    result = two_sum(head_sum.hi, head_sum.lo + (result.lo + (n_ln2.lo + n * ln_two_lo)));
  }
  return result;
}

double_double log_ratio(double F, double K) {
  assert(F > 0 && K > 0 && F <= DBL_MAX && K <= DBL_MAX);
  if (F == K) return {0.0, 0.0};
  const binary_parts f = split_binary(F), k = split_binary(K);
  const double q = f.mantissa / k.mantissa;
  const double_double product = two_product(q, k.mantissa);
  const double remainder = (f.mantissa - product.hi) - product.lo;  // exact
  return log_double_double(q, remainder / k.mantissa, f.exponent - k.exponent);
}

double_double quotient(double a_hi, double a_lo, double b) {
  assert(b > 0 && b <= DBL_MAX);
  const double q = a_hi / b;
  const double_double product = two_product(q, b);
  const double remainder = ((a_hi - product.hi) - product.lo) + a_lo;
  return {q, remainder / b};
}

double_double half_square(double y_hi, double y_lo) {
  assert(std::fabs(y_hi) < 0x1p500);
  const double_double square = two_product(y_hi, y_hi);
  const double_double sum = two_sum(square.hi, square.lo + 2 * (y_hi * y_lo));
  return {0.5 * sum.hi, 0.5 * sum.lo};
}

double density_product(double E_hi, double E_lo, double n1, double n2, double n3, double n4, double m1, double m2) {
  assert(n1 >= 0 && n2 >= 0 && n3 >= 0 && n4 >= 0 && m1 > 0 && m2 > 0 && (E_hi >= 0 || E_hi != E_hi));
  if (E_hi < plain_exponent && plain(n1) && plain(n2) && plain(n3) && plain(n4) && plain(m1) && plain(m2)) {
    const double density = one_over_sqrt_two_pi * (tavrix::exp(-E_hi) * (1 - E_lo));
    // The partial products, left to right, stay below 2^961 but may fall below the normal
    // range (a density near 2^-1010 times a small factor) before a large factor would
    // bring them back: then the wide form, which applies the power of two last. A density
    // of 2^-60 or more (E below 41) keeps them normal with any four factors of 2^-240 or more.
    const double first = density * n1, second = first * n2, third = second * n3, fourth = third * n4;
    if (density >= 0x1p-60 || (first >= DBL_MIN && second >= DBL_MIN && third >= DBL_MIN && fourth >= DBL_MIN))
      return fourth / (m1 * m2);  // m1 m2 within 2^-480 ... 2^480
  }
  return density_product_wide(E_hi, E_lo, n1, n2, n3, n4, m1, m2);
}

}  // namespace tavrix
