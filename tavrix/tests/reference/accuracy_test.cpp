// SPDX-License-Identifier: MIT
// Accuracy of the pricing library against the committed reference tables
// (generate_reference.py), per operation, region and floating-point mode.
//
// Tolerance per region (eps = 2^-52, f the accuracy factor, g = d ln P / d ln(F/K);
// derivations in accuracy_checks.cpp):
//
//   region        NormalisedBlack  Black                          tav_rix, ImpliedBlackVolatility     BlackAccuracyFactor
//   deep_tail     (4+2|f|) eps     (5.5+2|f|) eps + |g| dx + |f| ds  2(1+1/|f|) eps (+ input rounding)  1e-10
//   money         as above         as above                        as above                            1e-10
//   middle        as above         as above                        as above                            1e-10
//   near_max      as above         as above                        as above                            1e-10
//   in_the_money  as above         as above                        as above                            1e-10
//   underflow     0 <= b <= 2^-1021  (no case)                     (not inverted)                      1e-3
//
// ImpliedVolatilityAttainableAccuracy: as BlackAccuracyFactor against the exact
// (1+1/|f|) eps, and within 4 eps of (1+|1/f|) eps from the library's own factor.
// Every test runs with FTZ/DAZ off and on, and once more in both with invalid,
// divide-by-zero and overflow trapped.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "accuracy_checks.h"

namespace {

using reference::black_case;
using reference::check_result;
using reference::float_mode;
using reference::normalised_point;
using reference::operation;

const std::vector<normalised_point>& points() {
  static const std::vector<normalised_point> table = reference::read_normalised_points(reference::reference_directory());
  return table;
}

const std::vector<black_case>& cases() {
  static const std::vector<black_case> table = reference::read_black_cases(reference::reference_directory());
  return table;
}

struct accuracy_parameter {
  operation op;
  const char* region;
  float_mode mode;
};

// Every operation, region and mode with a requirement: Black cases have no
// underflow region, and prices that underflow are not inverted.
std::vector<accuracy_parameter> accuracy_parameters() {
  std::vector<accuracy_parameter> parameters;
  for (const operation op : reference::operations) {
    for (const char* region : reference::regions) {
      const bool inversion = op == operation::tav_rix || op == operation::implied_black_volatility;
      if (std::string(region) == "underflow" && (inversion || reference::uses_black_cases(op))) continue;
      for (const float_mode mode : reference::float_modes) parameters.push_back({op, region, mode});
      for (const float_mode mode : reference::trapped_float_modes) parameters.push_back({op, region, mode});
    }
  }
  return parameters;
}

// The parameter as the test listing shows it.
void PrintTo(const accuracy_parameter& p, std::ostream* out) {
  *out << reference::operation_name(p.op) << " " << p.region << " " << reference::float_mode_name(p.mode);
}

std::string parameter_name(const testing::TestParamInfo<accuracy_parameter>& info) {
  return std::string(reference::operation_name(info.param.op)) + "_" + info.param.region +
         "_" + reference::float_mode_label(info.param.mode);
}

using Accuracy = testing::TestWithParam<accuracy_parameter>;

TEST_P(Accuracy, WithinBound) {
  const accuracy_parameter parameter = GetParam();
  int checked = 0;
  const auto judge = [&](const check_result& c) {
    if (!c.checked) return;
    ++checked;
    if (!reference::within_bound(c)) ADD_FAILURE() << c.report << " -- " << reference::units_of_bound(c) << " times the bound";
  };
  if (reference::uses_black_cases(parameter.op)) {
    for (const black_case& c : cases())
      if (c.region == parameter.region) judge(reference::check_case(parameter.op, c, parameter.mode));
  } else {
    for (const normalised_point& p : points())
      if (p.region == parameter.region) judge(reference::check_point(parameter.op, p, parameter.mode));
  }
  EXPECT_GT(checked, 0) << "no reference point of region " << parameter.region << " could be checked";
}

INSTANTIATE_TEST_SUITE_P(Tables, Accuracy, testing::ValuesIn(accuracy_parameters()), parameter_name);

// The tables hold calls and puts in every region (a truncated or stale table fails here).
TEST(ReferenceTables, HoldCallsAndPutsInEveryRegion) {
  for (const char* region : reference::regions) {
    for (const double q : {1.0, -1.0}) {
      int normalised = 0, black = 0;
      for (const normalised_point& p : points()) normalised += p.region == region && p.q == q;
      for (const black_case& c : cases()) black += c.region == region && c.q == q;
      EXPECT_GT(normalised, 0) << region << " q=" << q;
      if (std::string(region) != "underflow") {
        EXPECT_GT(black, 0) << region << " q=" << q;
      }
    }
  }
}

}  // namespace
