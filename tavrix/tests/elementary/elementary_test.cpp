// SPDX-License-Identifier: MIT
// tavrix::exp, log, expm1 and log1p (tavrix/elementary_functions.h) against the
// mpmath reference (make_elementary_reference.py), per function and region,
// with the SSE unit's flush-to-zero and denormals-are-zero off and on; and
// their values at the ends of their ranges.
//
// Tolerances, in ulps of the exact value: 0.51 for exp, log and log1p, 0.52 for
// expm1 (one rounding plus the reduction's and the series' own errors). With
// FTZ/DAZ on, results and arguments below 2^-1022 are not compared.
#include "elementary_functions.h"
#include "float_mode.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <limits>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {


struct reference_case {
  std::string function;
  std::string region;
  double x;
  double nearest;
  double offset;  // exact = nearest + offset * ulp at the exact value
};

const std::vector<reference_case>& cases() {
  static const std::vector<reference_case> table = [] {
    std::vector<reference_case> read;
    std::ifstream file(TAVRIX_ELEMENTARY_REFERENCE);
    std::string line;
    while (std::getline(file, line)) {
      if (line.empty() || line[0] == '#') continue;
      std::istringstream fields(line);
      reference_case c;
      std::string x, nearest, offset;
      fields >> c.function >> c.region >> x >> nearest >> offset;
      c.x = std::strtod(x.c_str(), nullptr);
      c.nearest = std::strtod(nearest.c_str(), nullptr);
      c.offset = std::strtod(offset.c_str(), nullptr);
      read.push_back(c);
    }
    return read;
  }();
  return table;
}

double evaluate(const std::string& function, double x) {
  if (function == "exp") return tavrix::exp(x);
  if (function == "log") return tavrix::log(x);
  if (function == "expm1") return tavrix::expm1(x);
  return tavrix::log1p(x);
}

double tolerance(const std::string& function) { return function == "expm1" ? 0.52 : 0.51; }

// The ulp at the exact value (see make_elementary_reference.py).
double spacing(double nearest, double offset) {
  const double magnitude = std::fabs(nearest);
  const double ulp = std::nextafter(magnitude, std::numeric_limits<double>::infinity()) - magnitude;
  int exponent = 0;
  const bool power_of_two = magnitude >= 0x1p-1022 && std::frexp(magnitude, &exponent) == 0.5;
  const bool below = (nearest > 0) == (offset < 0);
  return power_of_two && below && offset != 0 ? ulp / 2 : ulp;
}

// The error of y in ulps of the exact value; y and nearest are close, so y - nearest is exact.
double error_in_ulps(double y, const reference_case& c) {
  return std::fabs((y - c.nearest) / spacing(c.nearest, c.offset) - c.offset);
}

class ElementaryReference : public testing::TestWithParam<bool> {};

TEST_P(ElementaryReference, WithinToleranceInEveryRegion) {
  const bool flush = GetParam();
  ASSERT_FALSE(cases().empty()) << "no reference cases in " << TAVRIX_ELEMENTARY_REFERENCE;
  std::map<std::string, int> compared;
  std::map<std::string, double> worst;
  for (const reference_case& c : cases()) {
    if (flush && (std::fabs(c.x) < 0x1p-1022 || std::fabs(c.nearest) < 0x1p-1022)) continue;
    double y = 0;
    {
      const test_support::float_mode_scope mode(flush);  // the function in the mode, its error measured outside it
      y = evaluate(c.function, c.x);
    }
    const double error = error_in_ulps(y, c);
    const std::string key = c.function + " " + c.region;
    ++compared[key];
    if (!(error <= worst[key])) worst[key] = error;
    if (!(error <= tolerance(c.function))) {
      char text[256];
      std::snprintf(text, sizeof text, "%s(%a) = %a, exact %a %+.3f ulp: error %.3f ulp, tolerance %.2f",
                    c.function.c_str(), c.x, y, c.nearest, c.offset, error, tolerance(c.function));
      ADD_FAILURE() << key << (flush ? " (FTZ/DAZ)" : "") << ": " << text;
    }
  }
  for (const auto& [key, count] : compared) {
    EXPECT_GT(count, 0) << key;
    std::printf("%-26s %4d cases, worst %.4f ulp\n", key.c_str(), count, worst[key]);
  }
}

INSTANTIATE_TEST_SUITE_P(Modes, ElementaryReference, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& mode) { return mode.param ? "ftz_daz" : "ieee"; });

