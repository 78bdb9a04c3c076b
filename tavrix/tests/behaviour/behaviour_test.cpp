// SPDX-License-Identifier: MIT
// The documented behaviours of the pricing library (pricing/tavrix.h): option
// kind, the ends of the volatility range, invalid arguments, the sentinels of
// the inversions, tav_rix's step count, the machine constants and Bitness; the
// Greeks and the normal model at their limits.
// Infinities, subnormals, zeros and negative numbers in every argument give the
// documented result. Every test runs with FTZ/DAZ off and on; a subnormal
// argument reads as zero when DAZ is on, so such rows state both outcomes.
//
// Expected numbers come from bounds_reference.txt and normalised_black_reference.txt
// (generate_reference.py, high precision) or are exact in double (F - K with
// Sterbenz's lemma, F, K, 0, DBL_MAX). Tolerances, eps = 2^-52:
//   NormalisedBlack at s = 0 or s = +inf: 4 eps (the accuracy factor is 0 there);
//   Black at sigma sqrt(T) = 0: (5.5 + |g| (1 + |x|)) eps, g = coth(x/2)/2 the
//     sensitivity of the intrinsic value to the rounding of x = ln(F/K); at the
//     maximum g = 1/2 (see accuracy_checks.cpp for the derivation).
#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <limits>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "accuracy_checks.h"
#include "tavrix.h"

