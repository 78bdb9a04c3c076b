// SPDX-License-Identifier: MIT
// The normal (Bachelier) model: Bachelier(F,K,sigma_n,T,q), the undiscounted price
// of an option on a forward that moves by sigma_n dW, and BachelierVega = dV/dsigma_n.
//
//   call V = (F - K) Phi(d) + s phi(d),  put V = (K - F) Phi(-d) + s phi(d),
//   d = (F - K)/s, s = sigma_n sqrt(T);    BachelierVega = sqrt(T) phi(d).
//
// Method. With a = |F - K| and z = a/s the option out of the money is worth its time
// value s [phi(z) - z Phi(-z)] = s phi(z) S(z), S(z) = 1 - z R(z) the slope of the Mills
// ratio (mills_ratio.h, formed without that cancellation), and in the money a plus the
// same time value (parity). F - K is taken exactly as a double-double, z as a quotient
// with its remainder and z^2/2 from those, so that the exponent is exact to about
// 2^-100 relative: the result carries only the rounding of s (one eps, inside the
// condition number) and those of its few operations. The product s phi(z) S(z) is
// formed by density_product, with no underflow before the result's own. Forwards or
// strikes beyond 2^1000 in magnitude, and s beyond it, are scaled by 2^-8 first (the
// price is homogeneous of degree one in F, K and s), so that F - K and s do not overflow
// before the price does; where all three lie below 2^-900 they are carried at 2^600
// (s formed as (sigma 2^600) sqrt(T)), so that F - K, its low part and s do not fall below
// the normal range, nor flush to zero, where the price or the vega is a normal double.
//
// Error bound, for a normal result, relative to the exact price of the given doubles:
// (2 + kappa) eps, kappa = sum of |d ln V/d ln y| over y = F, K, sigma_n, T (the
// condition number; kappa >= 1 since V is homogeneous in F, K and s). BachelierVega
// within (4 + kappa) eps. Measured against tavrix/tests/greeks/normal_reference.txt by
// build/bin/tavrix_accuracy_report, and over the whole range by build/bin/tavrix_bound_scan.
//
// Domain: any finite F and K (negative included), sigma_n >= 0, T >= 0; q > 0 a call,
// anything else a put. Special cases: any NaN, sigma_n < 0 or T < 0 gives NaN;
// s = 0 (sigma_n = 0 or T = 0) the intrinsic value max(F - K, 0) (call), max(K - F, 0)
// (put), and BachelierVega 0, but sqrt(T/(2 pi)) at F = K with sigma_n = 0 < T;
// sigma_n or T = +inf (the other > 0): +inf, BachelierVega sqrt(T/(2 pi)) (+inf for
// T = +inf); an infinite F or K (F - K not NaN): the limit at finite s, +inf for the
// option on the infinite side and 0 for the other, BachelierVega 0; infinite F or K
// with s = +inf, or F - K = NaN (inf - inf): NaN.
#include "normal_model.h"

#include <cassert>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "density_products.h"
#include "generated/mathematical_constants.h"
#include "mills_ratio.h"
#include "tavrix.h"

