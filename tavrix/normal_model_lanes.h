// SPDX-License-Identifier: MIT
// Bachelier and BachelierVega over lanes (lanes.h): the vector forms of BachelierArray
// and BachelierVegaArray for the points of practice, with the scalar exports' bits.
//
// What they compute: the normal model's price V = s phi(z) S(z) out of the money
// (plus a = |F - K| in the money), z = a/s, s = sigma_n sqrt(T), and its vega
// sqrt(T) phi(z), by the method of normal_model.cpp, step for step: F - K exact as a
// two-sum, z = a/s with its remainder, z^2/2 as a double-double, the density
// exp(-z^2/2)/sqrt(2 pi) from the exponential of elementary_functions.h and the slope S
// of the Mills ratio from its table (normalised_black_lanes.h's pieces), multiplied in
// density_product's order (its plain products: every factor there lies in
// [2^-240, 2^240] and every partial product is normal, so that its factors of 1 change
// nothing and are left out).
//
// Domain of the vector path: F and K zero or of magnitude in [2^-500, 2^500], sigma_n
// in [2^-500, 2^500], T in [2^-400, 2^400], q not NaN, s in [2^-240, 2^240], and
// F = K or z < 28 with the binary exponents of a and s at most 600 apart. There none
// of the scalar code's special cases, scalings or wide products is taken, the Mills
// ratio stays in its table and the exponent z^2/2 below 392 (a normal density). Every
// other lane is computed by the scalar export; lanes off the path carry a harmless
// point (F = K = sigma_n = T = q = 1) through the arithmetic, so that nothing they hold
// can raise a flag. Every lane of the path takes the same steps (the two sides of the
// money differ by one addition), so there are no branches to group.
//
// Error: that of the scalar exports (tavrix/tests/greeks/normal_reference.txt); the bits
// are checked against them by tavrix/tests/arrays.
#ifndef TAVRIX_NORMAL_MODEL_LANES_H
#define TAVRIX_NORMAL_MODEL_LANES_H

#include "normalised_black_lanes.h"

