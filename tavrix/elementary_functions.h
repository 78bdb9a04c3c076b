// SPDX-License-Identifier: MIT
// exp, log, expm1 and log1p in plain double arithmetic: the same bits on every
// platform and in every floating-point mode of the SSE unit. The C runtimes
// differ here (glibc's and MinGW-w64's libmingwex, which works on the x87 unit,
// give different last bits for about one argument in a thousand, expm1 for one
// in three), so a library calling theirs computes different volatilities on
// Linux and on Windows. Error bounds, checked against mpmath by tests/elementary
// (build/bin/tavrix_elementary_test prints the worst errors): exp, log and log1p below
// 0.51 ulp, expm1 below 0.52 ulp, over the whole range.
//
// exp and expm1: x = (64 m + j) ln2/64 + r with |r| <= ln2/128, so that
// e^x = 2^m 2^(j/64) e^r, with 2^(j/64) from a table to 106 bits and e^r - 1 a
// short Taylor series; near 0 expm1 sums its own series.
// log and log1p: the argument is 2^e (F + f) with F = 1 + k/128 from a table of
// ln F to 106 bits and |f| <= 1/256, so that ln = e ln2 + ln F + ln(1 + f/F),
// the last a short series in u = f/F, which is carried to 106 bits (a
// tabulated 1/F and the exact rest of f - u F).
// No errno, no allocation, no state.
#ifndef TAVRIX_ELEMENTARY_FUNCTIONS_H
#define TAVRIX_ELEMENTARY_FUNCTIONS_H

#include "double_double.h"
#include "generated/elementary_tables.h"

#include <cassert>
#include <cfloat>
#include <cstdint>
#include <cstring>
#include <limits>

