// SPDX-License-Identifier: MIT
// Properties of the pricing library (pricing/tavrix.h) on random samples across
// its domain (|x| up to 700, normalised prices down to 2^-1021, s from 1e-300 up
// to where the price reaches its maximum, calls and puts), each test with FTZ/DAZ
// off and on. The samples come from a fixed seed, so a run is repeatable; every
// failure prints its inputs and outputs in %a with the error and the tolerance.
//
// eps = DBL_EPSILON = 2^-52; f = d ln b / d ln s, the accuracy factor, taken from
// the library's BlackAccuracyFactor (held to 1e-10 of the exact factor by the
// reference tests); e(f) = (4 + 2|f|) eps, the library's bound on the relative
// error of NormalisedBlack, where the price is at least 2^-1021.
//
// What is held, and with which tolerance:
//   - NormalisedBlack rises with s: b(s2) >= b(s1) (1 - e(f1) - e(f2)) for s1 < s2
//     (the exact b rises; each value may be off by its own bound), and stays in
//     [intrinsic (1 - 4.5 eps), maximum (1 + 4.5 eps)], the correctly rounded ends
//     of bounds_reference.txt widened by the library's 4 eps at the ends plus half
//     an ulp of their rounding (the error bound e(f) does not reach past the ends:
//     f vanishes as the price nears either of them).
//   - Put-call parity, call - put = e^(x/2) - e^(-x/2) = 2 sinh(x/2): within
//     e(f_call) call + e(f_put) put + 2 eps |2 sinh(x/2)| (glibc's sinh) + eps |call - put|
//     (the subtraction), with 2^-1021 in place of e(f) b for a price b below 2^-1021
//     (held only to [0, 2^-1021]); and put(x, s) = call(-x, s) within 2 e(f) of the larger.
//   - The sentinels of ImpliedBlackVolatility and tav_rix at and beyond the ends of
//     the range, on random forwards, strikes and expiries from 2^-1000 to 2^1000:
//     exactly 0 at an intrinsic value that is exact in double (F - K with K/2 <= F <= 2K,
//     or 0), exactly -DBL_MAX below it, exactly DBL_MAX at and above the maximum.
//     Normalised ends are computed here with glibc's exp and sinh, so "beyond" means
//     beyond by 4 eps (the library's 2 eps and ours).
//   - Recovery of the volatility from the library's own price, a round trip that
//     needs no high precision: the library's inversion is held to 2 (1 + 1/|f|) eps
//     of the exact inverse of the price it is given, and that price is off the exact
//     price of s by its own bound, which moves the exact inverse by (that error)/|f|
//     (first order). So, relative to the s or sigma that made the price:
//       tav_rix(NormalisedBlack(x, s), x, 3) vs s:
//         2 (1 + 1/|f|) eps + e(f)/|f| = 4 eps + 6 eps/|f|;
//       ImpliedBlackVolatility(Black(F, K, sigma, T), F, K, T) vs sigma: both calls also
//         round x = ln(F/K) (by dx = (1 + |x|) eps, 0 at F = K), sqrt(F K) and the price
//         (1.5 eps) and s = sigma sqrt(T) (ds = eps), which adds |g| dx + 1.5 eps + |f| ds to
//         the price's error and the same over |f| to the inversion's, g = d ln b / dx:
//         4 eps + 2 ds + (9 eps + 2 |g| dx)/|f|, where
//         |g|/|f| = (M(q d1) + M(q d2))/(2 s), M(d) = Phi(d)/phi(d) (Mills' ratio),
//         d1,2 = x/s +- s/2, q = +1 call, -1 put.
//     Both are first-order bounds; the second-order term is at most |m| u/2 of the first,
//     u the first-order change in ln s and |m| = |1 + h^2 - t^2 - f| < 5000 where the price
//     is a normal double (h = x/s, t = s/2): below 0.25% where the bound is at most 1e-6.
//     So the check is |result/s - 1| <= 1.05 bound wherever the bound is at most 1e-6, the
//     price is at least 2^-1020 and lies inside its range by more than the library's own
//     rounding of the ends; elsewhere (prices so near the intrinsic value or the maximum
//     that f < 1e-9 or so) the result must be a finite volatility >= 0, not a sentinel.
//     The bound per region: deep tails (f large) about 4-6 eps; at the money (f near 1)
//     about 10 eps (tav_rix) and 15 eps plus the ln(F/K) term (Black); in the middle
//     tens of eps; near the maximum and in the money it grows as 1/f.
#include <gtest/gtest.h>

#include <cfloat>
#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "accuracy_checks.h"
#include "round_trip_bounds.h"
#include "reference_text.h"
#include "tavrix.h"

