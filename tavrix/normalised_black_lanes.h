// SPDX-License-Identifier: MIT
// NormalisedBlack over lanes (lanes.h): the vector form of NormalisedBlackArray for
// the points of practice, with the scalar export's bits.
//
// What it computes: b(x, s) = e^(x/2) Phi(x/s + s/2) - e^(-x/2) Phi(x/s - s/2) and the
// put by b_put(x, s) = b_call(-x, s), by the method of normalised_black.cpp, step for
// step: the out-of-the-money call at -|x| from the Taylor series in t = s/2 near the
// money, from the difference of Mills ratios R(z - t) - R(z + t) (z = |x|/s) below the
// inflection point, or as its distance P (R(t - z) + R(t + z)) below the maximum e^(x/2)
// above it; P = exp(-(h^2 + t^2)/2)/sqrt(2 pi) with the exponent in double-double; the
// in-the-money call adds the intrinsic value m + m/(1 + m), m = expm1(x/2). The
// exponential, expm1 and the Mills ratios are those of elementary_functions.h and
// mills_ratio.cpp, each branch that these points reach written out over lanes: each
// lane's entries of the tables of the exponential, the logarithm and the Mills ratios
// read as rows of 16 bytes (lanes.h, pairs) or 64 bytes (rows) and transposed in
// registers, not gathered, and beyond z = 28 the Mills ratios' tail formulas.
//
// Domain of the vector path (on_the_vector_path: BlackAccuracyFactor and
// ImpliedVolatilityAttainableAccuracy): q not NaN,
// DBL_MIN <= s < 32, |x| <= 600 and |x| <= s (27 - s/2), so that z + t < 28: the
// exponent (h^2 + t^2)/2 below 392 and e^(+-x/2) normal, and none of the scalar code's
// branches for huge z or t, subnormal s or results below the normal range is taken
// (those for tiny s, s < 2^-32 in the exponent and t < 2^-28 in the series, are written
// out). The prices alone (on_the_price_path; NormalisedBlack, Black) reach further, to
// DBL_MIN <= s <= 75 and |x| <= s (37.6 - s/2), z + t <= 37.6, down to the bottom of the
// normal range: there the exponent (h^2 + t^2)/2 = ((z + t)^2 - |x|)/2 stays below 707,
// so that P is a normal double (the scalar exponential's plain branch), b = P times a
// bracket may be subnormal (the same rounded products as the scalar code's), and the
// scalar code's early returns (z >= 40, t >= 40) lie beyond. Every other lane is
// computed by the scalar export. In flush-to-zero mode the lanes give the same bits as
// the scalar code because they make the same operations: a product that the mode
// flushes (b = P s S for the tiniest s) is flushed alike.
//
// Regions: each branch runs only where a lane of the vector needs it, on the lanes
// that need it; the other lanes carry a harmless point (x = -1, s = 1) through it, so
// that nothing they hold can raise a flag. The series runs until its last lane has
// converged; lanes that converged earlier keep their sum.
//
// Error: that of the scalar export (tavrix/tests/reference); the bits are checked
// against it by tavrix/tests/arrays.
#ifndef TAVRIX_NORMALISED_BLACK_LANES_H
#define TAVRIX_NORMALISED_BLACK_LANES_H

#include <cfloat>
#include <cstddef>
#include <cstring>

#include "generated/elementary_tables.h"
#include "generated/mathematical_constants.h"
#include "generated/mills_ratio_coefficients.h"
#include "lanes.h"
#include "tavrix.h"

