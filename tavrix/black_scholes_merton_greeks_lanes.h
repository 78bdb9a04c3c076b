// SPDX-License-Identifier: MIT
// The Greeks of Black-Scholes-Merton but Theta over lanes (lanes.h): the vector forms of
// BlackScholesMertonDeltaArray, BlackScholesMertonGammaArray, BlackScholesMertonVegaArray,
// BlackScholesMertonRhoArray and BlackScholesMertonDividendRhoArray for the points of
// practice, with the scalar exports' bits.
//
// What it computes, with F = S e^(-dT), K_D = K e^(-rT), d1 = x/s + s/2,
// x = ln(S/K) + (r - d)T, s = sigma sqrt(T): Delta = e^(-dT) Delta_F, Gamma =
// e^(-dT) phi(d1)/(S s), Vega = F phi(d1) sqrt(T), Rho = -T K_D Delta_K, DividendRho =
// -T F Delta_F (Delta_K Black's dual Delta, at -x and of the other kind), by the method of
// black_scholes_merton_greeks.cpp where the pair needs no scale (its factor 2^-k is then 1):
// the discounted pair of black_scholes_merton_lanes.h, x from the spot terms as
// spot_log_moneyness (discounted_pair.cpp) forms it, and Black's Greek at the pair from the
// pieces of black_greeks_lanes.h (d1 and its exponent, density_product, the Mills ratio),
// with the factor of each (e^(-dT), T K_D, T F; 1 for Vega) as the weight that the scalar
// code gives black_greek_at: among the density's factors, or times Delta's larger side.
// Theta (its three terms, the price among them where r and d are close) has none yet.
//
// spot_log_moneyness on lanes: ln(S/K) by log_ratio, r - d as a two-sum, its product with T
// exact as Dekker's product where |(r - d) T| > 2^-900 (the scalar code forms it from the
// mantissas and scales the parts back, which gives the same two parts where both are normal:
// they are, since the low part is a multiple of 2^-106 times the product's power of two),
// the three summed as double-doubles; x itself where r = d.
//
// Domain of the vector path: that of the pair (black_scholes_merton_lanes.h), the pair with
// sigma, T and q on the Greeks' vector path (greek_vector_path), x = 0 or 2^-60 < |x| < 750
// (where d1_and_exponent serves it; x below 2^-1000 counts as 0, as in the scalar code) and,
// for the rhos, T K_D or T F at least 2^-1000 (where the scalar code's weight is that one
// normal double). Every other element is computed by the scalar export.
//
// Error: that of the scalar export (tavrix/tests/black_scholes_merton); the bits are checked
// against it by tavrix/tests/arrays.
#ifndef TAVRIX_BLACK_SCHOLES_MERTON_GREEKS_LANES_H
#define TAVRIX_BLACK_SCHOLES_MERTON_GREEKS_LANES_H

#include "black_greeks_lanes.h"
#include "black_scholes_merton_lanes.h"

