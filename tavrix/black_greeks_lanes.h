// SPDX-License-Identifier: MIT
// The Greeks of Black's formula over lanes (lanes.h): the vector forms of BlackDeltaArray,
// BlackGammaArray, BlackVegaArray, BlackVannaArray, BlackVolgaArray and BlackThetaArray
// for the points of practice, with the scalar exports' bits.
//
// What it computes: the Greeks of black_greeks.cpp, with d1 = x/s + s/2, d2 = d1 - s,
// x = ln(F/K), s = sigma sqrt(T): Delta = Phi(d1) for a call, -Phi(-d1) for a put,
// Gamma = phi(d1)/(F s), Vega = F phi(d1) sqrt(T), Vanna = -phi(d1) d2/sigma,
// Volga = F phi(d1) sqrt(T) d1 d2/sigma, Theta = -F phi(d1) sigma/(2 sqrt(T)); by the
// method of black_greeks.cpp, step for step: x = ln(F/K) as log_ratio forms it
// (density_products.cpp: the quotient of the mantissas with its exact remainder, its
// logarithm carried to a double-double, the difference of the exponents times ln 2
// added), h = x/s with its remainder, d1 (and d2) as double-doubles, the exponent
// E = d1^2/2 as half_square forms it, and the product of the density exp(-E)/sqrt(2 pi)
// with the Greek's factors as density_product forms it, on either of its paths: the
// plain products (the density from the exponential of elementary_functions.h, as
// normalised_black_lanes.h has it) where every factor lies in [2^-240, 2^240], E < 700
// and the partial products stay normal; elsewhere the wide form, the factors' binary
// exponents summed apart from their mantissas, exp(-E) = 2^-n e^r, and the power of two
// applied last in steps of 2^1000. Delta's smaller tail is phi(d1) R(|d1|) (the Mills
// ratio from its table below |d1| = 28, from mills_ratio.cpp's tail formula beyond), the
// larger side 1 less it; from |d1| = 39 on, where E > 760, the smaller tail is 0 (below
// 2^-1100, which density_product rounds to 0). Vanna and Volga at the money (x = 0) take
// the scalar code's own products, without the factor s.
//
// Domain of the vector path: F, K, sigma and T in [2^-500, 2^500], q not NaN and s in
// [2^-240, 2^240]. There none of the scalar code's special cases (s = 0, s or |x|/s beyond 2^500, s below the
// normal range, T below 2^-1000) is taken, every number before the products is normal,
// |d1| < 2^251, and no product or quotient can overflow or divide by zero but the
// result's last one, where the scalar code's does too. Every other lane is computed by
// the scalar export.
//
// Regions: each path of density_product runs only where a lane of the vector needs it,
// on the lanes that need it; the other lanes (and the lanes off the vector path) carry
// factors of 1 and E = 0 (the harmless point F = K = sigma = T = q = 1) through it, so
// that nothing they hold can raise a flag. The lanes are not grouped by those paths:
// where they mix (tails among points near the money), a vector that runs both costs less
// than putting the block in order (tavrix_greeks_bench). So do the Mills ratio's table
// and tail formula in Delta.
//
// In step with black_greeks.cpp (black_greek_at), density_products.cpp (log_ratio,
// quotient, half_square, split_binary, density_product and its wide form; their bounds
// in density_product_constants.h) and mills_ratio.cpp (tail_mills_ratio): a change to the order of their arithmetic is a
// change here.
//
// Error: that of the scalar exports (tavrix/tests/greeks/greeks_reference.txt); the bits
// are checked against them by tavrix/tests/arrays.
#ifndef TAVRIX_BLACK_GREEKS_LANES_H
#define TAVRIX_BLACK_GREEKS_LANES_H

#include "density_product_constants.h"
#include "normalised_black_lanes.h"

