// SPDX-License-Identifier: MIT
// ImpliedNormalVolatility over lanes (lanes.h): the vector form of
// ImpliedNormalVolatilityArray for the points of practice, with the scalar export's bits.
//
// What it computes: the sigma_n at which Bachelier's formula gives the price, by the
// method of implied_normal_volatility.cpp, step for step: a = |F - K| exact as a two-sum,
// the time value tau = price - max(+-(F - K), 0) exact to its last bit, and then
//   closed form (a = 0 or a <= tau 2^-26): sigma_n = sqrt(2 pi) (tau + a/2) / sqrt(T);
//   otherwise nu = tau/a with its remainder, the tabled guess of z with g(z) = nu (in
//     u = 1/(nu + 1/2) for nu >= 1, in y = sqrt(4 - 2 ln nu) below, ln nu by the coarse
//     logarithm's reduction), Halley's steps on the residual r = ln(1 + rho) of the ratio
//     g(z)/nu = 1 + rho (its short series, |rho| < 2^-10), each lane stepping until its own
//     step is below 2^-20 of z (at most 8 steps; a lane that has converged holds its z while
//     the others step), and sigma_n = a/(z sqrt(T)).
// The density is the exponential of elementary_functions.h, the slope S of the Mills ratio
// its table (normalised_black_lanes.h's pieces), multiplied in density_product's order (its
// plain products: there S, z nu and every partial product are normal and within
// [2^-240, 2^240], so that its factors of 1 change nothing and are left out).
//
// Domain of the vector path: price in [2^-500, 2^500], F and K zero or of magnitude in
// [2^-500, 2^500], T in [2^-400, 2^400], q not NaN (judged by the inputs' bits), and then
// tau in [2^-500, 2^500] and either the closed form or a in [2^-500, 2^500] with
// nu >= 2^-200 (z below 16.1, about 16 standard deviations from the money). There none of
// the scalar code's special cases, scalings, logarithm of nu or sentinels is taken, and
// sigma_n is a normal double far from overflow. Every other element is computed by the
// scalar export, and so is a lane whose iteration leaves what the lanes' pieces serve
// (z outside [2^-40, 27.5), |rho| >= 2^-10, where the scalar code takes log1p, or a
// Halley correction of 2^-10 or more, where it divides by 1 - c): from the guess, within
// 8.2e-9 of z, none of these is met, but the lane would stop rather than differ. Lanes
// off the path, or outside a branch, carry a harmless point (price = F = K = T = q = 1;
// nu = a = tau = 1 in the iteration) through the arithmetic, so that nothing they hold
// can raise a flag.
//
// Regions: the closed form, the iteration from the guess in u (nu >= 1) and from the guess
// in y (nu < 1), each run only where a lane of the vector needs it. The block is not put
// in the order of its regions: they share the costly part (the steps), and on the points
// of tavrix_greeks_bench the counting sort of array_on_lanes took a quarter (AVX-512) and
// a sixth (AVX2) more time than the mixed vectors did.
//
// Error: that of the scalar export (tavrix/tests/greeks/normal_reference.txt); the bits
// are checked against it by tavrix/tests/arrays.
#ifndef TAVRIX_IMPLIED_NORMAL_VOLATILITY_LANES_H
#define TAVRIX_IMPLIED_NORMAL_VOLATILITY_LANES_H

#include "generated/normal_guess_tables.h"
#include "normalised_black_lanes.h"