namespace tavrix {
namespace {

constexpr double large_magnitude = 0x1p1000;  // beyond it F, K and s are scaled by 2^-8
constexpr double tiny_magnitude = 0x1p-900;   // below it (all three) by 2^600

// The exponent e of 2^e <= |v| < 2^(e+1), from the bits (subnormals included). assumes v != 0 finite.
int binary_exponent(double v) {
  std::uint64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  bits &= 0x7fffffffffffffffu;
  const int biased = static_cast<int>(bits >> 52);
  if (biased != 0) return biased - 1023;
  int e = -1023;  // subnormal: the position of the leading bit
  for (std::uint64_t mantissa = bits; mantissa < (1ull << 52); mantissa <<= 1) --e;
  return e + 1;
}


// max(F - K, 0) for a call, max(K - F, 0) for a put, the difference formed only where positive.
double normal_intrinsic(double F, double K, bool call) {
  if (call) return F > K ? F - K : 0.0;
  return K > F ? K - F : 0.0;
}

// The price from F, K and s as they are (no scaling). assumes F, K finite, 0 < s < inf, F - K finite.
inline double price_at(double F, double K, double s, bool call) {
  const double_double difference = two_sum(F, -K);  // exact
  const bool in_the_money = call ? difference.hi > 0 : difference.hi < 0;
  const double a_hi = std::fabs(difference.hi), a_lo = difference.hi < 0 ? -difference.lo : difference.lo;
  const normal_exponent e = normal_model_exponent(a_hi, a_lo, s);
  const double time_value =
      a_hi == 0 ? s * one_over_sqrt_two_pi
                : density_product(e.half_z_squared.hi, e.half_z_squared.lo, s, mills_ratio_slope(e.z_hi), 1, 1, 1, 1);
  return in_the_money ? a_hi + (a_lo + time_value) : time_value;
}

// The price where F, K and s all lie below 2^-900: F - K, its low part and s may lie below
// the normal range (and flush to zero) where the price does not, so all three are carried at
// 2^600, s as (sigma 2^600) sqrt(T) (exact but for its one rounding), the price scaled back
// last. assumes |F|, |K| < 2^-900, sigma > 0 finite, root_T = sqrt(T) > 0 finite.
[[gnu::noinline]] double price_of_tiny(double F, double K, double sigma, double root_T, bool call) {
  assert(std::fabs(F) < tiny_magnitude && std::fabs(K) < tiny_magnitude && sigma > 0 && root_T > 0);
  const double s = (0x1p600 * sigma) * root_T;
  return price_at(0x1p600 * F, 0x1p600 * K, s, call) * 0x1p-600;
}

double bachelier(double F, double K, double sigma, double T, double q) {
  if (std::isnan(F) || std::isnan(K) || !(sigma >= 0) || !(T >= 0) || std::isnan(q)) return NAN;
  const bool call = q > 0;
  const bool infinite_volatility = (sigma == HUGE_VAL && T > 0) || (T == HUGE_VAL && sigma > 0);
  if (std::isinf(F) || std::isinf(K)) {
    const double difference = F - K;
    if (std::isnan(difference) || infinite_volatility) return NAN;
    return (call ? difference > 0 : difference < 0) ? HUGE_VAL : 0.0;
  }
  if (sigma == 0 || T == 0) return normal_intrinsic(F, K, call);
  if (infinite_volatility) return HUGE_VAL;
  const double root_T = std::sqrt(T);
  double s = product_up_to(sigma, root_T, large_magnitude);
  if (__builtin_expect(s < tiny_magnitude, 0) && std::fabs(F) < tiny_magnitude && std::fabs(K) < tiny_magnitude)
    return price_of_tiny(F, K, sigma, root_T, call);
  if (s == 0) return normal_intrinsic(F, K, call);  // s below the subnormals: the time value too
  double scale = 1;
  if (std::fabs(F) > large_magnitude || std::fabs(K) > large_magnitude || s > large_magnitude) {
    scale = 0x1p8;
    F *= 0x1p-8;
    K *= 0x1p-8;
    s = s < HUGE_VAL ? s * 0x1p-8 : product_up_to(sigma * 0x1p-8, root_T, DBL_MAX);
    if (s == HUGE_VAL) return HUGE_VAL;  // s phi(0) > 2^1015 in units of 2^8: the price overflows
    // s flushed to zero (it is below 2^-1014 while |F| or |K| exceeds 2^1000): no time value.
    if (s == 0) return normal_intrinsic(F, K, call) * scale;
  }
  return price_at(F, K, s, call) * scale;
}

// sqrt(T) phi(z), z = |F - K|/s, from F, K and s as they are. assumes F, K finite, 0 < s < inf, F - K finite.
inline double vega_at(double F, double K, double s, double root_T) {
  const double_double difference = two_sum(F, -K);
  const double a_hi = std::fabs(difference.hi), a_lo = difference.hi < 0 ? -difference.lo : difference.lo;
  const normal_exponent e = normal_model_exponent(a_hi, a_lo, s);
  return density_product(e.half_z_squared.hi, e.half_z_squared.lo, root_T, 1, 1, 1, 1, 1);
}

// The vega where F, K and s all lie below 2^-900: z from both at 2^600, as in the price.
// assumes |F|, |K| < 2^-900, sigma > 0 finite, root_T = sqrt(T) > 0 finite.
[[gnu::noinline]] double vega_of_tiny(double F, double K, double sigma, double root_T) {
  assert(std::fabs(F) < tiny_magnitude && std::fabs(K) < tiny_magnitude && sigma > 0 && root_T > 0);
  return vega_at(0x1p600 * F, 0x1p600 * K, (0x1p600 * sigma) * root_T, root_T);
}

double bachelier_vega(double F, double K, double sigma, double T, double q) {
  if (std::isnan(F) || std::isnan(K) || !(sigma >= 0) || !(T >= 0) || std::isnan(q)) return NAN;
  if (std::isinf(F) || std::isinf(K)) return std::isnan(F - K) ? NAN : 0.0;
  const double root_T = std::sqrt(T);
  const bool at_the_money = F == K;
  if (sigma == 0 || T == 0) return at_the_money && sigma == 0 && T > 0 ? one_over_sqrt_two_pi * root_T : 0.0;
  if (T == HUGE_VAL) return HUGE_VAL;  // sqrt(T) phi(0): s = +inf
  // z = |F - K|/s from both scaled by 2^-64 where either is large; where even the scaled
  // s overflows (s > 2^1088, |F - K| < 2^1025) z < 2^-63 and phi(z) = phi(0) to the last bit.
  const double s = product_up_to(sigma, root_T, large_magnitude);
  if (at_the_money) return one_over_sqrt_two_pi * root_T;
  if (__builtin_expect(s < tiny_magnitude, 0) && std::fabs(F) < tiny_magnitude && std::fabs(K) < tiny_magnitude)
    return vega_of_tiny(F, K, sigma, root_T);
  if (s == 0) return 0.0;  // s below the subnormals: phi(|F - K|/s) = 0
  if (std::fabs(F) > large_magnitude || std::fabs(K) > large_magnitude || s > large_magnitude) {
    const double s_scaled = s < HUGE_VAL ? s * 0x1p-64 : product_up_to(sigma * 0x1p-64, root_T, DBL_MAX);
    if (s_scaled == HUGE_VAL) return one_over_sqrt_two_pi * root_T;
    if (s_scaled == 0) return 0.0;  // s below 2^-958 while |F| or |K| exceeds 2^1000
    return vega_at(0x1p-64 * F, 0x1p-64 * K, s_scaled, root_T);
  }
  return vega_at(F, K, s, root_T);
}

}  // namespace

normal_exponent normal_model_exponent(double a_hi, double a_lo, double s) {
  assert(a_hi >= 0 && a_hi <= DBL_MAX && s > 0 && s < HUGE_VAL);
  if (a_hi == 0) return {0.0, {0.0, 0.0}};
  // The binary exponents of a and s decide, without a rounding or a flag, whether z lies
  // beyond 2^500 (the density is 0) or below 2^-600 (z^2/2 < 2^-1198: the density is phi(0)).
  const int difference = binary_exponent(a_hi) - binary_exponent(s);
  if (difference > 498) return {HUGE_VAL, {HUGE_VAL, 0.0}};  // z > 2^498
  if (difference < -600) return {0.0, {0.0, 0.0}};
  // Now a and s lie within 2^601 of each other. z = a/s is unchanged by a common power of
  // two, which keeps the remainder exact (Dekker's product needs both below 2^996 and their
  // product above 2^-969).
  const double larger = a_hi > s ? a_hi : s;
  const double scale = larger > 0x1p900 ? 0x1p-600 : larger < 0x1p-300 ? 0x1p600 : 1.0;
  const double_double z = quotient(scale * a_hi, scale * a_lo, scale * s);
  return {z.hi, half_square(z.hi, z.lo)};
}

}  // namespace tavrix

double Bachelier(double F, double K, double sigma_n, double T, double q) {
  return tavrix::bachelier(F, K, sigma_n, T, q);
}

double BachelierVega(double F, double K, double sigma_n, double T, double q) {
  return tavrix::bachelier_vega(F, K, sigma_n, T, q);
}
