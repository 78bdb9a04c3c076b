// SPDX-License-Identifier: MIT
// Mills ratio kernels of the normalised Black formula.
//
//   mills_ratio(z)       R(z) = (1 - Phi(z)) / phi(z) = sqrt(pi/2) * erfcx(z / sqrt(2))
//   mills_ratio_slope(z) S(z) = -R'(z) = 1 - z * R(z), without that cancellation
//
// Domain z >= 0 (z < 0 is a caller error, caught by assert; a release build still
// returns without reading outside the tables). R falls from sqrt(pi/2) to ~1/z, S from
// 1 to ~1/z^2.
//
// Method
//   0 <= z < 28: the map y = 8/(8+z) takes [0, 28) onto (2/9, 1], cut into segments
//     k/128 <= y <= (k+1)/128 (k = 28 ... 127; the row is one conversion of 128*y). In
//     segment k, with t = (z - centre_k) * (y * scale_k), scale_k a power of two:
//       f = value_hi + (value_lo + t * q(t)),   q of degree 6 (Estrin),
//     where value_hi + value_lo is f(centre_k) to 106 bits. t = -8 scale_k (y - y_k)/y_k,
//     y_k = y(centre_k), |t| <= ~1, is written so that z - centre_k and y * scale_k are
//     exact and the rounding of y only moves t relatively; that lands in t * q(t), at
//     most 0.05 f (S) or 0.025 f (R), which keeps the error near half an ulp.
//   28 <= z < 2^270: r = fl(1/z), e = 1 - r*z exactly (Dekker product), so that
//     1/z = r*(1 + e); u = r*r; with A, B of degree 6 on u in [0, 1/784], sums of the
//     asymptotic series 1 - u + 3u^2 - ... and 1 - 3u + 15u^2 - ...:
//       R = r + r*(e + u*A(u)),   S = p + (p_lo + p*(2e + u*B(u))),  p + p_lo = r*r exactly.
//   z >= 2^270: R = 1/z (the series' next term is below 2^-540); S = 1/z^2 as in the tail
//     after scaling z by 2^-270, and 0 from 2^540 on (1/z^2 < 2^-1080 rounds to zero).
// Special cases: R(0) = sqrt(pi/2) rounded and S(0) = 1 exactly; R(+inf) = S(+inf) = 0;
//   NaN gives NaN. R is subnormal beyond z = 2^1022 and S beyond 2^511 (within one unit
//   2^-1074 there); under flush-to-zero those results are 0. Nothing else depends on the
//   FTZ/DAZ modes: no subnormal intermediate where a normal result is formed, and a
//   subnormal z is as good as zero.
// Error of the polynomials alone: see generated/mills_ratio_coefficients.h. Error of the
// kernels: within the tolerances per region that tests/mills_ratio checks against mpmath
//   (R: 0.6 ulp on [0, 28), 0.52 ulp beyond; S: 0.75 ulp on [0, 28), 0.52 ulp on
//   [28, 2^270), 1 ulp beyond, where S is subnormal from 2^511 on); measured densely
//   against quadruple precision by `build/bin/mills_ratio_error 2000000` (points per region).
// Cost: one division, one table row (in the tail one or two Dekker products instead) and
//   about 25 floating-point operations; no loops, no library calls, no FMA.
#include <algorithm>
#include <cassert>
#include <cmath>

#include "double_double.h"
#include "generated/mills_ratio_coefficients.h"
#include "mills_ratio.h"

namespace tavrix {
namespace {

// The segments, their polynomials and the tails' polynomials (kSegments, kMillsRatioTable,
// kMillsRatioSlopeTable, kMillsRatioTail, kMillsRatioSlopeTail) are in
// generated/mills_ratio_coefficients.h, with their measured approximation errors.

// c[0] + c[1] x + ... + c[6] x^6 in Estrin's order (short dependency chains). Any x.
double degree6(const double (&c)[7], double x) {
  const double x2 = x * x;
  const double x4 = x2 * x2;
  return ((c[0] + c[1] * x) + x2 * (c[2] + c[3] * x)) + x4 * ((c[4] + c[5] * x) + x2 * c[6]);
}

// r = fl(1/a) and e = 1 - r * a, so that 1/a = r * (1 + e) to 2^-104. Assumes 1 <= a < 2^270.
double_double reciprocal(double a) {
  assert(1 <= a && a < 0x1p270);
  const double r = 1 / a;
  const double_double ra = two_product(r, a);
  return {r, (1 - ra.hi) - ra.lo};
}

// f from its segment polynomial. Assumes 0 <= z < kTableEnd.
double table_value(const MillsRatioSegmentPolynomial (&table)[kSegmentsPerUnit - kFirstSegment], double z) {
  assert(0 <= z && z < kTableEnd);
  const double y = kMap / (kMap + z);
  // y = 1 (z = 0) belongs to the last segment; the clamps keep any z inside the table.
  const double position = std::min(std::max(y * kSegmentsPerUnit, double{kFirstSegment}), double{kSegmentsPerUnit - 1});
  const int row = static_cast<int>(position) - kFirstSegment;
  const double t = (z - kSegments[row].centre) * (y * kSegments[row].scale);
  const MillsRatioSegmentPolynomial& f = table[row];
  return f.value_hi + (f.value_lo + t * degree6(f.q, t));
}

// R by the tail formula (normalised_black_lanes.h has it over lanes, in step with this one).
// Assumes kTableEnd <= z < 2^270.
double tail_mills_ratio(double z) {
  assert(kTableEnd <= z && z < 0x1p270);
  const double_double inverse = reciprocal(z);
  const double r = inverse.hi;
  const double u = r * r;
  return r + r * (inverse.lo + u * degree6(kMillsRatioTail, u));
}

// S by the tail formula (over lanes too, in normalised_black_lanes.h). Assumes kTableEnd <= z < 2^270.
double tail_mills_ratio_slope(double z) {
  assert(kTableEnd <= z && z < 0x1p270);
  const double_double inverse = reciprocal(z);
  const double_double p = two_product(inverse.hi, inverse.hi);
  return p.hi + (p.lo + p.hi * (2 * inverse.lo + p.hi * degree6(kMillsRatioSlopeTail, p.hi)));
}

// S = 1/z^2 where the series' next term, 3/z^2, is below 2^-538. Assumes 2^270 <= z < 2^540.
double far_mills_ratio_slope(double z) {
  assert(0x1p270 <= z && z < 0x1p540);
  const double_double inverse = reciprocal(z * 0x1p-270);
  const double_double p = two_product(inverse.hi, inverse.hi);
  return (p.hi + (p.lo + p.hi * (2 * inverse.lo))) * 0x1p-540;
}

}  // namespace

double mills_ratio(double z) {
  assert(!(z < 0));
  if (z < kTableEnd) return table_value(kMillsRatioTable, z);
  if (z < 0x1p270) return tail_mills_ratio(z);
  return 1 / z;  // also +inf -> 0 and NaN -> NaN
}

double mills_ratio_slope(double z) {
  assert(!(z < 0));
  if (z < kTableEnd) return table_value(kMillsRatioSlopeTable, z);
  if (z < 0x1p270) return tail_mills_ratio_slope(z);
  if (z < 0x1p540) return far_mills_ratio_slope(z);
  return std::isnan(z) ? z : 0.0;
}

}  // namespace tavrix
