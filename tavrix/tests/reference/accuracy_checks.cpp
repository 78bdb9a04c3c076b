// SPDX-License-Identifier: MIT
// Accuracy checks of the pricing library against the reference tables.
//
// eps = DBL_EPSILON = 2^-52, f = d ln b / d ln s the accuracy factor of the point.
//
// Bounds (relative errors against the exact value of the very inputs given):
//   NormalisedBlack          (4 + 2|f|) eps: one ulp of uncertainty in s moves b by |f| eps.
//   Black(F, K, sigma, T)    the same, for b at the library's rounded x = ln(F/K) and
//                            s = sigma sqrt(T), plus what those roundings and sqrt(F K) add:
//                              (4 + 2|f|) eps + |g| dx + |f| ds + 1.5 eps, where
//                              g = d ln P / d ln(F/K) (at fixed sqrt(F K) and s),
//                              dx = (1 + |x|) eps bounds the error of the computed ln(F/K)
//                                (half an ulp of F/K, relative, is an absolute u in x, and
//                                the logarithm's own rounding is u |x|; doubled to cover
//                                an ulp of log): 0 when F == K, where ln(F/K) = 0 exactly,
//                              ds = eps bounds sigma*sqrt(T) against its exact value (0 when
//                                T is a power of 4, when the product is exact),
//                              1.5 eps covers sqrt(F K) (3/4 of an ulp) and the final product
//                                (half an ulp).
//   tav_rix(b_lib, x, N)     2 (1 + 1/|f|) eps relative to the exact inverse of b_lib.
//   ImpliedBlackVolatility   2 (1 + 1/|f|) eps relative to the exact inverse of the library's
//                            own Black price p, plus the library's own rounding of its inputs:
//                            an error e in ln b moves ln s by e/f, and the library works with
//                            x + dx and p/sqrt(F K) (1 + 1.5 eps), so it adds
//                            (|g| dx + 1.5 eps)/|f|, and ds for the final division by sqrt(T).
//   BlackAccuracyFactor      1e-10 relative wherever f is a normal double, also in the
//                            underflow region, where b is below 2^-1021; 0 <= f <= 2^-1021
//                            where the exact f is below the normal range.
//   ImpliedVolatilityAttainableAccuracy  the same against (1 + 1/|f_exact|) eps, and within
//                            4 eps of (1 + |1/f_lib|) eps with the library's own factor.
//
// The exact inverse without high precision at test time. The table gives, at the
// reference point s, the distance d (1 + d_rel) of the exact price from the nearer end
// of its range, and f_d = d ln d / d ln s. The library's price p has the exact distance
// d_p (computed exactly in double-double from p and the end), and the exact inverse s*
// of p has d(s*) = d_p. With rho = d_p/d - 1, ln s* - ln s is the series of
// inverse_log_change, exact to third order; generate_reference.py checked, by solving for
// s* in high precision, that it is exact to 1% of the inversion tolerance for every
// price within the pricing tolerance, and marked the points where it is not (kind '-',
// prices within their own tolerance of an end of the range). So the inversion is checked
// where the library's price is within the pricing tolerance, and then:
//   - strictly inside the range, farther from the end than the library's own value of the
//     end may be off: against the bound above;
//   - beyond an end by more than that: the sentinel (-DBL_MAX below the intrinsic value,
//     DBL_MAX above the maximum) exactly;
//   - nearer the end: not checked (the library compares with its own rounding of the end
//     and may rightly return the sentinel). That uncertainty is 2 eps of the end for
//     tav_rix (e^(x/2) and the intrinsic value to an ulp or so), and for
//     ImpliedBlackVolatility what the rounding of its inputs adds, |g| dx + 1.5 eps.
#include "accuracy_checks.h"

#include <cfloat>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "reference_text.h"
#include "tavrix.h"

#ifndef TAVRIX_REFERENCE_DIR
#error "TAVRIX_REFERENCE_DIR must name the folder of the reference tables"
#endif