namespace {

using reference::float_mode;

constexpr double eps = DBL_EPSILON;
constexpr double beta_min = 0x1p-1021;
constexpr double inf = HUGE_VAL;
// The round-trip bounds derived above (tavrix/tests/support/round_trip_bounds.h).
using test_support::round_trip_bound_limit;
using test_support::second_order_margin;
// Failures printed in full per test; the rest are counted.
constexpr int failures_shown = 12;

using test_support::format;

// Collects failures of one test, shows the first few in full and counts the rest.
struct failures {
  int count = 0;
  void add(const std::string& report) {
    if (count++ < failures_shown) ADD_FAILURE() << report;
  }
  ~failures() {
    if (count > failures_shown) ADD_FAILURE() << (count - failures_shown) << " more failures like the ones above";
  }
};

// Random numbers of a fixed seed.
struct sampler {
  std::mt19937_64 engine;
  explicit sampler(std::uint64_t seed) : engine(seed) {}
  double uniform(double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(engine); }
  double log_uniform(double lo, double hi) { return std::exp(uniform(std::log(lo), std::log(hi))); }
  // 2^u with u uniform in [lo, hi], times a mantissa in [1, 2).
  double binary_scale(double lo, double hi) { return std::ldexp(uniform(1, 2), static_cast<int>(std::floor(uniform(lo, hi)))); }
  bool coin() { return (engine() & 1) != 0; }
  double sign() { return coin() ? 1 : -1; }
};

// The library's operations under a floating-point mode. In a trapped mode the call is
// made untrapped first and once more trapped where its result is finite: an infinite
// result may raise what it likes.
template <class Call>
double under(float_mode mode, Call call) {
  double result;
  {
    reference::float_mode_scope scope(reference::untrapped(mode));
    result = call();
  }
  if (!reference::traps_exceptions(mode) || !std::isfinite(result)) return result;
  reference::float_mode_scope scope(mode);
  return call();
}
double normalised_black(float_mode mode, double x, double s, double q) {
  reference::name_call("NormalisedBlack", {x, s, q});
  return under(mode, [&] { return NormalisedBlack(x, s, q); });
}
double accuracy_factor(float_mode mode, double x, double s, double q) {
  reference::name_call("BlackAccuracyFactor", {x, s, q});
  return under(mode, [&] { return BlackAccuracyFactor(x, s, q); });
}
double black(float_mode mode, double F, double K, double sigma, double T, double q) {
  reference::name_call("Black", {F, K, sigma, T, q});
  return under(mode, [&] { return Black(F, K, sigma, T, q); });
}
double implied_black_volatility(float_mode mode, double price, double F, double K, double T, double q) {
  reference::name_call("ImpliedBlackVolatility", {price, F, K, T, q});
  return under(mode, [&] { return ImpliedBlackVolatility(price, F, K, T, q); });
}
double normalised_implied_volatility(float_mode mode, double beta, double x, int steps) {
  reference::name_call("tav_rix", {beta, x}, steps);
  return under(mode, [&] { return tav_rix(beta, x, steps); });
}

// The library's bound on the relative error of NormalisedBlack.
double pricing_bound(double f) { return (4 + 2 * std::fabs(f)) * eps; }

// The same as an absolute error of the price b; below 2^-1021 (where f may be
// infinite) b is only held to [0, 2^-1021].
double pricing_error(double b, double f) { return b < beta_min ? beta_min : pricing_bound(f) * b; }

const char* kind_name(double q) { return q > 0 ? "call" : "put"; }

using Property = testing::TestWithParam<float_mode>;

// ---------------------------------------------------------------------------
// NormalisedBlack rises with s and stays between the intrinsic value and the
// maximum, at the correctly rounded ends of bounds_reference.txt: a coarse ladder
// of s from 2^-1020 to 2^7 (factor 2), a fine one from 2^-40 to 2^7 (factor 2^(1/8)),
// both with random steps, and runs of consecutive doubles around random s.
TEST_P(Property, NormalisedBlackRisesWithTotalVolatilityBetweenItsEnds) {
  const float_mode mode = GetParam();
  failures fail;
  sampler random(0x5eed0001);
  for (const auto& ends : reference::read_bounds(reference::reference_directory())) {
    for (const double q : {1.0, -1.0}) {
      const double intrinsic = q > 0 ? ends.call_intrinsic : ends.put_intrinsic;
      const double maximum = q > 0 ? ends.exp_half_x : ends.exp_minus_half_x;
      const double lower = intrinsic * (1 - 4.5 * eps), upper = maximum * (1 + 4.5 * eps);
      std::vector<double> ladder;
      for (double s = std::ldexp(random.uniform(1, 2), -1020); s < 0x1p7; s *= random.uniform(1.5, 2.5)) ladder.push_back(s);
      for (double s = std::ldexp(random.uniform(1, 2), -40); s < 0x1p7; s *= random.uniform(1.03, 1.15)) ladder.push_back(s);
      for (int run = 0; run < 24; ++run) {
        double s = random.log_uniform(1e-300, 100);
        for (int k = 0; k < 16; ++k, s = std::nextafter(s, inf)) ladder.push_back(s);
      }
      std::sort(ladder.begin(), ladder.end());
      double previous_s = 0, previous_b = intrinsic, previous_bound = 4 * eps;
      for (const double s : ladder) {
        const double b = normalised_black(mode, ends.x, s, q);
        const double f = accuracy_factor(mode, ends.x, s, q);
        const std::string where = format("[%s] %s x=%a s=%a: NormalisedBlack=%a (f=%a)", reference::float_mode_name(mode),
                                         kind_name(q), ends.x, s, b, f);
        if (!(b >= lower && b <= upper))
          fail.add(where + format(", outside [intrinsic, maximum] = [%a, %a] widened by 4.5 eps", intrinsic, maximum));
        const double bound = pricing_bound(f);
        // Below 2^-1021 a price is only held to [0, 2^-1021], not to a relative bound.
        if (previous_b >= beta_min && !(b >= previous_b * (1 - previous_bound - bound)))
          fail.add(where + format(", below NormalisedBlack(s=%a)=%a by %.3e relative, tolerance %.3e", previous_s,
                                  previous_b, 1 - b / previous_b, previous_bound + bound));
        previous_s = s;
        previous_b = b;
        previous_bound = bound;
      }
    }
  }
}

// ---------------------------------------------------------------------------
// Random (x, s) of one region.
struct region {
  const char* name;
  double (*x)(sampler&);
  double (*s)(sampler&);
};

const region parity_regions[] = {
    {"money", [](sampler& r) { return r.coin() ? 0.0 : r.sign() * r.binary_scale(-1000, -1); },
     [](sampler& r) { return r.log_uniform(1e-300, 1); }},
    {"middle", [](sampler& r) { return r.uniform(-5, 5); }, [](sampler& r) { return r.log_uniform(1e-3, 10); }},
    {"wings", [](sampler& r) { return r.sign() * r.uniform(5, 700); }, [](sampler& r) { return r.log_uniform(1e-2, 100); }},
};

TEST_P(Property, PutCallParity) {
  const float_mode mode = GetParam();
  failures fail;
  sampler random(0x5eed0002);
  for (const region& g : parity_regions) {
    for (int i = 0; i < 4000; ++i) {
      const double x = g.x(random), s = g.s(random);
      const double call = normalised_black(mode, x, s, 1), put = normalised_black(mode, x, s, -1);
      const double mirrored_call = normalised_black(mode, -x, s, 1);
      const double f_call = accuracy_factor(mode, x, s, 1), f_put = accuracy_factor(mode, x, s, -1);
      const double difference = 2 * std::sinh(0.5 * x);
      const double parity_error = std::fabs((call - put) - difference);
      const double parity_tolerance = pricing_error(call, f_call) + pricing_error(put, f_put) +
                                      2 * eps * std::fabs(difference) + eps * std::fabs(call - put);
      const std::string where = format("[%s, %s] x=%a s=%a: call=%a put=%a (f %a, %a)", reference::float_mode_name(mode),
                                       g.name, x, s, call, put, f_call, f_put);
      if (!(parity_error <= parity_tolerance))
        fail.add(where + format(": call - put - 2 sinh(x/2) = %a, tolerance %a", (call - put) - difference, parity_tolerance));
      const double mirror_error = std::fabs(put - mirrored_call);
      const double mirror_tolerance = 2 * pricing_error(std::fmax(put, mirrored_call), f_put);
      if (!(mirror_error <= mirror_tolerance))
        fail.add(where + format(": call at -x = %a differs from the put by %a, tolerance %a", mirrored_call,
                                mirror_error, mirror_tolerance));
    }
  }
}

// ---------------------------------------------------------------------------
// The sentinels at and beyond the ends of the range.
TEST_P(Property, ImpliedBlackVolatilitySentinelsAtAndBeyondTheEnds) {
  const float_mode mode = GetParam();
  failures fail;
  sampler random(0x5eed0003);
  for (int i = 0; i < 6000; ++i) {
    // Normal numbers only: with DAZ a subnormal F, K or T reads as 0, which is invalid.
    const double F = random.binary_scale(-900, 900);
    // Half the strikes near F, where F - K is exact (Sterbenz), half within 2^+-50 of F
    // (so that F - K rounds below the maximum; see the regression test below).
    const bool exact_intrinsic = random.coin();
    const double K = exact_intrinsic ? F * random.uniform(0.5, 2) : F * random.binary_scale(-50, 50);
    const double T = random.binary_scale(-30, 30);
    const double q = random.sign();
    const double intrinsic = q > 0 ? (F > K ? F - K : 0) : (K > F ? K - F : 0);
    const double maximum = q > 0 ? F : K;
    struct probe {
      const char* what;
      double price, expected;
    };
    std::vector<probe> probes = {
        {"at the maximum", maximum, DBL_MAX},
        {"just above the maximum", std::nextafter(maximum, inf), DBL_MAX},
        {"above the maximum", std::fmax(std::nextafter(maximum, inf), maximum * (1 + random.binary_scale(-52, 8))), DBL_MAX},
        {"at +inf", inf, DBL_MAX},
        {"at DBL_MAX", DBL_MAX, DBL_MAX},
        {"at -inf", -inf, -DBL_MAX},
        {"below zero", -random.binary_scale(-1022, 1000), -DBL_MAX},
    };
    if (intrinsic == 0 || exact_intrinsic) {
      probes.push_back({"at the intrinsic value", intrinsic, 0});
      if (intrinsic > 0) probes.push_back({"just below the intrinsic value", std::nextafter(intrinsic, 0), -DBL_MAX});
    }
    if (intrinsic > 0)
      probes.push_back({"below the intrinsic value", intrinsic * (1 - 2 * eps) * (1 - random.binary_scale(-52, -1)), -DBL_MAX});
    for (const probe& p : probes) {
      const double result = implied_black_volatility(mode, p.price, F, K, T, q);
      if (result != p.expected)
        fail.add(format("[%s] %s price %s: ImpliedBlackVolatility(%a, %a, %a, %a, %+g) = %a, expected %a",
                        reference::float_mode_name(mode), kind_name(q), p.what, p.price, F, K, T, q, result, p.expected));
    }
  }
}

// Regression: where the strike is so far out of the money that F - K rounds to F
// (K < F 2^-53 for a call), a price equal to the maximum F is still above the exact
// intrinsic value F - K, so it is "at the maximum": DBL_MAX, not 0.
TEST_P(Property, ImpliedBlackVolatilityAtAMaximumThatTheIntrinsicValueRoundsTo) {
  const float_mode mode = GetParam();
  const struct {
    double price, F, K, T, q;
  } rows[] = {
      {1, 1, 0x1p-54, 1, 1},
      {1, 0x1p-54, 1, 1, -1},
      {0x1p+1000, 0x1p+1000, 0x1p+900, 0.25, 1},
      {0x1.69de3c7c2e65ep-584, 0x1.69de3c7c2e65ep-584, 0x1.a1b22e969fe0bp-641, 0x1.d6d9b29804159p-4, 1},
      {0x1.714b01cf46989p+876, 0x1.fa76c2688e688p+817, 0x1.714b01cf46989p+876, 0x1.4241c81974cf8p-13, -1},
  };
  for (const auto& r : rows) {
    const double result = implied_black_volatility(mode, r.price, r.F, r.K, r.T, r.q);
    EXPECT_EQ(result, DBL_MAX) << format("[%s] ImpliedBlackVolatility(%a, %a, %a, %a, %+g) = %a, expected DBL_MAX",
                                         reference::float_mode_name(mode), r.price, r.F, r.K, r.T, r.q, result);
  }
}

TEST_P(Property, TavRixSentinelsBeyondTheEnds) {
  const float_mode mode = GetParam();
  failures fail;
  sampler random(0x5eed0004);
  const int step_counts[] = {-3, 0, 1, 3, 64, 1000};
  for (int i = 0; i < 6000; ++i) {
    const double x = random.coin() ? random.uniform(-700, 700) : random.sign() * random.binary_scale(-1000, 6);
    const int steps = step_counts[i % 6];
    const double maximum = std::exp(0.5 * x);
    const double intrinsic = x > 0 ? 2 * std::sinh(0.5 * x) : 0;
    struct probe {
      const char* what;
      double beta, expected;
    };
    std::vector<probe> probes = {
        {"above the maximum", maximum * (1 + 4 * eps) * (1 + random.binary_scale(-52, 8)), DBL_MAX},
        {"at +inf", inf, DBL_MAX},
        {"at -inf", -inf, -DBL_MAX},
        {"below zero", -random.binary_scale(-1022, 1000), -DBL_MAX},
    };
    if (x > 0) {
      probes.push_back({"below the intrinsic value", intrinsic * (1 - 4 * eps) * (1 - random.binary_scale(-52, -1)), -DBL_MAX});
      probes.push_back({"zero, below the intrinsic value", 0, -DBL_MAX});
    } else {
      probes.push_back({"zero, at the intrinsic value", 0, 0});
    }
    for (const probe& p : probes) {
      const double result = normalised_implied_volatility(mode, p.beta, x, steps);
      if (result != p.expected)
        fail.add(format("[%s] beta %s: tav_rix(%a, %a, %d) = %a, expected %a", reference::float_mode_name(mode), p.what,
                        p.beta, x, steps, result, p.expected));
    }
  }
}

// ---------------------------------------------------------------------------
// Recovery of the volatility. A sample is a call-equivalent log-moneyness x_c and
// an s, found by inverting a target price of the region (so that the samples
// spread evenly in the price where that matters); a put at x = -x_c has the same
// price as the call at x_c.
struct recovery_region {
  const char* name;
  // The log-moneyness of the call and the target normalised call price.
  void (*target)(sampler&, double& x, double& beta);
};

const recovery_region recovery_regions[] = {
    {"deep_tail",
     [](sampler& r, double& x, double& beta) {
       x = -r.uniform(0, 700);
       const double top = std::fmin(-20, 0.5 * x / std::log(2.0) - 2);
       beta = std::exp2(r.uniform(-1020, top));
     }},
    {"money",
     [](sampler& r, double& x, double& beta) {
       x = r.coin() ? 0.0 : -r.binary_scale(-1000, -20);
       beta = r.log_uniform(1e-299, 1e-2) * std::exp(0.5 * x);
     }},
    {"middle",
     [](sampler& r, double& x, double& beta) {
       x = r.uniform(-5, 5);
       const double intrinsic = x > 0 ? 2 * std::sinh(0.5 * x) : 0, maximum = std::exp(0.5 * x);
       beta = intrinsic + (maximum - intrinsic) * r.uniform(0.02, 0.98);
     }},
    {"near_max",
     [](sampler& r, double& x, double& beta) {
       x = r.uniform(-700, 16);
       // Below the maximum by 2^-4 to 2^-46 of it, and by at most half the room
       // (maximum - intrinsic)/maximum = e^-x above the intrinsic value in the money.
       const double room = std::fmin(0x1p-4, x > 0 ? 0.5 * std::exp(-x) : 1.0);
       beta = std::exp(0.5 * x) * (1 - room * std::exp2(-r.uniform(0, 46 + std::log2(room))));
     }},
    {"in_the_money",
     [](sampler& r, double& x, double& beta) {
       x = r.uniform(1e-3, 30);
       const double intrinsic = 2 * std::sinh(0.5 * x);
       beta = intrinsic + std::fmin(intrinsic * std::exp2(-r.uniform(0, 40)), 0.5 * std::exp(-0.5 * x));
     }},
};

struct recovery_sample {
  double x_call, s;
};

// Samples of a region; a target that the library does not invert is a failure.
std::vector<recovery_sample> recovery_samples(const recovery_region& g, std::uint64_t seed, failures& fail) {
  sampler random(seed);
  std::vector<recovery_sample> samples;
  for (int i = 0; i < 3000; ++i) {
    double x = 0, beta = 0;
    g.target(random, x, beta);
    const double s = tav_rix(beta, x, reference::tav_rix_steps);
    if (!(s > 0 && s < DBL_MAX)) {
      fail.add(format("[%s] tav_rix(%a, %a, %d) = %a for a price strictly inside its range", g.name, beta, x,
                      reference::tav_rix_steps, s));
      continue;
    }
    samples.push_back({x, s});
  }
  return samples;
}

// The worst error of a region in units of its bound, for the log.
struct worst_case {
  double units = 0;
  std::string where;
  int checked = 0;
  void note(double error, double bound, const std::string& report) {
    ++checked;
    if (error / bound > units) {
      units = error / bound;
      where = report;
    }
  }
};

// The initial guess alone (tav_rix with N = 0) comes from the interpolated tables of
// tavrix/generated/guess_tables.h wherever they reach: compared here with the converged inverse
// of the same price, region by region, from the money to far out of it and from the
// smallest prices up to a millionth below the maximum. The tolerances are the
// tables' measured worst errors with a margin.
struct guess_region {
  const char* name;
  double s_c_min, s_c_max;  // sampled log-uniformly, s_c = sqrt(2|x|)
  bool above_half;          // prices above or below half the maximum
  double tolerance;
};

const guess_region guess_regions[] = {
    {"above half the maximum", 1e-150, 60, true, 2e-5},
    {"below half the maximum, s_c >= 1/2", 0.5, 60, false, 5e-5},
    {"below half the maximum, 1e-3 <= s_c < 1/2", 1e-3, 0.5, false, 6e-5},
    {"below half the maximum, s_c < 1e-3", 1e-150, 1e-3, false, 3e-6},
};

TEST_P(Property, TavRixInitialGuessFromTheTables) {
  const float_mode mode = GetParam();
  failures fail;
  sampler random(0x5eed0300);
  for (const guess_region& g : guess_regions) {
    double worst = 0;
    int checked = 0;
    for (int i = 0; i < 20000; ++i) {
      const double s_c = random.log_uniform(g.s_c_min, g.s_c_max);
      const double x = -0.5 * s_c * s_c;
      const double maximum = std::exp(0.5 * x);
      // Above half the maximum s > s_c; below it log-uniform over the prices' range.
      const double s = g.above_half ? s_c + random.log_uniform(1e-3, 80) : random.log_uniform(1e-3 * s_c * s_c, 3 + s_c);
      const double b = normalised_black(mode, x, s, 1);
      const bool inside = g.above_half ? (b > 0.5 * maximum && b < (1 - 1e-6) * maximum)
                                       : (b >= 0x1p-1000 && b <= 0.5 * maximum);
      if (!inside) continue;
      const double guess = normalised_implied_volatility(mode, b, x, 0);
      const double converged = normalised_implied_volatility(mode, b, x, 10);
      const double error = std::fabs(guess / converged - 1);
      ++checked;
      worst = std::fmax(worst, error);
      if (!(error <= g.tolerance))
        fail.add(format("[%s, %s] x=%a s=%a: NormalisedBlack=%a, tav_rix(.., 0)=%a, tav_rix(.., 10)=%a, error %.3e, "
                        "tolerance %.3e",
                        reference::float_mode_name(mode), g.name, x, s, b, guess, converged, error, g.tolerance));
    }
    std::printf("initial guess, %s, %s: %d checked, worst %.3e\n", reference::float_mode_name(mode), g.name, checked,
                worst);
    EXPECT_GT(checked, 1000) << g.name;
  }
}

TEST_P(Property, TavRixRecoversTheTotalVolatility) {
  const float_mode mode = GetParam();
  failures fail;
  std::uint64_t seed = 0x5eed0100;
  for (const recovery_region& g : recovery_regions) {
    worst_case worst;
    sampler random(seed + 7);
    for (const recovery_sample& sample : recovery_samples(g, seed++, fail)) {
      const double q = random.sign();
      const double x = q > 0 ? sample.x_call : -sample.x_call, s = sample.s;
      const double b = normalised_black(mode, x, s, q);
      const double f = accuracy_factor(mode, x, s, q);
      const double intrinsic = sample.x_call > 0 ? 2 * std::sinh(0.5 * sample.x_call) : 0;
      const double maximum = std::exp(0.5 * sample.x_call);
      // The library's ends may be 2 eps off, ours 2 eps: nearer than that, a sentinel may be right.
      if (!(b >= 2 * beta_min && b > intrinsic * (1 + 8 * eps) && b < maximum * (1 - 8 * eps))) continue;
      const double result = normalised_implied_volatility(mode, b, sample.x_call, reference::tav_rix_steps);
      const double bound = test_support::tav_rix_round_trip_bound(f);
      const std::string where = format("[%s, %s] %s x=%a s=%a: NormalisedBlack=%a (f=%a), tav_rix(.., %a, %d)=%a",
                                       reference::float_mode_name(mode), g.name, kind_name(q), x, s, b, f,
                                       sample.x_call, reference::tav_rix_steps, result);
      if (!(bound <= round_trip_bound_limit)) {
        if (!(result >= 0 && result < DBL_MAX)) fail.add(where + ": expected a finite volatility >= 0");
        continue;
      }
      const double error = std::fabs(result / s - 1);
      const std::string report = where + format(", error %.3e, tolerance %.3e", error, second_order_margin * bound);
      if (!(error <= second_order_margin * bound)) fail.add(report);
      worst.note(error, bound, report);
    }
    std::printf("tav_rix round trip, %s, %s: %d checked, worst %.3f of the bound at %s\n",
                reference::float_mode_name(mode), g.name, worst.checked, worst.units, worst.where.c_str());
    EXPECT_GT(worst.checked, 0) << g.name << ": no sample inside the checked part of the range";
  }
}

TEST_P(Property, ImpliedBlackVolatilityRecoversSigma) {
  const float_mode mode = GetParam();
  failures fail;
  std::uint64_t seed = 0x5eed0200;
  for (const recovery_region& g : recovery_regions) {
    worst_case worst;
    sampler random(seed + 7);
    for (const recovery_sample& sample : recovery_samples(g, seed++, fail)) {
      const double q = random.sign();
      const double x_q = q > 0 ? sample.x_call : -sample.x_call;
      // F/K = e^x_q up to rounding, sqrt(F K) anywhere from 2^-30 to 2^30.
      const double scale = random.binary_scale(-30, 30);
      const double F = scale * std::exp(0.5 * x_q), K = scale * std::exp(-0.5 * x_q);
      const double T = random.coin() ? 1.0 : random.binary_scale(-20, 20);
      const double sigma = sample.s / std::sqrt(T);
      const double x = std::log(F / K), s = sigma * std::sqrt(T);
      const double price = black(mode, F, K, sigma, T, q);
      const double f = accuracy_factor(mode, x, s, q);
      const double intrinsic = q > 0 ? (F > K ? F - K : 0) : (K > F ? K - F : 0);
      const double maximum = q > 0 ? F : K;
      // How far the library's own ends may be off: its rounding of x moves the
      // intrinsic value by |g| (1 + |x|) eps relative, g = coth(x/2)/2, and the maximum
      // by (1 + |x|) eps/2; 8 eps more for its and our rounding of the rest.
      const double dx = test_support::log_moneyness_rounding(F, K, x);
      const double lower_margin = test_support::intrinsic_margin(x, dx);
      const double upper_margin = test_support::maximum_margin(dx);
      const double normalised = price / (std::sqrt(F) * std::sqrt(K));
      if (!(price >= DBL_MIN && normalised >= 2 * beta_min && price > intrinsic * (1 + lower_margin) &&
            price < maximum * (1 - upper_margin)))
        continue;
      const double result = implied_black_volatility(mode, price, F, K, T, q);
      const double bound =
          test_support::implied_black_volatility_round_trip_bound(f, test_support::g_over_f(x, s, q), dx);
      const std::string where =
          format("[%s, %s] Black(%a, %a, %a, %a, %+g)=%a (x=%a, s=%a, f=%a), ImpliedBlackVolatility=%a",
                 reference::float_mode_name(mode), g.name, F, K, sigma, T, q, price, x, s, f, result);
      if (!(bound <= round_trip_bound_limit)) {
        if (!(result >= 0 && result < DBL_MAX)) fail.add(where + ": expected a finite volatility >= 0");
        continue;
      }
      const double error = std::fabs(result / sigma - 1);
      const std::string report = where + format(", error %.3e, tolerance %.3e", error, second_order_margin * bound);
      if (!(error <= second_order_margin * bound)) fail.add(report);
      worst.note(error, bound, report);
    }
    std::printf("ImpliedBlackVolatility round trip, %s, %s: %d checked, worst %.3f of the bound at %s\n",
                reference::float_mode_name(mode), g.name, worst.checked, worst.units, worst.where.c_str());
    EXPECT_GT(worst.checked, 0) << g.name << ": no sample inside the checked part of the range";
  }
}

// ---------------------------------------------------------------------------
// Regressions: inputs on which the fuzz targets (fuzz/library_fuzzer.cpp) found a
// result outside the documented set, each with what must hold there.
struct finding {
  const char* what;
  double (*call)(float_mode mode, const double* a);
  double arguments[5];
  double lower, upper;  // the result must lie in [lower, upper]; NaN bounds: must not be NaN
  bool nan_with_daz;    // a subnormal F or K reads as 0 with DAZ, which gives NaN
};

double call_normalised_black(float_mode m, const double* a) { return normalised_black(m, a[0], a[1], a[2]); }
double call_black(float_mode m, const double* a) { return black(m, a[0], a[1], a[2], a[3], a[4]); }
double call_accuracy_factor(float_mode m, const double* a) { return accuracy_factor(m, a[0], a[1], a[2]); }
double call_tav_rix(float_mode m, const double* a) {
  return normalised_implied_volatility(m, a[0], a[1], static_cast<int>(a[2]));
}

void check_findings(const finding* rows, std::size_t count, float_mode mode) {
  for (std::size_t i = 0; i < count; ++i) {
    const finding& r = rows[i];
    // Trapped only where the result is finite (the calls see to it): an infinite one, or
    // NaN for a subnormal F or K that DAZ reads as 0, may raise what it likes.
    const double result = r.call(mode, r.arguments);
    const bool ok = reference::flushes_to_zero(mode) && r.nan_with_daz ? std::isnan(result)
                    : std::isnan(r.lower)                               ? !std::isnan(result)
                                                                        : (result >= r.lower && result <= r.upper);
    EXPECT_TRUE(ok) << format("[%s] %s: (%a, %a, %a, %a, %a) gives %a, expected [%a, %a]",
                              reference::float_mode_name(mode), r.what, r.arguments[0], r.arguments[1],
                              r.arguments[2], r.arguments[3], r.arguments[4], result, r.lower, r.upper);
  }
}

const double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double denorm = 0x1p-1074;

// Found and fixed: in the money where e^(|x|/2) overflows (NaN or +inf instead of
// the price), a subnormal forward or strike (off the range by up to 1e-11), an
// accuracy factor of NaN at subnormal arguments, tav_rix returning 0 for a beta
// below an infinite intrinsic value.
TEST_P(Property, FuzzFindingsStayFixed) {
  const finding rows[] = {
      {"NormalisedBlack, call, e^(x/2) overflows", call_normalised_black, {0x1.63p+10, 1, 1}, inf, inf, false},
      {"NormalisedBlack, put, e^(-x/2) overflows", call_normalised_black, {-0x1.63p+10, 1, -1}, inf, inf, false},
      {"NormalisedBlack, intrinsic value overflows", call_normalised_black, {0x1.63p+10, 0, 1}, inf, inf, false},
      {"NormalisedBlack, x = 2^337", call_normalised_black, {0x1p+337, 0x1p-15, 1}, inf, inf, false},
      // Near the maximum the price is within 1e-13 of it (the exact distance is far smaller).
      {"Black, F/K beyond e^1420, call", call_black, {DBL_MAX, denorm, 0.2, 1, 1}, DBL_MAX * (1 - 1e-13), DBL_MAX, true},
      {"Black, F/K below e^-1420, put", call_black, {denorm, DBL_MAX, 0.2, 1, -1}, DBL_MAX * (1 - 1e-13), DBL_MAX, true},
      {"Black, F/K below e^-1420, put near its maximum", call_black,
       {0x0.0000000005559p-1022, 0x1.7e43c880075p+996, 0x1.999999999999ap-3, 0x1.2a05f2p+33, -1},
       0x1.7e43c880075p+996 * (1 - 1e-13), 0x1.7e43c880075p+996, true},
      // The intrinsic value to Black's bound at zero volatility, (5.5 + (1 + |x|)/2) eps
      // with |x| about 42 and 34 here: 6e-15.
      {"Black, subnormal strike, zero volatility: F - K", call_black,
       {0x1p-1008, 0x0.0000000000032p-1022, 0, 0x1.8p-1014, 1}, 0x1p-1008 * (1 - 6e-15), 0x1p-1008, true},
      {"Black, subnormal forward, zero expiry: K - F", call_black,
       {0x0.0000000000055p-1022, 0x1p-1019, 0x0.000000049p-1022, 0, -1}, 0x1p-1019 * (1 - 6e-15), 0x1p-1019, true},
      // With FTZ the intrinsic value K - F or F - K (below DBL_MIN here) flushed to zero where
      // the price is a normal double: 6% and 3e-10 of it missing.
      {"Black, put, K - F below DBL_MIN", call_black, {0x1.e45p-1020, 0x1.f2ep-1020, 0x1.029p+0, 0x1.00e674f3cf5d4p+1, 0},
       0x1.09bd7b3b2e8bcp-1020 * (1 - 1e-13), 0x1.09bd7b3b2e8bcp-1020 * (1 + 1e-13), false},
      {"Black, call, F - K below DBL_MIN", call_black,
       {0x1.10101010a8b14p-1007, 0x1.1010101010101p-1007, 0x1.0010101010101p+0, 0x1.fff0001p+0, 1},
       0x1.1b42e16743413p-1008 * (1 - 1e-13), 0x1.1b42e16743413p-1008 * (1 + 1e-13), false},
      {"BlackAccuracyFactor at subnormal x, s and q", call_accuracy_factor, {denorm, denorm, denorm}, 0, inf, false},
      {"tav_rix, beta below an infinite intrinsic value", call_tav_rix,
       {0x1.7656565a0c000p+601, 0x1.d00005dc10300p+470, 192}, -DBL_MAX, -DBL_MAX, false},
      {"tav_rix, x = 1500", call_tav_rix, {1, 1500, 3}, -DBL_MAX, -DBL_MAX, false},
  };
  check_findings(rows, sizeof rows / sizeof rows[0], GetParam());
}

// Found and fixed: the inversion where x and s are close to DBL_MIN in the money
// (errors from 3e-5 to 30% where the bound is 7e-15), and the inversion of a price
// 4e-14 below its maximum at x = -1380, beyond the accuracy domain but inside its
// range, whose result priced back nowhere near the price.
TEST_P(Property, FuzzFindingsOfTheInversionStayFixed) {
  const float_mode mode = GetParam();
  failures fail;
  const double tiny_round_trips[][2] = {
      {0x1.ffp-1020, 0x1.ff0e43c880075p-1020}, {0x1.600000099p-1018, 0x1.db46450e270a3p-1020},
      {0x1.fe62e4224fa38p-1020, 0x1p-1019}, {0x1.ff3333333ffffp-1020, 0x1.ffp-1020}};
  for (const auto& xs : tiny_round_trips) {
    const double x = xs[0], s = xs[1];
    const double b = normalised_black(mode, x, s, 1), f = accuracy_factor(mode, x, s, 1);
    // With FTZ the time value (below DBL_MIN here) flushes: the price is the intrinsic value.
    if (!(b > 2 * std::sinh(0.5 * x) * (1 + 8 * eps))) continue;
    const double r = normalised_implied_volatility(mode, b, x, reference::tav_rix_steps);
    const double bound = second_order_margin * test_support::tav_rix_round_trip_bound(f);
    if (!(std::fabs(r / s - 1) <= bound))
      fail.add(format("[%s] tav_rix(NormalisedBlack(%a, %a, 1) = %a, %a, 3) = %a: error %.3e, tolerance %.3e",
                      reference::float_mode_name(mode), x, s, b, x, r, r / s - 1, bound));
  }
  const double F = 0x1.56e1fc2f8f359p-997, K = 0x1.7e43c88009c75p+996, T = 0x1.2a05f20000000p+33;
  // 4e-14 below the maximum F: the exact inverse is about 8.6e-4.
  const double price = 0x1.56e1fc2f8f293p-997;
  const double r = implied_black_volatility(mode, price, F, K, T, 1);
  const double again = black(mode, F, K, r, T, 1);
  if (!(std::fabs(again / price - 1) <= 1e-6))
    fail.add(format("[%s] ImpliedBlackVolatility(%a, %a, %a, %a, +1) = %a, which prices at %a",
                    reference::float_mode_name(mode), price, F, K, T, r, again));
}

double call_implied_black_volatility(float_mode m, const double* a) {
  return implied_black_volatility(m, a[0], a[1], a[2], a[3], a[4]);
}

// Found by the fuzz targets at the edges of the domain: with FTZ/DAZ on,
// BlackAccuracyFactor far out of the money where the price underflows (it was NaN
// there, +inf without), and NormalisedBlack at the edge of the series region
// (t z a rounding above 3, which tripped the series' precondition in builds with
// assertions, the benchmark's |x| = 6 grid among them).
TEST_P(Property, FuzzFindingsAtTheEdges) {
  const finding rows[] = {
      {"BlackAccuracyFactor far out of the money", call_accuracy_factor, {-700, 1e-305, 1}, 0, inf, false},
      {"BlackAccuracyFactor far out of the money", call_accuracy_factor, {-0x1p+4, 0x1.f00003ff8f7ffp-1020, 1}, 0,
       inf, false},
      {"BlackAccuracyFactor far out of the money, put", call_accuracy_factor, {0x1.6p+4, 0x1.ff000000005p-1020, -1},
       0, inf, false},
      {"BlackAccuracyFactor at x = -4.6e307", call_accuracy_factor, {-0x1.054ff43ff8b95p+1022, 0x1.000003fa00744p+0, 1},
       0, inf, false},
      {"ImpliedBlackVolatility inside the range at x near -1400: a volatility, or with FTZ the maximum's sentinel",
       call_implied_black_volatility, {0x1.000000000001fp-1007, 0x1.000003d3df359p-1007, 0x1p+1009, 0x1.8967f00f8p-998, 1},
       0, DBL_MAX, false},
      // With FTZ K - F below DBL_MIN flushed to zero in the inverse of a normal price: 2% off.
      {"ImpliedBlackVolatility, put, K - F below DBL_MIN", call_implied_black_volatility,
       {0x1.4655863c47cccp-1021, 0x1.fdp-1020, 0x1.ff8000068p-1020, 0x1.0000000000001p+0, 0}, 0x1.a2ap-1 * (1 - 1e-12),
       0x1.a2ap-1 * (1 + 1e-12), false},
      // With FTZ the low part of F - K (below DBL_MIN) flushed to zero in the sentinels' comparison:
      // a price 1e-16 above the exact intrinsic value, equal to F - K rounded, gave the intrinsic's 0
      // (exact inverse 0x1.c1cfb7714addbp-4, mpmath; found by tavrix_bound_scan).
      {"ImpliedBlackVolatility, call, a hair above an intrinsic value whose low part is subnormal",
       call_implied_black_volatility, {0x1.1b3533674489cp-989, 0x1.efe36aff32743p-989, 0x1.a95c6f2fdbd4fp-990, 1, 1},
       0x1.c1cfb7714addbp-4 * (1 - 1e-12), 0x1.c1cfb7714addbp-4 * (1 + 1e-12), false},
      {"NormalisedBlack at the edge of the series region", call_normalised_black,
       {-6, 0x1.7c3b311fd429dp-3, 1}, 0, 1, false},
  };
  check_findings(rows, sizeof rows / sizeof rows[0], GetParam());
}

double call_attainable_accuracy(float_mode m, const double* a) {
  reference::name_call("ImpliedVolatilityAttainableAccuracy", {a[0], a[1], a[2]});
  return under(m, [&] { return ImpliedVolatilityAttainableAccuracy(a[0], a[1], a[2]); });
}

// Valid inputs with finite results on which the library raised invalid or overflow
// (the trapped modes fail on them): the solver comparing a price it had not formed
// (NaN, no maximum needed) with DBL_MIN, 1/beta for a subnormal beta, z^2, x/s,
// sigma sqrt(T), s - x and F/K beyond DBL_MAX, 0 * inf at T = 0, 1/f for a subnormal f, an
// overflowing f, and ln 0 and 0 * inf where the distance below the maximum flushed to zero
// above s_c.
TEST_P(Property, ValidInputsThatRaisedExceptions) {
  const float_mode mode = GetParam();
  // The put of sigma = 0.8126932578220466 at F = 100, K = 60.463291434786882, T = 6.5991530705618935.
  const double put[] = {100, 60.463291434786882, 0.8126932578220466, 6.5991530705618935, -1};
  const double put_price = call_black(reference::untrapped(mode), put);
  const finding rows[] = {
      {"ImpliedBlackVolatility of a put, sigma = 0.81", call_implied_black_volatility,
       {put_price, put[0], put[1], put[3], -1}, 0.8126932578220466 * (1 - 1e-12), 0.8126932578220466 * (1 + 1e-12),
       false},
      {"ImpliedBlackVolatility at the money above half the maximum", call_implied_black_volatility,
       {0x1.190b92d5d1f9ap-1, 1, 1, 1, 1}, 0, DBL_MAX, false},
      {"ImpliedBlackVolatility of a subnormal price", call_implied_black_volatility,
       {0x0.0000003dc2ce6p-1022, 100, 0x1.8892628878689p+7, 0x1.a71c3b90e3f1bp-9, 1}, 0, DBL_MAX, false},
      // x = -1397, 2^-14 below the maximum F = 2^-1008, so 2^-1022 below it normalised: with
      // FTZ the iterates' distances below the maximum flushed to zero (and the result was off
      // by 2^6). The exact inverse (mpmath) is 0x1.c4476a93866c6p+131.
      {"ImpliedBlackVolatility above half the maximum, 2^-1022 below it normalised", call_implied_black_volatility,
       {0x1.fff7ffffff731p-1009, 0x1.fffffffffffffp-1009, 0x1.fffff0000003p+1007, 0x1.030303030303p-252,
        0x1.834353132ff3p-204},
       0x1.c4476a93866c6p+131 * (1 - 1e-12), 0x1.c4476a93866c6p+131 * (1 + 1e-12), false},
      {"tav_rix of a subnormal beta, N = 0", call_tav_rix, {0x0.0000000070da2p-1022, -0x1.594b3c3b3fe39p-1, 0}, 0,
       DBL_MAX, false},
      {"NormalisedBlack, z = 2^577", call_normalised_black, {-0x1.a0c0a9c944e2ep-41, 0x1.042444aeeb377p-618, 1}, 0, 0,
       false},
      {"NormalisedBlack in the money, z = 2^992", call_normalised_black, {0x1.5798ee2308c3ap-27, 0x1.b8b538cbb7532p-1020, 1},
       0, 1, false},
      {"Black, sigma = DBL_MAX", call_black, {0x1.56e1fc2f8f359p-997, 0x1.7e43c88009c75p+996, DBL_MAX, 0x1.2a05f2p+33, 1},
       0x1.56e1fc2f8f359p-997, 0x1.56e1fc2f8f359p-997, false},
      {"Black, infinite sigma at T = 0", call_black, {1, 3, inf, 0, -1}, 2, 2, false},
      {"BlackAccuracyFactor, x = s = DBL_MAX", call_accuracy_factor, {DBL_MAX, DBL_MAX, 1}, 0, 0, false},
      // (With FTZ the factor flushes to 0: +inf.)
      {"ImpliedVolatilityAttainableAccuracy, subnormal factor", call_attainable_accuracy,
       {-0x1.1ep+9, 0x1.4p+4, -0x1.04034p+1009}, 0x1p1000, inf, false},
      // The factor overflows (z = 2^512), its reciprocal vanishes beside eps.
      {"ImpliedVolatilityAttainableAccuracy, factor beyond DBL_MAX", call_attainable_accuracy,
       {-0x1.f5f5f5f5f5f5fp+1014, 0x1.f5f000000fcffp+502, 0x1.0005f265f5f5fp+497}, DBL_EPSILON, DBL_EPSILON, false},
  };
  check_findings(rows, sizeof rows / sizeof rows[0], mode);
}

std::string mode_name(const testing::TestParamInfo<float_mode>& info) {
  return reference::float_mode_label(info.param);
}

INSTANTIATE_TEST_SUITE_P(Modes, Property, testing::ValuesIn(reference::float_modes), mode_name);
// Once more with invalid, divide-by-zero and overflow trapped: no call with valid input
// and a finite result raises one.
INSTANTIATE_TEST_SUITE_P(Trapped, Property, testing::ValuesIn(reference::trapped_float_modes), mode_name);

}  // namespace
