// SPDX-License-Identifier: MIT
// BlackScholesMerton over lanes (lanes.h): the vector form of BlackScholesMertonArray for
// the points of practice, with the scalar export's bits.
//
// What it computes: the premium Black(S e^(-dT), K e^(-rT), sigma, T, q) of
// black_scholes_merton.cpp, by its method: the discounted forward and strike, then Black's
// formula at the pair on the lanes of normalised_black_lanes.h (black_vector_path,
// black_on_path).
//
// The pair on lanes. Where S and K lie in [2^-400, 2^400] and |dT|, |rT| <= 400, the scalar
// code (discounted_pair.cpp) forms S e^(-dT) as the product of the mantissas of S and
// tavrix::exp(-(d T)), rounded once, and the sum of their exponents; the product lies in
// [2^-978, 2^978], a normal double, where binary scaling commutes with rounding, so that it
// is the plain product S * tavrix::exp(-(d T)) to the bit, and the common scale 2^k of the
// pair is 1 (k = 0: both lie in [2^-1000, 2^1000]), which leaves Black's result alone. The
// exponential is exp_normal (tavrix::exp where the result is normal); at d = 0 (or d T = 0)
// the scalar code takes the factor 1 without an exponential, and exp_normal(+-0) = 1, so
// that the product is S itself as there; K e^(-rT) alike.
//
// Domain of the vector path: S and K in [2^-400, 2^400], |r| and |d| at most 2^500 (so that
// r T and d T, with T below 2^500, cannot overflow), |dT| and |rT| at most 400, and the pair
// with sigma, T and q on Black's vector path (black_vector_path). The comparisons that look
// at the inputs are made on their bits (lanes.h), so that a signalling NaN raises nothing.
// Lanes off the path carry the harmless point S = K = T = 1, r = d = 0 through the
// reduction; their elements are computed by the scalar export.
//
// Error: that of the scalar export (tavrix/tests/black_scholes_merton); the bits are checked
// against it by tavrix/tests/arrays.
#ifndef TAVRIX_BLACK_SCHOLES_MERTON_LANES_H
#define TAVRIX_BLACK_SCHOLES_MERTON_LANES_H

#include "normalised_black_lanes.h"

namespace tavrix {
namespace {

// The discounted pair S e^(-dT), K e^(-rT) and the factor e^(-dT) on the lanes of within (1
// elsewhere).
template <typename L>
struct lane_pair_of_spot {
  real_of<L> forward, strike, dividend_discount;
  mask_of<L> within;
};
template <typename L>
inline __attribute__((always_inline)) lane_pair_of_spot<L> discounted_pair_on_lanes(real_of<L> S, real_of<L> K,
                                                                                    real_of<L> T, real_of<L> r,
                                                                                    real_of<L> d) {
  const real_of<L> one = splat<L>(1.0), zero = splat<L>(0.0);
  const real_of<L> rate_bound = splat<L>(0x1p500), exponent_bound = splat<L>(400);
  const mask_of<L> moderate = bits_within<L>(S, 0x1p-400, 0x1p400) & bits_within<L>(K, 0x1p-400, 0x1p400) &
                              bits_within<L>(T, 0x1p-1074, 0x1.fffffffffffffp499) &
                              magnitude_at_most<L>(magnitude<L>(r), rate_bound) &
                              magnitude_at_most<L>(magnitude<L>(d), rate_bound);
  if (!L::any(moderate)) return {one, one, one, moderate};
  // -(rate T) as exponent_of_discount forms it (finite here: |rate| <= 2^500, T < 2^500).
  const real_of<L> T_moderate = select<L>(moderate, T, one);
  const real_of<L> dividend_exponent = -(select<L>(moderate, d, zero) * T_moderate);
  const real_of<L> rate_exponent = -(select<L>(moderate, r, zero) * T_moderate);
  const mask_of<L> within = moderate & magnitude_at_most<L>(magnitude<L>(dividend_exponent), exponent_bound) &
                            magnitude_at_most<L>(magnitude<L>(rate_exponent), exponent_bound);
  const real_of<L> dividend_discount = exp_normal<L>(select<L>(within, dividend_exponent, zero));
  const real_of<L> forward = select<L>(within, S, one) * dividend_discount;
  const real_of<L> strike = select<L>(within, K, one) * exp_normal<L>(select<L>(within, rate_exponent, zero));
  return {forward, strike, dividend_discount, within};
}

// The discounted pair of the lanes of path, Black's point at the pair (black.path is path).
template <typename L>
struct lane_discounted_point {
  lane_black_point<L> black;
  real_of<L> forward, strike;
  mask_of<L> path;
};
template <typename L>
inline __attribute__((always_inline)) lane_discounted_point<L> black_scholes_merton_vector_path(
    real_of<L> S, real_of<L> K, real_of<L> sigma, real_of<L> T, real_of<L> r, real_of<L> d, real_of<L> q) {
  const lane_pair_of_spot<L> pair = discounted_pair_on_lanes<L>(S, K, T, r, d);
  const real_of<L> one = splat<L>(1.0);
  if (!L::any(pair.within)) return {{one, one, pair.within}, one, one, pair.within};
  lane_black_point<L> black = black_vector_path<L>(pair.forward, pair.strike, sigma, T, q);
  black.path = black.path & pair.within;
  return {black, pair.forward, pair.strike, black.path};
}

struct black_scholes_merton_form {
  static constexpr double harmless[7] = {1.0, 1.0, 1.0, 1.0, 0.0, 0.0, 1.0};  // S, K, sigma, T, r, d, q
  template <typename L>
  using path_of = lane_discounted_point<L>;
  template <typename L>
  static inline __attribute__((always_inline)) path_of<L> path(const double* const* in) {
    return black_scholes_merton_vector_path<L>(L::load(in[0]), L::load(in[1]), L::load(in[2]), L::load(in[3]),
                                               L::load(in[4]), L::load(in[5]), L::load(in[6]));
  }
  template <typename L>
  static inline __attribute__((always_inline)) real_of<L> on_path(const double* const* in, path_of<L>& p) {
    const real_of<L> price = black_on_path<L>(p.forward, p.strike, L::load(in[6]), p.black);
    p.path = p.black.path;  // where Black's lanes leave lanes to the scalar code, so does this
    return price;
  }
  template <typename L>
  static inline __attribute__((always_inline)) typename L::integer branch(const double* const*, path_of<L> p) {
    return branch_of<L>(p.black.x, p.black.s, p.path);
  }
  static double scalar(const double* const* in, int i) {
    return BlackScholesMerton(in[0][i], in[1][i], in[2][i], in[3][i], in[4][i], in[5][i], in[6][i]);
  }
};

}  // namespace
}  // namespace tavrix

#endif