namespace reference {
namespace {

constexpr double eps = DBL_EPSILON;
constexpr double beta_min = 0x1p-1021;
constexpr double accuracy_factor_tolerance = 1e-10;

using test_support::format;
using test_support::number;

// ---------------------------------------------------------------------------
// Tables.

std::vector<std::vector<std::string>> read_rows(const std::string& path, std::size_t columns) {
  std::vector<std::vector<std::string>> rows;
  for (const test_support::table_row& row : test_support::read_table(path)) {
    if (row.fields.size() != columns) throw std::runtime_error("malformed row in " + path + ": " + row.line);
    rows.push_back(row.fields);
  }
  return rows;
}

char kind_of(const std::string& text) {
  if (text != "L" && text != "U" && text != "-") throw std::runtime_error("not a kind: " + text);
  return text[0];
}

// ---------------------------------------------------------------------------
// Exact arithmetic.

struct double_double {
  double hi, lo;
};

// a + b = hi + lo exactly (Knuth). assumes no overflow.
double_double two_sum(double a, double b) {
  const double sum = a + b;
  const double b_part = sum - a;
  const double error = (a - (sum - b_part)) + (b - b_part);
  return {sum, error};
}

// (v - e)/e for e = e_hi (1 + e_rel): v - e_hi is exact where v is near e_hi (Sterbenz).
double relative_deviation(double v, double e_hi, double e_rel) {
  return ((v - e_hi) / e_hi - e_rel) / (1 + e_rel);
}

// sqrt(T) is a power of two: T = 4^k.
bool is_power_of_four(double T) {
  int exponent = 0;
  const double mantissa = std::frexp(T, &exponent);
  return mantissa == 0.5 && (exponent % 2 != 0);
}

const char* sign_of(double q) { return q > 0 ? "+1" : "-1"; }

// ---------------------------------------------------------------------------
// The inversion check shared by tav_rix and ImpliedBlackVolatility.

struct inversion {
  double price;            // the library's price that was inverted
  double price_deviation;  // its relative error
  double price_tolerance;
  char kind;               // 'L' or 'U'
  double_double end;       // the nearer end of the range, exactly
  double d, d_rel, f_d;    // distance of the exact price from that end, as in the table
  double h, t;             // x/s and s/2 at the reference point
  double end_uncertainty;  // relative: how far the library's own value of the end may be off
  double reference;        // the volatility that produced the price (s or sigma)
  double result;           // the library's inverse
  double tolerance;        // relative, against the exact inverse
};

check_result check_inversion(const inversion& in, const std::string& where, const char* name) {
  check_result c{true, 0, in.tolerance, ""};
  if (!(std::fabs(in.price_deviation) <= in.price_tolerance)) {
    c.checked = false;
    c.report = where + format(": price %a off by %.3e, beyond its tolerance %.3e: inversion not checked",
                              in.price, in.price_deviation, in.price_tolerance);
    return c;
  }
  // The exact distance of the price from the end, as hi + lo.
  double_double distance = in.kind == 'L' ? two_sum(in.price, -in.end.hi) : two_sum(in.end.hi, -in.price);
  distance.lo += in.kind == 'L' ? -in.end.lo : in.end.lo;
  const double distance_value = distance.hi + distance.lo;
  const double end_width = in.end_uncertainty * std::fabs(in.end.hi);
  if (distance_value < -end_width) {
    const double sentinel = in.kind == 'L' ? -DBL_MAX : DBL_MAX;
    c.error = in.result == sentinel ? 0 : HUGE_VAL;
    c.tolerance = 1;
    c.report = where + format(": price %a beyond the %s of the range by %.3e: %s=%a, expected %a", in.price,
                              in.kind == 'L' ? "intrinsic value" : "maximum", -distance_value, name, in.result,
                              sentinel);
    return c;
  }
  if (std::fabs(distance_value) <= end_width) {
    c.checked = false;
    c.report = where + format(": price %a within the library's uncertainty of the end of its range: not checked",
                              in.price);
    return c;
  }
  const double rho = (((distance.hi - in.d) + distance.lo) / in.d - in.d_rel) / (1 + in.d_rel);
  const double log_change = inverse_log_change(rho, in.f_d, in.h, in.t);
  const double change = std::expm1(log_change);
  const double result_change = (in.result - in.reference) / in.reference;
  c.error = std::fabs((result_change - change) / (1 + change));
  c.report = where + format(": price %a (error %.3e), %s=%a, exact inverse %a*(1%+.6e), error %.3e, tolerance %.3e",
                            in.price, in.price_deviation, name, in.result, in.reference, change, c.error,
                            in.tolerance);
  return c;
}

// ---------------------------------------------------------------------------
// Normalised points.

std::string point_text(const normalised_point& p, float_mode mode) {
  return format("[%s, %s] q=%s x=%a s=%a", float_mode_name(mode), p.region.c_str(), sign_of(p.q), p.x, p.s);
}

check_result check_normalised_black(const normalised_point& p, float_mode mode) {
  double out;
  {
    float_mode_scope scope(mode);
    name_call("NormalisedBlack", {p.x, p.s, p.q});
    out = NormalisedBlack(p.x, p.s, p.q);
  }
  check_result c{true, 0, 0, ""};
  if (p.region == "underflow") {
    // b is below 2^-1021: a zero or subnormal result, never a NaN, negative or larger number.
    c.error = out >= 0 && out <= beta_min ? 0 : HUGE_VAL;
    c.tolerance = 1;
    c.report = point_text(p, mode) + format(": NormalisedBlack=%a, exact %a (below 2^-1021): expected 0 <= b <= 2^-1021",
                                            out, p.b);
    return c;
  }
  c.error = std::fabs(relative_deviation(out, p.b, p.b_rel));
  c.tolerance = (4 + 2 * std::fabs(p.f)) * eps;
  c.report = point_text(p, mode) + format(": NormalisedBlack=%a, exact %a*(1%+.3e), error %.3e, tolerance %.3e", out,
                                          p.b, p.b_rel, c.error, c.tolerance);
  return c;
}

check_result check_black_accuracy_factor(const normalised_point& p, float_mode mode) {
  double out;
  {
    float_mode_scope scope(mode);
    name_call("BlackAccuracyFactor", {p.x, p.s, p.q});
    out = BlackAccuracyFactor(p.x, p.s, p.q);
  }
  check_result c{true, 0, accuracy_factor_tolerance, ""};
  if (p.f < DBL_MIN) {
    // The exact factor underflows (in the money, the vega below a normal double).
    c.error = out >= 0 && out <= beta_min ? 0 : HUGE_VAL;
    c.tolerance = 1;
    c.report = point_text(p, mode) + format(": BlackAccuracyFactor=%a, exact %a: expected 0 <= f <= 2^-1021", out, p.f);
    return c;
  }
  c.error = std::fabs(out / p.f - 1);
  c.report = point_text(p, mode) + format(": BlackAccuracyFactor=%a, exact %a, error %.3e, tolerance %.3e", out, p.f,
                                          c.error, c.tolerance);
  return c;
}

check_result check_attainable_accuracy(const normalised_point& p, float_mode mode) {
  double out, factor;
  {
    float_mode_scope scope(mode);
    name_call("ImpliedVolatilityAttainableAccuracy", {p.x, p.s, p.q});
    out = ImpliedVolatilityAttainableAccuracy(p.x, p.s, p.q);
    name_call("BlackAccuracyFactor", {p.x, p.s, p.q});
    factor = BlackAccuracyFactor(p.x, p.s, p.q);
  }
  check_result c{true, 0, 1, ""};
  if (p.f < DBL_MIN) {
    c.error = out >= 0.5 * eps / DBL_MIN ? 0 : HUGE_VAL;
    c.report = point_text(p, mode) +
               format(": ImpliedVolatilityAttainableAccuracy=%a, exact factor %a: expected at least eps/2^-1021", out,
                      p.f);
    return c;
  }
  const double exact = (1 + 1 / p.f) * eps;
  const double own = (1 + std::fabs(1 / factor)) * DBL_EPSILON;
  const double error_exact = std::fabs(out / exact - 1);
  const double error_own = std::fabs(out / own - 1);
  const double tolerance_exact = accuracy_factor_tolerance;
  const double tolerance_own = 4 * eps;
  // Report the comparison that is nearer its bound (a NaN in either counts).
  if (error_own / tolerance_own > error_exact / tolerance_exact || std::isnan(error_own)) {
    c.error = error_own;
    c.tolerance = tolerance_own;
  } else {
    c.error = error_exact;
    c.tolerance = tolerance_exact;
  }
  c.report = point_text(p, mode) +
             format(": ImpliedVolatilityAttainableAccuracy=%a, exact %a (error %.3e, tolerance %.3e), from the "
                    "library's factor %a (error %.3e, tolerance %.3e)",
                    out, exact, error_exact, tolerance_exact, own, error_own, tolerance_own);
  return c;
}

check_result check_tav_rix(const normalised_point& p, float_mode mode, int steps) {
  if (!(p.q > 0) || p.kind == '-' || p.region == "underflow") return {false, 0, 1, ""};
  double price, result;
  {
    float_mode_scope scope(mode);
    name_call("NormalisedBlack", {p.x, p.s, 1});
    price = NormalisedBlack(p.x, p.s, 1);
    name_call("tav_rix", {price, p.x}, steps);
    result = tav_rix(price, p.x, steps);
  }
  inversion in{};
  in.price = price;
  in.price_deviation = relative_deviation(price, p.b, p.b_rel);
  in.price_tolerance = (4 + 2 * std::fabs(p.f)) * eps;
  in.kind = p.kind;
  in.end = {p.bound, p.bound_lo};
  in.d = p.d;
  in.d_rel = p.d_rel;
  in.f_d = p.f_d;
  in.h = p.x / p.s;
  in.t = 0.5 * p.s;
  in.end_uncertainty = 2 * eps;
  in.reference = p.s;
  in.result = result;
  in.tolerance = 2 * (1 + std::fabs(1 / p.f)) * eps;
  return check_inversion(in, point_text(p, mode) + format(" N=%d", steps), "tav_rix");
}

// ---------------------------------------------------------------------------
// Black cases.

std::string case_text(const black_case& b, float_mode mode) {
  return format("[%s, %s] F=%a K=%a sigma=%a T=%a q=%s", float_mode_name(mode), b.region.c_str(), b.F, b.K, b.sigma,
                b.T, sign_of(b.q));
}

double log_moneyness_error(const black_case& b) {
  return b.F == b.K ? 0 : (1 + std::fabs(std::log(b.F / b.K))) * eps;
}

// |g| dx: 0 at the money, where dx is (and g may be +inf: b below the normal range).
double moneyness_error(const black_case& b) { return b.F == b.K ? 0 : std::fabs(b.g) * log_moneyness_error(b); }

double volatility_product_error(const black_case& b) { return is_power_of_four(b.T) ? 0 : eps; }

double black_tolerance(const black_case& b) {
  const double f = std::fabs(b.f);
  return (4 + 2 * f + 1.5) * eps + moneyness_error(b) + f * volatility_product_error(b);
}

double implied_volatility_tolerance(const black_case& b) {
  const double f = std::fabs(b.f);
  return 2 * (1 + 1 / f) * eps + (moneyness_error(b) + 1.5 * eps) / f +
         volatility_product_error(b);
}

check_result check_black(const black_case& b, float_mode mode) {
  double out;
  {
    float_mode_scope scope(mode);
    name_call("Black", {b.F, b.K, b.sigma, b.T, b.q});
    out = Black(b.F, b.K, b.sigma, b.T, b.q);
  }
  check_result c{true, std::fabs(relative_deviation(out, b.P, b.P_rel)), black_tolerance(b), ""};
  c.report = case_text(b, mode) + format(": Black=%a, exact %a*(1%+.3e), error %.3e, tolerance %.3e (f=%.3g, g=%.3g)",
                                         out, b.P, b.P_rel, c.error, c.tolerance, b.f, b.g);
  return c;
}

check_result check_implied_black_volatility(const black_case& b, float_mode mode) {
  if (b.kind == '-' || !(std::fabs(b.f) >= DBL_MIN)) return {false, 0, 1, ""};
  double price, result;
  {
    float_mode_scope scope(mode);
    name_call("Black", {b.F, b.K, b.sigma, b.T, b.q});
    price = Black(b.F, b.K, b.sigma, b.T, b.q);
    name_call("ImpliedBlackVolatility", {price, b.F, b.K, b.T, b.q});
    result = ImpliedBlackVolatility(price, b.F, b.K, b.T, b.q);
  }
  const bool call = b.q > 0;
  inversion in{};
  in.price = price;
  in.price_deviation = relative_deviation(price, b.P, b.P_rel);
  in.price_tolerance = black_tolerance(b);
  in.kind = b.kind;
  if (b.kind == 'L') {
    const double_double intrinsic = call ? two_sum(b.F, -b.K) : two_sum(b.K, -b.F);
    in.end = intrinsic.hi > 0 ? intrinsic : double_double{0, 0};
  } else {
    in.end = {call ? b.F : b.K, 0};
  }
  in.d = b.D;
  in.d_rel = b.D_rel;
  in.f_d = b.f_d;
  const double s = b.sigma * std::sqrt(b.T);
  in.h = std::log(b.F / b.K) / s;
  in.t = 0.5 * s;
  in.end_uncertainty = std::fmax(2 * eps, moneyness_error(b) + 1.5 * eps);
  in.reference = b.sigma;
  in.result = result;
  in.tolerance = implied_volatility_tolerance(b);
  return check_inversion(in, case_text(b, mode), "ImpliedBlackVolatility");
}

}  // namespace

// ---------------------------------------------------------------------------

std::string reference_directory() { return TAVRIX_REFERENCE_DIR; }

std::vector<normalised_point> read_normalised_points(const std::string& directory) {
  std::vector<normalised_point> points;
  for (const auto& r : read_rows(directory + "/normalised_black_reference.txt", 13)) {
    points.push_back({r[0], number(r[1]), number(r[2]), number(r[3]), number(r[4]), number(r[5]), number(r[6]),
                      kind_of(r[7]), number(r[8]), number(r[9]), number(r[10]), number(r[11]), number(r[12])});
  }
  return points;
}

std::vector<black_case> read_black_cases(const std::string& directory) {
  std::vector<black_case> cases;
  for (const auto& r : read_rows(directory + "/black_reference.txt", 14)) {
    cases.push_back({r[0], number(r[1]), number(r[2]), number(r[3]), number(r[4]), number(r[5]), number(r[6]),
                     number(r[7]), number(r[8]), number(r[9]), kind_of(r[10]), number(r[11]), number(r[12]),
                     number(r[13])});
  }
  return cases;
}

std::vector<bounds_row> read_bounds(const std::string& directory) {
  std::vector<bounds_row> rows;
  for (const auto& r : read_rows(directory + "/bounds_reference.txt", 5)) {
    rows.push_back({number(r[0]), number(r[1]), number(r[2]), number(r[3]), number(r[4])});
  }
  return rows;
}

const char* operation_name(operation op) {
  switch (op) {
    case operation::normalised_black: return "NormalisedBlack";
    case operation::black: return "Black";
    case operation::tav_rix: return "tav_rix";
    case operation::implied_black_volatility: return "ImpliedBlackVolatility";
    case operation::black_accuracy_factor: return "BlackAccuracyFactor";
    case operation::attainable_accuracy: return "ImpliedVolatilityAttainableAccuracy";
  }
  return "?";
}

bool uses_black_cases(operation op) { return op == operation::black || op == operation::implied_black_volatility; }

// With l = ln s and L(l) = ln d the derivatives in l are L1 = f_d, L2 = f_d m and
// L3 = f_d (m^2 - 2h^2 - 2t^2 - f_d m), m = 1 + h^2 - t^2 - f_d (as d ln(vega)/d ln s =
// h^2 - t^2 and d h/d l = -h, d t/d l = t). Inverting the series, with u = ln(1 + rho)/f_d,
//   l* - l = u - m u^2/2 + (2m^2 + 2h^2 + 2t^2 + f_d m) u^3/6.
double inverse_log_change(double rho, double f_d, double h, double t) {
  const double u = std::log1p(rho) / f_d;
  const double m = 1 + h * h - t * t - f_d;
  return u - m * u * u / 2 + (2 * m * m + 2 * h * h + 2 * t * t + f_d * m) * u * u * u / 6;
}

check_result check_point(operation op, const normalised_point& point, float_mode mode, int steps) {
  switch (op) {
    case operation::normalised_black: return check_normalised_black(point, mode);
    case operation::tav_rix: return check_tav_rix(point, mode, steps);
    case operation::black_accuracy_factor: return check_black_accuracy_factor(point, mode);
    case operation::attainable_accuracy: return check_attainable_accuracy(point, mode);
    case operation::black:
    case operation::implied_black_volatility: break;
  }
  throw std::logic_error("not an operation on normalised points");
}

check_result check_case(operation op, const black_case& c, float_mode mode) {
  switch (op) {
    case operation::black: return check_black(c, mode);
    case operation::implied_black_volatility: return check_implied_black_volatility(c, mode);
    default: break;
  }
  throw std::logic_error("not an operation on Black cases");
}

}  // namespace reference
