// SPDX-License-Identifier: MIT
// tavrix::mills_ratio and tavrix::mills_ratio_slope against the committed mpmath table
// (make_mills_ratio_reference.py), region by region, with the SSE flush-to-zero and
// denormals-are-zero modes off and on.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "float_mode.h"
#include "mills_ratio.h"

namespace {

struct ReferenceRow {
  double z;
  double r_hi, r_lo;  // R(z) = r_hi + r_lo
  double s_hi, s_lo;  // S(z) = s_hi + s_lo
};

constexpr ReferenceRow kReference[] = {
#include "mills_ratio_reference.inc"
};

// Tolerances in ulps of the exact value (the kernels' stated bounds); where the exact value
// is subnormal, the ulp is 2^-1074.
struct Region {
  const char* name;
  double low, high;  // low <= z < high
  double r_tolerance, s_tolerance;
};

constexpr Region kRegions[] = {
    {"table [0, 28)", 0, 28, 0.6, 0.75},
    {"tail [28, 2^270)", 28, 0x1p270, 0.52, 0.52},
    {"far [2^270, max]", 0x1p270, INFINITY, 0.52, 1.0},  // S is subnormal from 2^511 on
};

struct Function {
  const char* name;
  double (*evaluate)(double);
  double ReferenceRow::*hi;
  double ReferenceRow::*lo;
  double Region::*tolerance;
};

const Function kFunctions[] = {
    {"mills_ratio", tavrix::mills_ratio, &ReferenceRow::r_hi, &ReferenceRow::r_lo, &Region::r_tolerance},
    {"mills_ratio_slope", tavrix::mills_ratio_slope, &ReferenceRow::s_hi, &ReferenceRow::s_lo, &Region::s_tolerance},
};

// The ulp of the exact value hi + lo (below hi when hi is a power of two and lo < 0).
double ulp_of(double hi, double lo) {
  if (std::fabs(hi) < DBL_MIN) return 0x1p-1074;
  int exponent = 0;
  const double mantissa = std::frexp(std::fabs(hi), &exponent);  // hi = mantissa * 2^exponent, mantissa in [1/2, 1)
  if (mantissa == 0.5 && lo * hi < 0) --exponent;
  return std::ldexp(1.0, exponent - 53);
}

std::string hex(double x) {
  char text[40];
  std::snprintf(text, sizeof text, "%a", x);
  return text;
}

double error_in_ulps(double computed, double hi, double lo) {
  if (!std::isfinite(computed)) return INFINITY;
  return std::fabs((computed - hi) - lo) / ulp_of(hi, lo);
}

class MillsRatioReference : public testing::TestWithParam<bool> {};

TEST_P(MillsRatioReference, WithinTheBoundInEveryRegion) {
  const bool flush = GetParam();
  for (const Function& f : kFunctions) {
    std::vector<double> computed;
    {
      const test_support::float_mode_scope modes(flush);
      for (const ReferenceRow& row : kReference) computed.push_back(f.evaluate(row.z));
    }
    for (const Region& region : kRegions) {
      double worst = 0;
      int points = 0;
      for (size_t i = 0; i < computed.size(); ++i) {
        const ReferenceRow& row = kReference[i];
        if (!(row.z >= region.low && row.z < region.high)) continue;
        ++points;
        const double hi = row.*f.hi, lo = row.*f.lo;
        // Under flush-to-zero a result below DBL_MIN may be flushed.
        if (flush && hi < DBL_MIN && computed[i] == 0) continue;
        const double error = error_in_ulps(computed[i], hi, lo);
        worst = std::fmax(worst, error);
        const double tolerance = region.*f.tolerance;
        char message[320];
        std::snprintf(message, sizeof message, "%s(%a) = %a, expected %a + %a: error %.3f ulp, tolerance %.2f ulp (%s, FTZ/DAZ %s)",
                      f.name, row.z, computed[i], hi, lo, error, tolerance, region.name, flush ? "on" : "off");
        EXPECT_LE(error, tolerance) << message;
      }
      EXPECT_GT(points, 0) << region.name;
      std::printf("%-18s %-18s FTZ/DAZ %-3s %5d points, worst %.3f ulp (tolerance %.2f)\n", f.name, region.name,
                  flush ? "on" : "off", points, worst, region.*f.tolerance);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(FlushModes, MillsRatioReference, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& mode) { return std::string(mode.param ? "FtzDazOn" : "FtzDazOff"); });

// Values the normalised Black formula relies on exactly: the ends of the domain and NaN.
TEST(MillsRatio, ExactValuesAtTheEnds) {
  struct Case {
    double z, r, s;
  };
  const Case cases[] = {
      {0.0, 0x1.40d931ff62706p+0, 1.0},  // sqrt(pi/2) rounded; S(0) = 1
      {INFINITY, 0.0, 0.0},
      {0x1p540, 0x1p-540, 0.0},          // 1/z^2 = 2^-1080 rounds to zero
  };
  for (bool flush : {false, true}) {
    const test_support::float_mode_scope modes(flush);
    for (const Case& c : cases) {
      const double r = tavrix::mills_ratio(c.z), s = tavrix::mills_ratio_slope(c.z);
      EXPECT_EQ(r, c.r) << "mills_ratio(" << hex(c.z) << ") = " << hex(r) << ", expected " << hex(c.r) << " (FTZ/DAZ "
                        << (flush ? "on)" : "off)");
      EXPECT_EQ(s, c.s) << "mills_ratio_slope(" << hex(c.z) << ") = " << hex(s) << ", expected " << hex(c.s)
                        << " (FTZ/DAZ " << (flush ? "on)" : "off)");
    }
    EXPECT_TRUE(std::isnan(tavrix::mills_ratio(NAN))) << hex(tavrix::mills_ratio(NAN));
    EXPECT_TRUE(std::isnan(tavrix::mills_ratio_slope(NAN))) << hex(tavrix::mills_ratio_slope(NAN));
  }
}

}  // namespace
