// SPDX-License-Identifier: MIT
// The Black-Scholes-Merton operations (spot S, strike K, volatility sigma, expiry T,
// rate r, dividend yield d, kind q):
//   - against the committed reference table (generate_bsm_reference.py), every operation
//     and region, with FTZ/DAZ off and on: the relative error within the row's bound, the
//     one pricing/tavrix.h states (bound column, in eps);
//   - put-call parity on the table's points: C - P = S e^(-dT) - K e^(-rT) within the sum
//     of the two prices' bounds;
//   - the limits (sigma or T = 0, r or d large of either sign, S or K at the ends of the
//     range) in a table of exact values (mpmath), and the special cases and sentinels.
// A failure prints inputs and outputs in %a.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <map>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "float_mode.h"
#include "reference_text.h"
#include "tavrix.h"

#ifndef TAVRIX_BSM_REFERENCE_DIR
#  error "TAVRIX_BSM_REFERENCE_DIR must name the folder of the reference table"
#endif

namespace {

using test_support::float_mode;
using test_support::format;
using test_support::number;

constexpr double eps = DBL_EPSILON;

// One row of bsm_reference.txt: operation at (S, K, sigma, T, r, d, q) with the exact
// value v (1 + v_rel), its condition number and bound (in eps); for the implied
// volatility sigma holds the premium.
struct row {
  std::string region, operation;
  double q, S, K, sigma, T, r, d, v, v_rel, kappa, bound;
};

const std::vector<row>& rows() {
  static const std::vector<row> table = [] {
    std::vector<row> list;
    for (const test_support::table_row& t : test_support::read_table(std::string(TAVRIX_BSM_REFERENCE_DIR) + "/bsm_reference.txt")) {
      const std::vector<std::string>& f = t.fields;
      if (f.size() != 13) throw std::runtime_error("malformed row: " + t.line);
      list.push_back({f[0], f[1], number(f[2]), number(f[3]), number(f[4]), number(f[5]), number(f[6]), number(f[7]),
                      number(f[8]), number(f[9]), number(f[10]), number(f[11]), number(f[12])});
    }
    return list;
  }();
  return table;
}

typedef double (*operation_of_seven)(double, double, double, double, double, double, double);

const std::map<std::string, operation_of_seven>& operations() {
  static const std::map<std::string, operation_of_seven> by_name = {
      {"BlackScholesMerton", BlackScholesMerton},
      {"ImpliedBlackScholesMertonVolatility", ImpliedBlackScholesMertonVolatility},
      {"BlackScholesMertonDelta", BlackScholesMertonDelta},
      {"BlackScholesMertonGamma", BlackScholesMertonGamma},
      {"BlackScholesMertonVega", BlackScholesMertonVega},
      {"BlackScholesMertonTheta", BlackScholesMertonTheta},
      {"BlackScholesMertonRho", BlackScholesMertonRho},
      {"BlackScholesMertonDividendRho", BlackScholesMertonDividendRho}};
  return by_name;
}

double evaluate(const row& r) {
  const operation_of_seven operation = operations().at(r.operation);
  if (r.operation == "ImpliedBlackScholesMertonVolatility") return operation(r.sigma, r.S, r.K, r.T, r.r, r.d, r.q);
  return operation(r.S, r.K, r.sigma, r.T, r.r, r.d, r.q);
}

std::string describe(const row& r, double out) {
  return format("%s(%s=%a S=%a K=%a T=%a r=%a d=%a q=%+g) = %a [%s], exact %a*(1%+.3e)", r.operation.c_str(),
                r.operation == "ImpliedBlackScholesMertonVolatility" ? "price" : "sigma", r.sigma, r.S, r.K, r.T, r.r,
                r.d, r.q, out, r.region.c_str(), r.v, r.v_rel);
}

double relative_error(double out, double v, double v_rel) { return std::fabs(((out - v) / v - v_rel) / (1 + v_rel)); }

struct parameter {
  std::string operation, region;
  float_mode mode;
};

void PrintTo(const parameter& p, std::ostream* out) {
  *out << p.operation << " " << p.region << " " << test_support::float_mode_name(p.mode);
}

std::vector<parameter> parameters() {
  std::vector<parameter> list;
  std::vector<std::pair<std::string, std::string>> seen;
  for (const row& r : rows()) {
    const std::pair<std::string, std::string> key{r.operation, r.region};
    bool known = false;
    for (const auto& k : seen) known = known || k == key;
    if (known) continue;
    seen.push_back(key);
    for (const float_mode mode : test_support::float_modes) list.push_back({r.operation, r.region, mode});
  }
  return list;
}

std::string parameter_name(const testing::TestParamInfo<parameter>& info) {
  return info.param.operation + "_" + info.param.region + "_" + test_support::float_mode_label(info.param.mode);
}

using Reference = testing::TestWithParam<parameter>;

TEST_P(Reference, WithinBound) {
  const parameter p = GetParam();
  int checked = 0;
  for (const row& r : rows()) {
    if (r.operation != p.operation || r.region != p.region) continue;
    double out;
    {
      test_support::float_mode_scope scope(p.mode);
      out = evaluate(r);
    }
    ++checked;
    const double error = relative_error(out, r.v, r.v_rel);
    if (!(error <= r.bound * eps))
      ADD_FAILURE() << describe(r, out) << format(": error %.3g eps, bound %.4g eps (kappa %.4g)", error / eps, r.bound, r.kappa);
  }
  EXPECT_GT(checked, 0);
}

INSTANTIATE_TEST_SUITE_P(Table, Reference, testing::ValuesIn(parameters()), parameter_name);

// Every operation is in the table for calls and puts in the regions that matter for it.
TEST(ReferenceTable, HoldsEveryOperationForCallsAndPuts) {
  for (const auto& named : operations())
    for (const char* region : {"money", "rates", "scaled"})
      for (const double q : {1.0, -1.0}) {
        int count = 0;
        for (const row& r : rows()) count += r.operation == named.first && r.region == region && r.q == q;
        EXPECT_GT(count, 0) << named.first << " " << region << " q=" << q;
      }
}

// C - P = S e^(-dT) - K e^(-rT) exactly; the library's prices keep it within their bounds:
// |(C - P) - (C_exact - P_exact)| <= bound_C |C| + bound_P |P|, on every call and put the
// table holds at the same point.
class Parity : public testing::TestWithParam<float_mode> {};

TEST_P(Parity, HoldsToTheBoundOnTheTablePoints) {
  int pairs = 0;
  const std::vector<row>& table = rows();
  for (const row& c : table) {
    if (c.operation != "BlackScholesMerton" || !(c.q > 0)) continue;
    for (const row& p : table) {
      if (p.operation != "BlackScholesMerton" || p.q > 0 ||
          std::tie(p.S, p.K, p.sigma, p.T, p.r, p.d) != std::tie(c.S, c.K, c.sigma, c.T, c.r, c.d))
        continue;
      double call, put;
      {
        test_support::float_mode_scope scope(GetParam());
        call = BlackScholesMerton(c.S, c.K, c.sigma, c.T, c.r, c.d, 1.0);
        put = BlackScholesMerton(c.S, c.K, c.sigma, c.T, c.r, c.d, -1.0);
      }
      // Both differences in units of the larger price, where the exact ones are formed
      // from v (1 + v_rel) without losing the corrections.
      const double unit = std::fmax(std::fabs(c.v), std::fabs(p.v));
      const double exact_difference = (c.v / unit - p.v / unit) + (c.v / unit * c.v_rel - p.v / unit * p.v_rel);
      const double difference = call / unit - put / unit;
      const double allowed = (c.bound * std::fabs(c.v) + p.bound * std::fabs(p.v)) / unit * eps + 2 * eps;
      ++pairs;
      EXPECT_LE(std::fabs(difference - exact_difference), allowed)
          << format("[%s] S=%a K=%a sigma=%a T=%a r=%a d=%a: C=%a P=%a, C-P=%a, exact %a (units of %a)", c.region.c_str(),
                    c.S, c.K, c.sigma, c.T, c.r, c.d, call, put, difference, exact_difference, unit);
    }
  }
  EXPECT_GT(pairs, 50);
}

INSTANTIATE_TEST_SUITE_P(Modes, Parity, testing::ValuesIn(test_support::float_modes),
                         [](const testing::TestParamInfo<float_mode>& mode) {
                           return std::string(test_support::float_mode_label(mode.param));
                         });

// The limits, exact values from mpmath (60 digits; the price to 1200 where it cancels):
// price, Delta, Gamma, Vega, Theta, Rho, DividendRho at each point.
struct limit_case {
  const char* what;
  double S, K, sigma, T, r, d, q;
  double expected[7];
};
const limit_case limit_cases[] = {
    {"sigma = 0, in the money", 0x1.9000000000000p+6, 0x1.6800000000000p+6, 0x0.0p+0, 0x1.0000000000000p+0, 0x1.999999999999ap-5, 0x1.47ae147ae147bp-6, +1.0, {0x1.8d1852b52cbd6p+3, 0x1.f5dc99badec5bp-1, 0x0.0p+0, 0x0.0p+0, -0x1.28fa2f8e5154dp+1, 0x1.56714dc35872dp+6, -0x1.88145819fe0a7p+6}},
    {"sigma = 0, out of the money", 0x1.9000000000000p+6, 0x1.6800000000000p+6, 0x0.0p+0, 0x1.0000000000000p+0, 0x1.999999999999ap-5, 0x1.47ae147ae147bp-6, -1.0, {0x0.0p+0, 0x0.0p+0, 0x0.0p+0, 0x0.0p+0, 0x0.0p+0, 0x0.0p+0, 0x0.0p+0}},
    {"T = 0 with rates", 0x1.9000000000000p+6, 0x1.6800000000000p+6, 0x1.999999999999ap-3, 0x0.0p+0, 0x1.4000000000000p+2, 0x1.4000000000000p+2, +1.0, {0x1.4000000000000p+3, 0x1.0000000000000p+0, 0x0.0p+0, 0x0.0p+0, 0x1.9000000000000p+5, 0x0.0p+0, 0x0.0p+0}},
    {"T = 0 put", 0x1.4000000000000p+6, 0x1.6800000000000p+6, 0x1.999999999999ap-3, 0x0.0p+0, -0x1.8000000000000p+1, 0x1.c000000000000p+2, -1.0, {0x1.4000000000000p+3, -0x1.0000000000000p+0, 0x0.0p+0, 0x0.0p+0, -0x1.9f00000000000p+9, 0x0.0p+0, 0x0.0p+0}},
    {"r = 700: the strike discounted to e^-700", 0x1.0000000000000p+0, 0x1.0000000000000p+0, 0x1.999999999999ap-3, 0x1.0000000000000p+0, 0x1.5e00000000000p+9, 0x0.0p+0, +1.0, {0x1.0000000000000p+0, 0x1.0000000000000p+0, 0x0.0p+0, 0x0.0p+0, -0x1.7aa3cdf7f304ep-1001, 0x1.14f2b0fb9307fp-1010, -0x1.0000000000000p+0}},
    {"r = -700: the discounted strike e^700", 0x1.0000000000000p+0, 0x1.0000000000000p+0, 0x1.999999999999ap-3, 0x1.0000000000000p+0, -0x1.5e00000000000p+9, 0x0.0p+0, -1.0, {0x1.d945df4f8ec8ep+1009, -0x1.0000000000000p+0, 0x0.0p+0, 0x0.0p+0, -0x1.4386c3a7629b5p+1019, -0x1.d945df4f8ec8ep+1009, 0x1.0000000000000p+0}},
    {"r = -800: e^800 overflows, K e^800 does not", 0x1.56e1fc2f8f359p-997, 0x1.56e1fc2f8f359p-997, 0x1.3333333333333p-2, 0x1.0000000000000p+0, -0x1.9000000000000p+9, 0x0.0p+0, -1.0, {0x1.7e0be4277cda6p+157, -0x1.0000000000000p+0, 0x0.0p+0, 0x0.0p+0, -0x1.2a794a3ed98a9p+167, -0x1.7e0be4277cda6p+157, 0x1.56e1fc2f8f359p-997}},
    {"d = 1000: the forward e^-1000", 0x1.0000000000000p+0, 0x1.0000000000000p+0, 0x1.999999999999ap-3, 0x1.0000000000000p+0, 0x0.0p+0, 0x1.f400000000000p+9, -1.0, {0x1.0000000000000p+0, -0x0.0p+0, 0x0.0p+0, 0x0.0p+0, -0x0.0p+0, -0x1.0000000000000p+0, 0x0.0p+0}},
    {"d = -800: e^800 overflows, S e^800 does not", 0x1.56e1fc2f8f359p-997, 0x1.0000000000000p+0, 0x1.0000000000000p-2, 0x1.0000000000000p+0, 0x0.0p+0, -0x1.9000000000000p+9, +1.0, {0x1.7e0be4277cda6p+157, HUGE_VAL, 0x0.0p+0, 0x0.0p+0, -0x1.2a794a3ed98a9p+167, 0x1.0000000000000p+0, -0x1.7e0be4277cda6p+157}},
    {"r = d = 40, T = 10: both factors e^-400", 0x1.9000000000000p+6, 0x1.b800000000000p+6, 0x1.3333333333333p-2, 0x1.4000000000000p+3, 0x1.4000000000000p+5, 0x1.4000000000000p+5, +1.0, {0x1.fb6f89b8778e2p-573, 0x1.3938759375584p-578, 0x1.e6ec3021e46d6p-586, 0x1.bdca7c910781ap-571, 0x1.3cbab8adb7466p-567, 0x1.269c8f90b6778p-569, -0x1.31e122d200983p-568}},
    {"r = d = -40, T = 10: both factors e^400", 0x1.9000000000000p+6, 0x1.b800000000000p+6, 0x1.3333333333333p-2, 0x1.4000000000000p+3, -0x1.4000000000000p+5, -0x1.4000000000000p+5, -1.0, {0x1.6f247986cf9a9p+582, -0x1.7ee820e43f278p+575, 0x1.0f44e9abbf95cp+569, 0x1.f0b56edd3b0d7p+583, -0x1.cb64cdb1337afp+587, -0x1.a06e2403b496ep+586, 0x1.75eeb01ee5ac9p+585}},
    {"forward S e^((r-d)T) overflows, the premium does not", 0x1.7e43c8800759cp+996, 0x1.1ccf385ebc8a0p+1023, 0x1.999999999999ap-3, 0x1.0000000000000p+0, 0x1.4000000000000p+4, 0x0.0p+0, +1.0, {0x1.2f7960e7f635bp+996, 0x1.ffffffffffffap-1, 0x0.00001392aa07ep-1022, 0x1.174ef107aa345p+949, -0x1.89f405f855b2ep+998, 0x1.3b299e60448f1p+994, -0x1.7e43c88007598p+996}},
    {"forward underflows, the premium does not", 0x1.56e1fc2f8f359p-997, 0x1.1fa182c40c60dp-1020, 0x1.999999999999ap-3, 0x1.0000000000000p+0, -0x1.4000000000000p+4, 0x0.0p+0, -1.0, {0x1.fd24c2c1230c6p-992, -0x1.0000000000000p+0, 0x1.87fe08ff19df4p+728, 0x0.0p+0, -0x1.44e963a5a3b3cp-987, -0x1.03ede9514fc30p-991, 0x1.56e1fc2f8f359p-997}},
    {"S near DBL_MAX", 0x1.ab36d48e1acf0p+1023, 0x1.1ccf385ebc8a0p+1023, 0x1.999999999999ap-3, 0x1.0000000000000p+0, 0x1.47ae147ae147bp-7, 0x0.0p+0, +1.0, {0x1.236de6fc3914ep+1022, 0x1.f8758d834488bp-1, 0x0.0e4c06e78e88cp-1022, 0x1.fda47e20d7e94p+1018, -0x1.160fb02b5a44ap+1017, 0x1.13351bd979925p+1023, -0x1.a4ec0f57961ccp+1023}},
    {"K near DBL_MAX", 0x1.1ccf385ebc8a0p+1023, 0x1.ab36d48e1acf0p+1023, 0x1.999999999999ap-3, 0x1.0000000000000p+0, 0x1.47ae147ae147bp-7, 0x0.0p+0, -1.0, {0x1.158e21b7df1e8p+1022, -0x1.f084cf3329e4fp-1, 0x0.2765d92cb86a4p-1022, 0x1.38174f03a41b6p+1019, 0x1.197edfb3776c9p+1016, -0x1.9ef9b0267bddfp+1023, 0x1.14329f4a8c4ebp+1023}},
    {"S near DBL_MIN", 0x1.59283684dba77p-1022, 0x1.1fa182c40c60dp-1022, 0x1.999999999999ap-3, 0x1.0000000000000p+0, 0x1.47ae147ae147bp-7, 0x1.eb851eb851eb8p-6, +1.0, {0x0.3970a8def1a65p-1022, 0x1.96f0ee8e28e48p-1, 0x1.e52a0ae5434efp+1021, 0x0.5831d6f49842fp-1022, -0x0.02c226b576197p-1022, 0x0.d8e4a6077dde8p-1022, -0x1.12554ee66f84dp-1022}},
    {"r and d near -DBL_MAX, r - d finite, a tiny T: the put far out of the money", 0x1.f6e9dfa47b7bp+537, 0x1.c1bae8660dc18p-212, 0x1p-26, 0x0.018p-1022, -0x1.3ba4b04421f3bp+1022, -0x1.fffffffffffffp+1023, -1.0, {0x0.0p+0, -0x0.0p+0, 0x0.0p+0, 0x0.0p+0, 0x0.0p+0, -0x0.0p+0, 0x0.0p+0}},
    {"r and d of opposite signs", 0x1.9000000000000p+6, 0x1.7c00000000000p+6, 0x1.0000000000000p-2, 0x1.0000000000000p+1, -0x1.47ae147ae147bp-6, 0x1.47ae147ae147bp-5, +1.0, {0x1.4c2ce77fedd5cp+3, 0x1.d204040965164p-2, 0x1.55446568f8957p-7, 0x1.a095fdcaa3726p+5, -0x1.7697ba418bea0p-1, 0x1.1907e9475b83fp+6, -0x1.6c13232756f96p+6}},
};

const operation_of_seven limit_operations[7] = {BlackScholesMerton,     BlackScholesMertonDelta,
                                                BlackScholesMertonGamma, BlackScholesMertonVega,
                                                BlackScholesMertonTheta, BlackScholesMertonRho,
                                                BlackScholesMertonDividendRho};
const char* const limit_names[7] = {"price", "Delta", "Gamma", "Vega", "Theta", "Rho", "DividendRho"};

// Exact where the value is 0, infinite or an exact intrinsic value; within 1e-13 relative
// where it is a normal double (these points are about the limits, the table about
// accuracy); within 2^-1060 where it is subnormal (only with FTZ/DAZ off).
TEST(Limits, AtTheEndsOfTheRange) {
  for (const limit_case& c : limit_cases)
    for (int i = 0; i < 7; ++i)
      for (const float_mode mode : test_support::float_modes) {
        const double expected = c.expected[i];
        double out;
        {
          test_support::float_mode_scope scope(mode);
          out = limit_operations[i](c.S, c.K, c.sigma, c.T, c.r, c.d, c.q);
        }
        const std::string where = format("%s: %s(S=%a K=%a sigma=%a T=%a r=%a d=%a q=%+g) = %a, expected %a [%s]", c.what,
                                         limit_names[i], c.S, c.K, c.sigma, c.T, c.r, c.d, c.q, out, expected,
                                         test_support::float_mode_name(mode));
        if (expected == 0 || std::isinf(expected)) {
          EXPECT_EQ(out, expected) << where;
        } else if (std::fabs(expected) < DBL_MIN) {
          if (mode == float_mode::ieee) EXPECT_LE(std::fabs(out - expected), 0x1p-1060) << where;
          else EXPECT_LE(std::fabs(out), DBL_MIN) << where;
        } else {
          EXPECT_LE(std::fabs(out - expected), 1e-13 * std::fabs(expected)) << where;
        }
      }
}

// Special cases: invalid arguments give NaN; S or K = +inf Black's limits; at sigma = 0 and
// equal discounted forward and strike the half step; r = d = 0 is Black's formula to the bit.
TEST(Limits, SpecialCases) {
  const double inf = HUGE_VAL, nan = NAN;
  for (const operation_of_seven operation : limit_operations) {
    EXPECT_TRUE(std::isnan(operation(0, 1, 0.2, 1, 0, 0, 1)));
    EXPECT_TRUE(std::isnan(operation(1, -1, 0.2, 1, 0, 0, 1)));
    EXPECT_TRUE(std::isnan(operation(1, 1, -0.2, 1, 0, 0, 1)));
    EXPECT_TRUE(std::isnan(operation(1, 1, 0.2, -1, 0, 0, 1)));
    EXPECT_TRUE(std::isnan(operation(1, 1, 0.2, 1, inf, 0, 1)));
    EXPECT_TRUE(std::isnan(operation(1, 1, 0.2, 1, 0, -inf, 1)));
    EXPECT_TRUE(std::isnan(operation(1, 1, 0.2, 1, nan, 0, 1)));
    EXPECT_TRUE(std::isnan(operation(1, 1, 0.2, 1, 0, 0, nan)));
    EXPECT_TRUE(std::isnan(operation(inf, inf, 0.2, 1, 0, 0, 1)));
  }
  EXPECT_EQ(BlackScholesMerton(inf, 1, 0.2, 1, 0.05, 0.02, 1), inf);
  EXPECT_EQ(BlackScholesMerton(inf, 1, 0.2, 1, 0.05, 0.02, -1), 0.0);
  EXPECT_EQ(BlackScholesMerton(1, inf, 0.2, 1, 0.05, 0.02, -1), inf);
  EXPECT_EQ(BlackScholesMertonDelta(inf, 1, 0.2, 1, 0.0, 0.0, 1), 1.0);
  EXPECT_EQ(BlackScholesMertonDelta(1, inf, 0.2, 1, 0.0, 0.0, -1), -1.0);
  EXPECT_EQ(BlackScholesMertonGamma(inf, 1, 0.2, 1, 0.05, 0.02, 1), 0.0);
  // sigma = 0 with S e^(-dT) = K e^(-rT): r = d makes the pair equal.
  const double half_discount = 0.5 * std::exp(-0.03);
  EXPECT_NEAR(BlackScholesMertonDelta(100, 100, 0, 1, 0.03, 0.03, 1), half_discount, 1e-15);
  EXPECT_NEAR(BlackScholesMertonDelta(100, 100, 0, 1, 0.03, 0.03, -1), -half_discount, 1e-15);
  EXPECT_EQ(BlackScholesMertonGamma(100, 100, 0, 1, 0.03, 0.03, 1), inf);
  for (const double q : {1.0, -1.0})
    for (const double S : {0x1p-1074, 1e-300, 0.7, 100.0, 1e300}) {
      const double K = 1.3 * S == 0 ? 1 : 1.3 * S;
      EXPECT_EQ(BlackScholesMerton(S, K, 0.25, 2, 0, 0, q), Black(S, K, 0.25, 2, q)) << format("S=%a q=%+g", S, q);
      EXPECT_EQ(BlackScholesMertonVega(S, K, 0.25, 2, 0, 0, q), BlackVega(S, K, 0.25, 2, q)) << format("S=%a", S);
    }
}

// The sentinels of the inversion in premium terms, with the library's own discounted pair:
// the discounted intrinsic value gives 0, below it -DBL_MAX, the maximum and above DBL_MAX;
// invalid input NaN; and its own premiums back to the volatility.
TEST(Limits, SentinelsOfTheInversionInPremiumTerms) {
  const double S = 100, K = 90, T = 1.5, r = 0.04, d = 0.01;
  const double intrinsic = BlackScholesMerton(S, K, 0, T, r, d, 1);
  const double maximum = BlackScholesMerton(S, K, HUGE_VAL, T, r, d, 1);
  EXPECT_EQ(ImpliedBlackScholesMertonVolatility(intrinsic, S, K, T, r, d, 1), 0.0);
  EXPECT_EQ(ImpliedBlackScholesMertonVolatility(std::nextafter(intrinsic, 0), S, K, T, r, d, 1), -DBL_MAX);
  EXPECT_EQ(ImpliedBlackScholesMertonVolatility(maximum, S, K, T, r, d, 1), DBL_MAX);
  EXPECT_EQ(ImpliedBlackScholesMertonVolatility(2 * maximum, S, K, T, r, d, 1), DBL_MAX);
  EXPECT_EQ(ImpliedBlackScholesMertonVolatility(0.0, S, K, T, r, d, -1), 0.0);  // the put is out of the money
  EXPECT_EQ(ImpliedBlackScholesMertonVolatility(-1.0, S, K, T, r, d, -1), -DBL_MAX);
  EXPECT_TRUE(std::isnan(ImpliedBlackScholesMertonVolatility(5, S, K, 0, r, d, 1)));
  EXPECT_TRUE(std::isnan(ImpliedBlackScholesMertonVolatility(NAN, S, K, T, r, d, 1)));
  // The maximum for a put is K e^(-rT), also where e^(-rT) alone would overflow.
  const double put_maximum = BlackScholesMerton(1e-300, 1e-300, HUGE_VAL, 1, -800, 0, -1);
  EXPECT_TRUE(std::isfinite(put_maximum) && put_maximum > 1e40);
  EXPECT_EQ(ImpliedBlackScholesMertonVolatility(put_maximum, 1e-300, 1e-300, 1, -800, 0, -1), DBL_MAX);
  for (const double sigma : {0.05, 0.3, 1.2})
    for (const double rate : {-0.02, 0.0, 0.07, 3.0, -30.0})
      for (const double q : {1.0, -1.0}) {
        const double premium = BlackScholesMerton(S, K, sigma, T, rate, 0.02, q);
        const double back = ImpliedBlackScholesMertonVolatility(premium, S, K, T, rate, 0.02, q);
        // where the premium tells the volatility: d ln V/d ln sigma above 1e-3
        const double elasticity = sigma * BlackScholesMertonVega(S, K, sigma, T, rate, 0.02, q) / premium;
        if (premium > 1e-250 && std::isfinite(premium) && elasticity > 1e-3) {
          EXPECT_NEAR(back, sigma, 1e-9 * sigma) << format("sigma=%a r=%a q=%+g premium=%a", sigma, rate, q, premium);
        }
      }
}

}  // namespace
