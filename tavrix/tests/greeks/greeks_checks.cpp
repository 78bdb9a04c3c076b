// SPDX-License-Identifier: MIT
// Accuracy checks of the Greeks and of the normal model (greeks_checks.h).
//
// Bounds, eps = 2^-52, kappa the row's condition number with respect to its real
// inputs (the sum of |d ln|G|/d ln y|; for ImpliedNormalVolatility |d ln sigma_n/d ln price|):
//   BlackDelta                                  (6 + kappa) eps
//   BlackGamma, BlackVega, BlackVanna,
//   BlackVolga, BlackTheta, BachelierVega       (4 + kappa) eps
//   Bachelier                                   (2 + kappa) eps
//   ImpliedNormalVolatility                     4 (1 + kappa) eps against the exact
//                                               volatility of the given (rounded) price
// Each relative to the exact value of the very doubles given, where it is a normal double.
// The rounding of s = sigma sqrt(T) inside the library moves a result by at most
// kappa eps, which the bounds hold; the constants cover the rest (see the kernels).
#include "greeks_checks.h"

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

#ifndef TAVRIX_GREEKS_REFERENCE_DIR
#  error "TAVRIX_GREEKS_REFERENCE_DIR must name the folder of the reference tables"
#endif

namespace greeks {
namespace {

constexpr double eps = DBL_EPSILON;
constexpr double tiny = 0x1p-1021;

using test_support::format;
using test_support::number;

void read_file(const std::string& path, bool normal, std::vector<row>& rows) {
  for (const test_support::table_row& table_row : test_support::read_table(path)) {
    const std::vector<std::string>& f = table_row.fields;
    const std::string& line = table_row.line;
    row r{};
    if (!normal) {
      // region greek q F K sigma T v v_rel kappa
      if (f.size() != 10) throw std::runtime_error("malformed row in " + path + ": " + line);
      r = {f[0],
           f[1],
           number(f[2]),
           number(f[3]),
           number(f[4]),
           number(f[5]),
           number(f[6]),
           number(f[7]),
           number(f[8]),
           number(f[9]),
           0};
    } else {
      // region q F K sigma_n T operation v v_rel kappa [price]
      const bool inversion = f.size() == 11;
      if (f.size() != 10 && !inversion) throw std::runtime_error("malformed row in " + path + ": " + line);
      r = {f[0],
           f[6],
           number(f[1]),
           number(f[2]),
           number(f[3]),
           number(f[4]),
           number(f[5]),
           number(f[7]),
           number(f[8]),
           number(f[9]),
           inversion ? number(f[10]) : 0};
      if (inversion != (r.operation == "ImpliedNormalVolatility"))
        throw std::runtime_error("malformed row in " + path + ": " + line);
    }
    rows.push_back(r);
  }
}

double evaluate(const row& r) {
  const std::string& op = r.operation;
  if (op == "BlackDelta") return BlackDelta(r.F, r.K, r.sigma, r.T, r.q);
  if (op == "BlackGamma") return BlackGamma(r.F, r.K, r.sigma, r.T, r.q);
  if (op == "BlackVega") return BlackVega(r.F, r.K, r.sigma, r.T, r.q);
  if (op == "BlackVanna") return BlackVanna(r.F, r.K, r.sigma, r.T, r.q);
  if (op == "BlackVolga") return BlackVolga(r.F, r.K, r.sigma, r.T, r.q);
  if (op == "BlackTheta") return BlackTheta(r.F, r.K, r.sigma, r.T, r.q);
  if (op == "Bachelier") return Bachelier(r.F, r.K, r.sigma, r.T, r.q);
  if (op == "BachelierVega") return BachelierVega(r.F, r.K, r.sigma, r.T, r.q);
  if (op == "ImpliedNormalVolatility") return ImpliedNormalVolatility(r.price, r.F, r.K, r.T, r.q);
  throw std::runtime_error("unknown operation " + op);
}

}  // namespace

std::vector<row> read_rows(const std::string& directory) {
  std::vector<row> rows;
  read_file(directory + "/greeks_reference.txt", false, rows);
  read_file(directory + "/normal_reference.txt", true, rows);
  return rows;
}

std::string reference_directory() { return TAVRIX_GREEKS_REFERENCE_DIR; }

double bound_in_eps(const std::string& operation, double kappa) {
  if (operation == "ImpliedNormalVolatility") return 4 * (1 + kappa);
  if (operation == "Bachelier") return 2 + kappa;
  if (operation == "BlackDelta") return 6 + kappa;
  return 4 + kappa;
}

const char* bound_text(const std::string& operation) {
  if (operation == "ImpliedNormalVolatility") return "4(1+kappa) eps";
  if (operation == "Bachelier") return "(2+kappa) eps";
  if (operation == "BlackDelta") return "(6+kappa) eps";
  return "(4+kappa) eps";
}

reference::check_result check(const row& r, reference::float_mode mode) {
  double out;
  {
    reference::float_mode_scope scope(mode);
    out = evaluate(r);
  }
  const std::string where =
      format("[%s, %s] %s(", reference::float_mode_name(mode), r.region.c_str(), r.operation.c_str()) +
      (r.operation == "ImpliedNormalVolatility" ? format("price=%a, ", r.price) : std::string()) +
      format("F=%a K=%a %s=%a T=%a q=%+g) = %a", r.F, r.K, r.operation == "ImpliedNormalVolatility" ? "" : "sigma",
             r.sigma, r.T, r.q, out);
  const auto subnormal = [](double v) { return v != 0 && std::fabs(v) < DBL_MIN; };
  if (reference::flushes_to_zero(mode) &&
      (subnormal(r.F) || subnormal(r.K) || subnormal(r.sigma) || subnormal(r.T) || subnormal(r.price))) {
    reference::check_result c{false, 0, 1, ""};
    c.report = where + ": a subnormal input, read as 0 with denormals-are-zero: not checked";
    return c;
  }
  if (r.region == "underflow") {
    const double signed_out = r.v < 0 ? -out : out;
    const bool ok = signed_out >= 0 && signed_out <= tiny;
    reference::check_result c{true, ok ? 0.0 : HUGE_VAL, 1, ""};
    c.report = where + format(", exact %a: expected 0 <= |result| <= 2^-1021 of its sign", r.v);
    return c;
  }
  if (std::isinf(r.v)) {  // the exact value overflows: the infinity of its sign
    reference::check_result c{true, out == r.v ? 0.0 : HUGE_VAL, 1, ""};
    c.report = where + format(", exact beyond DBL_MAX: expected %a", r.v);
    return c;
  }
  const double error = std::fabs(((out - r.v) / r.v - r.v_rel) / (1 + r.v_rel));
  reference::check_result c{true, error, bound_in_eps(r.operation, r.kappa) * eps, ""};
  c.report = where + format(", exact %a*(1%+.3e), error %.3e = %.3g eps, bound %s = %.3g eps (kappa=%.4g)", r.v,
                            r.v_rel, error, error / eps, bound_text(r.operation), c.tolerance / eps, r.kappa);
  return c;
}

}  // namespace greeks
