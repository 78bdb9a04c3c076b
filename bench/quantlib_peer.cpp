// SPDX-License-Identifier: MIT
// QuantLib's Black formula, implied-volatility solvers and approximation behind plain functions
// (quantlib_peer.h). QuantLib reports failures by exceptions: each call catches
// them and returns NaN, so that a failure costs what it costs QuantLib's users.
#include "quantlib_peer.h"

#include <cmath>
#include <limits>

#ifdef TAVRIX_BENCH_QUANTLIB
#include <ql/pricingengines/blackformula.hpp>
#include <ql/version.hpp>

namespace {
// The accuracy asked of both solvers (in the standard deviation sigma sqrt(T)).
constexpr double solver_accuracy = 1e-12;
// The cap bounds the cost of one call; both solvers get the same value, so their timings are
// compared under the same limit.
constexpr unsigned solver_iterations = 100;
}  // namespace

bool quantlib_peer_available() { return true; }
// The two adjacent literals join at compile time, so the pointer refers to static storage and the
// caller must not free it.
const char* quantlib_peer_version() { return "QuantLib " QL_VERSION; }

double quantlib_black_call(double F, double K, double sigma, double T) {
  try {
    // QuantLib takes the strike before the forward, the reverse of this function's F, K; both are
    // plain doubles, so a swap would still compile. It also wants the total standard deviation:
    // sigma 0.2 with T 4 is passed as 0.4.
    return QuantLib::blackFormula(QuantLib::Option::Call, K, F, sigma * std::sqrt(T));
  } catch (...) {
    return std::numeric_limits<double>::quiet_NaN();
  }
}

double quantlib_implied_volatility(double price, double F, double K, double T) {
  try {
    // The 1.0 and 0.0 are the discount factor and the displacement, and the null Real leaves the
    // starting guess to QuantLib. The root is a total standard deviation, so 0.4 with T 4 comes
    // back as 0.2. T must be positive, since a floating-point division by zero raises no exception
    // for the handler to catch.
    return QuantLib::blackFormulaImpliedStdDev(QuantLib::Option::Call, K, F, price, 1.0, 0.0,
                                               QuantLib::Null<QuantLib::Real>(), solver_accuracy,
                                               solver_iterations) /
           std::sqrt(T);
  } catch (...) {
    return std::numeric_limits<double>::quiet_NaN();
  }
}

double quantlib_implied_volatility_lirs(double price, double F, double K, double T) {
  try {
    // The additional 1.0 between guess and accuracy is the solver's relaxation factor omega.
    return QuantLib::blackFormulaImpliedStdDevLiRS(QuantLib::Option::Call, K, F, price, 1.0, 0.0,
                                                   QuantLib::Null<QuantLib::Real>(), 1.0, solver_accuracy,
                                                   solver_iterations) /
           std::sqrt(T);
  } catch (...) {
    return std::numeric_limits<double>::quiet_NaN();
  }
}

double quantlib_implied_volatility_approximation_rs(double price, double F, double K, double T) {
  try {
    return QuantLib::blackFormulaImpliedStdDevApproximationRS(QuantLib::Option::Call, K, F, price, 1.0, 0.0) /
           std::sqrt(T);
  } catch (...) {
    return std::numeric_limits<double>::quiet_NaN();
  }
}

#else

// These definitions keep callers linking without QuantLib; this flag tells NaN for an absent
// library from NaN for a failed call.
bool quantlib_peer_available() { return false; }
const char* quantlib_peer_version() { return "-"; }
double quantlib_black_call(double, double, double, double) { return std::numeric_limits<double>::quiet_NaN(); }
double quantlib_implied_volatility(double, double, double, double) {
  return std::numeric_limits<double>::quiet_NaN();
}
double quantlib_implied_volatility_lirs(double, double, double, double) {
  return std::numeric_limits<double>::quiet_NaN();
}
double quantlib_implied_volatility_approximation_rs(double, double, double, double) {
  return std::numeric_limits<double>::quiet_NaN();
}

#endif