// The short forms for the implied volatility's guess coordinates, on the same reference
// arguments: log_coarse within 2^-51 absolute plus 4 ulps, exp_coarse within 2^-43
// relative for |x| <= 700. Far looser than the functions above, far tighter than a
// guess needs (1e-9).
TEST(Elementary, CoarseFormsWithinTheirTolerance) {
  int compared = 0;
  for (const reference_case& c : cases()) {
    const bool log_case = c.function == "log" && c.x > 0 && c.x <= 0x1.fffffffffffffp+1023;
    const bool exp_case = c.function == "exp" && std::fabs(c.x) <= 700;
    if (!log_case && !exp_case) continue;
    const double exact = c.nearest + c.offset * spacing(c.nearest, c.offset);
    const double y = log_case ? tavrix::log_coarse(c.x) : tavrix::exp_coarse(c.x);
    const double error = log_case ? std::fabs(y - exact) : std::fabs(y / exact - 1);
    const double tolerance = log_case ? 0x1p-51 + 4 * spacing(c.nearest, c.offset) : 0x1p-43;
    ++compared;
    if (!(error <= tolerance))
      ADD_FAILURE() << c.function << "_coarse(" << std::hexfloat << c.x << ") = " << y << ", exact " << exact
                    << ": error " << error << ", tolerance " << tolerance;
  }
  EXPECT_GT(compared, 500);
}

struct special_case {
  const char* function;
  double x;
  double expected;  // NaN: a NaN
};

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

const special_case special_cases[] = {
    {"exp", 0.0, 1.0}, {"exp", -0.0, 1.0}, {"exp", inf, inf}, {"exp", -inf, 0.0}, {"exp", nan, nan},
    {"exp", 0x1.62e42fefa39efp+9, 0x1.fffffffffff2ap+1023},  // the largest x with a finite e^x
    {"exp", 0x1.62e42fefa39fp+9, inf},
    {"exp", -0x1.74910d52d3051p+9, 0x1p-1074},  // just above ln 2^-1075: the smallest subnormal
    {"exp", -0x1.74910d52d3053p+9, 0.0},
    {"exp", -1000.0, 0.0},
    {"log", 1.0, 0.0}, {"log", 0.0, -inf}, {"log", -0.0, -inf}, {"log", -1.0, nan}, {"log", inf, inf},
    {"log", -inf, nan}, {"log", nan, nan}, {"log", 2.0, 0x1.62e42fefa39efp-1},
    {"log", 0x1p-1074, -0x1.74385446d71c3p+9}, {"log", 0x1.fffffffffffffp+1023, 0x1.62e42fefa39efp+9},
    {"expm1", 0.0, 0.0}, {"expm1", inf, inf}, {"expm1", -inf, -1.0}, {"expm1", nan, nan},
    {"expm1", 0x1p-60, 0x1p-60}, {"expm1", -0x1p-60, -0x1p-60}, {"expm1", -40.0, -1.0},
    {"expm1", 0x1.62e42fefa39efp+9, 0x1.fffffffffff2ap+1023}, {"expm1", 710.0, inf},
    {"log1p", 0.0, 0.0}, {"log1p", -1.0, -inf}, {"log1p", -1.5, nan}, {"log1p", inf, inf}, {"log1p", -inf, nan},
    {"log1p", nan, nan}, {"log1p", 0x1p-60, 0x1p-60}, {"log1p", -0x1p-60, -0x1p-60}, {"log1p", 1.0, 0x1.62e42fefa39efp-1},
    {"log1p", 0x1.fffffffffffffp+1023, 0x1.62e42fefa39efp+9},
};

TEST(Elementary, EndsOfTheRanges) {
  for (const special_case& c : special_cases) {
    const double y = evaluate(c.function, c.x);
    if (std::isnan(c.expected)) {
      EXPECT_TRUE(std::isnan(y)) << c.function << "(" << std::hexfloat << c.x << ") = " << y << ", expected NaN";
    } else {
      EXPECT_EQ(y, c.expected) << c.function << "(" << std::hexfloat << c.x << ") = " << y << ", expected "
                               << c.expected;
    }
  }
  // The sign of zero is kept where the result is the argument.
  for (const char* function : {"expm1", "log1p"}) {
    EXPECT_TRUE(std::signbit(evaluate(function, -0.0))) << function << "(-0)";
    EXPECT_FALSE(std::signbit(evaluate(function, 0.0))) << function << "(+0)";
  }
}

}  // namespace
