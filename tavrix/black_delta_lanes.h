// SPDX-License-Identifier: MIT
// BlackDelta over lanes (lanes.h): the vector form of BlackDeltaArray for the points of
// practice, with the scalar export's bits.
//
// What it computes: Delta = Phi(d1) for a call, -Phi(-d1) for a put, d1 = x/s + s/2,
// x = ln(F/K), s = sigma sqrt(T), by the method of black_greeks.cpp, step for step:
// x = ln(F/K) as log_ratio forms it (density_products.cpp: the quotient of the mantissas
// with its exact remainder, its logarithm carried to a double-double, the difference of
// the exponents times ln 2 added), d1 = x/s + s/2 as a double-double, the smaller tail
// phi(d1) R(|d1|) with the density from the exponential of elementary_functions.h and the
// Mills ratio from its table (normalised_black_lanes.h's pieces), multiplied in
// density_product's order (its plain products: the factor R lies in [2^-240, 2^240]
// and the product is normal, so that the factors of 1 change nothing and are left out),
// and the larger side 1 less it.
//
// Domain of the vector path: F, K and sigma in [2^-500, 2^500], T in [2^-500, 2^500],
// q not NaN, s in [2^-240, 2^240] and |x/s + s/2| < 27.5. There none of the scalar
// code's special cases (s = 0, s or |x|/s beyond 2^500) is taken, the Mills ratio stays
// in its table, the exponent d1^2/2 below 392 and every number normal. Every other lane
// is computed by the scalar export; lanes off the path carry a harmless point
// (F = K = sigma = T = q = 1) through the arithmetic, so that nothing they hold can raise
// a flag. Every lane of the path takes the same steps (the side of the result is a
// choice at the end), so there are no branches to group.
//
// Error: that of the scalar export (tavrix/tests/greeks/greeks_reference.txt); the bits
// are checked against it by tavrix/tests/arrays.
#ifndef TAVRIX_BLACK_DELTA_LANES_H
#define TAVRIX_BLACK_DELTA_LANES_H

#include "normalised_black_lanes.h"