namespace tavrix {
namespace {

#define TAVRIX_GREEK_LANES_INLINE inline __attribute__((always_inline))

// elementary::log_of_sum_parts(y, y_lo, 0) on lanes, for y in (1/2, 2), where the exponent
// e of y lies in {-1, 0, 1} and y_lo in the units of m is (y_lo 2^0) 2^-e.
// assumes 1/2 < y < 2, |y_lo| <= ulp(y) and y_lo 0 or normal.
template <typename L>
TAVRIX_GREEK_LANES_INLINE lane_pair<L> log_of_sum_parts_near_one(real_of<L> y, real_of<L> y_lo) {
  using namespace elementary;
  typedef typename L::integer integer;
  typedef unsigned long long unsigned_lane __attribute__((vector_size(sizeof(integer))));
  const lane_log_reduction<L> reduced = reduce_for_log<L>(y);
  const real_of<L> zero = splat<L>(0.0);
  const real_of<L> power = from_bits<L>(
      reinterpret_cast<integer>(reinterpret_cast<unsigned_lane>(splat_integer<L>(1023) - reduced.e) << 52));  // 2^-e
  const real_of<L> lo = select<L>(reinterpret_cast<mask_of<L>>(y_lo == zero), zero, (y_lo * splat<L>(1.0)) * power);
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
TAVRIX_GREEK_LANES_INLINE lane_pair<L> log_ratio(real_of<L> F, real_of<L> K) {
  typedef typename L::integer integer;
  typedef unsigned long long unsigned_lane __attribute__((vector_size(sizeof(integer))));
  const integer mantissa_bits = splat_integer<L>(0x000fffffffffffffLL),
                one_bits = splat_integer<L>(0x3ff0000000000000LL);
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

// What the Greeks need of the points of a vector before x: s = sigma sqrt(T) and sqrt(T)
// (harmless values, 1 and 1, where path is off), and the lanes of the vector path: F, K,
// sigma and T in [2^-500, 2^500], q not NaN, s in [2^-240, 2^240].
template <typename L>
struct lane_greek_point {
  real_of<L> s, root_T;
  mask_of<L> path;
};
template <typename L>
TAVRIX_GREEK_LANES_INLINE lane_greek_point<L> greek_vector_path(real_of<L> F, real_of<L> K, real_of<L> sigma,
                                                                real_of<L> T, real_of<L> q) {
  const real_of<L> one = splat<L>(1.0);
  const mask_of<L> moderate = bits_within<L>(F, 0x1p-500, 0x1p500) & bits_within<L>(K, 0x1p-500, 0x1p500) &
                              bits_within<L>(sigma, 0x1p-500, 0x1p500) & bits_within<L>(T, 0x1p-500, 0x1p500) &
                              not_nan<L>(q);
  if (!L::any(moderate)) return {one, one, moderate};
  const real_of<L> root_T = sqrt_lanes<L>(select<L>(moderate, T, one));
  const real_of<L> s = select<L>(moderate, sigma, one) * root_T;
  const mask_of<L> path = moderate & less_equal<L>(splat<L>(0x1p-240), s) & less_equal<L>(s, splat<L>(0x1p240));
  return {select<L>(path, s, one), select<L>(path, root_T, one), path};
}

// x = ln(F/K) on the lanes of path (0 elsewhere), as log_ratio forms it.
template <typename L>
TAVRIX_GREEK_LANES_INLINE lane_pair<L> log_moneyness(real_of<L> F, real_of<L> K, mask_of<L> path) {
  const real_of<L> one = splat<L>(1.0);
  return log_ratio<L>(select<L>(path, F, one), select<L>(path, K, one));
}

// h = x/s (quotient, 0 at the money), t = s/2, d1 = h + t as double-doubles and the
// exponent E = half_square(d1) of the density phi(d1), as black_greek_at forms them.
// assumes s in [2^-240, 2^240], x = 0 or 2^-60 < |x| < 750.
template <typename L>
struct lane_d1 {
  lane_pair<L> h, d1, E;
  real_of<L> t;
};
template <typename L>
TAVRIX_GREEK_LANES_INLINE lane_d1<L> d1_and_exponent(lane_pair<L> x, real_of<L> s) {
  const real_of<L> zero = splat<L>(0.0);
  const real_of<L> h_hi = x.hi / s;
  const lane_pair<L> product = two_product<L>(h_hi, s);
  const real_of<L> h_lo = (((x.hi - product.hi) - product.lo) + x.lo) / s;
  const mask_of<L> at_the_money = reinterpret_cast<mask_of<L>>(x.hi == zero);
  const lane_pair<L> h = {select<L>(at_the_money, zero, h_hi), select<L>(at_the_money, zero, h_lo)};
  const real_of<L> t = 0.5 * s;
  const lane_pair<L> d1_sum = two_sum<L>(h.hi, t);
  const lane_pair<L> d1 = two_sum<L>(d1_sum.hi, d1_sum.lo + h.lo);
  // half_square(d1.hi, d1.lo)
  const lane_pair<L> square = two_product<L>(d1.hi, d1.hi);
  const lane_pair<L> sum = two_sum<L>(square.hi, square.lo + 2 * (d1.hi * d1.lo));
  return {h, d1, {0.5 * sum.hi, 0.5 * sum.lo}, t};
}

// A factor that density_product multiplies as it is.
template <typename L>
TAVRIX_GREEK_LANES_INLINE mask_of<L> plain_factor(real_of<L> factor) {
  using namespace density_product_constants;
  return less_equal<L>(splat<L>(plain_low), factor) & less_equal<L>(factor, splat<L>(plain_high));
}

// split_binary (density_products.cpp) on lanes: x = mantissa 2^exponent, 1 <= mantissa < 2.
// assumes 0 < x < inf.
template <typename L>
struct lane_binary_parts {
  real_of<L> mantissa;
  typename L::integer exponent;
};
template <typename L>
TAVRIX_GREEK_LANES_INLINE lane_binary_parts<L> split_binary(real_of<L> x) {
  typedef typename L::integer integer;
  typedef unsigned long long unsigned_lane __attribute__((vector_size(sizeof(integer))));
  const mask_of<L> tiny = less<L>(x, splat<L>(DBL_MIN));
  const real_of<L> scaled = select<L>(tiny, select<L>(tiny, x, splat<L>(1.0)) * 0x1p64, x);
  const integer bits = bits_of<L>(scaled);
  const integer exponent = reinterpret_cast<integer>(reinterpret_cast<unsigned_lane>(bits) >> 52) - 1023;
  const real_of<L> mantissa =
      from_bits<L>((bits & splat_integer<L>(0x000fffffffffffffLL)) | splat_integer<L>(0x3ff0000000000000LL));
  return {mantissa, exponent - (tiny & 64)};
}

// density_product_wide on the lanes of wide (the others give what factors of 1 and E = 0 give).
template <typename L, int N, int M>
TAVRIX_GREEK_LANES_INLINE real_of<L> density_product_wide(real_of<L> E_hi_given, real_of<L> E_lo_given,
                                                          const real_of<L>* n_given, const real_of<L>* m_given,
                                                          mask_of<L> wide) {
  using namespace density_product_constants;
  typedef typename L::integer integer;
  typedef unsigned long long unsigned_lane __attribute__((vector_size(sizeof(integer))));
  const real_of<L> one = splat<L>(1.0), zero = splat<L>(0.0);
  mask_of<L> zero_result = ~less<L>(E_hi_given, splat<L>(wide_exponent));
  for (int k = 0; k < N; ++k) zero_result = zero_result | reinterpret_cast<mask_of<L>>(n_given[k] == zero);
  const mask_of<L> on = wide & ~zero_result;
  if (!L::any(on)) return zero;
  const real_of<L> E_hi = select<L>(on, E_hi_given, zero), E_lo = select<L>(on, E_lo_given, zero);
  lane_binary_parts<L> n[4] = {
      {one, splat_integer<L>(0)}, {one, splat_integer<L>(0)}, {one, splat_integer<L>(0)}, {one, splat_integer<L>(0)}};
  lane_binary_parts<L> m[2] = {{one, splat_integer<L>(0)}, {one, splat_integer<L>(0)}};
  integer k = splat_integer<L>(0);
  for (int i = 0; i < N; ++i) {
    n[i] = split_binary<L>(select<L>(on, n_given[i], one));
    k = k + n[i].exponent;
  }
  for (int i = 0; i < M; ++i) {
    m[i] = split_binary<L>(select<L>(on, m_given[i], one));
    k = k - m[i].exponent;
  }
  const real_of<L> shift = splat<L>(round_shift);
  const real_of<L> shifted = E_hi * inverse_ln2 + shift;
  const real_of<L> nd = shifted - shift;
  k = k - (bits_of<L>(shifted) - bits_of<L>(shift));  // nd exactly, 0 <= nd < 2^14
  const lane_pair<L> n_ln2 = two_product<L>(nd, splat<L>(ln_two));
  const real_of<L> r = ((n_ln2.hi - E_hi) + (n_ln2.lo + nd * ln_two_lo)) - E_lo;
  // ((a b) (c d)) / (u v), without the products by the mantissa 1 of a factor 1.
  const real_of<L> ab = N >= 2 ? n[0].mantissa * n[1].mantissa : n[0].mantissa;
  const real_of<L> numerator = N == 4 ? ab * (n[2].mantissa * n[3].mantissa) : (N == 3 ? ab * n[2].mantissa : ab);
  const real_of<L> mantissas =
      M == 0 ? numerator : numerator / (M == 2 ? m[0].mantissa * m[1].mantissa : m[0].mantissa);
  real_of<L> y = (one_over_sqrt_two_pi * exp_normal<L>(r)) * mantissas;
  // scale_by_power_of_two(y, k): beyond 2200 either way +inf or 0, otherwise steps of
  // 2^1000 (a product by 1 on the lanes that take fewer) and 2^k last.
  const mask_of<L> huge = reinterpret_cast<mask_of<L>>(k > splat_integer<L>(2200));
  const mask_of<L> vanishing = reinterpret_cast<mask_of<L>>(k < splat_integer<L>(-2200));
  k = select_integer<L>(huge | vanishing, splat_integer<L>(0), k);
  for (int step = 0; step < 2; ++step) {
    const mask_of<L> up = reinterpret_cast<mask_of<L>>(k > splat_integer<L>(1000));
    y = y * select<L>(up, splat<L>(0x1p1000), one);
    k = k - (up & 1000);
  }
  for (int step = 0; step < 2; ++step) {
    const mask_of<L> down = reinterpret_cast<mask_of<L>>(k < splat_integer<L>(-1000));
    y = y * select<L>(down, splat<L>(0x1p-1000), one);
    k = k + (down & 1000);
  }
  const real_of<L> power = from_bits<L>(reinterpret_cast<integer>(reinterpret_cast<unsigned_lane>(k + 1023) << 52));
  const real_of<L> result = y * power;
  return select<L>(huge, splat<L>(__builtin_inf()), select<L>(vanishing | zero_result, zero, result));
}

// density_product (density_products.cpp) on lanes: exp(-E)/sqrt(2 pi) times n[0] ... n[N-1]
// over m[0] ... m[M-1], the other factors of the scalar call 1 (its last ones). Each lane
// takes the path that the scalar code takes: the plain products where every factor lies
// in [2^-240, 2^240], E < 700 and the density is 2^-60 or more or every partial product
// normal, the wide form elsewhere. A product by a factor of 1 that the scalar code makes
// is left out or made (a lane may give 1 where another gives a factor): on the plain path
// the partial products are normal and in the wide form the mantissas lie in [1, 2), so
// that it changes nothing. Each path runs on the lanes that take it, the others carrying
// factors of 1 and E = 0 through it, so that no lane raises a flag that its path would not.
// assumes every factor finite, n's >= 0, m's > 0, 0 <= E_hi finite, |E_lo| <= ulp(E_hi),
// N <= 4, M <= 2.
template <typename L, int N, int M>
TAVRIX_GREEK_LANES_INLINE real_of<L> density_product(real_of<L> E_hi, real_of<L> E_lo, const real_of<L>* n,
                                                     const real_of<L>* m) {
  using namespace density_product_constants;
  static_assert(N <= 4 && M <= 2, "density_product takes four factors over two");
  const real_of<L> one = splat<L>(1.0), zero = splat<L>(0.0);
  mask_of<L> plain = less<L>(E_hi, splat<L>(plain_exponent));
  for (int k = 0; k < N; ++k) plain = plain & plain_factor<L>(n[k]);
  for (int k = 0; k < M; ++k) plain = plain & plain_factor<L>(m[k]);
  real_of<L> value = zero;
  if (L::any(plain)) {
    const real_of<L> density =
        one_over_sqrt_two_pi * (exp_normal<L>(-select<L>(plain, E_hi, zero)) * (1 - select<L>(plain, E_lo, zero)));
    real_of<L> product = density;
    // With no factor (all four 1) every partial product is the density.
    mask_of<L> partials_normal = N == 0 ? less_equal<L>(splat<L>(DBL_MIN), density) : splat_integer<L>(-1);
    for (int k = 0; k < N; ++k) {
      product = product * select<L>(plain, n[k], one);
      partials_normal = partials_normal & less_equal<L>(splat<L>(DBL_MIN), product);
    }
    plain = plain & (less_equal<L>(splat<L>(0x1p-60), density) | partials_normal);
    if (M == 0) {
      value = product;
    } else {
      const real_of<L> m0 = select<L>(plain, m[0], one);
      value = product / (M == 2 ? m0 * select<L>(plain, m[1], one) : m0);
    }
  }
  if (!L::all(plain)) value = select<L>(plain, value, density_product_wide<L, N, M>(E_hi, E_lo, n, m, ~plain));
  return value;
}

// The Greeks: each a product of the density with the factors that black_greek_at gives
// density_product, and its sign; for Delta the smaller tail and the side.
enum class black_greek { delta, gamma, vega, vanna, volga, theta };

template <typename L, black_greek Which>
TAVRIX_GREEK_LANES_INLINE real_of<L> black_greek_on_path(const double* const* in, const lane_greek_point<L>& p) {
  const real_of<L> one = splat<L>(1.0), zero = splat<L>(0.0);
  const lane_pair<L> x = log_moneyness<L>(L::load(in[0]), L::load(in[1]), p.path);
  const lane_d1<L> d = d1_and_exponent<L>(x, p.s);
  const real_of<L> F = select<L>(p.path, L::load(in[0]), one), sigma = select<L>(p.path, L::load(in[2]), one);
  const real_of<L> root_T = p.root_T;
  if (Which == black_greek::delta) {
    // phi(d1) R(|d1|), 0 where |d1| >= 39: there E > 760 and the smaller tail lies below
    // e^-760/(39 sqrt(2 pi)) < 2^-1100, which density_product rounds to 0.
    const real_of<L> z = magnitude<L>(d.d1.hi);
    const mask_of<L> far = less_equal<L>(splat<L>(39), z);
    // R from its table below 28, from the tail formula beyond (mills_ratio); 0 in the far lanes.
    const real_of<L> ratio = mills_ratio<L>(select<L>(far, zero, z));
    const real_of<L> n[] = {ratio};
    const real_of<L> near_tail =
        density_product<L, 1, 0>(select<L>(far, zero, d.E.hi), select<L>(far, zero, d.E.lo), n, nullptr);
    const real_of<L> smaller_tail = select<L>(far, zero, near_tail);
    const mask_of<L> call = less<L>(zero, select<L>(p.path, L::load(in[4]), one));
    const mask_of<L> result_is_the_tail = ~(call ^ less<L>(d.d1.hi, zero));
    return select<L>(result_is_the_tail, select<L>(call, smaller_tail, -smaller_tail),
                     select<L>(call, 1 - smaller_tail, smaller_tail - 1));
  }
  if (Which == black_greek::gamma) {
    const real_of<L> m[] = {F, p.s};
    return density_product<L, 0, 2>(d.E.hi, d.E.lo, nullptr, m);
  }
  if (Which == black_greek::vega) {
    const real_of<L> n[] = {F, root_T};
    return density_product<L, 2, 0>(d.E.hi, d.E.lo, n, nullptr);
  }
  if (Which == black_greek::theta) {
    const real_of<L> n[] = {F, sigma, splat<L>(0.5)};
    const real_of<L> m[] = {root_T};
    return -density_product<L, 3, 1>(d.E.hi, d.E.lo, n, m);
  }
  // Vanna and Volga: d2 = h - t; at the money (x = 0) their own factors, without s.
  const mask_of<L> at_the_money = reinterpret_cast<mask_of<L>>(x.hi == zero);
  const lane_pair<L> d2_sum = two_sum<L>(d.h.hi, -d.t);
  const real_of<L> d2 = d2_sum.hi + (d2_sum.lo + d.h.lo);
  if (Which == black_greek::vanna) {
    // phi(t) sqrt(T) 0.5 at the money, phi(d1) |d2| / sigma away from it.
    const real_of<L> n[] = {select<L>(at_the_money, root_T, magnitude<L>(d2)),
                            select<L>(at_the_money, splat<L>(0.5), one)};
    const real_of<L> m[] = {select<L>(at_the_money, one, sigma)};
    const real_of<L> value = density_product<L, 2, 1>(d.E.hi, d.E.lo, n, m);
    return select<L>(~at_the_money & less<L>(zero, d2), -value, value);
  }
  // -F phi(t) sqrt(T) sigma T/4 at the money (T/4 exact: T >= 2^-500), F phi(d1) sqrt(T) |d1| |d2| / sigma
  // away from it, negative where d1 and d2 differ in sign.
  const real_of<L> T = select<L>(p.path, L::load(in[3]), one);
  const real_of<L> n[] = {F, root_T, select<L>(at_the_money, sigma, magnitude<L>(d.d1.hi)),
                          select<L>(at_the_money, 0.25 * T, magnitude<L>(d2))};
  const real_of<L> m[] = {select<L>(at_the_money, one, sigma)};
  const real_of<L> value = density_product<L, 4, 1>(d.E.hi, d.E.lo, n, m);
  const mask_of<L> same_sign = ~(less<L>(d.d1.hi, zero) ^ less<L>(d2, zero));
  return select<L>(at_the_money | ~same_sign, -value, value);
}

// The Greeks on the whole vector path (no grouping: see the opening comment).
template <black_greek Which>
struct black_greek_form {
  static constexpr double harmless[5] = {1.0, 1.0, 1.0, 1.0, 1.0};  // F, K, sigma, T, q
  template <typename L>
  using path_of = lane_greek_point<L>;
  template <typename L>
  static TAVRIX_GREEK_LANES_INLINE path_of<L> path(const double* const* in) {
    return greek_vector_path<L>(L::load(in[0]), L::load(in[1]), L::load(in[2]), L::load(in[3]), L::load(in[4]));
  }
  template <typename L>
  static TAVRIX_GREEK_LANES_INLINE typename L::integer branch(const double* const*, path_of<L> p) {
    return select_integer<L>(p.path, splat_integer<L>(0), splat_integer<L>(branch_count - 1));
  }
  template <typename L>
  static TAVRIX_GREEK_LANES_INLINE real_of<L> on_path(const double* const* in, path_of<L> p) {
    return black_greek_on_path<L, Which>(in, p);
  }
  static double scalar(const double* const* in, int i) {
    const double F = in[0][i], K = in[1][i], sigma = in[2][i], T = in[3][i], q = in[4][i];
    switch (Which) {
      case black_greek::delta:
        return BlackDelta(F, K, sigma, T, q);
      case black_greek::gamma:
        return BlackGamma(F, K, sigma, T, q);
      case black_greek::vega:
        return BlackVega(F, K, sigma, T, q);
      case black_greek::vanna:
        return BlackVanna(F, K, sigma, T, q);
      case black_greek::volga:
        return BlackVolga(F, K, sigma, T, q);
      case black_greek::theta:
        return BlackTheta(F, K, sigma, T, q);
    }
    return 0.0;
  }
};

// The array form of a Greek: Form on lanes L, Vectors a block (for the file of a target).
template <typename Form, typename L, int Vectors>
void black_greek_on_lanes(std::size_t n, double* result, const double* F, const double* K, const double* sigma,
                          const double* T, const double* q) {
  const double* const arguments[] = {F, K, sigma, T, q};
  array_on_lanes<L, Vectors, Form>(n, result, arguments);
}

#undef TAVRIX_GREEK_LANES_INLINE

}  // namespace
}  // namespace tavrix

#endif
