// SPDX-License-Identifier: MIT
// ImpliedNormalVolatility recovers sigma_n from the library's own Bachelier price on
// random samples over the whole range: forwards and strikes of either sign from 1e-300
// to 1e300 in magnitude, F = K among them, |F - K| up to 1e300, d = (F - K)/s up to 38
// in magnitude, calls and puts, with FTZ/DAZ off and on. With kappa = price/(sigma_n
// BachelierVega) (= price/(s phi(d)), the attainable accuracy's factor), the error is
// held to 4 (1 + kappa) eps for the inversion plus kappa (2 + 1.5/kappa + (|F| + |K|)/price)
// eps for the price's own rounding (its bound (2 + condition number) eps, the condition
// number at most 1.5/kappa + (|F| + |K|)/price), where that total is at most 1e-6 and
// the time value a normal double.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <random>

#include "accuracy_checks.h"
#include "tavrix.h"

namespace {

using RoundTrip = testing::TestWithParam<reference::float_mode>;

TEST_P(RoundTrip, ImpliedNormalVolatilityOfBachelier) {
  std::mt19937_64 generator(20261221);
  std::uniform_real_distribution<double> unit(0, 1);
  constexpr double eps = DBL_EPSILON;
  int checked = 0;
  for (int n = 0; n < 20000; ++n) {
    const double level = std::exp2(1990 * unit(generator) - 995);
    const double strike = unit(generator) < 0.2 ? 0.0 : (2 * unit(generator) - 1) * level;
    const double s = level * std::exp2(20 * unit(generator) - 10);
    const double d =
        unit(generator) < 0.1 ? 0.0 : 76 * (unit(generator) - 0.5) * (unit(generator) < 0.5 ? unit(generator) : 1);
    const double forward = strike + d * s;
    const double T = std::exp2(40 * unit(generator) - 20);
    const double sigma = s / std::sqrt(T);
    const double q = unit(generator) < 0.5 ? 1 : -1;
    if (!(std::fabs(forward) < 0x1p1000 && std::fabs(strike) < 0x1p1000 && sigma >= DBL_MIN && sigma < DBL_MAX))
      continue;
    double price, vega, result;
    {
      reference::float_mode_scope scope(GetParam());
      price = Bachelier(forward, strike, sigma, T, q);
      vega = BachelierVega(forward, strike, sigma, T, q);
      result = ImpliedNormalVolatility(price, forward, strike, T, q);
    }
    const double intrinsic = q > 0 ? std::fmax(forward - strike, 0.0) : std::fmax(strike - forward, 0.0);
    if (!(price >= DBL_MIN && price < 0x1p1000 && vega >= DBL_MIN && price - intrinsic >= 0x1p-1000)) continue;
    const double kappa = price / (sigma * vega);
    const double bound =
        4 * (1 + kappa) * eps + kappa * (2 + 1.5 / kappa + (std::fabs(forward) + std::fabs(strike)) / price) * eps;
    if (!(bound <= 1e-6)) continue;
    ++checked;
    const double error = std::fabs(result / sigma - 1);
    EXPECT_LE(error, bound) << "[" << reference::float_mode_name(GetParam()) << "] ImpliedNormalVolatility(Bachelier("
                            << std::hexfloat << forward << ", " << strike << ", " << sigma << ", " << T << ", " << q
                            << ") = " << price << ", ..) = " << result << std::defaultfloat << ": error " << error
                            << ", bound " << bound << " (kappa " << kappa << ")";
  }
  EXPECT_GT(checked, 5000);
}

std::string mode_name(const testing::TestParamInfo<reference::float_mode>& info) {
  return info.param == reference::float_mode::ieee ? "ieee" : "ftz_daz";
}

INSTANTIATE_TEST_SUITE_P(Modes, RoundTrip, testing::ValuesIn(reference::float_modes), mode_name);

}  // namespace
