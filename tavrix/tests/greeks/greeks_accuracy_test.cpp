// SPDX-License-Identifier: MIT
// Accuracy of the Greeks of Black's formula and of the normal model against the
// committed reference tables (generate_greeks_reference.py), per operation, region
// and floating-point mode; the bounds are those of greeks_checks.cpp:
//
//   operation                 bound, where the exact value is a normal double
//   BlackDelta                (6 + kappa) eps
//   BlackGamma ... Theta      (4 + kappa) eps
//   BachelierVega             (4 + kappa) eps
//   Bachelier                 (2 + kappa) eps
//   ImpliedNormalVolatility   4 (1 + kappa) eps, kappa = price/(s phi(d))
//
// and in region underflow (exact value below 2^-1022) a result of the right sign
// no larger than 2^-1021. Every test runs with FTZ/DAZ off and on.
#include <gtest/gtest.h>

#include <cfloat>
#include <ostream>
#include <string>
#include <vector>

#include "greeks_checks.h"
#include "tavrix.h"

namespace {

const std::vector<greeks::row>& rows() {
  static const std::vector<greeks::row> table = greeks::read_rows(greeks::reference_directory());
  return table;
}

struct parameter {
  std::string operation, region;
  reference::float_mode mode;
};

void PrintTo(const parameter& p, std::ostream* out) {
  *out << p.operation << " " << p.region << " " << reference::float_mode_name(p.mode);
}

// Every operation and region the tables hold, in both modes.
std::vector<parameter> parameters() {
  std::vector<parameter> list;
  for (const char* op : greeks::operations)
    for (const char* region : greeks::regions) {
      bool present = false;
      for (const greeks::row& r : rows()) present = present || (r.operation == op && r.region == region);
      if (!present) continue;
      for (const reference::float_mode mode : reference::float_modes) list.push_back({op, region, mode});
    }
  return list;
}

std::string parameter_name(const testing::TestParamInfo<parameter>& info) {
  return info.param.operation + "_" + info.param.region +
         (info.param.mode == reference::float_mode::ieee ? "_ieee" : "_ftz_daz");
}

using GreeksAccuracy = testing::TestWithParam<parameter>;

TEST_P(GreeksAccuracy, WithinBound) {
  const parameter p = GetParam();
  int checked = 0;
  for (const greeks::row& r : rows()) {
    if (r.operation != p.operation || r.region != p.region) continue;
    const reference::check_result c = greeks::check(r, p.mode);
    ++checked;
    if (!reference::within_bound(c))
      ADD_FAILURE() << c.report << " -- " << reference::units_of_bound(c) << " times the bound";
  }
  EXPECT_GT(checked, 0);
}

INSTANTIATE_TEST_SUITE_P(Tables, GreeksAccuracy, testing::ValuesIn(parameters()), parameter_name);

// The tables hold every operation in the regions that matter for it, calls and puts
// (a truncated or stale table fails here).
TEST(GreeksReferenceTables, HoldEveryOperationInItsRegions) {
  const std::vector<std::string> black_regions = {"money", "tails", "near_max", "tiny_s", "wide"};
  const std::vector<std::string> normal_regions = {"money", "tails", "huge_difference", "negative", "wide"};
  for (const char* op : greeks::operations) {
    const bool normal = std::string(op).rfind("Black", 0) != 0;
    for (const std::string& region : normal ? normal_regions : black_regions)
      for (const double q : {1.0, -1.0}) {
        int count = 0;
        for (const greeks::row& r : rows()) count += r.operation == op && r.region == region && r.q == q;
        EXPECT_GT(count, 0) << op << " " << region << " q=" << q;
      }
  }
}

}  // namespace

namespace {

// A small factor before a large one in the density's product (here F = 2^-200 before
// sqrt(T) = 2^200, phi(d1) near 1e-302) must not take the product through the subnormals:
// BlackVega = F phi(d1) sqrt(T) = 3.0628462906956695e-303 (mpmath, 40 digits), a normal double.
TEST(GreeksDensityProduct, KeepsItsDigitsWhereAnIntermediateWouldBeSubnormal) {
  const double F = 0x1p-200, K = 0x1.e0a4a85f0f836p-254, sigma = 0x1p-200, T = 0x1p400;
  for (const reference::float_mode mode : reference::float_modes) {
    reference::float_mode_scope scope(mode);
    const double vega = BlackVega(F, K, sigma, T, 1);
    EXPECT_NEAR(vega, 3.0628462906956695e-303, 8 * DBL_EPSILON * 3.0628462906956695e-303)
        << reference::float_mode_name(mode) << ": BlackVega = " << vega;
  }
}

}  // namespace