namespace tavrix {

namespace elementary {

// The tables and coefficients (inverse_ln2_64, ln2_64_hi/lo, ln2_hi/lo, exp_coefficients,
// expm1_coefficients, log_coefficients, exp_table, log_table) are in
// generated/elementary_tables.h, with the errors of their values.

// Adding and then subtracting it rounds a double of magnitude below 2^51 to an integer.
constexpr double round_shift = 0x1.8p52;

inline std::uint64_t bits_of(double x) {
  std::uint64_t bits;
  std::memcpy(&bits, &x, sizeof bits);
  return bits;
}

inline double from_bits(std::uint64_t bits) {
  double x;
  std::memcpy(&x, &bits, sizeof x);
  return x;
}

// 2^k. Precondition: -1022 <= k <= 1023.
inline double power_of_two(int k) {
  assert(k >= -1022 && k <= 1023);
  return from_bits(static_cast<std::uint64_t>(k + 1023) << 52);
}

// x = (64 m + j) ln2/64 + r, with n = 64 m + j the integer nearest x 64/ln2.
struct exp_reduction {
  int m;
  int j;
  double r;  // |r| <= ln2/128 (plus a rounding)
  double p;  // e^r - 1
};

// Precondition: |x| < 746.
inline exp_reduction reduce_for_exp(double x) {
  assert(x > -746 && x < 746);
  const double kd = (x * inverse_ln2_64 + round_shift) - round_shift;
  const int n = static_cast<int>(kd);
  const int j = n & 63;
  const int m = (n - j) / 64;
  // n * ln2_64_hi is exact and x - n * ln2_64_hi too (Sterbenz): one rounding in r.
  const double r = (x - kd * ln2_64_hi) - kd * ln2_64_lo;
  const double* c = exp_coefficients;
  const double p = r + r * r * (c[0] + r * (c[1] + r * (c[2] + r * (c[3] + r * c[4]))));
  return {m, j, r, p};
}

// 2^m (u + w), rounded once, for m at the bottom of the range, where the result
// may be subnormal. Precondition: -1077 <= m <= -1022, 1 <= u < 2, |w| < u/64.
inline double scale_into_subnormals(double u, double w, int m) {
  assert(m >= -1077 && m <= -1022 && u >= 1 && u < 2);
  const double scale = power_of_two(m + 1022);  // 2^-55 ... 1: u and w stay normal
  const double us = u * scale;
  const double ws = w * scale;
  // In units of 2^-1022 the result is us + ws. From 1 on it is normal: one
  // rounding of u + w, then exact scalings.
  if (us + ws >= 1) return ((u + w) * scale) * 0x1p-1022;
  // Below 1 its grid there is 2^-52, the spacing of the doubles in [1, 2).
  const double_double h = two_sum(1.0, us);
  const double y = (h.hi + (h.lo + ws)) - 1.0;
  return y * 0x1p-1022;
}

// ln(1 + v) - v, to 2^-60 relative to v. Precondition: |v| <= 1/128.
inline double log_series(double v) {
  assert(v >= -0x1p-7 && v <= 0x1p-7);
  const double* c = log_coefficients;
  const double v2 = v * v;
  // c0 + c1 v + ... + c6 v^6 in pairs (Estrin), for a shorter chain of dependent operations.
  const double p01 = c[0] + v * c[1];
  const double p23 = c[2] + v * c[3];
  const double p45 = c[4] + v * c[5];
  const double v4 = v2 * v2;
  return v2 * ((p01 + v2 * p23) + v4 * (p45 + v2 * c[6]));
}

// y = 2^e m with m in [sqrt(1/2), sqrt(2)), and F = 1 + k/128 the table's point
// nearest m (-38 <= k <= 53; a tie goes up).
struct log_reduction {
  int e;
  double m, F;
  int k;
};

// Precondition: DBL_MIN <= y < infinity.
inline log_reduction reduce_for_log(double y) {
  assert(y >= DBL_MIN && y <= DBL_MAX);
  // In integer arithmetic on the bits alone, without a branch and without a chain of
  // floating-point roundings before the table row: the exponent of y's bits less those of
  // sqrt(1/2) (an arithmetic shift), m's bits the rest. The points F = 1 + k/128 are
  // spaced 2^-7 apart, that is 2^45 units of the last place of m in [1, 2) and 2^46 in
  // [1/2, 1): F's bits are m's rounded to that many units (a carry into the exponent
  // gives F = 1 exactly), and k the difference from the bits of 1 in those units.
  const std::uint64_t bits = bits_of(y);
  const std::uint64_t from_sqrt_half = bits - 0x3fe6a09e667f3bcdu;
  const int e = static_cast<int>(static_cast<std::int64_t>(from_sqrt_half) >> 52);
  const std::uint64_t m_bits = bits - (static_cast<std::uint64_t>(static_cast<std::int64_t>(e)) << 52);
  constexpr std::uint64_t one_bits = 0x3ff0000000000000u;
  const unsigned spacing = m_bits < one_bits ? 46u : 45u;
  const std::uint64_t F_bits = ((m_bits + (std::uint64_t{1} << (spacing - 1))) >> spacing) << spacing;
  const int k = static_cast<int>(static_cast<std::int64_t>(F_bits - one_bits) >> spacing);
  return {e, from_bits(m_bits), from_bits(F_bits), k};
}

// ln(y + y_lo) for a normal y > 0, |y_lo| <= ulp(y)/2, plus e_extra ln 2, as the
// unevaluated sum hi + lo of its head and the rest (for callers that keep more than a double).
// Precondition: DBL_MIN <= y < infinity.
inline double_double log_of_sum_parts(double y, double y_lo, int e_extra) {
  const log_reduction reduced = reduce_for_log(y);
  const double m = reduced.m, F = reduced.F;
  const int k = reduced.k;
  // y_lo in the units of m: scaled by 2^-e in two steps, each within range.
  const int e_y = reduced.e;
  const double lo = y_lo == 0 ? 0.0 : (y_lo * power_of_two(-e_y / 2)) * power_of_two(-e_y - (-e_y / 2));
  const int e = e_y + e_extra;
  const double f = m - F;  // exact (Sterbenz), |f| <= 1/256
  // u = (f + lo) / F to 106 bits: u from the tabulated 1/F, then the rest of
  // f + lo - u F, which is exact with u split into 45 + 8 bits (F has 8).
  const double inverse_F = log_table[k + 38][2];
  const double u = f * inverse_F;
  const double u_big = u * 257.0;  // 2^8 + 1
  const double u_high = u_big - (u_big - u);
  const double u_low = u - u_high;
  const double u_lo = (((f - u_high * F) - u_low * F) + lo) * inverse_F;
  const double v = u + u_lo;  // u itself may hold only the top bits (log1p near 0)
  const double series = log_series(v);
  const double ed = static_cast<double>(e);
  const double head = ed * ln2_hi + log_table[k + 38][0];  // exact: both multiples of 2^-42, below 2^11
  const double_double sum = two_sum(head, u);
  return {sum.hi, sum.lo + ((ed * ln2_lo + log_table[k + 38][1]) + (u_lo + series))};
}

// ln(y + y_lo) rounded to a double, plus e_extra ln 2.
// Precondition: DBL_MIN <= y < infinity.
inline double log_of_sum(double y, double y_lo, int e_extra) {
  const double_double parts = log_of_sum_parts(y, y_lo, e_extra);
  return parts.hi + parts.lo;
}

// ln y for a normal y > 0, plus e_extra ln 2: log_of_sum with y_lo = 0, where u = f/F
// rounded holds all of f/F but its rest u_lo, so the series may be taken at u: u_lo moves
// it by less than 2^-61 |u|, and the series no longer waits for u_lo (a shorter chain).
// Precondition: DBL_MIN <= y < infinity.
inline double log_of_normal(double y, int e_extra) {
  const log_reduction reduced = reduce_for_log(y);
  const double m = reduced.m, F = reduced.F;
  const int k = reduced.k;
  const int e = reduced.e + e_extra;
  const double f = m - F;  // exact (Sterbenz), |f| <= 1/256
  const double inverse_F = log_table[k + 38][2];
  const double u = f * inverse_F;
  const double series = log_series(u);
  // The rest of f - u F, exact with u split into 45 + 8 bits (F has 8).
  const double u_big = u * 257.0;  // 2^8 + 1
  const double u_high = u_big - (u_big - u);
  const double u_low = u - u_high;
  const double u_lo = ((f - u_high * F) - u_low * F) * inverse_F;
  const double ed = static_cast<double>(e);
  const double head = ed * ln2_hi + log_table[k + 38][0];  // exact: both multiples of 2^-42, below 2^11
  // head + u exactly by the shorter two-sum for |head| >= |u|: head is 0 (then the sum is
  // u) or at least ln(1 + 1/128) > 0.0077 in magnitude, where |u| <= (1/256)/F < 0.0056.
  const double sum = head + u;
  const double sum_lo = u - (sum - head);
  // The small terms summed while the series is still being formed: only two additions wait
  // for it. All of them lie below 2^-7 of the result, so their order costs nothing measurable.
  const double rest = (sum_lo + (ed * ln2_lo + log_table[k + 38][1])) + u_lo;
  return sum + (rest + series);
}

}  // namespace elementary

// ln x to about 2^-52 absolute (a few ulps where |ln x| < 1), for coordinates that need
// no last bit: log's reduction without the exact rest of f - u F.
// (implied_volatility_lanes.h has it and exp_coarse on lanes, step for step.)
// Precondition: 0 < x < infinity (subnormals included).
inline double log_coarse(double x) {
  using namespace elementary;
  assert(x > 0 && x <= DBL_MAX);
  const int e_extra = x < DBL_MIN ? -52 : 0;
  const log_reduction reduced = reduce_for_log(x < DBL_MIN ? x * 0x1p52 : x);
  const int k = reduced.k;
  const double u = (reduced.m - reduced.F) * log_table[k + 38][2];  // |u| <= 1/256, to an ulp
  const double ed = static_cast<double>(reduced.e + e_extra);
  return (ed * ln2_hi + log_table[k + 38][0]) + (u + ((ed * ln2_lo + log_table[k + 38][1]) + log_series(u)));
}

// e^x. Overflows to +infinity above 709.78, underflows through the subnormals to 0.
inline double exp(double x) {
  using namespace elementary;
  if (x != x) return x + x;
  if (x > 0x1.62e42fefa39efp+9) return std::numeric_limits<double>::infinity();
  if (x < -0x1.74910d52d3052p+9) return 0.0;  // e^x < 2^-1075: rounds to 0
  const exp_reduction z = reduce_for_exp(x);
  const double t_hi = exp_table[z.j][0];
  const double tail = exp_table[z.j][1] + t_hi * z.p;
  if (z.m >= -1021 && z.m <= 1023) return (t_hi + tail) * power_of_two(z.m);
  if (z.m > 1023) return ((t_hi + tail) * power_of_two(1023)) * 2.0;
  return scale_into_subnormals(t_hi, tail, z.m);
}

// e^x to about 2^-44 relative, for guesses that need no last bit: exp's reduction, a
// shorter series and no special cases. Precondition: |x| <= 700 (a normal result).
inline double exp_coarse(double x) {
  using namespace elementary;
  assert(x >= -700 && x <= 700);
  const double kd = (x * inverse_ln2_64 + round_shift) - round_shift;
  const int n = static_cast<int>(kd);
  const int j = n & 63;
  const double r = (x - kd * ln2_64_hi) - kd * ln2_64_lo;  // |r| <= ln2/128: r^5/120 < 2^-44
  const double p = r + r * r * (exp_coefficients[0] + r * (exp_coefficients[1] + r * exp_coefficients[2]));
  const double t_hi = exp_table[j][0];
  return (t_hi + t_hi * p) * power_of_two((n - j) / 64);
}

// e^x - 1.
inline double expm1(double x) {
  using namespace elementary;
  if (x != x) return x + x;
  if (x > 44) return tavrix::exp(x);  // 1 is below 2^-11 ulp of e^x
  if (x < -38) return -1.0;           // e^x below 2^-54: rounds to -1
  const double ax = x < 0 ? -x : x;
  if (ax < 0x1p-54) return x;
  if (ax < 0.34657359027997264) {  // ln2/2: the series, its first two terms to 106 bits
    const double_double square = two_product(x, x);
    const double_double head = two_sum(x, 0.5 * square.hi);
    const double* c = expm1_coefficients;
    const double q =
        c[0] +
        x * (c[1] + x * (c[2] + x * (c[3] + x * (c[4] + x * (c[5] + x * (c[6] + x * (c[7] + x * (c[8] + x * (c[9] + x * (c[10] + x * (c[11] + x * c[12])))))))))));
    return head.hi + (head.lo + (0.5 * square.lo + (square.hi * x) * q));
  }
  const exp_reduction z = reduce_for_exp(x);
  const double t_hi = exp_table[z.j][0];
  const double_double value = two_sum(t_hi, exp_table[z.j][1] + t_hi * z.p);  // 2^(j/64) e^r
  const double scale = power_of_two(z.m);  // -56 <= m <= 63
  const double_double minus_one = two_sum(value.hi * scale, -1.0);
  return minus_one.hi + (minus_one.lo + value.lo * scale);
}

// ln x: NaN below 0, -infinity at 0.
inline double log(double x) {
  using namespace elementary;
  if (!(x > 0)) {
    if (x != x) return x + x;
    return x == 0 ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::quiet_NaN();
  }
  if (x > DBL_MAX) return x;
  if (x < DBL_MIN) return log_of_normal(x * 0x1p52, -52);
  return log_of_normal(x, 0);
}

// ln(1 + x): NaN below -1, -infinity at -1.
inline double log1p(double x) {
  using namespace elementary;
  if (!(x > -1)) {
    if (x != x) return x + x;
    return x == -1 ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::quiet_NaN();
  }
  if (x > DBL_MAX) return x;
  const double ax = x < 0 ? -x : x;
  if (ax < 0x1p-54) return x;
  if (ax < 0x1p-8) return x + log_series(x);  // the series' share is below 2^-9 of the result
  const double_double y = two_sum(1.0, x);
  return log_of_sum(y.hi, y.lo, 0);
}

}  // namespace tavrix

#endif