namespace tavrix {
namespace {

// spot_log_moneyness on lanes (see above). assumes S, K in [2^-400, 2^400], T > 0,
// |r|, |d| <= 2^500 and |(r - d) T| < 2^900.
template <typename L>
inline __attribute__((always_inline)) lane_pair<L> spot_log_moneyness(real_of<L> S, real_of<L> K, real_of<L> T,
                                                                      real_of<L> r, real_of<L> d) {
  const real_of<L> zero = splat<L>(0.0);
  const lane_pair<L> log_spot_over_strike = log_ratio<L>(S, K);
  const lane_pair<L> rate_difference = two_sum<L>(r, -d);
  const lane_pair<L> product = two_product<L>(rate_difference.hi, T);
  // below 2^-900 the scalar code leaves the product's low part out
  const mask_of<L> with_low_part = less<L>(splat<L>(0x1p-900), magnitude<L>(product.hi));
  const real_of<L> carried_lo = select<L>(with_low_part, product.lo, zero) + rate_difference.lo * T;
  const lane_pair<L> sum = two_sum<L>(log_spot_over_strike.hi, product.hi);
  const lane_pair<L> x = two_sum<L>(sum.hi, sum.lo + (log_spot_over_strike.lo + carried_lo));
  const mask_of<L> equal_rates = reinterpret_cast<mask_of<L>>(r == d);
  return {select<L>(equal_rates, log_spot_over_strike.hi, x.hi), select<L>(equal_rates, log_spot_over_strike.lo, x.lo)};
}

// The Greeks of this file.
enum class spot_greek { delta, gamma, vega, rho, dividend_rho };

// What a Greek needs of the points of a vector: x (-x for Rho, which takes Black's dual Delta),
// s and sqrt(T), the spot, the discounted forward and the Greek's weight (e^(-dT) for Delta
// and Gamma, T K e^(-rT) for Rho, T S e^(-dT) for DividendRho, each a normal double on the
// path; harmless values x = 0, s = sqrt(T) = S = F = weight = 1 where path is off) and the
// lanes of the path.
template <typename L>
struct lane_spot_greek_point {
  real_of<L> x_hi, x_lo, s, root_T, spot, forward, weight;
  mask_of<L> path;
};
template <typename L, spot_greek Which>
inline __attribute__((always_inline)) lane_spot_greek_point<L> spot_greek_vector_path(const double* const* in) {
  const real_of<L> one = splat<L>(1.0), zero = splat<L>(0.0);
  const real_of<L> S = L::load(in[0]), K = L::load(in[1]), T = L::load(in[3]), r = L::load(in[4]), d = L::load(in[5]);
  const lane_pair_of_spot<L> pair = discounted_pair_on_lanes<L>(S, K, T, r, d);
  if (!L::any(pair.within)) return {zero, zero, one, one, one, one, one, pair.within};
  const lane_greek_point<L> greek = greek_vector_path<L>(pair.forward, pair.strike, L::load(in[2]), T, L::load(in[6]));
  mask_of<L> path = pair.within & greek.path;
  if (!L::any(path)) return {zero, zero, one, one, one, one, one, path};
  lane_pair<L> x = spot_log_moneyness<L>(select<L>(path, S, one), select<L>(path, K, one), select<L>(path, T, one),
                                         select<L>(path, r, zero), select<L>(path, d, zero));
  const real_of<L> abs_x = magnitude<L>(x.hi);
  const mask_of<L> negligible = less<L>(abs_x, splat<L>(0x1p-1000));
  x = {select<L>(negligible, zero, x.hi), select<L>(negligible, zero, x.lo)};
  path = path & (negligible | (less<L>(splat<L>(0x1p-60), abs_x) & less<L>(abs_x, splat<L>(750))));
  // The rhos' weights T F and T K_D, rounded once as the scalar code's product of mantissas
  // is where they are normal (T, F and K_D in [2^-500, 2^500] on the path: no overflow);
  // elsewhere the scalar code splits them, and the lane goes to it.
  real_of<L> weight = pair.dividend_discount;
  if (Which == spot_greek::rho || Which == spot_greek::dividend_rho) {
    weight = select<L>(path, T, one) * select<L>(path, Which == spot_greek::rho ? pair.strike : pair.forward, one);
    path = path & less_equal<L>(splat<L>(0x1p-1000), weight);
  }
  if (Which == spot_greek::rho) x = {-x.hi, -x.lo};
  return {select<L>(path, x.hi, zero),   select<L>(path, x.lo, zero),
          select<L>(path, greek.s, one), select<L>(path, greek.root_T, one),
          select<L>(path, S, one),       select<L>(path, pair.forward, one),
          select<L>(path, weight, one),  path};
}

// black_greek_at's Delta times weight (second weight 1), as it forms it: the smaller tail
// phi(d1) R(|d1|) with the weight among the density's factors where it is the result, else
// the larger side 1 less it, times the weight. The Mills ratio from its table below 28,
// from the tail formula beyond (|d1| < 2^251 on the path), as the lanes' mills_ratio takes
// it; a large weight may bring the smaller tail back from below 2^-1100, so that it is
// formed at every |d1|.
template <typename L>
inline __attribute__((always_inline)) real_of<L> weighted_delta(const lane_d1<L>& d, mask_of<L> call,
                                                                real_of<L> weight) {
  const real_of<L> one = splat<L>(1.0), zero = splat<L>(0.0);
  const real_of<L> z = magnitude<L>(d.d1.hi);
  const real_of<L> ratio = mills_ratio<L>(z);
  const mask_of<L> result_is_the_tail = ~(call ^ less<L>(d.d1.hi, zero));
  const real_of<L> n[] = {ratio, select<L>(result_is_the_tail, weight, one)};
  const real_of<L> smaller_tail = density_product<L, 2, 0>(d.E.hi, d.E.lo, n, nullptr);
  const real_of<L> larger_side = select<L>(call, 1 - smaller_tail, smaller_tail - 1);
  return select<L>(result_is_the_tail, select<L>(call, smaller_tail, -smaller_tail), larger_side * weight);
}

template <spot_greek Which>
struct black_scholes_merton_greek_form {
  static constexpr double harmless[7] = {1.0, 1.0, 1.0, 1.0, 0.0, 0.0, 1.0};  // S, K, sigma, T, r, d, q
  template <typename L>
  using path_of = lane_spot_greek_point<L>;
  template <typename L>
  static inline __attribute__((always_inline)) path_of<L> path(const double* const* in) {
    return spot_greek_vector_path<L, Which>(in);
  }
  template <typename L>
  static inline __attribute__((always_inline)) typename L::integer branch(const double* const*, path_of<L> p) {
    return select_integer<L>(p.path, splat_integer<L>(0), splat_integer<L>(branch_count - 1));
  }
  template <typename L>
  static inline __attribute__((always_inline)) real_of<L> on_path(const double* const* in, path_of<L>& p) {
    const lane_d1<L> d = d1_and_exponent<L>(lane_pair<L>{p.x_hi, p.x_lo}, p.s);
    const mask_of<L> call = less<L>(splat<L>(0.0), select<L>(p.path, L::load(in[6]), splat<L>(1.0)));
    switch (Which) {
      case spot_greek::delta:
        return weighted_delta<L>(d, call, p.weight);
      case spot_greek::dividend_rho:
        return -weighted_delta<L>(d, call, p.weight);
      case spot_greek::rho:
        return -weighted_delta<L>(d, ~call, p.weight);  // the dual Delta: at -x, of the other kind
      case spot_greek::gamma: {
        const real_of<L> n[] = {p.weight};
        const real_of<L> m[] = {p.spot, p.s};
        return density_product<L, 1, 2>(d.E.hi, d.E.lo, n, m);
      }
      case spot_greek::vega:
        break;
    }
    const real_of<L> n[] = {p.forward, p.root_T};
    return density_product<L, 2, 0>(d.E.hi, d.E.lo, n, nullptr);
  }
  static double scalar(const double* const* in, int i) {
    const double S = in[0][i], K = in[1][i], sigma = in[2][i], T = in[3][i], r = in[4][i], d = in[5][i], q = in[6][i];
    switch (Which) {
      case spot_greek::delta:
        return BlackScholesMertonDelta(S, K, sigma, T, r, d, q);
      case spot_greek::gamma:
        return BlackScholesMertonGamma(S, K, sigma, T, r, d, q);
      case spot_greek::vega:
        return BlackScholesMertonVega(S, K, sigma, T, r, d, q);
      case spot_greek::rho:
        return BlackScholesMertonRho(S, K, sigma, T, r, d, q);
      case spot_greek::dividend_rho:
        return BlackScholesMertonDividendRho(S, K, sigma, T, r, d, q);
    }
    return 0.0;
  }
};

}  // namespace
}  // namespace tavrix

#endif