namespace tavrix {
namespace {

#define TAVRIX_NORMAL_LANES_INLINE inline __attribute__((always_inline))

// The lanes of the vector path, with s = sigma_n sqrt(T) and sqrt(T) formed as the
// scalar code forms them (harmless values off the path).
template <typename L>
struct lane_normal_point {
  real_of<L> s, root_T;
  mask_of<L> path;
};
template <typename L>
TAVRIX_NORMAL_LANES_INLINE lane_normal_point<L> normal_vector_path(real_of<L> F, real_of<L> K, real_of<L> sigma,
                                                                  real_of<L> T, real_of<L> q) {
  const real_of<L> zero = splat<L>(0.0), one = splat<L>(1.0);
  const auto moderate_or_zero = [&](real_of<L> v) {
    return bits_within<L>(magnitude<L>(v), 0x1p-500, 0x1p500) | is_zero<L>(v);
  };
  const mask_of<L> moderate = moderate_or_zero(F) & moderate_or_zero(K) & bits_within<L>(sigma, 0x1p-500, 0x1p500) &
                              bits_within<L>(T, 0x1p-400, 0x1p400) & not_nan<L>(q);
  if (!L::any(moderate)) return {one, one, moderate};  // no arithmetic for a vector the scalar code takes whole
  const real_of<L> Fm = select<L>(moderate, F, one), Km = select<L>(moderate, K, one);
  const real_of<L> root_T = sqrt_lanes<L>(select<L>(moderate, T, one));
  const real_of<L> s = select<L>(moderate, sigma, one) * root_T;
  const mask_of<L> moderate_s = less_equal<L>(splat<L>(0x1p-240), s) & less_equal<L>(s, splat<L>(0x1p240));
  const real_of<L> s_kept = select<L>(moderate_s, s, one);
  const real_of<L> a = magnitude<L>(Fm + -Km);  // |F - K| as the two-sum's leading part
  // The binary exponents of a and s (both normal where a != 0), as normal_model_exponent
  // compares them: beyond 600 apart it takes z = 0.
  typedef unsigned long long unsigned_lane __attribute__((vector_size(sizeof(typename L::integer))));
  const typename L::integer exponent_a =
      reinterpret_cast<typename L::integer>(reinterpret_cast<unsigned_lane>(bits_of<L>(a)) >> 52);
  const typename L::integer exponent_s =
      reinterpret_cast<typename L::integer>(reinterpret_cast<unsigned_lane>(bits_of<L>(s_kept)) >> 52);
  const mask_of<L> near = reinterpret_cast<mask_of<L>>(exponent_a - exponent_s >= -600) & less<L>(a / s_kept, splat<L>(28));
  const mask_of<L> path = moderate & moderate_s & (reinterpret_cast<mask_of<L>>(a == zero) | near);
  return {select<L>(path, s, one), select<L>(path, root_T, one), path};
}

// What the price and the vega share on the lanes of the path: F - K, whether it is zero,
// and the density exp(-z^2/2)/sqrt(2 pi) as density_product forms it.
template <typename L>
struct lane_normal_start {
  lane_pair<L> difference;
  real_of<L> a_hi, a_lo, z, density;
  mask_of<L> at_the_money;
};
template <typename L>
TAVRIX_NORMAL_LANES_INLINE lane_normal_start<L> normal_start(real_of<L> F, real_of<L> K, real_of<L> s) {
  const real_of<L> zero = splat<L>(0.0);
  const lane_pair<L> difference = two_sum<L>(F, -K);
  const real_of<L> a_hi = magnitude<L>(difference.hi);
  const real_of<L> a_lo = select<L>(less<L>(difference.hi, zero), -difference.lo, difference.lo);
  // quotient(a_hi, a_lo, s) and half_square(z_hi, z_lo) (density_products.cpp).
  const real_of<L> z = a_hi / s;
  const lane_pair<L> product = two_product<L>(z, s);
  const real_of<L> remainder = ((a_hi - product.hi) - product.lo) + a_lo;
  const real_of<L> z_lo = remainder / s;
  const lane_pair<L> square = two_product<L>(z, z);
  const lane_pair<L> sum = two_sum<L>(square.hi, square.lo + 2 * (z * z_lo));
  const real_of<L> E_hi = 0.5 * sum.hi, E_lo = 0.5 * sum.lo;
  const real_of<L> density = one_over_sqrt_two_pi * (exp_normal<L>(-E_hi) * (1 - E_lo));
  return {difference, a_hi, a_lo, z, density, reinterpret_cast<mask_of<L>>(a_hi == zero)};
}

// The operands of the path's lanes, harmless ones elsewhere.
template <typename L>
struct lane_normal_operands {
  real_of<L> F, K, q;
};
template <typename L>
TAVRIX_NORMAL_LANES_INLINE lane_normal_operands<L> normal_operands(const double* const* in, mask_of<L> path) {
  const real_of<L> one = splat<L>(1.0);
  return {select<L>(path, L::load(in[0]), one), select<L>(path, L::load(in[1]), one), select<L>(path, L::load(in[4]), one)};
}

template <bool Vega>
struct normal_model_form {
  static constexpr double harmless[5] = {1.0, 1.0, 1.0, 1.0, 1.0};  // F, K, sigma_n, T, q
  template <typename L>
  using path_of = lane_normal_point<L>;
  template <typename L>
  static TAVRIX_NORMAL_LANES_INLINE path_of<L> path(const double* const* in) {
    return normal_vector_path<L>(L::load(in[0]), L::load(in[1]), L::load(in[2]), L::load(in[3]), L::load(in[4]));
  }
  template <typename L>
  static TAVRIX_NORMAL_LANES_INLINE typename L::integer branch(const double* const*, path_of<L> p) {
    return select_integer<L>(p.path, splat_integer<L>(0), splat_integer<L>(branch_count - 1));
  }
  template <typename L>
  static TAVRIX_NORMAL_LANES_INLINE real_of<L> on_path(const double* const* in, path_of<L> p) {
    const lane_normal_operands<L> o = normal_operands<L>(in, p.path);
    const lane_normal_start<L> start = normal_start<L>(o.F, o.K, p.s);
    if (Vega) return select<L>(start.at_the_money, one_over_sqrt_two_pi * p.root_T, start.density * p.root_T);
    const real_of<L> zero = splat<L>(0.0);
    const mask_of<L> call = less<L>(zero, o.q);
    const mask_of<L> in_the_money =
        select_integer<L>(call, less<L>(zero, start.difference.hi), less<L>(start.difference.hi, zero));
    const real_of<L> time_value =
        select<L>(start.at_the_money, p.s * one_over_sqrt_two_pi, (start.density * p.s) * mills_ratio_slope<L>(start.z));
    return select<L>(in_the_money, start.a_hi + (start.a_lo + time_value), time_value);
  }
  static double scalar(const double* const* in, int i) {
    return Vega ? BachelierVega(in[0][i], in[1][i], in[2][i], in[3][i], in[4][i])
                : Bachelier(in[0][i], in[1][i], in[2][i], in[3][i], in[4][i]);
  }
};

#undef TAVRIX_NORMAL_LANES_INLINE

}  // namespace
}  // namespace tavrix

#endif
