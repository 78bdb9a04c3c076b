// SPDX-License-Identifier: MIT
// Finite differences of Black agree with each Greek where the difference is well
// conditioned: random F, K, sigma, T with |d1| <= 3 and s in [0.1, 1.5], fourth-order
// central differences (steps 1e-3 relative; truncation below 1e-9 of the Greek's
// natural scale, and only where the rounding of the prices differenced, estimated from
// their size, stays below 1e-8 of it), and agreement to 1e-7 of that scale, in both
// floating-point modes. The scales: Delta 1, Gamma phi0/(F s), Vega F sqrt(T) phi0,
// Vanna phi0/sigma, Volga F sqrt(T) phi0/sigma, Theta F sigma phi0/sqrt(T).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>

#include "accuracy_checks.h"
#include "tavrix.h"

namespace {

struct option {
  double F, K, sigma, T, q;
};

double price(const option& o) { return Black(o.F, o.K, o.sigma, o.T, o.q); }

// Fourth-order first derivative of v along a direction with step h.
template <class V>
double first_difference(V v, double h) {
  return (-v(2 * h) + 8 * v(h) - 8 * v(-h) + v(-2 * h)) / (12 * h);
}
template <class V>
double second_difference(V v, double h) {
  return (-v(2 * h) + 16 * v(h) - 30 * v(0) + 16 * v(-h) - v(-2 * h)) / (12 * h * h);
}

using FiniteDifferences = testing::TestWithParam<reference::float_mode>;

TEST_P(FiniteDifferences, AgreeWithEachGreek) {
  std::mt19937_64 generator(20261221);
  std::uniform_real_distribution<double> unit(0, 1);
  constexpr double phi0 = 0.3989422804014327;
  int checked = 0;
  for (int n = 0; n < 400; ++n) {
    option o;
    o.F = std::exp(4 * unit(generator) - 2);
    o.T = std::exp(4 * unit(generator) - 2);
    const double s = 0.1 + 1.4 * unit(generator);
    o.sigma = s / std::sqrt(o.T);
    const double d1 = 6 * unit(generator) - 3;
    o.K = o.F * std::exp(-(d1 - s / 2) * s);
    o.q = unit(generator) < 0.5 ? 1 : -1;
    const double hF = 1e-3 * o.F, hs = 1e-3 * o.sigma, hT = 1e-3 * o.T;
    const auto in_F = [&](double d) {
      option p = o;
      p.F += d;
      return price(p);
    };
    const auto in_sigma = [&](double d) {
      option p = o;
      p.sigma += d;
      return price(p);
    };
    const auto in_T = [&](double d) {
      option p = o;
      p.T += d;
      return price(p);
    };
    const auto delta_in_sigma = [&](double d) {
      option p = o;
      p.sigma += d;
      return first_difference(
          [&](double e) {
            option r = p;
            r.F += e;
            return price(r);
          },
          hF);
    };
    const double root_T = std::sqrt(o.T);
    // The differences' rounding error, from the size of the prices they difference.
    const double V = std::fabs(price(o)), u = 0x1p-52;
    struct comparison {
      const char* name;
      double greek, difference, scale, rounding;
    };
    double g[6];
    {
      reference::float_mode_scope scope(GetParam());
      g[0] = BlackDelta(o.F, o.K, o.sigma, o.T, o.q);
      g[1] = BlackGamma(o.F, o.K, o.sigma, o.T, o.q);
      g[2] = BlackVega(o.F, o.K, o.sigma, o.T, o.q);
      g[3] = BlackVanna(o.F, o.K, o.sigma, o.T, o.q);
      g[4] = BlackVolga(o.F, o.K, o.sigma, o.T, o.q);
      g[5] = BlackTheta(o.F, o.K, o.sigma, o.T, o.q);
    }
    const comparison comparisons[] = {
        {"BlackDelta", g[0], first_difference(in_F, hF), 1, 4 * u * V / hF},
        {"BlackGamma", g[1], second_difference(in_F, hF), phi0 / (o.F * s), 8 * u * V / (hF * hF)},
        {"BlackVega", g[2], first_difference(in_sigma, hs), o.F * root_T * phi0, 4 * u * V / hs},
        {"BlackVanna", g[3], first_difference(delta_in_sigma, hs), phi0 / o.sigma, 8 * u * V / (hF * hs)},
        {"BlackVolga", g[4], second_difference(in_sigma, hs), o.F * root_T * phi0 / o.sigma, 8 * u * V / (hs * hs)},
        {"BlackTheta", g[5], -first_difference(in_T, hT), o.F * o.sigma * phi0 / root_T, 4 * u * V / hT},
    };
    for (const comparison& c : comparisons) {
      if (c.rounding > 1e-8 * c.scale) continue;  // the difference is not well conditioned here
      ++checked;
      EXPECT_LE(std::fabs(c.greek - c.difference), 1e-7 * c.scale)
          << "[" << reference::float_mode_name(GetParam()) << "] " << c.name << "(" << std::hexfloat << o.F << ", "
          << o.K << ", " << o.sigma << ", " << o.T << ", " << o.q << ") = " << c.greek << ", finite difference "
          << c.difference << std::defaultfloat << ", scale " << c.scale;
    }
  }
  EXPECT_GT(checked, 1800);
}

std::string mode_name(const testing::TestParamInfo<reference::float_mode>& info) {
  return info.param == reference::float_mode::ieee ? "ieee" : "ftz_daz";
}

INSTANTIATE_TEST_SUITE_P(Modes, FiniteDifferences, testing::ValuesIn(reference::float_modes), mode_name);

}  // namespace