namespace {

using reference::float_mode;

constexpr double eps = DBL_EPSILON;
constexpr double inf = HUGE_VAL;
constexpr double beta_min = 0x1p-1021;
const double nan = std::numeric_limits<double>::quiet_NaN();
const double denorm = std::numeric_limits<double>::denorm_min();

// What a call must give.
struct outcome {
  enum { value, not_a_number, tiny, positive_number } kind;
  double expected;   // for value: the number (0 and infinities exactly)
  double tolerance;  // relative, for a finite nonzero value
};
outcome equals(double v, double tolerance = 0) { return {outcome::value, v, tolerance}; }
outcome is_nan() { return {outcome::not_a_number, 0, 0}; }
outcome is_tiny() { return {outcome::tiny, 0, 0}; }  // 0 <= r <= 2^-1021
outcome is_positive_number() { return {outcome::positive_number, 0, 0}; }

bool meets(double r, const outcome& o) {
  switch (o.kind) {
    case outcome::not_a_number: return std::isnan(r);
    case outcome::tiny: return r >= 0 && r <= beta_min;
    case outcome::positive_number: return r > 0 && r < inf;
    case outcome::value:
      if (o.expected == 0 || std::isinf(o.expected) || o.tolerance == 0) return r == o.expected;
      return std::fabs(r / o.expected - 1) <= o.tolerance;
  }
  return false;
}

std::string describe(const outcome& o) {
  char text[128];
  switch (o.kind) {
    case outcome::not_a_number: return "NaN";
    case outcome::tiny: return "0 <= result <= 2^-1021";
    case outcome::positive_number: return "a finite positive number";
    case outcome::value:
      std::snprintf(text, sizeof text, "%a (relative tolerance %.3g)", o.expected, o.tolerance);
      return text;
  }
  return "?";
}

// One row: a label, up to five arguments, and the outcome with DAZ off and on.
struct row {
  std::string label;
  std::vector<double> arguments;
  outcome ieee;
  outcome daz;
};
row same(std::string label, std::vector<double> arguments, outcome o) { return {std::move(label), std::move(arguments), o, o}; }

std::string hex(double v) {
  char text[40];
  std::snprintf(text, sizeof text, "%a", v);
  return text;
}

std::string arguments_text(const std::vector<double>& arguments) {
  std::string text;
  char number[40];
  for (const double a : arguments) {
    std::snprintf(number, sizeof number, "%s%a", text.empty() ? "" : ", ", a);
    text += number;
  }
  return text;
}

// Runs each row's call under the mode and checks its outcome (outside the mode).
template <class Call>
void check_rows(const char* name, const std::vector<row>& rows, float_mode mode, Call call) {
  for (const row& r : rows) {
    double result;
    {
      reference::float_mode_scope scope(mode);
      result = call(r.arguments);
    }
    const outcome& o = mode == float_mode::ieee ? r.ieee : r.daz;
    EXPECT_TRUE(meets(result, o)) << "[" << reference::float_mode_name(mode) << "] " << r.label << ": " << name << "("
                                  << arguments_text(r.arguments) << ") = " << hex(result) << ", expected "
                                  << describe(o);
  }
}

const std::vector<reference::bounds_row>& bounds() {
  static const std::vector<reference::bounds_row> table = reference::read_bounds(reference::reference_directory());
  return table;
}

const std::vector<reference::normalised_point>& points() {
  static const std::vector<reference::normalised_point> table =
      reference::read_normalised_points(reference::reference_directory());
  return table;
}

const reference::bounds_row& bounds_at(double x) {
  for (const auto& b : bounds())
    if (b.x == x) return b;
  throw std::runtime_error("x not in bounds_reference.txt");
}

double black_intrinsic_tolerance(double F, double K) {
  const double x = std::log(F / K);
  return (5.5 + 0.5 / std::fabs(std::tanh(0.5 * x)) * (1 + std::fabs(x))) * eps;
}

double black_maximum_tolerance(double F, double K) { return (5.5 + 0.5 * (1 + std::fabs(std::log(F / K)))) * eps; }

using Behaviour = testing::TestWithParam<float_mode>;

// ---------------------------------------------------------------------------
// q > 0 is a call, any other q a put: every operation that takes q gives, for
// each q, exactly what it gives for +1 or -1.
struct kind_row {
  double q;
  bool call_without_daz, call_with_daz;
};

bool same_double(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }

TEST_P(Behaviour, PositiveQIsACallAnyOtherQAPut) {
  const float_mode mode = GetParam();
  const kind_row rows[] = {
      {1, true, true},          {0.5, true, true},     {1e-300, true, true},   {DBL_MAX, true, true},
      {inf, true, true},        {denorm, true, false}, {-1, false, false},     {0, false, false},
      {-0.0, false, false},     {-1e-300, false, false}, {-inf, false, false}, {-denorm, false, false},
  };
  for (const kind_row& r : rows) {
    const bool call = mode == float_mode::ieee ? r.call_without_daz : r.call_with_daz;
    const double k = call ? 1 : -1;
    reference::float_mode_scope scope(mode);
    // Points where the call and the put differ; the put price 0.35 of the inversion
    // is above the put's intrinsic value 0.3 and below the call's maximum 1.
    const double pairs[][2] = {
        {NormalisedBlack(-0.5, 0.4, r.q), NormalisedBlack(-0.5, 0.4, k)},
        {Black(1, 1.3, 0.3, 2, r.q), Black(1, 1.3, 0.3, 2, k)},
        {ImpliedBlackVolatility(0.35, 1, 1.3, 2, r.q), ImpliedBlackVolatility(0.35, 1, 1.3, 2, k)},
        {BlackAccuracyFactor(-0.5, 0.4, r.q), BlackAccuracyFactor(-0.5, 0.4, k)},
        {ImpliedVolatilityAttainableAccuracy(-0.5, 0.4, r.q), ImpliedVolatilityAttainableAccuracy(-0.5, 0.4, k)},
    };
    const char* names[] = {"NormalisedBlack", "Black", "ImpliedBlackVolatility", "BlackAccuracyFactor",
                           "ImpliedVolatilityAttainableAccuracy"};
    for (int i = 0; i < 5; ++i) {
      EXPECT_TRUE(same_double(pairs[i][0], pairs[i][1]))
          << "[" << reference::float_mode_name(mode) << "] " << names[i] << " with q=" << hex(r.q) << " gives "
          << hex(pairs[i][0]) << ", with q=" << k << " " << hex(pairs[i][1]);
    }
  }
  EXPECT_NE(NormalisedBlack(-0.5, 0.4, 1), NormalisedBlack(-0.5, 0.4, -1)) << "the points must tell calls from puts";
}

// ---------------------------------------------------------------------------
// NormalisedBlack: s = 0 the intrinsic value, s = +inf the maximum, s < 0 or NaN
// NaN, x = +-inf the limits, subnormal arguments as their values (or zero with DAZ).
std::vector<row> normalised_black_rows() {
  std::vector<row> rows;
  for (const auto& b : bounds()) {
    const double x = b.x;
    const bool tiny_time_value = x == 0;  // at x = 0 a subnormal s gives a subnormal price
    rows.push_back(same("s = 0, call", {x, 0, 1}, equals(b.call_intrinsic, 4 * eps)));
    rows.push_back(same("s = 0, put", {x, 0, -1}, equals(b.put_intrinsic, 4 * eps)));
    rows.push_back(same("s = -0, call", {x, -0.0, 1}, equals(b.call_intrinsic, 4 * eps)));
    rows.push_back(same("s = -0, put", {x, -0.0, -1}, equals(b.put_intrinsic, 4 * eps)));
    rows.push_back(same("s = +inf, call", {x, inf, 1}, equals(b.exp_half_x, 4 * eps)));
    rows.push_back(same("s = +inf, put", {x, inf, -1}, equals(b.exp_minus_half_x, 4 * eps)));
    rows.push_back({"s subnormal, call", {x, denorm, 1},
                    tiny_time_value ? is_tiny() : equals(b.call_intrinsic, 4 * eps),
                    equals(b.call_intrinsic, 4 * eps)});
    rows.push_back({"s subnormal, put", {x, denorm, -1},
                    tiny_time_value ? is_tiny() : equals(b.put_intrinsic, 4 * eps),
                    equals(b.put_intrinsic, 4 * eps)});
    for (const double s : {-1.0, -1e-300, -inf, nan}) rows.push_back(same("s < 0 or NaN", {x, s, 1}, is_nan()));
  }
  const auto& one = bounds_at(1);
  rows.push_back({"s = -subnormal (zero with DAZ)", {1, -denorm, 1}, is_nan(), equals(one.call_intrinsic, 4 * eps)});
  rows.push_back(same("x NaN", {nan, 1, 1}, is_nan()));
  rows.push_back(same("q NaN", {0, 1, nan}, is_nan()));
  // A subnormal x prices as x = 0 (the difference is far below an ulp).
  for (const auto& p : points()) {
    if (p.x == 0 && p.s == 1e-8) {
      rows.push_back(same(p.q > 0 ? "x subnormal, call" : "x subnormal, put", {denorm, p.s, p.q},
                          equals(p.b, (4 + 2 * p.f) * eps)));
      rows.push_back(same(p.q > 0 ? "x -subnormal, call" : "x -subnormal, put", {-denorm, p.s, p.q},
                          equals(p.b, (4 + 2 * p.f) * eps)));
    }
  }
  return rows;
}

TEST_P(Behaviour, NormalisedBlackAtTheEndsAndOutsideItsDomain) {
  check_rows("NormalisedBlack", normalised_black_rows(), GetParam(),
             [](const std::vector<double>& a) { return NormalisedBlack(a[0], a[1], a[2]); });
}

// x = +-inf: the limits of the formula, the same for every s >= 0 (a far
// out-of-the-money option is worth 0, a far in-the-money one +inf).
TEST_P(Behaviour, NormalisedBlackAtInfiniteLogMoneyness) {
  std::vector<row> rows;
  for (const double s : {0.0, 1.0, inf}) {
    rows.push_back(same("x = -inf, call", {-inf, s, 1}, equals(0)));
    rows.push_back(same("x = +inf, call", {inf, s, 1}, equals(inf)));
    rows.push_back(same("x = +inf, put", {inf, s, -1}, equals(0)));
    rows.push_back(same("x = -inf, put", {-inf, s, -1}, equals(inf)));
  }
  check_rows("NormalisedBlack", rows, GetParam(),
             [](const std::vector<double>& a) { return NormalisedBlack(a[0], a[1], a[2]); });
}

// ---------------------------------------------------------------------------
// Black: sigma sqrt(T) = 0 the intrinsic value, sigma or T = +inf the maximum,
// F <= 0, K <= 0, sigma < 0, T < 0 or NaN NaN; infinite F or K the limits.
std::vector<row> black_rows() {
  std::vector<row> rows;
  const double pairs[][2] = {{3, 2}, {2, 3}, {3e-300, 2e-300}, {3e300, 2e300}, {1, 0x1.8p-1000}, {0x1.8p-1000, 1}};
  for (const auto& fk : pairs) {
    const double F = fk[0], K = fk[1];
    const outcome call_intrinsic = F > K ? equals(F - K, black_intrinsic_tolerance(F, K)) : equals(0);
    const outcome put_intrinsic = K > F ? equals(K - F, black_intrinsic_tolerance(F, K)) : equals(0);
    for (const auto& sigma_t : {std::vector<double>{0, 1}, {-0.0, 1}, {0.2, 0}, {0.2, -0.0}, {denorm, 1}, {1, denorm}}) {
      rows.push_back(same("zero total volatility, call", {F, K, sigma_t[0], sigma_t[1], 1}, call_intrinsic));
      rows.push_back(same("zero total volatility, put", {F, K, sigma_t[0], sigma_t[1], -1}, put_intrinsic));
    }
    rows.push_back({"sigma = -subnormal (zero with DAZ)", {F, K, -denorm, 1, 1}, is_nan(), call_intrinsic});
    rows.push_back({"T = -subnormal (zero with DAZ)", {F, K, 0.2, -denorm, -1}, is_nan(), put_intrinsic});
    for (const auto& sigma_t : {std::vector<double>{inf, 1}, {0.2, inf}, {DBL_MAX, DBL_MAX}}) {
      rows.push_back(same("infinite total volatility, call", {F, K, sigma_t[0], sigma_t[1], 1},
                          equals(F, black_maximum_tolerance(F, K))));
      rows.push_back(same("infinite total volatility, put", {F, K, sigma_t[0], sigma_t[1], -1},
                          equals(K, black_maximum_tolerance(F, K))));
    }
  }
  for (const double bad : {0.0, -0.0, -1.0, -1e-300, -denorm, -inf, nan}) {
    rows.push_back(same("F <= 0 or NaN", {bad, 1, 0.2, 1, 1}, is_nan()));
    rows.push_back(same("K <= 0 or NaN", {1, bad, 0.2, 1, -1}, is_nan()));
  }
  for (const double bad : {-1.0, -1e-300, -inf, nan}) {
    rows.push_back(same("sigma < 0 or NaN", {1, 1.5, bad, 1, 1}, is_nan()));
    rows.push_back(same("T < 0 or NaN", {1, 1.5, 0.2, bad, -1}, is_nan()));
  }
  rows.push_back(same("q NaN", {1, 1.5, 0.2, 1, nan}, is_nan()));
  // A subnormal F or K (zero, so invalid, with DAZ): the far out-of-the-money
  // option is worth at most a subnormal, the other about K or F.
  rows.push_back({"F subnormal, call", {denorm, 1, 0.2, 1, 1}, is_tiny(), is_nan()});
  rows.push_back({"F subnormal, put", {denorm, 1, 0.2, 1, -1}, equals(1, black_intrinsic_tolerance(denorm, 1)), is_nan()});
  rows.push_back({"K subnormal, put", {1, denorm, 0.2, 1, -1}, is_tiny(), is_nan()});
  rows.push_back({"K subnormal, call", {1, denorm, 0.2, 1, 1}, equals(1, black_intrinsic_tolerance(1, denorm)), is_nan()});
  return rows;
}

TEST_P(Behaviour, BlackAtTheEndsAndOutsideItsDomain) {
  check_rows("Black", black_rows(), GetParam(),
             [](const std::vector<double>& a) { return Black(a[0], a[1], a[2], a[3], a[4]); });
}

// F or K = +inf (valid: only F, K <= 0 are not): the limits of the formula at a
// finite total volatility (at sigma = +inf they depend on the order of the limits).
TEST_P(Behaviour, BlackWithAnInfiniteForwardOrStrike) {
  std::vector<row> rows;
  for (const double sigma : {0.0, 0.2}) {
    rows.push_back(same("F = +inf, call", {inf, 1, sigma, 1, 1}, equals(inf)));
    rows.push_back(same("F = +inf, put", {inf, 1, sigma, 1, -1}, equals(0)));
    rows.push_back(same("K = +inf, call", {1, inf, sigma, 1, 1}, equals(0)));
    rows.push_back(same("K = +inf, put", {1, inf, sigma, 1, -1}, equals(inf)));
  }
  check_rows("Black", rows, GetParam(),
             [](const std::vector<double>& a) { return Black(a[0], a[1], a[2], a[3], a[4]); });
}

// ---------------------------------------------------------------------------
// ImpliedBlackVolatility: a price equal to the intrinsic value 0, below it
// -DBL_MAX, at or above the maximum DBL_MAX; F <= 0, K <= 0, T <= 0 or NaN NaN.
std::vector<row> implied_volatility_rows() {
  std::vector<row> rows;
  // {F, K, q, intrinsic value, maximum}; the intrinsic values are exact in double.
  const double options[][5] = {{1, 1.5, 1, 0, 1}, {1.5, 1, 1, 0.5, 1.5}, {1, 1.5, -1, 0.5, 1.5},
                               {1.5, 1, -1, 0, 1}, {1, 1, 1, 0, 1},      {1, 1, -1, 0, 1}};
  for (const auto& o : options) {
    const double F = o[0], K = o[1], q = o[2], intrinsic = o[3], maximum = o[4];
    for (const double T : {1.0, 0.25, inf}) {
      rows.push_back(same("price = intrinsic value", {intrinsic, F, K, T, q}, equals(0)));
      if (intrinsic == 0) rows.push_back(same("price = -0 = intrinsic value", {-0.0, F, K, T, q}, equals(0)));
      if (intrinsic == 0) {
        rows.push_back({"price -subnormal (zero with DAZ)", {-denorm, F, K, T, q}, equals(-DBL_MAX), equals(0)});
        rows.push_back(same("price below intrinsic value", {-1e-300, F, K, T, q}, equals(-DBL_MAX)));
      } else {
        rows.push_back(same("price below intrinsic value", {std::nextafter(intrinsic, -inf), F, K, T, q},
                            equals(-DBL_MAX)));
      }
      rows.push_back(same("price below intrinsic value", {intrinsic - 0.25, F, K, T, q}, equals(-DBL_MAX)));
      rows.push_back(same("price = -inf", {-inf, F, K, T, q}, equals(-DBL_MAX)));
      rows.push_back(same("price = maximum", {maximum, F, K, T, q}, equals(DBL_MAX)));
      rows.push_back(same("price above maximum", {std::nextafter(maximum, inf), F, K, T, q}, equals(DBL_MAX)));
      rows.push_back(same("price above maximum", {2 * maximum, F, K, T, q}, equals(DBL_MAX)));
      rows.push_back(same("price = +inf", {inf, F, K, T, q}, equals(DBL_MAX)));
      rows.push_back(same("price = DBL_MAX", {DBL_MAX, F, K, T, q}, equals(DBL_MAX)));
    }
    const double inside = 0.5 * (intrinsic + maximum);
    rows.push_back(same("price inside, T = 1", {inside, F, K, 1, q}, is_positive_number()));
    rows.push_back({"price inside, T subnormal (zero with DAZ)", {inside, F, K, denorm, q}, is_positive_number(), is_nan()});
    if (intrinsic == 0) {
      // At the money the exact inverse of a subnormal price is itself subnormal.
      rows.push_back({"price subnormal (zero with DAZ)", {denorm, F, K, 1, q},
                      F == K ? is_tiny() : is_positive_number(), equals(0)});
    }
  }
  for (const double bad : {0.0, -0.0, -1.0, -1e-300, -denorm, -inf, nan}) {
    rows.push_back(same("F <= 0 or NaN", {0.1, bad, 1.5, 1, 1}, is_nan()));
    rows.push_back(same("K <= 0 or NaN", {0.1, 1, bad, 1, -1}, is_nan()));
    rows.push_back(same("T <= 0 or NaN", {0.1, 1, 1.5, bad, 1}, is_nan()));
  }
  rows.push_back(same("price NaN", {nan, 1, 1.5, 1, 1}, is_nan()));
  rows.push_back(same("q NaN", {0.1, 1, 1.5, 1, nan}, is_nan()));
  return rows;
}

TEST_P(Behaviour, ImpliedBlackVolatilitySentinels) {
  check_rows("ImpliedBlackVolatility", implied_volatility_rows(), GetParam(),
             [](const std::vector<double>& a) { return ImpliedBlackVolatility(a[0], a[1], a[2], a[3], a[4]); });
}

// With an infinite forward or strike the range of prices is still known: a call
// on F = +inf has the intrinsic value +inf, a call at K = +inf the range [0, F].
TEST_P(Behaviour, ImpliedBlackVolatilitySentinelsWithAnInfiniteForwardOrStrike) {
  const std::vector<row> rows = {
      same("F = +inf, call, finite price below the intrinsic value", {1, inf, 1, 1, 1}, equals(-DBL_MAX)),
      same("K = +inf, put, finite price below the intrinsic value", {1, 1, inf, 1, -1}, equals(-DBL_MAX)),
      same("K = +inf, call, price 0 = intrinsic value", {0, 1, inf, 1, 1}, equals(0)),
      same("K = +inf, call, price below 0", {-1, 1, inf, 1, 1}, equals(-DBL_MAX)),
      same("K = +inf, call, price at the maximum F", {1, 1, inf, 1, 1}, equals(DBL_MAX)),
      same("F = +inf, put, price 0 = intrinsic value", {0, inf, 1, 1, -1}, equals(0)),
      same("F = +inf, put, price at the maximum K", {1, inf, 1, 1, -1}, equals(DBL_MAX)),
  };
  check_rows("ImpliedBlackVolatility", rows, GetParam(),
             [](const std::vector<double>& a) { return ImpliedBlackVolatility(a[0], a[1], a[2], a[3], a[4]); });
}

// ---------------------------------------------------------------------------
// tav_rix: the same sentinels in normalised terms, for every step count.
std::vector<row> tav_rix_rows() {
  std::vector<row> rows;
  for (const double N : {0.0, -5.0, 1.0, 3.0, 64.0}) {
    for (const auto& b : bounds()) {
      const double x = b.x;
      if (b.call_intrinsic == 0) {  // x <= 0: the intrinsic value 0 is exact
        rows.push_back(same("beta = 0 = intrinsic value", {0, x, N}, equals(0)));
        rows.push_back(same("beta = -0 = intrinsic value", {-0.0, x, N}, equals(0)));
        rows.push_back(same("beta below intrinsic value", {-1e-300, x, N}, equals(-DBL_MAX)));
        rows.push_back({"beta -subnormal (zero with DAZ)", {-denorm, x, N}, equals(-DBL_MAX), equals(0)});
      } else {
        rows.push_back(same("beta below intrinsic value", {0.5 * b.call_intrinsic, x, N}, equals(-DBL_MAX)));
        rows.push_back(same("beta below intrinsic value", {0, x, N}, equals(-DBL_MAX)));
      }
      rows.push_back(same("beta = -inf", {-inf, x, N}, equals(-DBL_MAX)));
      rows.push_back(same("beta above maximum", {std::nextafter(b.exp_half_x, inf), x, N}, equals(DBL_MAX)));
      rows.push_back(same("beta above maximum", {2 * b.exp_half_x, x, N}, equals(DBL_MAX)));
      rows.push_back(same("beta = +inf", {inf, x, N}, equals(DBL_MAX)));
      rows.push_back(same("beta NaN", {nan, x, N}, is_nan()));
    }
    rows.push_back(same("beta = 1 = maximum at x = 0", {1, 0, N}, equals(DBL_MAX)));
    // The exact inverse is subnormal (s = beta sqrt(2 pi)).
    rows.push_back({"beta subnormal at x = 0 (zero with DAZ)", {denorm, 0, N}, is_tiny(), equals(0)});
    rows.push_back({"beta subnormal at x = -1 (zero with DAZ)", {denorm, -1, N}, is_positive_number(), equals(0)});
    rows.push_back(same("x NaN", {0.5, nan, N}, is_nan()));
  }
  return rows;
}

TEST_P(Behaviour, TavRixSentinels) {
  check_rows("tav_rix", tav_rix_rows(), GetParam(),
             [](const std::vector<double>& a) { return tav_rix(a[0], a[1], static_cast<int>(a[2])); });
}

// x = -inf: the maximum is 0, so every beta > 0 is above it; x = +inf: the
// intrinsic value is +inf, so every finite beta is below it.
TEST_P(Behaviour, TavRixAtInfiniteLogMoneyness) {
  std::vector<row> rows;
  for (const double N : {0.0, 3.0}) {
    for (const double beta : {1e-300, 0.5, 1e300}) {
      rows.push_back(same("x = -inf: maximum 0", {beta, -inf, N}, equals(DBL_MAX)));
      rows.push_back(same("x = +inf: intrinsic value +inf", {beta, inf, N}, equals(-DBL_MAX)));
    }
  }
  check_rows("tav_rix", rows, GetParam(),
             [](const std::vector<double>& a) { return tav_rix(a[0], a[1], static_cast<int>(a[2])); });
}

// Whether beta = p.b lies inside its range by more than the library's own
// rounding of the ends (so that no sentinel may be returned for it).
bool well_inside(const reference::normalised_point& p) {
  return p.q > 0 && p.kind != '-' && p.region != "underflow" && p.d > 4 * eps * std::fabs(p.bound);
}

// N <= 0 returns the initial guess: the same value for every N <= 0, a positive
// volatility, at every invertible call point of the reference table.
TEST_P(Behaviour, TavRixWithoutStepsReturnsTheInitialGuess) {
  const float_mode mode = GetParam();
  for (const auto& p : points()) {
    if (!well_inside(p)) continue;
    reference::float_mode_scope scope(mode);
    const double guess = tav_rix(p.b, p.x, 0);
    for (const int N : {-1, -1000, INT_MIN}) {
      const double other = tav_rix(p.b, p.x, N);
        EXPECT_TRUE(same_double(guess, other)) << "[" << reference::float_mode_name(mode) << "] tav_rix(" << hex(p.b)
                                            << ", " << hex(p.x) << ", " << N << ") = " << hex(other)
                                            << " but N = 0 gives " << hex(guess);
    }
    EXPECT_TRUE(guess > 0 && guess < inf) << "[" << reference::float_mode_name(mode) << "] initial guess "
                                          << hex(guess) << " at beta=" << hex(p.b) << " x=" << hex(p.x);
  }
}

// More steps never move away from the answer: the error against the exact
// inverse does not grow from N to N + 1 unless it stays within the bound, and
// from the full-accuracy step count on it stays within the bound.
TEST_P(Behaviour, TavRixMoreStepsDoNotMoveAwayFromTheAnswer) {
  const float_mode mode = GetParam();
  for (const auto& p : points()) {
    if (!well_inside(p)) continue;
    double previous = HUGE_VAL;
    for (const int N : {0, 1, 2, 3, 4, 5, 6, 8, 10, 16, 32, 64, 100, 1000}) {
      const reference::check_result c = reference::check_point(reference::operation::tav_rix, p, mode, N);
      if (!c.checked) break;  // the price itself is outside its tolerance: seen by the accuracy tests
      if (!(c.error <= std::fmax(previous, c.tolerance))) {
        ADD_FAILURE() << c.report << " -- larger than with fewer steps (" << previous << ")";
        break;
      }
      if (N >= reference::tav_rix_steps && !reference::within_bound(c)) {
        ADD_FAILURE() << c.report << " -- outside the bound after " << reference::tav_rix_steps << " steps";
        break;
      }
      previous = c.error;
    }
  }
}

// ---------------------------------------------------------------------------
TEST_P(Behaviour, MachineConstantsAndBitness) {
  double values[3];
  int bitness;
  {
    reference::float_mode_scope scope(GetParam());
    values[0] = DblEpsilon();
    values[1] = DblMin();
    values[2] = DblMax();
    bitness = Bitness();
  }
  const struct {
    const char* name;
    double value, expected;
  } rows[] = {{"DblEpsilon", values[0], 0x1p-52}, {"DblMin", values[1], 0x1p-1022}, {"DblMax", values[2], 0x1.fffffffffffffp+1023}};
  for (const auto& r : rows) EXPECT_EQ(r.value, r.expected) << r.name;
  EXPECT_EQ(bitness, static_cast<int>(sizeof(void*) * CHAR_BIT));
}

// ---------------------------------------------------------------------------
// The Greeks of Black's formula and the normal model: invalid arguments give NaN,
// zero and infinite volatilities, expiries, forwards and strikes their limits
// (pricing/tavrix.h). Finite expected values are phi(0) multiples, within 2 eps.

typedef double (*five_argument_operation)(double, double, double, double, double);

struct greek_face {
  const char* name;
  five_argument_operation call;
};
const greek_face black_greeks[] = {{"BlackDelta", BlackDelta}, {"BlackGamma", BlackGamma}, {"BlackVega", BlackVega},
                                   {"BlackVanna", BlackVanna}, {"BlackVolga", BlackVolga}, {"BlackTheta", BlackTheta}};

void check_five(const char* name, five_argument_operation operation, const std::vector<row>& rows, float_mode mode) {
  check_rows(name, rows, mode,
             [operation](const std::vector<double>& a) { return operation(a[0], a[1], a[2], a[3], a[4]); });
}

constexpr double phi0 = 0x1.9884533d43651p-2;  // 1/sqrt(2 pi)

TEST_P(Behaviour, BlackGreeksOutsideTheirDomainGiveNaN) {
  const std::vector<row> rows = {
      same("F = NaN", {nan, 1, 0.2, 1, 1}, is_nan()),        same("K = NaN", {1, nan, 0.2, 1, 1}, is_nan()),
      same("sigma = NaN", {1, 1, nan, 1, 1}, is_nan()),      same("T = NaN", {1, 1, 0.2, nan, 1}, is_nan()),
      same("q = NaN", {1, 1, 0.2, 1, nan}, is_nan()),        same("F = 0", {0, 1, 0.2, 1, 1}, is_nan()),
      same("F < 0", {-1, 1, 0.2, 1, -1}, is_nan()),          same("K = 0", {1, 0, 0.2, 1, 1}, is_nan()),
      same("sigma < 0", {1, 1, -0.2, 1, 1}, is_nan()),       same("T < 0", {1, 1, 0.2, -1, 1}, is_nan()),
      same("F = K = +inf", {inf, inf, 0.2, 1, 1}, is_nan()), same("F = -inf", {-inf, 1, 0.2, 1, 1}, is_nan()),
  };
  for (const greek_face& g : black_greeks) check_five(g.name, g.call, rows, GetParam());
}

TEST_P(Behaviour, BlackGreeksAtTheirLimits) {
  // Arguments and the outcomes for Delta, Gamma, Vega, Vanna, Volga, Theta in turn.
  struct limit_row {
    const char* label;
    std::vector<double> arguments;
    double expected[6];
  };
  const limit_row rows[] = {
      {"sigma = 0, in the money call", {2, 1, 0, 1, 1}, {1, 0, 0, 0, 0, 0}},
      {"sigma = 0, out of the money call", {1, 2, 0, 1, 1}, {0, 0, 0, 0, 0, 0}},
      {"sigma = 0, in the money put", {1, 2, 0, 1, -1}, {-1, 0, 0, 0, 0, 0}},
      {"sigma = 0, at the money call", {1, 1, 0, 4, 1}, {0.5, inf, 2 * phi0, phi0, 0, 0}},
      {"sigma = 0, at the money put", {3, 3, 0, 4, -1}, {-0.5, inf, 6 * phi0, phi0, 0, 0}},
      {"sigma = 0, T = +inf, at the money at DBL_MIN", {DBL_MIN, DBL_MIN, 0, inf, 1}, {0.5, inf, inf, inf, 0, 0}},
      {"T = 0, at the money call", {1, 1, 0.2, 0, 1}, {0.5, inf, 0, 0, 0, -inf}},
      {"T = 0, out of the money put", {2, 1, 0.2, 0, -1}, {0, 0, 0, 0, 0, 0}},
      {"sigma = 0 and T = 0, at the money", {1, 1, 0, 0, 1}, {0.5, inf, 0, 0, 0, 0}},
      {"sigma = +inf, call", {1, 2, inf, 1, 1}, {1, 0, 0, 0, 0, 0}},
      {"sigma = +inf, put", {1, 2, inf, 1, -1}, {0, 0, 0, 0, 0, 0}},
      {"T = +inf, call", {2, 1, 0.2, inf, 1}, {1, 0, 0, 0, 0, 0}},
      {"sigma sqrt(T) overflows, put", {2, 1, 1e300, 1e300, -1}, {0, 0, 0, 0, 0, 0}},
      {"F = +inf, call", {inf, 1, 0.2, 1, 1}, {1, 0, 0, 0, 0, 0}},
      {"F = +inf, put", {inf, 1, 0.2, 1, -1}, {0, 0, 0, 0, 0, 0}},
      {"K = +inf, call", {1, inf, 0.2, 1, 1}, {0, 0, 0, 0, 0, 0}},
      {"K = +inf, put", {1, inf, 0.2, 1, -1}, {-1, 0, 0, 0, 0, 0}},
      {"ln(F/K) / s beyond 2^500", {1, 2, 1e-200, 1, -1}, {-1, 0, 0, 0, 0, 0}},
  };
  for (int i = 0; i < 6; ++i) {
    std::vector<row> expected;
    for (const limit_row& r : rows) expected.push_back(same(r.label, r.arguments, equals(r.expected[i], 2 * eps)));
    check_five(black_greeks[i].name, black_greeks[i].call, expected, GetParam());
  }
}

TEST_P(Behaviour, BachelierAndItsVegaAtTheirLimits) {
  const std::vector<row> price_rows = {
      same("F = NaN", {nan, 1, 0.2, 1, 1}, is_nan()),
      same("sigma_n = NaN", {1, 1, nan, 1, 1}, is_nan()),
      same("q = NaN", {1, 1, 0.2, 1, nan}, is_nan()),
      same("sigma_n < 0", {1, 1, -0.2, 1, 1}, is_nan()),
      same("T < 0", {1, 1, 0.2, -1, 1}, is_nan()),
      same("F = K = +inf", {inf, inf, 0.2, 1, 1}, is_nan()),
      same("F = +inf with sigma_n = +inf", {inf, 1, inf, 1, 1}, is_nan()),
      same("sigma_n = 0, in the money call", {3, 1, 0, 1, 1}, equals(2)),
      same("sigma_n = 0, negative forward and strike", {-1, -3, 0, 1, 1}, equals(2)),
      same("T = 0, out of the money put", {3, 1, 0.2, 0, -1}, equals(0)),
      same("sigma_n = +inf", {1, 2, inf, 1, 1}, equals(inf)),
      same("T = +inf", {1, 2, 0.1, inf, -1}, equals(inf)),
      same("F = +inf, call", {inf, 1, 0.2, 1, 1}, equals(inf)),
      same("F = +inf, put", {inf, 1, 0.2, 1, -1}, equals(0)),
      same("F = -inf, put", {-inf, 1, 0.2, 1, -1}, equals(inf)),
      same("K = -inf, call", {1, -inf, 0.2, 1, 1}, equals(inf)),
      same("F = -inf, K = +inf, call", {-inf, inf, 0.2, 1, 1}, equals(0)),
      same("at the money, s = 4", {-2, -2, 2, 4, 1}, equals(4 * phi0, 2 * eps)),
      same("F - K overflows, call", {DBL_MAX, -DBL_MAX, 1, 1, 1}, equals(inf)),
      same("F - K overflows, put", {DBL_MAX, -DBL_MAX, 1, 1, -1}, is_tiny()),
      same("s overflows, the price not", {0, 0, DBL_MAX, 4, 1}, equals(DBL_MAX * (2 * phi0), 2 * eps)),
  };
  check_five("Bachelier", Bachelier, price_rows, GetParam());
  const std::vector<row> vega_rows = {
      same("F = NaN", {nan, 1, 0.2, 1, 1}, is_nan()),
      same("T < 0", {1, 1, 0.2, -1, 1}, is_nan()),
      same("F = K = -inf", {-inf, -inf, 0.2, 1, 1}, is_nan()),
      same("sigma_n = 0, at the money", {1, 1, 0, 4, 1}, equals(2 * phi0, 2 * eps)),
      same("sigma_n = 0, away from the money", {1, 2, 0, 4, 1}, equals(0)),
      same("T = 0", {1, 1, 0.2, 0, 1}, equals(0)),
      same("sigma_n = +inf", {1, 2, inf, 4, -1}, equals(2 * phi0, 2 * eps)),
      same("T = +inf", {1, 2, 0.2, inf, 1}, equals(inf)),
      same("F = +inf", {inf, 2, 0.2, 1, 1}, equals(0)),
      same("K = -inf", {1, -inf, 0.2, 1, 1}, equals(0)),
  };
  check_five("BachelierVega", BachelierVega, vega_rows, GetParam());
}

TEST_P(Behaviour, ImpliedNormalVolatilitySentinelsAndLimits) {
  const std::vector<row> rows = {
      same("price = NaN", {nan, 1, 1, 1, 1}, is_nan()),
      same("F = NaN", {0.1, nan, 1, 1, 1}, is_nan()),
      same("q = NaN", {0.1, 1, 1, 1, nan}, is_nan()),
      same("T = 0", {0.1, 1, 1, 0, 1}, is_nan()),
      same("T < 0", {0.1, 1, 1, -1, 1}, is_nan()),
      same("F = K = +inf", {0.1, inf, inf, 1, 1}, is_nan()),
      same("at the intrinsic value, in the money", {2, 3, 1, 1, 1}, equals(0)),
      same("at the intrinsic value, out of the money", {0, 1, 3, 1, 1}, equals(0)),
      same("at the intrinsic value, negative forward and strike", {2, -3, -1, 1, -1}, equals(0)),
      same("below the intrinsic value", {1.5, 3, 1, 1, 1}, equals(-DBL_MAX)),
      same("below the intrinsic value by an ulp", {std::nextafter(2.0, 0.0), 3, 1, 1, 1}, equals(-DBL_MAX)),
      same("negative price", {-1, 1, 3, 1, 1}, equals(-DBL_MAX)),
      same("price = +inf", {inf, 1, 2, 1, 1}, equals(DBL_MAX)),
      same("sigma_n beyond DBL_MAX", {DBL_MAX, 0, 0, 1e-300, 1}, equals(DBL_MAX)),
      same("T = +inf", {1, 0, 0, inf, 1}, equals(0)),
      same("F = +inf, call at its intrinsic value", {inf, inf, 0, 1, 1}, equals(0)),
      same("F = +inf, call below it", {1, inf, 0, 1, 1}, equals(-DBL_MAX)),
      same("F = +inf, put at its intrinsic value", {0, inf, 0, 1, -1}, equals(0)),
      same("F = +inf, put above it", {1, inf, 0, 1, -1}, equals(DBL_MAX)),
      same("at the money: sqrt(2 pi) price/sqrt(T)", {1, 5, 5, 4, 1}, equals(1 / (2 * phi0), 4 * eps)),
  };
  check_five("ImpliedNormalVolatility", ImpliedNormalVolatility, rows, GetParam());
}

std::string mode_name(const testing::TestParamInfo<float_mode>& info) {
  return info.param == float_mode::ieee ? "ieee" : "ftz_daz";
}

INSTANTIATE_TEST_SUITE_P(Modes, Behaviour, testing::ValuesIn(reference::float_modes), mode_name);

}  // namespace