namespace tavrix {
namespace {

#define TAVRIX_INVERSION_LANES_INLINE inline __attribute__((always_inline))

// The polynomial of degree 5 of row k of a table of the guess (normal_guess_tables.h) at
// t = 2 (position - k) - 1, k the integer part of position or last where position
// reaches it. assumes 0 <= position < last + 1 < 2^31 (a position in (-1, 0) reads row 0).
template <typename L>
TAVRIX_INVERSION_LANES_INLINE real_of<L> guess_polynomial(const double (*coefficients)[normal_guess::degree + 1],
                                                         real_of<L> position, double last) {
  const mask_of<L> within = less<L>(position, splat<L>(last));
  const real_of<L> kept = select<L>(within, position, splat<L>(last));
  const typename L::integer k = L::truncate(kept);
  const real_of<L> shift = splat<L>(0x1.8p52);
  const real_of<L> k_real = from_bits<L>(bits_of<L>(shift) + k) - shift;  // k exactly
  const real_of<L> t = 2 * (position - k_real) - 1;
  const typename L::integer entry = k * (normal_guess::degree + 1);
  const double* base = &coefficients[0][0];
  const auto c = [&](int j) { return L::gather(base + j, entry); };
  return c(0) + t * (c(1) + t * (c(2) + t * (c(3) + t * (c(4) + t * c(5)))));
}

// small_z_guess: z from the pieces in u = 1/(nu + 1/2). assumes 1 <= nu < 2^26.
template <typename L>
TAVRIX_INVERSION_LANES_INLINE real_of<L> small_z_guess(real_of<L> nu) {
  using namespace normal_guess;
  const real_of<L> u = 1 / (nu + 0.5);
  return u * guess_polynomial<L>(small_coefficients, u * small_piece_scale, double{small_pieces - 1});
}

// large_z_guess within its tables: z from the pieces in y = sqrt(4 - 2 ln nu).
// assumes 2^-200 <= nu < 1 (then y < 17, far inside the tables).
template <typename L>
TAVRIX_INVERSION_LANES_INLINE real_of<L> large_z_guess(real_of<L> nu) {
  using namespace normal_guess;
  const real_of<L> y = sqrt_lanes<L>(4 - 2 * log_coarse_on_lanes<L>(nu));
  const real_of<L> position = (y - double{large_y_min}) * double{large_pieces_per_unit};
  // position < 216 on these lanes: no row is clamped, and the scalar code's tail is not reached.
  return guess_polynomial<L>(large_coefficients, position, double{large_pieces});
}

// What the scalar code has formed before its closed form or its iteration, on the lanes of
// the vector path (harmless values elsewhere): a = |F - K| = a_hi + a_lo, the time value
// tau = tau_hi + tau_lo, nu_hi = tau_hi/a_hi and sqrt(T); closed marks the closed form.
template <typename L>
struct lane_inversion_point {
  real_of<L> a_hi, a_lo, tau_hi, tau_lo, nu_hi, root_T;
  mask_of<L> closed, path;
};
template <typename L>
TAVRIX_INVERSION_LANES_INLINE lane_inversion_point<L> inversion_vector_path(real_of<L> price, real_of<L> F,
                                                                           real_of<L> K, real_of<L> T, real_of<L> q) {
  const real_of<L> zero = splat<L>(0.0), one = splat<L>(1.0);
  const auto moderate_or_zero = [&](real_of<L> v) {
    return bits_within<L>(magnitude<L>(v), 0x1p-500, 0x1p500) | is_zero<L>(v);
  };
  const mask_of<L> moderate = bits_within<L>(price, 0x1p-500, 0x1p500) & moderate_or_zero(F) & moderate_or_zero(K) &
                              bits_within<L>(T, 0x1p-400, 0x1p400) & not_nan<L>(q);
  if (!L::any(moderate)) return {one, zero, one, zero, one, one, moderate, moderate};  // the scalar code takes it whole
  const real_of<L> Pm = select<L>(moderate, price, one);
  const real_of<L> Fm = select<L>(moderate, F, one), Km = select<L>(moderate, K, one);
  const mask_of<L> call = less<L>(zero, select<L>(moderate, q, one));
  const lane_pair<L> difference = two_sum<L>(Fm, -Km);  // exact
  const mask_of<L> in_the_money = select_integer<L>(call, less<L>(zero, difference.hi), less<L>(difference.hi, zero));
  const real_of<L> a_hi = magnitude<L>(difference.hi);
  const real_of<L> a_lo = select<L>(less<L>(difference.hi, zero), -difference.lo, difference.lo);
  const lane_pair<L> excess = two_sum<L>(Pm, -a_hi);  // exact
  const lane_pair<L> rest = two_sum<L>(excess.hi, excess.lo - a_lo);
  const real_of<L> tau_hi = select<L>(in_the_money, rest.hi, Pm), tau_lo = select<L>(in_the_money, rest.lo, zero);
  // Comparisons of numbers formed from the kept inputs: finite, no flag.
  const mask_of<L> moderate_tau = less_equal<L>(splat<L>(0x1p-500), tau_hi) & less_equal<L>(tau_hi, splat<L>(0x1p500));
  const mask_of<L> moderate_a = less_equal<L>(splat<L>(0x1p-500), a_hi) & less_equal<L>(a_hi, splat<L>(0x1p500));
  const mask_of<L> closed =
      moderate_tau & (reinterpret_cast<mask_of<L>>(a_hi == zero) | less_equal<L>(a_hi, tau_hi / 0x1p26));
  const real_of<L> nu_hi = select<L>(moderate_tau, tau_hi, one) / select<L>(moderate_a, a_hi, one);
  const mask_of<L> iterate = moderate_tau & moderate_a & ~closed & less_equal<L>(splat<L>(0x1p-200), nu_hi);
  const mask_of<L> path = moderate & (closed | iterate);
  return {select<L>(path, a_hi, one),  select<L>(path, a_lo, zero),  select<L>(path, tau_hi, one),
          select<L>(path, tau_lo, zero), select<L>(path, nu_hi, one), sqrt_lanes<L>(select<L>(path, T, one)),
          closed & path,                 path};
}

// solve_for_z_from_ratio on the lanes of iterate, from their guess z: each lane steps until
// it converges; a lane that leaves what the lanes' pieces serve is marked in escaped (its z
// then means nothing). nu = nu_hi (1 + nu_relative_lo). assumes 2^-200 <= nu_hi < 2^26 on
// the lanes of iterate, nu_hi = 1 and nu_relative_lo = 0 on the others.
template <typename L>
struct lane_z {
  real_of<L> z;
  mask_of<L> escaped;
};
template <typename L>
TAVRIX_INVERSION_LANES_INLINE lane_z<L> z_from_ratio(real_of<L> z_guess, real_of<L> nu_hi, real_of<L> nu_relative_lo,
                                                     mask_of<L> iterate) {
  const real_of<L> zero = splat<L>(0.0), one = splat<L>(1.0);
  real_of<L> z = z_guess;
  mask_of<L> running = iterate, escaped = iterate & ~iterate;
  for (int step = 0; step < 8 && L::any(running); ++step) {
    const mask_of<L> outside = running & ~(less_equal<L>(splat<L>(0x1p-40), z) & less<L>(z, splat<L>(27.5)));
    escaped |= outside;
    running &= ~outside;
    const real_of<L> zr = select<L>(running, z, one);
    const real_of<L> S = mills_ratio_slope<L>(zr);
    // half_square(z, 0) (density_products.cpp), then density_product's plain products.
    const lane_pair<L> square = two_product<L>(zr, zr);
    const lane_pair<L> sum = two_sum<L>(square.hi, square.lo + 2 * (zr * zero));
    const real_of<L> E_hi = 0.5 * sum.hi, E_lo = 0.5 * sum.lo;
    const real_of<L> density = one_over_sqrt_two_pi * (exp_normal<L>(-E_hi) * (1 - E_lo));
    const real_of<L> ratio = (density * S) / (zr * nu_hi);
    const real_of<L> rho = (ratio - 1) - ratio * nu_relative_lo;
    const mask_of<L> wide_rho = running & ~less<L>(magnitude<L>(rho), splat<L>(0x1p-10));
    escaped |= wide_rho;
    running &= ~wide_rho;
    const real_of<L> rho_kept = select<L>(running, rho, zero);
    const real_of<L> r = rho_kept * (1 - rho_kept * (0.5 - rho_kept * (1.0 / 3)));
    // halley_step (implied_normal_volatility.cpp) where its correction is below 2^-10.
    const real_of<L> curvature = S * (2 + zr * zr) - 1;
    const real_of<L> correction = 0.5 * r * curvature;
    const mask_of<L> wide_correction = running & ~less<L>(magnitude<L>(correction), splat<L>(0x1p-10));
    escaped |= wide_correction;
    running &= ~wide_correction;
    const real_of<L> c = select<L>(running, correction, zero);
    real_of<L> dz = (select<L>(running, r, zero) * zr * S) * (1 + c * (1 + c));
    dz = select<L>(less<L>(3 * zr, dz), 3 * zr, dz);
    dz = select<L>(less<L>(dz, -0.75 * zr), -0.75 * zr, dz);
    const real_of<L> z_next = zr + dz;
    z = select<L>(running, z_next, z);
    running &= ~less_equal<L>(magnitude<L>(dz), 0x1p-20 * z_next);
  }
  return {z, escaped};
}

struct implied_normal_volatility_form {
  static constexpr double harmless[5] = {1.0, 1.0, 1.0, 1.0, 1.0};  // price, F, K, T, q
  template <typename L>
  using path_of = lane_inversion_point<L>;
  template <typename L>
  static TAVRIX_INVERSION_LANES_INLINE path_of<L> path(const double* const* in) {
    return inversion_vector_path<L>(L::load(in[0]), L::load(in[1]), L::load(in[2]), L::load(in[3]), L::load(in[4]));
  }
  // One branch for every lane of the path: the closed form and the two guesses differ in a
  // few operations beside the steps that the iteration shares, and putting a block in
  // their order (array_on_lanes) cost more than it saved (tavrix_greeks_bench).
  template <typename L>
  static TAVRIX_INVERSION_LANES_INLINE typename L::integer branch(const double* const*, path_of<L> p) {
    return select_integer<L>(p.path, splat_integer<L>(0), splat_integer<L>(branch_count - 1));
  }
  template <typename L>
  static TAVRIX_INVERSION_LANES_INLINE real_of<L> on_path(const double* const* in, path_of<L> p) {
    const real_of<L> zero = splat<L>(0.0), one = splat<L>(1.0);
    real_of<L> sigma = one;
    if (L::any(p.closed)) {
      const real_of<L> total = p.tau_hi + (p.tau_lo + 0.5 * p.a_hi);
      const real_of<L> numerator = total * sqrt_two_pi + total * sqrt_two_pi_lo;
      sigma = select<L>(p.closed, numerator / p.root_T, sigma);
    }
    const mask_of<L> iterate = p.path & ~p.closed;
    if (!L::any(iterate)) return sigma;
    const real_of<L> nu_hi = select<L>(iterate, p.nu_hi, one), a_hi = select<L>(iterate, p.a_hi, one);
    const real_of<L> a_lo = select<L>(iterate, p.a_lo, zero);
    const real_of<L> tau_hi = select<L>(iterate, p.tau_hi, one), tau_lo = select<L>(iterate, p.tau_lo, zero);
    // nu = (tau + tau_lo)/(a + a_lo) = nu_hi (1 + remainder/tau) to first order.
    const lane_pair<L> product = two_product<L>(nu_hi, a_hi);
    const real_of<L> remainder = (((tau_hi - product.hi) - product.lo) + tau_lo) - nu_hi * a_lo;
    const real_of<L> nu_relative_lo = remainder / tau_hi;
    const mask_of<L> from_u = iterate & less_equal<L>(one, nu_hi), from_y = iterate & ~from_u;
    real_of<L> z = one;
    if (L::any(from_u)) z = select<L>(from_u, small_z_guess<L>(select<L>(from_u, nu_hi, one)), z);
    if (L::any(from_y)) z = select<L>(from_y, large_z_guess<L>(select<L>(from_y, nu_hi, splat<L>(0.5))), z);
    const lane_z<L> solved = z_from_ratio<L>(z, nu_hi, nu_relative_lo, iterate);
    sigma = select<L>(iterate, a_hi / (select<L>(iterate & ~solved.escaped, solved.z, one) * p.root_T), sigma);
    if (L::any(solved.escaped)) {
      for (int i = 0; i < L::width; ++i)
        if (solved.escaped[i] != 0) sigma[i] = scalar(in, i);
    }
    return sigma;
  }
  static double scalar(const double* const* in, int i) {
    return ImpliedNormalVolatility(in[0][i], in[1][i], in[2][i], in[3][i], in[4][i]);
  }
};

#undef TAVRIX_INVERSION_LANES_INLINE

}  // namespace
}  // namespace tavrix

#endif