namespace tavrix {
namespace {

#define TAVRIX_DELTA_LANES_INLINE inline __attribute__((always_inline))

// elementary::log_of_sum_parts(y, y_lo, 0) on lanes, for y in (1/2, 2), where the exponent
// e of y lies in {-1, 0, 1} and y_lo in the units of m is (y_lo 2^0) 2^-e.
// assumes 1/2 < y < 2, |y_lo| <= ulp(y) and y_lo 0 or normal.
template <typename L>
TAVRIX_DELTA_LANES_INLINE lane_pair<L> log_of_sum_parts_near_one(real_of<L> y, real_of<L> y_lo) {
  using namespace elementary;
  typedef typename L::integer integer;
  typedef unsigned long long unsigned_lane __attribute__((vector_size(sizeof(integer))));
  const lane_log_reduction<L> reduced = reduce_for_log<L>(y);
  const real_of<L> zero = splat<L>(0.0);
  const real_of<L> power = from_bits<L>(
      reinterpret_cast<integer>(reinterpret_cast<unsigned_lane>(splat_integer<L>(1023) - reduced.e) << 52));  // 2^-e
  const real_of<L> lo =
      select<L>(reinterpret_cast<mask_of<L>>(y_lo == zero), zero, (y_lo * splat<L>(1.0)) * power);
  const real_of<L> m = reduced.m, F = reduced.F, ed = reduced.ed;
  const real_of<L> f = m - F;
  const integer row = (reduced.k + 38) * 3;
  const real_of<L> inverse_F = L::gather(&log_table[0][2], row);
  const real_of<L> u = f * inverse_F;
  const real_of<L> u_big = u * 257.0;
  const real_of<L> u_high = u_big - (u_big - u);
  const real_of<L> u_low = u - u_high;
  const real_of<L> u_lo = (((f - u_high * F) - u_low * F) + lo) * inverse_F;
  const real_of<L> v = u + u_lo;
  const double* c = log_coefficients;
  const real_of<L> v2 = v * v;
  const real_of<L> p01 = c[0] + v * c[1];
  const real_of<L> p23 = c[2] + v * c[3];
  const real_of<L> p45 = c[4] + v * c[5];
  const real_of<L> v4 = v2 * v2;
  const real_of<L> series = v2 * ((p01 + v2 * p23) + v4 * (p45 + v2 * c[6]));
  const real_of<L> head = ed * ln2_hi + L::gather(&log_table[0][0], row);
  const lane_pair<L> sum = two_sum<L>(head, u);
  return {sum.hi, sum.lo + ((ed * ln2_lo + L::gather(&log_table[0][1], row)) + (u_lo + series))};
}

// log_ratio(F, K) (density_products.cpp) on lanes. assumes DBL_MIN <= F, K < infinity.
template <typename L>
TAVRIX_DELTA_LANES_INLINE lane_pair<L> log_ratio(real_of<L> F, real_of<L> K) {
  typedef typename L::integer integer;
  typedef unsigned long long unsigned_lane __attribute__((vector_size(sizeof(integer))));
  const integer mantissa_bits = splat_integer<L>(0x000fffffffffffffLL), one_bits = splat_integer<L>(0x3ff0000000000000LL);
  const integer F_bits = bits_of<L>(F), K_bits = bits_of<L>(K);
  const real_of<L> F_mantissa = from_bits<L>((F_bits & mantissa_bits) | one_bits);
  const real_of<L> K_mantissa = from_bits<L>((K_bits & mantissa_bits) | one_bits);
  const integer exponent_difference = reinterpret_cast<integer>(reinterpret_cast<unsigned_lane>(F_bits) >> 52) -
                                      reinterpret_cast<integer>(reinterpret_cast<unsigned_lane>(K_bits) >> 52);
  const real_of<L> q = F_mantissa / K_mantissa;
  const lane_pair<L> product = two_product<L>(q, K_mantissa);
  const real_of<L> remainder = (F_mantissa - product.hi) - product.lo;
  const lane_pair<L> parts = log_of_sum_parts_near_one<L>(q, remainder / K_mantissa);
  // log_double_double: the sum of the parts, then n ln 2 where n != 0.
  const lane_pair<L> result = two_sum<L>(parts.hi, parts.lo);
  const real_of<L> shift = splat<L>(0x1.8p52);
  const real_of<L> n = from_bits<L>(bits_of<L>(shift) + exponent_difference) - shift;  // exactly, |n| < 2^11
  const lane_pair<L> n_ln2 = two_product<L>(n, splat<L>(ln_two));
  const lane_pair<L> head_sum = two_sum<L>(result.hi, n_ln2.hi);
  const lane_pair<L> with_n = two_sum<L>(head_sum.hi, head_sum.lo + (result.lo + (n_ln2.lo + n * ln_two_lo)));
  const mask_of<L> no_n = reinterpret_cast<mask_of<L>>(exponent_difference == splat_integer<L>(0));
  const mask_of<L> equal = reinterpret_cast<mask_of<L>>(F == K);
  const real_of<L> zero = splat<L>(0.0);
  return {select<L>(equal, zero, select<L>(no_n, result.hi, with_n.hi)),
          select<L>(equal, zero, select<L>(no_n, result.lo, with_n.lo))};
}

template <typename L>
struct lane_delta_point {
  lane_pair<L> x;
  real_of<L> s;
  mask_of<L> path;
};
template <typename L>
TAVRIX_DELTA_LANES_INLINE lane_delta_point<L> delta_vector_path(real_of<L> F, real_of<L> K, real_of<L> sigma,
                                                               real_of<L> T, real_of<L> q) {
  const real_of<L> one = splat<L>(1.0), zero = splat<L>(0.0);
  const mask_of<L> moderate = bits_within<L>(F, 0x1p-500, 0x1p500) & bits_within<L>(K, 0x1p-500, 0x1p500) &
                              bits_within<L>(sigma, 0x1p-500, 0x1p500) & bits_within<L>(T, 0x1p-500, 0x1p500) &
                              not_nan<L>(q);
  if (!L::any(moderate)) return {{zero, zero}, one, moderate};  // no logarithm for a vector the scalar code takes whole
  const real_of<L> s = select<L>(moderate, sigma, one) * sqrt_lanes<L>(select<L>(moderate, T, one));
  const mask_of<L> moderate_s = less_equal<L>(splat<L>(0x1p-240), s) & less_equal<L>(s, splat<L>(0x1p240));
  const real_of<L> s_kept = select<L>(moderate_s, s, one);
  const lane_pair<L> x = log_ratio<L>(select<L>(moderate, F, one), select<L>(moderate, K, one));
  const mask_of<L> near = less<L>(magnitude<L>(x.hi / s_kept + 0.5 * s_kept), splat<L>(27.5));
  const mask_of<L> path = moderate & moderate_s & near;
  return {{select<L>(path, x.hi, zero), select<L>(path, x.lo, zero)}, select<L>(path, s, one), path};
}

struct black_delta_form {
  static constexpr double harmless[5] = {1.0, 1.0, 1.0, 1.0, 1.0};  // F, K, sigma, T, q
  template <typename L>
  using path_of = lane_delta_point<L>;
  template <typename L>
  static TAVRIX_DELTA_LANES_INLINE path_of<L> path(const double* const* in) {
    return delta_vector_path<L>(L::load(in[0]), L::load(in[1]), L::load(in[2]), L::load(in[3]), L::load(in[4]));
  }
  template <typename L>
  static TAVRIX_DELTA_LANES_INLINE typename L::integer branch(const double* const*, path_of<L> p) {
    return select_integer<L>(p.path, splat_integer<L>(0), splat_integer<L>(branch_count - 1));
  }
  template <typename L>
  static TAVRIX_DELTA_LANES_INLINE real_of<L> on_path(const double* const* in, path_of<L> p) {
    const real_of<L> zero = splat<L>(0.0), one = splat<L>(1.0);
    const mask_of<L> call = less<L>(zero, select<L>(p.path, L::load(in[4]), one));
    const real_of<L> s = p.s;
    // h = quotient(x_hi, x_lo, s), 0 at the money.
    const real_of<L> h_hi = p.x.hi / s;
    const lane_pair<L> product = two_product<L>(h_hi, s);
    const real_of<L> h_lo = (((p.x.hi - product.hi) - product.lo) + p.x.lo) / s;
    const mask_of<L> at_the_money = reinterpret_cast<mask_of<L>>(p.x.hi == zero);
    const lane_pair<L> h = {select<L>(at_the_money, zero, h_hi), select<L>(at_the_money, zero, h_lo)};
    const real_of<L> t = 0.5 * s;
    const lane_pair<L> d1_sum = two_sum<L>(h.hi, t);
    const lane_pair<L> d1 = two_sum<L>(d1_sum.hi, d1_sum.lo + h.lo);
    // half_square(d1.hi, d1.lo)
    const lane_pair<L> square = two_product<L>(d1.hi, d1.hi);
    const lane_pair<L> sum = two_sum<L>(square.hi, square.lo + 2 * (d1.hi * d1.lo));
    const real_of<L> E_hi = 0.5 * sum.hi, E_lo = 0.5 * sum.lo;
    const real_of<L> density = one_over_sqrt_two_pi * (exp_normal<L>(-E_hi) * (1 - E_lo));
    const real_of<L> smaller_tail = density * mills_ratio<L>(magnitude<L>(d1.hi));
    const mask_of<L> tail_below = less<L>(d1.hi, zero);
    const mask_of<L> result_is_the_tail = ~(call ^ tail_below);
    return select<L>(result_is_the_tail, select<L>(call, smaller_tail, -smaller_tail),
                     select<L>(call, 1 - smaller_tail, smaller_tail - 1));
  }
  static double scalar(const double* const* in, int i) { return BlackDelta(in[0][i], in[1][i], in[2][i], in[3][i], in[4][i]); }
};

#undef TAVRIX_DELTA_LANES_INLINE

}  // namespace
}  // namespace tavrix

#endif
