// SPDX-License-Identifier: MIT
// No valid argument makes the Greeks or the normal model raise the invalid-operation or
// divide-by-zero flag, nor overflow where the result is finite (an infinite result may
// raise it: the true value overflows). Arguments: the reference tables' rows and random
// samples mixing ordinary magnitudes with 0, 1e-300, 1e300, DBL_MIN, DBL_MAX, +inf and
// subnormals in every argument, negative forwards and strikes for the normal model;
// ImpliedNormalVolatility on the library's own Bachelier prices and on the raw samples.
// With FTZ/DAZ off and on. Invalid arguments (NaN, F <= 0 for Black's Greeks, F = K
// infinite on the same side) are left out: their NaN may come from an invalid operation.
#include <gtest/gtest.h>

#include <cfenv>
#include <cfloat>
#include <cmath>
#include <random>
#include <string>

#include "greeks_checks.h"
#include "tavrix.h"

namespace {

typedef double (*five_argument_operation)(double, double, double, double, double);

struct face {
  const char* name;
  five_argument_operation call;
  bool normal;
};
const face faces[] = {{"BlackDelta", BlackDelta, false}, {"BlackGamma", BlackGamma, false},
                      {"BlackVega", BlackVega, false},   {"BlackVanna", BlackVanna, false},
                      {"BlackVolga", BlackVolga, false}, {"BlackTheta", BlackTheta, false},
                      {"Bachelier", Bachelier, true},    {"BachelierVega", BachelierVega, true}};

using Flags = testing::TestWithParam<reference::float_mode>;

// Calls the operation under the mode and reports a flag it should not have raised.
void check_call(const char* name, five_argument_operation call, const double (&a)[5], reference::float_mode mode) {
  double result;
  int raised;
  {
    reference::float_mode_scope scope(mode);
    std::feclearexcept(FE_ALL_EXCEPT);
    result = call(a[0], a[1], a[2], a[3], a[4]);
    raised = std::fetestexcept(FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW);
  }
  if (std::isinf(result)) raised &= ~FE_OVERFLOW;
  EXPECT_EQ(raised, 0) << "[" << reference::float_mode_name(mode) << "] " << name << "(" << std::hexfloat << a[0]
                       << ", " << a[1] << ", " << a[2] << ", " << a[3] << ", " << a[4] << ") = " << result
                       << std::defaultfloat << " raised" << ((raised & FE_INVALID) ? " invalid" : "")
                       << ((raised & FE_DIVBYZERO) ? " divide-by-zero" : "")
                       << ((raised & FE_OVERFLOW) ? " overflow" : "");
}

bool valid(const face& f, const double (&a)[5]) {
  if (!f.normal && !(a[0] > 0 && a[1] > 0)) return false;
  if (std::isinf(a[0]) && std::isinf(a[1]) && (a[0] > 0) == (a[1] > 0)) return false;
  if (f.normal && (std::isinf(a[0]) || std::isinf(a[1])) && (std::isinf(a[2]) || std::isinf(a[3]))) return false;
  return true;
}

TEST_P(Flags, NoneForValidArguments) {
  const reference::float_mode mode = GetParam();
  for (const greeks::row& r : greeks::read_rows(greeks::reference_directory())) {
    const double a[5] = {r.F, r.K, r.sigma, r.T, r.q};
    for (const face& f : faces)
      if (r.operation == f.name) check_call(f.name, f.call, a, mode);
    if (r.operation == "ImpliedNormalVolatility") {
      const double b[5] = {r.price, r.F, r.K, r.T, r.q};
      check_call("ImpliedNormalVolatility", ImpliedNormalVolatility, b, mode);
    }
  }
  std::mt19937_64 generator(20261221);
  std::uniform_real_distribution<double> unit(0, 1);
  const double specials[] = {0.0, 1.0, 0.5, 2.0, 1e-300, 1e300, 0x1p-1074, DBL_MIN, DBL_MAX, HUGE_VAL, 1e-20, 1e20};
  constexpr int special_count = sizeof specials / sizeof specials[0];
  for (int n = 0; n < 20000; ++n) {
    double a[5];
    for (int i = 0; i < 4; ++i)
      a[i] = unit(generator) < 0.3 ? specials[generator() % special_count] : std::exp(unit(generator) * 200 - 100);
    a[4] = unit(generator) < 0.5 ? 1 : -1;
    for (const face& f : faces) {
      double b[5] = {a[0], a[1], a[2], a[3], a[4]};
      if (f.normal && n % 3 == 1) b[0] = -b[0];
      if (f.normal && n % 4 == 1) b[1] = -b[1];
      if (valid(f, b)) check_call(f.name, f.call, b, mode);
    }
    if (!std::isinf(a[0]) && !std::isinf(a[1]) && a[3] > 0) {
      const double price = Bachelier(a[0], a[1], a[2], a[3], a[4]);
      const double b[5] = {price, a[0], a[1], a[3], a[4]};
      check_call("ImpliedNormalVolatility", ImpliedNormalVolatility, b, mode);
      const double c[5] = {a[2], a[0], a[1], a[3], a[4]};
      check_call("ImpliedNormalVolatility", ImpliedNormalVolatility, c, mode);
    }
  }
}

std::string mode_name(const testing::TestParamInfo<reference::float_mode>& info) {
  return info.param == reference::float_mode::ieee ? "ieee" : "ftz_daz";
}

INSTANTIATE_TEST_SUITE_P(Modes, Flags, testing::ValuesIn(reference::float_modes), mode_name);

}  // namespace