namespace tavrix {
namespace {

// The pieces are inlined into the loop of normalised_black_array, so that vectors stay
// in registers (no spill and no vector passed through memory between them).
#define TAVRIX_LANES_INLINE inline __attribute__((always_inline))

template <typename L>
using real_of = typename L::real;
template <typename L>
using mask_of = typename L::mask;

template <typename L>
TAVRIX_LANES_INLINE mask_of<L> less(real_of<L> a, real_of<L> b) {
  return reinterpret_cast<mask_of<L>>(a < b);
}
template <typename L>
TAVRIX_LANES_INLINE mask_of<L> less_equal(real_of<L> a, real_of<L> b) {
  return reinterpret_cast<mask_of<L>>(a <= b);
}

template <typename L>
struct lane_pair {
  real_of<L> hi, lo;
};

// tavrix::two_sum and tavrix::two_product (double_double.h), lane by lane.
template <typename L>
TAVRIX_LANES_INLINE lane_pair<L> two_sum(real_of<L> a, real_of<L> b) {
  const real_of<L> sum = a + b;
  const real_of<L> b_virtual = sum - a;
  const real_of<L> a_virtual = sum - b_virtual;
  return {sum, (a - a_virtual) + (b - b_virtual)};
}
template <typename L>
TAVRIX_LANES_INLINE lane_pair<L> two_product(real_of<L> a, real_of<L> b) {
  const real_of<L> splitter = splat<L>(134217729.0);
  const real_of<L> product = a * b;
  const real_of<L> a_big = splitter * a;
  const real_of<L> a_hi = a_big - (a_big - a);
  const real_of<L> a_lo = a - a_hi;
  const real_of<L> b_big = splitter * b;
  const real_of<L> b_hi = b_big - (b_big - b);
  const real_of<L> b_lo = b - b_hi;
  return {product, ((a_hi * b_hi - product) + a_hi * b_lo + a_lo * b_hi) + a_lo * b_lo};
}

// x = (64 m + j) ln2/64 + r (elementary::reduce_for_exp): n = 64 m + j from the bits of
// x 64/ln2 + 1.5 2^52, where n sits in the low bits; 2^m as the bits (m + 1023) 2^52,
// formed as (n - j) 2^46 + 1023 2^52 (n - j is a multiple of 64).
template <typename L>
struct lane_exp_reduction {
  typename L::integer j, power_bits;
  real_of<L> p;
};
template <typename L>
TAVRIX_LANES_INLINE lane_exp_reduction<L> reduce_for_exp(real_of<L> x) {
  using namespace elementary;
  const real_of<L> shift = splat<L>(0x1.8p52);
  const real_of<L> shifted = x * inverse_ln2_64 + shift;
  const real_of<L> kd = shifted - shift;
  const typename L::integer n = bits_of<L>(shifted) - bits_of<L>(shift);
  const typename L::integer j = n & 63;
  // In unsigned lanes, where the shift of a negative n - j is defined (two's complement).
  typedef unsigned long long unsigned_lane __attribute__((vector_size(sizeof(typename L::integer))));
  const typename L::integer power_bits =
      reinterpret_cast<typename L::integer>((reinterpret_cast<unsigned_lane>(n - j) << 46) + (1023ULL << 52));
  const real_of<L> r = (x - kd * ln2_64_hi) - kd * ln2_64_lo;
  const double* c = exp_coefficients;
  const real_of<L> p = r + r * r * (c[0] + r * (c[1] + r * (c[2] + r * (c[3] + r * c[4]))));
  return {j, power_bits, p};
}

// tavrix::exp where the result is a normal double. assumes -700 <= x <= 700.
template <typename L>
TAVRIX_LANES_INLINE real_of<L> exp_normal(real_of<L> x) {
  using namespace elementary;
  const lane_exp_reduction<L> z = reduce_for_exp<L>(x);
  real_of<L> entry[2];
  L::pairs(&exp_table[0][0], z.j * 2, entry);
  const real_of<L> t_hi = entry[0];
  const real_of<L> tail = entry[1] + t_hi * z.p;
  return (t_hi + tail) * from_bits<L>(z.power_bits);
}

// tavrix::expm1 for 0 <= x <= 300, on the lanes of active (the others give what their
// harmless value gives).
template <typename L>
TAVRIX_LANES_INLINE real_of<L> expm1_positive(real_of<L> x, mask_of<L> active) {
  using namespace elementary;
  const real_of<L> harmless = splat<L>(1.0);
  real_of<L> result = x;  // x < 2^-54
  const mask_of<L> large = active & less<L>(splat<L>(44), x);
  const mask_of<L> series = active & ~large & less_equal<L>(splat<L>(0x1p-54), x) & less<L>(x, splat<L>(0.34657359027997264));
  const mask_of<L> reduced = active & ~large & ~series & less_equal<L>(splat<L>(0.34657359027997264), x);
  if (L::any(large)) result = select<L>(large, exp_normal<L>(select<L>(large, x, harmless)), result);
  if (L::any(series)) {
    const real_of<L> v = select<L>(series, x, splat<L>(0.25));
    const lane_pair<L> square = two_product<L>(v, v);
    const lane_pair<L> head = two_sum<L>(v, 0.5 * square.hi);
    const double* c = expm1_coefficients;
    const real_of<L> q =
        c[0] +
        v * (c[1] + v * (c[2] + v * (c[3] + v * (c[4] + v * (c[5] + v * (c[6] + v * (c[7] + v * (c[8] + v * (c[9] + v * (c[10] + v * (c[11] + v * c[12])))))))))));
    result = select<L>(series, head.hi + (head.lo + (0.5 * square.lo + (square.hi * v) * q)), result);
  }
  if (L::any(reduced)) {
    const real_of<L> v = select<L>(reduced, x, harmless);
    const lane_exp_reduction<L> z = reduce_for_exp<L>(v);
    real_of<L> entry[2];
    L::pairs(&exp_table[0][0], z.j * 2, entry);
    const real_of<L> t_hi = entry[0];
    const lane_pair<L> value = two_sum<L>(t_hi, entry[1] + t_hi * z.p);
    const real_of<L> scale = from_bits<L>(z.power_bits);
    const lane_pair<L> minus_one = two_sum<L>(value.hi * scale, splat<L>(-1.0));
    result = select<L>(reduced, minus_one.hi + (minus_one.lo + value.lo * scale), result);
  }
  return result;
}

// mills_ratio.cpp's table_value: R (or S) from its segment polynomial, for 0 <= z < 28 (any
// other z stays inside the table, its value meaningless).
template <typename L>
TAVRIX_LANES_INLINE real_of<L> mills_table_value(const MillsRatioSegmentPolynomial (&table)[kSegmentsPerUnit - kFirstSegment], real_of<L> z) {
  const real_of<L> y = kMap / (kMap + z);
  const real_of<L> scaled = y * kSegmentsPerUnit;
  // std::min(std::max(scaled, first), last): the clamps keep any z inside the table.
  const real_of<L> first = splat<L>(double{kFirstSegment}), last = splat<L>(double{kSegmentsPerUnit - 1});
  const real_of<L> at_least_first = select<L>(less<L>(scaled, first), first, scaled);
  const real_of<L> position = select<L>(less<L>(last, at_least_first), last, at_least_first);
  const typename L::integer row = L::truncate(position) - kFirstSegment;
  constexpr long long segment_stride = sizeof(MillsRatioSegment) / sizeof(double);
  constexpr long long table_stride = sizeof(MillsRatioSegmentPolynomial) / sizeof(double);
  static_assert(segment_stride == 2 && table_stride == 9, "segments and polynomials are arrays of doubles");
  const typename L::integer segment = row * segment_stride, entry = row * table_stride;
  static_assert(offsetof(MillsRatioSegment, scale) == offsetof(MillsRatioSegment, centre) + sizeof(double),
                "a segment's centre and scale are a pair");
  real_of<L> centre_and_scale[2];
  L::pairs(&kSegments[0].centre, segment, centre_and_scale);
  const real_of<L> t = (z - centre_and_scale[0]) * (y * centre_and_scale[1]);
  const double* const base = &table[0].value_hi;
  // Each lane's row: value_hi, value_lo and q[0] ... q[5] read as one row and transposed,
  // q[6] by a gather.
  real_of<L> row_entries[8];
  L::rows(base, entry, row_entries);
  real_of<L> q5_and_q6[2];
  L::pairs(base + 7, entry, q5_and_q6);
  const real_of<L> q6 = q5_and_q6[1];
  const auto c = [&](int k) { return k < 6 ? row_entries[2 + k] : q6; };
  const real_of<L> t2 = t * t;
  const real_of<L> t4 = t2 * t2;
  const real_of<L> polynomial = ((c(0) + c(1) * t) + t2 * (c(2) + c(3) * t)) + t4 * ((c(4) + c(5) * t) + t2 * c(6));
  return row_entries[0] + (row_entries[1] + t * polynomial);
}
// mills_ratio.cpp's degree6 (Estrin's order) and reciprocal (r = fl(1/a), e = 1 - r a
// exactly, for 1 <= a < 2^270).
template <typename L>
TAVRIX_LANES_INLINE real_of<L> degree6(const double (&c)[7], real_of<L> x) {
  const real_of<L> x2 = x * x;
  const real_of<L> x4 = x2 * x2;
  return ((c[0] + c[1] * x) + x2 * (c[2] + c[3] * x)) + x4 * ((c[4] + c[5] * x) + x2 * c[6]);
}
template <typename L>
TAVRIX_LANES_INLINE lane_pair<L> reciprocal(real_of<L> a) {
  const real_of<L> r = 1 / a;
  const lane_pair<L> ra = two_product<L>(r, a);
  return {r, (1 - ra.hi) - ra.lo};
}
// mills_ratio.cpp's tail formulas. assumes 28 <= z < 2^270.
template <typename L>
TAVRIX_LANES_INLINE real_of<L> tail_mills_ratio(real_of<L> z) {
  const lane_pair<L> inverse = reciprocal<L>(z);
  const real_of<L> r = inverse.hi;
  const real_of<L> u = r * r;
  return r + r * (inverse.lo + u * degree6<L>(kMillsRatioTail, u));
}
template <typename L>
TAVRIX_LANES_INLINE real_of<L> tail_mills_ratio_slope(real_of<L> z) {
  const lane_pair<L> inverse = reciprocal<L>(z);
  const lane_pair<L> p = two_product<L>(inverse.hi, inverse.hi);
  return p.hi + (p.lo + p.hi * (2 * inverse.lo + p.hi * degree6<L>(kMillsRatioSlopeTail, p.hi)));
}
// R and S (mills_ratio.cpp): from the table below 28, from the tail formula (only where a
// lane needs it) on to 2^270. assumes 0 <= z < 2^270.
template <typename L>
TAVRIX_LANES_INLINE real_of<L> mills_ratio(real_of<L> z) {
  const real_of<L> value = mills_table_value<L>(kMillsRatioTable, z);
  const mask_of<L> tail = less_equal<L>(splat<L>(kTableEnd), z);
  if (!L::any(tail)) return value;
  return select<L>(tail, tail_mills_ratio<L>(select<L>(tail, z, splat<L>(kTableEnd))), value);
}
template <typename L>
TAVRIX_LANES_INLINE real_of<L> mills_ratio_slope(real_of<L> z) {
  const real_of<L> value = mills_table_value<L>(kMillsRatioSlopeTable, z);
  const mask_of<L> tail = less_equal<L>(splat<L>(kTableEnd), z);
  if (!L::any(tail)) return value;
  return select<L>(tail, tail_mills_ratio_slope<L>(select<L>(tail, z, splat<L>(kTableEnd))), value);
}

// The constants of normalised_black.cpp's series (series_wide_x, series_wide_ratio,
// series_terms_max, inverse_factor) and normalised_black.h's series_region.
constexpr double lanes_series_region = 2.0;
constexpr double lanes_series_wide_x = 6;
constexpr double lanes_series_wide_ratio = 0.3;
constexpr int lanes_series_terms_max = 18;
constexpr double lanes_inverse_factor[lanes_series_terms_max] = {
    1.0 / 6,   1.0 / 20,  1.0 / 42,  1.0 / 72,  1.0 / 110, 1.0 / 156, 1.0 / 210, 1.0 / 272, 1.0 / 342,
    1.0 / 420, 1.0 / 506, 1.0 / 600, 1.0 / 702, 1.0 / 812, 1.0 / 930, 1.0 / 1056, 1.0 / 1190, 1.0 / 1332};

// bracket_series_over_2t: each lane stops where the scalar loop stops; below t = 2^-28,
// where the scalar code returns M_1, the lane sums with t = 0, which gives M_1 + 0 = M_1
// and stops at once.
template <typename L>
TAVRIX_LANES_INLINE real_of<L> bracket_series_over_2t(real_of<L> z, real_of<L> t_given) {
  const real_of<L> t = select<L>(less<L>(t_given, splat<L>(0x1p-28)), splat<L>(0.0), t_given);
  const real_of<L> m_1 = mills_ratio_slope<L>(z);
  const real_of<L> t_squared = t * t;
  const real_of<L> z_squared = z * z;
  const real_of<L> t_fourth = t_squared * t_squared;
  real_of<L> before = m_1;
  real_of<L> term = (t_squared * lanes_inverse_factor[0]) * ((z_squared + 3) * m_1 - 1);
  real_of<L> sum = m_1 + term;
  mask_of<L> running = less<L>(0x1p-56 * sum, term);
  // The terms run on in every lane (a lane that has stopped only keeps its sum), so that
  // the chain of the recurrence does not wait for the test of convergence; they stay
  // finite (|a_k| < 2 and b_k < 1 where t z <= 3 and t < 1, for at most 18 terms).
  // Two terms between the tests of whether any lane still runs.
  static_assert(lanes_series_terms_max % 2 == 0, "the terms k = 2 ... 17 in pairs");
  const auto step = [&](int k) {
    const real_of<L> a = (t_squared * lanes_inverse_factor[k - 1]) * (z_squared + (4 * k - 1));
    const real_of<L> b = t_fourth * lanes_inverse_factor[k - 1];
    const real_of<L> next = a * term - b * before;
    before = term;
    term = next;
    sum = select<L>(running, sum + next, sum);
    running = running & less<L>(0x1p-56 * sum, term);
  };
  for (int k = 2; k < lanes_series_terms_max && L::any(running); k += 2) {
    step(k);
    step(k + 1);
  }
  return sum;
}

// mills_ratio_difference: R(a) - R(b) = R(a) R(b) [(b - a) - (K(a) - K(b))].
template <typename L>
TAVRIX_LANES_INLINE real_of<L> mills_ratio_difference(real_of<L> a, real_of<L> b) {
  const real_of<L> ratio_a = mills_ratio<L>(a), ratio_b = mills_ratio<L>(b);
  const real_of<L> k_a = mills_ratio_slope<L>(a) / ratio_a, k_b = mills_ratio_slope<L>(b) / ratio_b;
  return (ratio_a * ratio_b) * ((b - a) - (k_a - k_b));
}

// half_exponent for s >= DBL_MIN and z < 38 (so that s 2^600 or s itself is above 2^-1000:
// 1/s is formed, never the quotient by a subnormal).
template <typename L>
TAVRIX_LANES_INLINE lane_pair<L> half_exponent(real_of<L> x, real_of<L> s, real_of<L> h) {
  const real_of<L> scale = select<L>(less<L>(magnitude<L>(x), splat<L>(0x1p-900)), splat<L>(0x1p600), splat<L>(1.0));
  const real_of<L> x_scaled = scale * x, s_scaled = scale * s;
  const real_of<L> inverse_s = 1 / s_scaled;
  const lane_pair<L> hs = two_product<L>(h, s_scaled);
  const real_of<L> remainder = (x_scaled - hs.hi) - hs.lo;
  const real_of<L> h_lo = remainder * inverse_s;
  const lane_pair<L> h_squared = two_product<L>(h, h);
  const real_of<L> h_squared_lo = h_squared.lo + 2 * h * h_lo;
  // Below s = 2^-32 the scalar code leaves t^2/2 out (and forms no product of s with itself).
  const mask_of<L> tiny = less<L>(s, splat<L>(0x1p-32));
  const real_of<L> s_kept = select<L>(tiny, splat<L>(1.0), s);
  const lane_pair<L> s_squared = two_product<L>(s_kept, s_kept);
  const lane_pair<L> sum = two_sum<L>(h_squared.hi, 0.25 * s_squared.hi);
  const real_of<L> lo = sum.lo + h_squared_lo + 0.25 * s_squared.lo;
  const lane_pair<L> total = two_sum<L>(sum.hi, lo);
  return {select<L>(tiny, 0.5 * h_squared.hi, 0.5 * total.hi), select<L>(tiny, 0.5 * h_squared_lo, 0.5 * total.lo)};
}

// The lanes of a vector that the vector path serves (see the opening comment).
template <typename L>
TAVRIX_LANES_INLINE mask_of<L> on_the_vector_path(real_of<L> x, real_of<L> s, real_of<L> q) {
  const mask_of<L> moderate_s = bits_within<L>(s, DBL_MIN, 0x1.fffffffffffffp4);  // DBL_MIN <= s < 32
  const real_of<L> s_moderate = select<L>(moderate_s, s, splat<L>(1.0));
  const real_of<L> abs_x = magnitude<L>(x);
  return moderate_s & not_nan<L>(q) & magnitude_at_most<L>(abs_x, splat<L>(600)) &
         magnitude_at_most<L>(abs_x, s_moderate * (27 - 0.5 * s_moderate));
}

// The wider path of the prices alone (NormalisedBlack, Black: see the opening comment):
// DBL_MIN <= s <= 75, |x| <= 600 and |x| <= s (37.6 - s/2), so that z + t <= 37.6.
constexpr double lanes_price_path_sum = 37.6;
template <typename L>
TAVRIX_LANES_INLINE mask_of<L> on_the_price_path(real_of<L> x, real_of<L> s, real_of<L> q) {
  const mask_of<L> moderate_s = bits_within<L>(s, DBL_MIN, 75);
  const real_of<L> s_moderate = select<L>(moderate_s, s, splat<L>(1.0));
  const real_of<L> abs_x = magnitude<L>(x);
  // s <= 75 keeps the bound positive (magnitude_at_most).
  return moderate_s & not_nan<L>(q) & magnitude_at_most<L>(abs_x, splat<L>(600)) &
         magnitude_at_most<L>(abs_x, s_moderate * (lanes_price_path_sum - 0.5 * s_moderate));
}

// normalised_otm_call_price_at on lanes: b at a = -|x| <= 0, or where complement its
// distance below the maximum. assumes every lane holds a point of the vector path
// (harmless ones where the caller has none), h = a/s to an ulp as the caller forms it.
template <typename L>
struct lane_otm_price {
  real_of<L> value;
  mask_of<L> complement;
};
// What every branch of the kernel starts from: z = -h, t = s/2, the vega P and the
// branch of each lane (the series, the plain or the rewritten difference of Mills ratios
// below the inflection point, the distance below the maximum above it).
template <typename L>
struct lane_kernel_start {
  real_of<L> z, t, vega;
  mask_of<L> series, wide, plain, complement;
};
template <typename L>
TAVRIX_LANES_INLINE lane_kernel_start<L> kernel_start(real_of<L> a, real_of<L> s, real_of<L> h) {
  const real_of<L> z = -h;
  const real_of<L> t = 0.5 * s;
  const mask_of<L> below_inflection = less_equal<L>(t, z);
  const lane_pair<L> exponent = half_exponent<L>(a, s, h);
  const real_of<L> vega = one_over_sqrt_two_pi * (exp_normal<L>(-exponent.hi) * (1 - exponent.lo));
  const mask_of<L> series =
      less<L>(s - a, splat<L>(lanes_series_region)) |
      (less_equal<L>(splat<L>(-lanes_series_wide_x), a) & less_equal<L>(t, lanes_series_wide_ratio * z));
  const mask_of<L> wide = ~series & below_inflection & less<L>(a, splat<L>(-lanes_series_wide_x));
  return {z, t, vega, series, wide, ~series & below_inflection & ~wide, ~series & ~below_inflection};
}

template <typename L>
TAVRIX_LANES_INLINE lane_otm_price<L> otm_call_price(real_of<L> a, real_of<L> s, real_of<L> h) {
  const lane_kernel_start<L> k = kernel_start<L>(a, s, h);
  const real_of<L> z = k.z, t = k.t, vega = k.vega;
  const mask_of<L> series = k.series, wide = k.wide, plain = k.plain, complement = k.complement;
  // Harmless points for the lanes a branch does not serve: z = 1, t = 1/2 (t = 2 above
  // the inflection point).
  const real_of<L> one = splat<L>(1.0), half = splat<L>(0.5);
  real_of<L> value = vega;
  if (L::any(series)) {
    const real_of<L> sum = bracket_series_over_2t<L>(select<L>(series, z, one), select<L>(series, t, half));
    value = select<L>(series, (vega * s) * sum, value);
  }
  if (L::any(wide)) {
    const real_of<L> zw = select<L>(wide, z, one), tw = select<L>(wide, t, half);
    value = select<L>(wide, vega * mills_ratio_difference<L>(zw - tw, zw + tw), value);
  }
  if (L::any(plain)) {
    const real_of<L> zp = select<L>(plain, z, one), tp = select<L>(plain, t, half);
    value = select<L>(plain, vega * (mills_ratio<L>(zp - tp) - mills_ratio<L>(zp + tp)), value);
  }
  if (L::any(complement)) {
    const real_of<L> zc = select<L>(complement, z, one), tc = select<L>(complement, t, splat<L>(2.0));
    value = select<L>(complement, vega * (mills_ratio<L>(tc - zc) + mills_ratio<L>(tc + zc)), value);
  }
  return {value, complement};
}

// NormalisedBlack on the lanes of path (on_the_vector_path); the other lanes' results
// are meaningless.
template <typename L>
TAVRIX_LANES_INLINE real_of<L> normalised_black_on_path(real_of<L> x_given, real_of<L> s_given, real_of<L> q_given, mask_of<L> path) {
  const real_of<L> s = select<L>(path, s_given, splat<L>(1.0));
  const real_of<L> x_signed = select<L>(path, x_given, splat<L>(-1.0));
  const mask_of<L> call = less<L>(splat<L>(0.0), select<L>(path, q_given, splat<L>(1.0)));
  const real_of<L> x = select<L>(call, x_signed, -x_signed);  // put(x) = call(-x)
  const real_of<L> a = -magnitude<L>(x);                     // the out-of-the-money call at -|x|
  const lane_otm_price<L> otm = otm_call_price<L>(a, s, a / s);
  // b = e^(x/2) - the complement, the price itself out of the money, or the intrinsic
  // value plus it in the money.
  real_of<L> price = otm.value;
  if (L::any(otm.complement)) {
    const real_of<L> maximum = exp_normal<L>(0.5 * select<L>(otm.complement, x, splat<L>(0.0)));
    price = select<L>(otm.complement, maximum - otm.value, price);
  }
  const mask_of<L> in_the_money = ~otm.complement & less<L>(splat<L>(0.0), x);
  if (L::any(in_the_money)) {
    const real_of<L> m = expm1_positive<L>(0.5 * select<L>(in_the_money, x, splat<L>(1.0)), in_the_money);
    price = select<L>(in_the_money, (m + m / (1 + m)) + otm.value, price);
  }
  return price;
}

// normalised_otm_call on lanes: b at a = -|x| <= 0 with its distance below the maximum
// e^(a/2), the vega and the accuracy factor, as the scalar kernel forms them. assumes
// every lane holds a point of the vector path (harmless ones where the caller has none).
template <typename L>
struct lane_otm_call {
  real_of<L> price, complement, vega, accuracy_factor;
};
template <typename L>
TAVRIX_LANES_INLINE lane_otm_call<L> otm_call(real_of<L> a, real_of<L> s, real_of<L> maximum) {
  const lane_kernel_start<L> k = kernel_start<L>(a, s, a / s);
  const real_of<L> z = k.z, t = k.t, vega = k.vega;
  const mask_of<L> series = k.series, wide = k.wide, plain = k.plain, complement = k.complement;
  const real_of<L> one = splat<L>(1.0), half = splat<L>(0.5);
  lane_otm_call<L> r = {vega, vega, vega, one};
  if (L::any(series)) {
    const real_of<L> sum = bracket_series_over_2t<L>(select<L>(series, z, one), select<L>(series, t, half));
    const real_of<L> price = (vega * s) * sum;
    r.price = select<L>(series, price, r.price);
    r.complement = select<L>(series, maximum - price, r.complement);
    r.accuracy_factor = select<L>(series, 1 / sum, r.accuracy_factor);
  }
  if (L::any(wide | plain)) {
    const mask_of<L> in = wide | plain;
    const real_of<L> zb = select<L>(in, z, one), tb = select<L>(in, t, half);
    real_of<L> bracket = one;
    if (L::any(wide)) bracket = select<L>(wide, mills_ratio_difference<L>(zb - tb, zb + tb), bracket);
    if (L::any(plain)) bracket = select<L>(plain, mills_ratio<L>(zb - tb) - mills_ratio<L>(zb + tb), bracket);
    const real_of<L> price = vega * bracket;
    r.price = select<L>(in, price, r.price);
    r.complement = select<L>(in, maximum - price, r.complement);
    r.accuracy_factor = select<L>(in, s / bracket, r.accuracy_factor);
  }
  if (L::any(complement)) {
    const real_of<L> zc = select<L>(complement, z, one), tc = select<L>(complement, t, splat<L>(2.0));
    const real_of<L> distance = vega * (mills_ratio<L>(tc - zc) + mills_ratio<L>(tc + zc));
    const real_of<L> price = maximum - distance;
    r.price = select<L>(complement, price, r.price);
    r.complement = select<L>(complement, distance, r.complement);
    r.accuracy_factor = select<L>(complement, s * vega / select<L>(complement, price, one), r.accuracy_factor);
  }
  return r;
}

// BlackAccuracyFactor on the lanes of path (on_the_vector_path), and with attainable
// ImpliedVolatilityAttainableAccuracy, eps + eps/|f|. On the vector path the scalar code
// takes neither of its large-argument branches (t < 16 above the inflection point, z < 28
// below it), the vega is normal, and so is s times it.
template <typename L>
TAVRIX_LANES_INLINE real_of<L> accuracy_factor_on_path(real_of<L> x_given, real_of<L> s_given, real_of<L> q_given,
                                                       mask_of<L> path, bool attainable) {
  const real_of<L> s = select<L>(path, s_given, splat<L>(1.0));
  const real_of<L> x_signed = select<L>(path, x_given, splat<L>(-1.0));
  const mask_of<L> call = less<L>(splat<L>(0.0), select<L>(path, q_given, splat<L>(1.0)));
  const real_of<L> x = select<L>(call, x_signed, -x_signed);
  const real_of<L> abs_x = magnitude<L>(x);
  const lane_otm_call<L> otm = otm_call<L>(-abs_x, s, exp_normal<L>(-0.5 * abs_x));
  real_of<L> factor = otm.accuracy_factor;
  const mask_of<L> in_the_money = less<L>(splat<L>(0.0), x);
  if (L::any(in_the_money)) {
    const mask_of<L> from_maximum = in_the_money & less<L>(otm.complement, otm.price);
    const mask_of<L> from_intrinsic = in_the_money & ~from_maximum;
    real_of<L> price = otm.price;
    if (L::any(from_maximum))
      price = select<L>(from_maximum, exp_normal<L>(0.5 * select<L>(from_maximum, x, splat<L>(0.0))) - otm.complement, price);
    if (L::any(from_intrinsic)) {
      const real_of<L> m = expm1_positive<L>(0.5 * select<L>(from_intrinsic, x, splat<L>(1.0)), from_intrinsic);
      price = select<L>(from_intrinsic, (m + m / (1 + m)) + otm.price, price);
    }
    // s b'/b, or (s/b) b' where s b' lies below the normal range, as the scalar code has it.
    const real_of<L> price_kept = select<L>(in_the_money & less<L>(splat<L>(0.0), price), price, splat<L>(1.0));
    const real_of<L> scaled_vega = s * otm.vega;
    // Where both parts of the price lie below the subnormal range (or flush to zero), the
    // kernel's own factor.
    const mask_of<L> priced = in_the_money & less<L>(splat<L>(0.0), price);
    factor = select<L>(priced,
                       select<L>(less<L>(scaled_vega, splat<L>(DBL_MIN)), (s / price_kept) * otm.vega, scaled_vega / price_kept),
                       factor);
  }
  if (!attainable) return factor;
  const real_of<L> eps = splat<L>(0x1p-52);
  return eps + eps / magnitude<L>(factor);
}

// elementary::reduce_for_log on lanes: y = 2^e m, F = 1 + k/128 (ed = e as a double). The
// shifts of signed numbers are made on numbers biased to be positive, so that logical
// shifts serve (AVX2 has no arithmetic shift of 64-bit lanes), and the exponent becomes a
// double by the bits of 1.5 2^52 + e. assumes DBL_MIN <= y < infinity.
template <typename L>
struct lane_log_reduction {
  typename L::integer e, k;
  real_of<L> ed, m, F;
};
template <typename L>
TAVRIX_LANES_INLINE lane_log_reduction<L> reduce_for_log(real_of<L> y) {
  typedef typename L::integer integer;
  typedef unsigned long long unsigned_lane __attribute__((vector_size(sizeof(integer))));
  const integer from_sqrt_half = bits_of<L>(y) - 0x3fe6a09e667f3bcdLL;
  const integer e = reinterpret_cast<integer>((reinterpret_cast<unsigned_lane>(from_sqrt_half) + (1ULL << 63)) >> 52) - 2048;
  const integer m_bits = bits_of<L>(y) - reinterpret_cast<integer>(reinterpret_cast<unsigned_lane>(e) << 52);
  constexpr long long one_bits = 0x3ff0000000000000LL;
  const integer spacing = select_integer<L>(reinterpret_cast<integer>(m_bits < one_bits), splat_integer<L>(46), splat_integer<L>(45));
  const unsigned_lane spacing_u = reinterpret_cast<unsigned_lane>(spacing);
  const unsigned_lane rounded = reinterpret_cast<unsigned_lane>(m_bits + (splat_integer<L>(1) << (spacing - 1)));
  const integer F_bits = reinterpret_cast<integer>((rounded >> spacing_u) << spacing_u);
  constexpr long long bias = 1LL << 62;  // a multiple of 2^46: its shift is exact
  const integer k = reinterpret_cast<integer>(reinterpret_cast<unsigned_lane>(F_bits - one_bits + bias) >> spacing_u) -
                    reinterpret_cast<integer>(reinterpret_cast<unsigned_lane>(splat_integer<L>(bias)) >> spacing_u);
  const real_of<L> shift = splat<L>(0x1.8p52);
  const real_of<L> ed = from_bits<L>(bits_of<L>(shift) + e) - shift;  // e exactly, |e| < 2^11
  return {e, k, ed, from_bits<L>(m_bits), from_bits<L>(F_bits)};
}

// elementary::log_of_normal(y, 0) on lanes. assumes DBL_MIN <= y < infinity.
template <typename L>
TAVRIX_LANES_INLINE real_of<L> log_of_normal(real_of<L> y) {
  using namespace elementary;
  typedef typename L::integer integer;
  const lane_log_reduction<L> reduced = reduce_for_log<L>(y);
  const integer k = reduced.k;
  const real_of<L> m = reduced.m, F = reduced.F, ed = reduced.ed;
  const real_of<L> f = m - F;
  const integer row = (k + 38) * 3;
  real_of<L> log_F[2], lo_and_inverse_F[2];  // ln F to 106 bits as hi and lo, then lo and 1/F
  L::pairs(&log_table[0][1], row, lo_and_inverse_F);
  const real_of<L> inverse_F = lo_and_inverse_F[1];
  L::pairs(&log_table[0][0], row, log_F);
  const real_of<L> u = f * inverse_F;
  const double* c = log_coefficients;
  const real_of<L> v2 = u * u;
  const real_of<L> p01 = c[0] + u * c[1];
  const real_of<L> p23 = c[2] + u * c[3];
  const real_of<L> p45 = c[4] + u * c[5];
  const real_of<L> v4 = v2 * v2;
  const real_of<L> series = v2 * ((p01 + v2 * p23) + v4 * (p45 + v2 * c[6]));
  const real_of<L> u_big = u * 257.0;
  const real_of<L> u_high = u_big - (u_big - u);
  const real_of<L> u_low = u - u_high;
  const real_of<L> u_lo = ((f - u_high * F) - u_low * F) * inverse_F;
  const real_of<L> head = ed * ln2_hi + log_F[0];
  const real_of<L> sum = head + u;
  const real_of<L> sum_lo = u - (sum - head);
  const real_of<L> rest = (sum_lo + (ed * ln2_lo + log_F[1])) + u_lo;
  return sum + (rest + series);
}

// Black on lanes: where F and K lie in [2^-900, 2^1000] with the sum and the difference of
// their exponents within +-999 (F K and F/K normal, from 2^-999 to below 2^1001),
// 0 < sigma, T < 2^500, q is not NaN, s = sigma sqrt(T) >= 2^-980 and s, x = -|ln(F/K)|
// lie on the price path (on_the_price_path), the price from the kernel as Black
// (black.cpp) forms it there: ln(F/K) from the logarithm of the quotient, sqrt(F K) from
// the product (no power-of-two scaling: the maximum is at least 2^-900), the kernel at
// h = x (1/s). Where b falls below 2^-1020, which Black forms scaled, black_on_path takes
// the lane off the path.
template <typename L>
struct lane_black_point {
  real_of<L> x, s;
  mask_of<L> path;
};
template <typename L>
TAVRIX_LANES_INLINE lane_black_point<L> black_vector_path(real_of<L> F, real_of<L> K, real_of<L> sigma, real_of<L> T,
                                                          real_of<L> q) {
  const double below_high = 0x1.fffffffffffffp499, above_zero = 0x1p-1074;  // 0 < sigma, T < 2^500
  typedef typename L::integer integer;
  typedef unsigned long long unsigned_lane __attribute__((vector_size(sizeof(integer))));
  // The biased exponents (F and K positive where the first test holds).
  const integer F_exponent = reinterpret_cast<integer>(reinterpret_cast<unsigned_lane>(bits_of<L>(F)) >> 52);
  const integer K_exponent = reinterpret_cast<integer>(reinterpret_cast<unsigned_lane>(bits_of<L>(K)) >> 52);
  const integer exponent_sum = F_exponent + K_exponent - 2046, exponent_difference = F_exponent - K_exponent;
  const integer most = splat_integer<L>(999), least = splat_integer<L>(-999);
  const mask_of<L> balanced = reinterpret_cast<mask_of<L>>((exponent_sum <= most) & (exponent_sum >= least) &
                                                           (exponent_difference <= most) & (exponent_difference >= least));
  const mask_of<L> moderate = bits_within<L>(F, 0x1p-900, 0x1p1000) & bits_within<L>(K, 0x1p-900, 0x1p1000) & balanced &
                              bits_within<L>(sigma, above_zero, below_high) & bits_within<L>(T, above_zero, below_high) &
                              not_nan<L>(q);
  const real_of<L> one = splat<L>(1.0);
  if (!L::any(moderate)) return {one, one, moderate};  // no logarithm for a vector that the scalar code takes whole
  const real_of<L> Fm = select<L>(moderate, F, one), Km = select<L>(moderate, K, one);
  const real_of<L> s = select<L>(moderate, sigma, one) * sqrt_lanes<L>(select<L>(moderate, T, one));
  const mask_of<L> at_the_money = reinterpret_cast<mask_of<L>>(Fm == Km);
  const real_of<L> x = select<L>(at_the_money, splat<L>(-0.0), -magnitude<L>(log_of_normal<L>(Fm / Km)));
  return {x, s, moderate & less_equal<L>(splat<L>(0x1p-980), s) & on_the_price_path<L>(x, s, one)};
}
template <typename L>
TAVRIX_LANES_INLINE real_of<L> black_on_path(real_of<L> F_given, real_of<L> K_given, real_of<L> q_given,
                                             lane_black_point<L>& point) {
  const real_of<L> one = splat<L>(1.0);
  const real_of<L> F = select<L>(point.path, F_given, one), K = select<L>(point.path, K_given, one);
  const real_of<L> s = select<L>(point.path, point.s, one);
  const real_of<L> x = select<L>(point.path, point.x, splat<L>(-1.0));
  const mask_of<L> call = less<L>(splat<L>(0.0), select<L>(point.path, q_given, one));
  const real_of<L> maximum = select<L>(call, F, K), other = select<L>(call, K, F);
  const mask_of<L> in_the_money = less<L>(other, maximum);
  const real_of<L> intrinsic = select<L>(in_the_money, maximum - other, splat<L>(0.0));
  const lane_otm_price<L> otm = otm_call_price<L>(x, s, x * (1 / s));
  // Where b lies below 2^-1020 Black forms it scaled (scaled_normalised_otm_call_price): those
  // lanes leave the path, for the scalar export.
  point.path = point.path & ~(~otm.complement & less<L>(otm.value, splat<L>(0x1p-1020)));
  const real_of<L> root = sqrt_lanes<L>(F * K);
  // within_range(price, intrinsic, maximum): price < low ? low : (price > high ? high : price).
  const real_of<L> price = select<L>(otm.complement, maximum - root * otm.value, intrinsic + root * otm.value);
  return select<L>(less<L>(price, intrinsic), intrinsic, select<L>(less<L>(maximum, price), maximum, price));
}

// The branch of the kernel a point of the vector path takes, near enough to group the
// points (the grouping moves no bit: every lane takes its own branch), as a small
// integer: 0 the series, 1 below the inflection point, 2 above it (the distance below
// the maximum), 3 and 4 the first two in the money (where NormalisedBlack adds the
// intrinsic value); 5 off the vector path. Without the quotient z = |x|/s: t <= z is
// s^2 <= 2|x|, and t <= 0.3 z is s^2 <= 0.6 |x|. x is the call's log-moneyness (the
// put's negated), a harmless point where path is off.
template <typename L>
TAVRIX_LANES_INLINE typename L::integer branch_of(real_of<L> x_given, real_of<L> s_given, mask_of<L> path) {
  const real_of<L> s = select<L>(path, s_given, splat<L>(1.0));
  const real_of<L> x = select<L>(path, x_given, splat<L>(-1.0));
  const real_of<L> abs_x = magnitude<L>(x), s_squared = s * s;
  const mask_of<L> series = less<L>(s + abs_x, splat<L>(lanes_series_region)) |
                            (less_equal<L>(abs_x, splat<L>(lanes_series_wide_x)) & less_equal<L>(s_squared, 0.6 * abs_x));
  const mask_of<L> below = less_equal<L>(s_squared, 2 * abs_x);
  typedef typename L::integer integer;
  const integer branch = select_integer<L>(series, splat_integer<L>(0), select_integer<L>(below, splat_integer<L>(1), splat_integer<L>(2)));
  const mask_of<L> in_the_money = (series | below) & less<L>(splat<L>(0.0), x);
  return select_integer<L>(path, branch + (in_the_money & 3), splat_integer<L>(5));
}
constexpr int branch_count = 6;

// An array form on lanes of type L: the vector path where a lane may take it, the
// scalar export for the others. Blocks of Vectors vectors; where the points of a vector
// take different branches of the kernel, the block's points are first put in the order
// of their branches (a counting sort), so that each vector runs as few branches as it
// can, and the results are put back after. The vectors of a block are independent of
// each other, so that the processor overlaps their chains of dependent operations.
// A whole block is read where the caller's arrays hold it; n not a multiple of the block
// ends with a block copied and filled up by harmless points.
// Form::harmless[a] is argument a of a harmless point; with in[a] pointing at argument
// a of L::width points, Form::path<L>(in) is what the vector code needs of them (its
// member path the mask of the lanes of the vector path; the whole of it vectors of
// doubles or masks, so that the sort moves it lane by lane with the points instead of
// forming it again), Form::branch<L>(in, that) the branch of each lane (branch_of),
// Form::on_path<L>(in, that) the results there (it may take lanes off that.path, which
// the scalar export then computes), Form::scalar(in, i) the scalar export at point i.
template <typename L, int Vectors, typename Form, int Arguments>
TAVRIX_LANES_INLINE void array_on_lanes(std::size_t n, double* result, const double* const (&arguments)[Arguments]) {
  constexpr int W = L::width, B = Vectors * L::width;
  constexpr int words = (B + 63) / 64;  // a set of the block's points: bits of 64-bit words
  static_assert(64 % W == 0, "a vector's points lie in one word");
  typedef typename Form::template path_of<L> path_type;
  constexpr int path_fields = static_cast<int>(sizeof(path_type) / sizeof(real_of<L>));
  static_assert(sizeof(path_type) == path_fields * sizeof(real_of<L>), "a path is made of whole vectors");
  double given[Arguments][B], sorted[Arguments][B], out[B];
  long long unsorted_paths[Vectors][path_fields * W], sorted_paths[Vectors][path_fields * W];  // the paths as bits
  int order[B];
  for (std::size_t start = 0; start < n; start += B) {
    const std::size_t count = n - start < static_cast<std::size_t>(B) ? n - start : B;
    const double* block[Arguments];
    if (count == static_cast<std::size_t>(B)) {
      for (int a = 0; a < Arguments; ++a) block[a] = arguments[a] + start;
    } else {
      for (int a = 0; a < Arguments; ++a) {
        for (int i = 0; i < B; ++i)
          given[a][i] = static_cast<std::size_t>(i) < count ? arguments[a][start + static_cast<std::size_t>(i)] : Form::harmless[a];
        block[a] = given[a];
      }
    }
    const double* in[Vectors][Arguments];
    path_type paths[Vectors];
    bool any_on_path = false;
    for (int v = 0; v < Vectors; ++v) {
      for (int a = 0; a < Arguments; ++a) in[v][a] = block[a] + v * W;
      paths[v] = Form::template path<L>(in[v]);
      any_on_path = any_on_path || L::any(paths[v].path);
    }
    if (!any_on_path) {  // the scalar export for the whole block
      for (std::size_t i = 0; i < count; ++i) result[start + i] = Form::scalar(block, static_cast<int>(i));
      continue;
    }
    // The branches, as sets of bits (point i of the block is bit i), and whether enough
    // vectors mix them for the sort to pay (one mixed vector costs less than the sort).
    typename L::integer branches[Vectors];
    int mixed_vectors = 0;
    for (int v = 0; v < Vectors; ++v) {
      branches[v] = Form::template branch<L>(in[v], paths[v]);
      mixed_vectors += !L::all(reinterpret_cast<mask_of<L>>(branches[v] == splat_integer<L>(branches[v][0])));
    }
    const bool mixed = mixed_vectors >= 2;
    if (mixed) {
      unsigned long long members[branch_count][words] = {};
      for (int v = 0; v < Vectors; ++v)
        for (int b = 0; b < branch_count; ++b)
          members[b][v * W / 64] |=
              static_cast<unsigned long long>(L::bits(reinterpret_cast<mask_of<L>>(branches[v] == splat_integer<L>(b))))
              << (v * W % 64);
      // order[j]: the point of the block at place j of the sorted block.
      int place = 0;
      for (int b = 0; b < branch_count; ++b)
        for (int w = 0; w < words; ++w)
          for (unsigned long long m = members[b][w]; m != 0; m &= m - 1) order[place++] = 64 * w + __builtin_ctzll(m);
      std::memcpy(unsorted_paths, paths, sizeof paths);
      for (int j = 0; j < B; ++j) {
        const int i = order[j];
        for (int a = 0; a < Arguments; ++a) sorted[a][j] = block[a][i];
        for (int f = 0; f < path_fields; ++f) sorted_paths[j / W][f * W + j % W] = unsorted_paths[i / W][f * W + i % W];
      }
      std::memcpy(paths, sorted_paths, sizeof paths);
      for (int v = 0; v < Vectors; ++v)
        for (int a = 0; a < Arguments; ++a) in[v][a] = sorted[a] + v * W;
    }
    bool all_on_path = true;
    for (int v = 0; v < Vectors; ++v) {
      if (L::any(paths[v].path)) L::store(out + v * W, Form::template on_path<L>(in[v], paths[v]));
      all_on_path = all_on_path && L::all(paths[v].path);
    }
    if (!all_on_path) {
      for (int i = 0; i < B; ++i)
        if (paths[i / W].path[i % W] == 0) out[i] = Form::scalar(in[i / W], i % W);
    }
    if (mixed) {
      for (int j = 0; j < B; ++j)
        if (static_cast<std::size_t>(order[j]) < count) result[start + static_cast<std::size_t>(order[j])] = out[j];
    } else {
      for (std::size_t i = 0; i < count; ++i) result[start + i] = out[i];
    }
  }
}

// The two forms of this file.
struct normalised_black_form {
  static constexpr double harmless[3] = {-1.0, 1.0, 1.0};  // x, s, q
  template <typename L>
  struct path_of {
    mask_of<L> path;
  };
  template <typename L>
  static TAVRIX_LANES_INLINE path_of<L> path(const double* const* in) {
    return {on_the_price_path<L>(L::load(in[0]), L::load(in[1]), L::load(in[2]))};
  }
  template <typename L>
  static TAVRIX_LANES_INLINE real_of<L> on_path(const double* const* in, path_of<L> p) {
    return normalised_black_on_path<L>(L::load(in[0]), L::load(in[1]), L::load(in[2]), p.path);
  }
  template <typename L>
  static TAVRIX_LANES_INLINE typename L::integer branch(const double* const* in, path_of<L> p) {
    const real_of<L> x = L::load(in[0]);
    const mask_of<L> call = less<L>(splat<L>(0.0), select<L>(p.path, L::load(in[2]), splat<L>(1.0)));
    return branch_of<L>(select<L>(call, x, -x), L::load(in[1]), p.path);
  }
  static double scalar(const double* const* in, int i) { return NormalisedBlack(in[0][i], in[1][i], in[2][i]); }
};

template <bool Attainable>
struct accuracy_factor_form {
  static constexpr double harmless[3] = {-1.0, 1.0, 1.0};  // x, s, q
  template <typename L>
  using path_of = typename normalised_black_form::template path_of<L>;
  template <typename L>
  static TAVRIX_LANES_INLINE path_of<L> path(const double* const* in) {
    return {on_the_vector_path<L>(L::load(in[0]), L::load(in[1]), L::load(in[2]))};
  }
  template <typename L>
  static TAVRIX_LANES_INLINE typename L::integer branch(const double* const* in, path_of<L> p) {
    return normalised_black_form::branch<L>(in, p);
  }
  template <typename L>
  static TAVRIX_LANES_INLINE real_of<L> on_path(const double* const* in, path_of<L> p) {
    return accuracy_factor_on_path<L>(L::load(in[0]), L::load(in[1]), L::load(in[2]), p.path, Attainable);
  }
  static double scalar(const double* const* in, int i) {
    return Attainable ? ImpliedVolatilityAttainableAccuracy(in[0][i], in[1][i], in[2][i])
                      : BlackAccuracyFactor(in[0][i], in[1][i], in[2][i]);
  }
};

struct black_form {
  static constexpr double harmless[5] = {1.0, 1.0, 1.0, 1.0, 1.0};  // F, K, sigma, T, q
  template <typename L>
  using path_of = lane_black_point<L>;
  template <typename L>
  static TAVRIX_LANES_INLINE path_of<L> path(const double* const* in) {
    return black_vector_path<L>(L::load(in[0]), L::load(in[1]), L::load(in[2]), L::load(in[3]), L::load(in[4]));
  }
  template <typename L>
  static TAVRIX_LANES_INLINE real_of<L> on_path(const double* const* in, path_of<L>& p) {
    return black_on_path<L>(L::load(in[0]), L::load(in[1]), L::load(in[4]), p);
  }
  template <typename L>
  static TAVRIX_LANES_INLINE typename L::integer branch(const double* const*, path_of<L> p) {
    return branch_of<L>(p.x, p.s, p.path);
  }
  static double scalar(const double* const* in, int i) { return Black(in[0][i], in[1][i], in[2][i], in[3][i], in[4][i]); }
};

#undef TAVRIX_LANES_INLINE

}  // namespace
}  // namespace tavrix

#endif
