// SPDX-License-Identifier: MIT
// Fuzz target: every operation of the pricing library (pricing/tavrix.h) on
// arbitrary double bit patterns (NaN with payloads, infinities, subnormals, -0,
// huge and tiny values), arbitrary q and N, with FTZ/DAZ off or on.
//
// Every operation of the table of operations (pricing/tavrix_operations.def),
// those without checks of their own below included, is called on the input as
// it comes (its real arguments from F, K, sigma, ... in that order, an integer
// argument from N): it must return within the time limit, and again with the
// same bits (no hidden state); a string result must be the same non-null pointer.
//
// Input (missing bytes read as zero):
//   byte 0       bit 0: FTZ/DAZ on for the library's calls
//   bytes 1-80   ten doubles: F, K, sigma, T, q, price, x, s, beta, spare
//   bytes 81-84  N, a 32-bit integer
// The doubles are used as they are, and once more mapped into the domain where
// the accuracy bounds hold (|x| <= 700, normalised prices down to 2^-1021) for the
// round trips, which random bit patterns would rarely reach.
//
// Each call must return within 10 ms (steady clock; a call over the limit is timed
// again on the thread's CPU clock, so that a descheduled process is no hang), and
// give a result in its documented set:
//   NormalisedBlack    NaN exactly for a NaN argument or s < 0; else in
//                      [intrinsic (1 - 8 eps), maximum (1 + 8 eps)] (a tiny end widened to
//                      0 or 2^-1021); the intrinsic value at s = 0, the maximum at s = +inf,
//                      the limits 0 and +inf at x = -+inf;
//   BlackAccuracyFactor NaN exactly for a NaN argument or s < 0; else >= 0 (+inf allowed),
//                      and > 0 wherever f >= s vega/e^(y/2) (the price lies below its
//                      maximum, y the call's log-moneyness) is a normal double with room;
//   ImpliedVolatilityAttainableAccuracy  NaN exactly where the factor is; else
//                      (1 + |1/f|) eps within 4 eps of it, f the library's factor (as
//                      eps + eps/|f|, finite for a subnormal f; +inf for f = 0);
//   Black              NaN exactly for a NaN argument, F <= 0, K <= 0, sigma < 0, T < 0 or
//                      F = K = +inf; the limits for F or K = +inf at a finite total
//                      volatility; else in [intrinsic (1 - e_i), maximum (1 + e_m)] with
//                      e_i = (8 + |g| (1 + |x|)) eps, g = coth(x/2)/2 (the library rounds
//                      x = ln(F/K)) and e_m = (8 + (1 + |x|)/2) eps; the intrinsic value at
//                      sigma = 0 or T = 0, the maximum at sigma or T = +inf;
//   ImpliedBlackVolatility NaN exactly for a NaN argument, F <= 0, K <= 0, T <= 0 or
//                      F = K = +inf; else -DBL_MAX or a number in [0, DBL_MAX]: DBL_MAX at
//                      and above the maximum, -DBL_MAX below 0 and below an intrinsic value
//                      F - K that is exact in double (below (1 - eps) of it where it is not),
//                      0 at an exact intrinsic value; strictly inside by the library's own
//                      uncertainty of the ends: a finite number >= 0 (DBL_MAX with an
//                      infinite F or K, where no finite sigma reaches such a price);
//   tav_rix            NaN exactly for a NaN beta or x; else -DBL_MAX or a number in
//                      [0, DBL_MAX], with the sentinels beyond the ends by 4 eps and a
//                      finite number >= 0 strictly inside by 4 eps.
//   BlackDelta ... BlackTheta  NaN exactly where Black gives NaN; else Delta in [0, 1]
//                      (call) or [-1, 0] (put), Gamma and Vega >= 0 (+inf allowed), Theta <= 0,
//                      Vanna and Volga any number or infinity; and where the Greek of the
//                      inputs as the library sees them is a normal double, within its bound
//                      (6 + kappa) eps (Delta) or (4 + kappa) eps of the Greek computed in
//                      long double, kappa its condition number in closed form (where the
//                      bound is below 1e-3);
//   Bachelier          NaN exactly for a NaN argument, sigma_n < 0, T < 0, F - K = NaN, or an
//                      infinite F or K with an infinite total volatility; else >= 0 and at
//                      least the intrinsic value (within 2 eps); BachelierVega NaN exactly
//                      for a NaN argument, sigma_n < 0, T < 0 or F - K = NaN, else >= 0;
//   ImpliedNormalVolatility NaN exactly for a NaN argument, T <= 0 or F - K = NaN; else
//                      -DBL_MAX or a number in [0, DBL_MAX].
//   BlackScholesMerton and its Greeks (r and d from beta and spare): NaN exactly where the
//                      arguments are invalid (never for S, K, |r|, |d| < 2^300, |rT|, |dT| < 200),
//                      else the price >= 0 and the Greeks of their signs (check_black_scholes_merton);
//   ImpliedNormalVolatility(Bachelier(F, K, sigma_n, T, q), F, K, T, q) vs sigma_n, with
//     kappa = price/(sigma_n BachelierVega): 4 (1 + kappa) eps for the inversion plus
//     kappa (2 + 1.5/kappa + (|F| + |K|)/price) eps for the price's own rounding, where that
//     is at most 1e-6, the price at least DBL_MIN and below 2^1000, its time value above
//     2^-1000, sigma_n and s normal.
// Round trips wherever the price is a normal double (normalised price >= 2^-1020) strictly
// inside its range, f the library's accuracy factor (first-order bounds, derived in
// tavrix/tests/properties/property_test.cpp, checked where they are at most 1e-6 and
// with 5% for the second-order term):
//   tav_rix(NormalisedBlack(x, s, q) as a call at q x, q x, max(N, 3)) vs s:
//     4 eps + 6 eps/|f|;
//   ImpliedBlackVolatility(Black(F, K, sigma, T, q), F, K, T, q) vs sigma:
//     6 eps + 9 eps/|f| + 2 |g/f| (1 + |x|) eps, |g/f| = (M(q d1) + M(q d2))/(2 s), M Mills' ratio.
// Where the bound does not apply (|x| > 700, or a bound above 1e-6), the result must
// price back to the price it came from within 1e-6, relative, plus twice the pricing's own
// bound (the library agrees with itself).
// With FTZ on, an intrinsic value F - K below DBL_MIN (but for ImpliedBlackVolatility, which
// compares with it at scale) and a half log-moneyness x/2 whose exact value is below DBL_MIN
// count as zero (the hardware flushes them inside any formula).
// No call with valid input (no NaN, inside the operation's domain as the library sees it)
// and a finite result may raise invalid, divide-by-zero or overflow: the flags are
// cleared before each call and read after it. With FTZ on, the inversions beyond
// |x| = 1400 are exempt, as the header says (the vega at a guess may flush to zero there).
// A failure prints the call and its inputs in %a and aborts (libFuzzer keeps the input).
#include "tavrix.h"
#include "tavrix_operations.h"
#include "float_mode.h"
#include "round_trip_bounds.h"
#include "black_greeks_reference.h"

#include <cfloat>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <cfenv>

namespace {

constexpr double eps = DBL_EPSILON;
constexpr double beta_min = 0x1p-1021;
constexpr double inf = HUGE_VAL;
// The round-trip bounds of the property tests (tavrix/tests/support/round_trip_bounds.h).
using test_support::round_trip_bound_limit;
using test_support::second_order_margin;
// Where the round trip's bound does not apply (|x| > 700, or f so small that the
// bound exceeds 1e-6), the result must still price back to the price it came from.
constexpr double consistency_limit = 1e-6;
constexpr std::chrono::milliseconds call_time_limit{10};
constexpr std::int64_t call_time_limit_ns = 10000000;

// The input, decoded.
struct fuzz_input {
  bool flush_to_zero;
  double F, K, sigma, T, q, price, x, s, beta, spare;
  int N;
};

fuzz_input decode(const std::uint8_t* data, std::size_t size) {
  std::uint8_t bytes[85] = {};
  std::memcpy(bytes, data, size < sizeof bytes ? size : sizeof bytes);
  fuzz_input in{};
  in.flush_to_zero = (bytes[0] & 1) != 0;
  double* const fields[] = {&in.F, &in.K, &in.sigma, &in.T, &in.q, &in.price, &in.x, &in.s, &in.beta, &in.spare};
  for (std::size_t i = 0; i < 10; ++i) std::memcpy(fields[i], bytes + 1 + 8 * i, 8);
  std::memcpy(&in.N, bytes + 81, 4);
  return in;
}

bool flush_to_zero = false;

// What the library sees of an argument: with DAZ a subnormal reads as a zero of its sign.
double seen(double v) {
  if (flush_to_zero && v != 0 && std::fabs(v) < DBL_MIN) return std::copysign(0.0, v);
  return v;
}

// With FTZ a half log-moneyness below DBL_MIN flushes to zero inside any formula
// that halves x: the ends of the range are then those of x = 0. The hardware judges
// tininess before rounding, so x/2 flushes where its exact value is below DBL_MIN,
// also where it would round up to DBL_MIN (x = 0x1.fffffffffffffp-1022): |x| < 2 DBL_MIN.
double seen_log_moneyness(double x) { return flush_to_zero && std::fabs(x) < 2 * DBL_MIN ? 0.0 : x; }

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "tavrix fuzz failure [FTZ/DAZ %s]: %s\n", flush_to_zero ? "on" : "off", what);
  std::abort();
}

char message[2048];
#define FAIL_IF(condition, ...)                                   \
  do {                                                            \
    if (condition) {                                              \
      std::snprintf(message, sizeof message, __VA_ARGS__);        \
      fail(message);                                              \
    }                                                             \
  } while (0)

std::int64_t thread_cpu_ns() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<std::int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// The exceptions that count on valid input, and what the last timed call raised of them.
constexpr int flagged_exceptions = FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW;
int raised_by_last_call = 0;

const char* exception_names(int raised) {
  switch (raised & flagged_exceptions) {
    case FE_INVALID: return "invalid";
    case FE_DIVBYZERO: return "divide-by-zero";
    case FE_OVERFLOW: return "overflow";
    case FE_INVALID | FE_DIVBYZERO: return "invalid and divide-by-zero";
    case FE_INVALID | FE_OVERFLOW: return "invalid and overflow";
    case FE_DIVBYZERO | FE_OVERFLOW: return "divide-by-zero and overflow";
    default: return "invalid, divide-by-zero and overflow";
  }
}

// A call with valid input and a finite result raised one of them: the call's text follows.
#define FAIL_IF_RAISED(raised, result, format, ...)                                                         \
  FAIL_IF((raised) != 0 && std::isfinite(result), "%s raised on valid input with the finite result %a: " format, \
          exception_names(raised), result, __VA_ARGS__)

// With FTZ on, beyond |x| = 1400 the inversions may raise invalid or divide-by-zero.
bool inversion_may_raise_under_flush_to_zero(double x) { return flush_to_zero && !(std::fabs(x) <= 1400); }

// Runs call under the input's floating-point mode with the time bound, with the
// exception flags cleared before and read into raised_by_last_call after.
template <class Call>
auto timed(const char* name, Call call) -> decltype(call()) {
  const test_support::float_mode_scope mode(flush_to_zero);
  std::feclearexcept(FE_ALL_EXCEPT);
  const auto start = std::chrono::steady_clock::now();
  auto result = call();
  raised_by_last_call = std::fetestexcept(flagged_exceptions);
  const auto elapsed = std::chrono::steady_clock::now() - start;
  if (elapsed > call_time_limit) {
    const std::int64_t cpu_start = thread_cpu_ns();
    result = call();
    const std::int64_t cpu = thread_cpu_ns() - cpu_start;
    FAIL_IF(cpu > call_time_limit_ns, "%s took %lld ns of CPU time, more than the limit", name,
            static_cast<long long>(cpu));
  }
  return result;
}

bool is_sentinel_or_volatility(double r) { return r == -DBL_MAX || (r >= 0 && r <= DBL_MAX); }

// Ends of the normalised range for an option of kind q at log-moneyness x
// (glibc's exp and sinh, within an ulp or two).
double normalised_maximum(double x, bool call) { return std::exp(call ? 0.5 * x : -0.5 * x); }
double normalised_intrinsic(double x, bool call) {
  const double y = call ? x : -x;
  return y > 0 ? 2 * std::sinh(0.5 * y) : 0;
}

// ---------------------------------------------------------------------------
void check_normalised_black(double x, double s, double q) {
  const double r = timed("NormalisedBlack", [&] { return NormalisedBlack(x, s, q); });
  const int raised = raised_by_last_call;
  const double X = seen_log_moneyness(seen(x)), S = seen(s), Q = seen(q);
  const bool invalid = std::isnan(X) || std::isnan(S) || std::isnan(Q) || S < 0;
  FAIL_IF(invalid != std::isnan(r), "NormalisedBlack(%a, %a, %a) = %a", x, s, q, r);
  if (invalid) return;
  FAIL_IF_RAISED(raised, r, "NormalisedBlack(%a, %a, %a)", x, s, q);
  const bool call = Q > 0;
  if (std::isinf(X)) {
    const double limit = (X > 0) == call ? inf : 0;
    FAIL_IF(r != limit, "NormalisedBlack(%a, %a, %a) = %a, expected the limit %a", x, s, q, r, limit);
    return;
  }
  const double intrinsic = normalised_intrinsic(X, call), maximum = normalised_maximum(X, call);
  const double lower = intrinsic >= beta_min ? intrinsic * (1 - 8 * eps) : 0;
  const double upper = maximum >= beta_min ? maximum * (1 + 8 * eps) : beta_min;
  FAIL_IF(!(r >= lower && r <= upper), "NormalisedBlack(%a, %a, %a) = %a outside [%a, %a]", x, s, q, r, lower, upper);
  if (S == 0)
    FAIL_IF(!(r <= (intrinsic >= beta_min ? intrinsic * (1 + 8 * eps) : beta_min)),
            "NormalisedBlack(%a, %a, %a) = %a, expected the intrinsic value %a", x, s, q, r, intrinsic);
  if (S == inf)
    FAIL_IF(!(r >= (maximum >= beta_min ? maximum * (1 - 8 * eps) : 0)),
            "NormalisedBlack(%a, %a, %a) = %a, expected the maximum %a", x, s, q, r, maximum);
}

void check_accuracy_factor(double x, double s, double q) {
  const double f = timed("BlackAccuracyFactor", [&] { return BlackAccuracyFactor(x, s, q); });
  const int raised_f = raised_by_last_call;
  const double a = timed("ImpliedVolatilityAttainableAccuracy", [&] { return ImpliedVolatilityAttainableAccuracy(x, s, q); });
  const int raised_a = raised_by_last_call;
  const double X = seen(x), S = seen(s), Q = seen(q);
  const bool invalid = std::isnan(X) || std::isnan(S) || std::isnan(Q) || S < 0;
  FAIL_IF(invalid != std::isnan(f), "BlackAccuracyFactor(%a, %a, %a) = %a", x, s, q, f);
  FAIL_IF(invalid != std::isnan(a), "ImpliedVolatilityAttainableAccuracy(%a, %a, %a) = %a", x, s, q, a);
  if (invalid) return;
  FAIL_IF_RAISED(raised_f, f, "BlackAccuracyFactor(%a, %a, %a)", x, s, q);
  FAIL_IF_RAISED(raised_a, a, "ImpliedVolatilityAttainableAccuracy(%a, %a, %a)", x, s, q);
  FAIL_IF(!(f >= 0), "BlackAccuracyFactor(%a, %a, %a) = %a, expected >= 0", x, s, q, f);
  // ln f >= ln s - (h^2 + t^2)/2 - ln sqrt(2 pi) - y/2; the margin covers the rounding here.
  const double y = Q > 0 ? X : -X;
  const double h = y / S, t = 0.5 * S;
  const double half_exponent = 0.5 * (h * h + t * t);
  const double log_lower_bound = std::log(S) - half_exponent - 0.5 * y - 0x1.d67f1c864beb5p-1;
  const double margin = 1 + 1e-12 * (half_exponent + std::fabs(y));
  FAIL_IF(log_lower_bound - margin > std::log(DBL_MIN) && !(f > 0),
          "BlackAccuracyFactor(%a, %a, %a) = %a, expected above exp(%.17g) > DBL_MIN", x, s, q, f, log_lower_bound);
  const double own = f == 0 ? inf : eps + eps / std::fabs(f);  // (1 + |1/f|) eps, finite for a subnormal f
  FAIL_IF(!(a == own || std::fabs(a / own - 1) <= 4 * eps),
          "ImpliedVolatilityAttainableAccuracy(%a, %a, %a) = %a, expected (1 + |1/f|) eps = %a with f = %a", x, s, q,
          a, own, f);
}

// Ends of the price range, exactly where they can be: the intrinsic value as
// hi + lo (Knuth's two-sum, exact unless it overflows), the maximum F or K.
struct price_range {
  double intrinsic, intrinsic_lo, maximum;
};

// flushed_intrinsic: with FTZ an intrinsic value below DBL_MIN counts as 0, as Black's own
// result flushes it (ImpliedBlackVolatility compares with it at scale: exactly).
price_range range_of(double F, double K, bool call, bool flushed_intrinsic = true) {
  const double a = call ? F : K, b = call ? K : F;
  price_range r{0, 0, a};
  if (a > b) {
    r.intrinsic = a - b;
    if (std::isfinite(r.intrinsic)) {
      const double b_part = r.intrinsic - a;
      r.intrinsic_lo = (a - (r.intrinsic - b_part)) + (-b - b_part);
    }
    // With FTZ a difference below DBL_MIN is flushed to zero.
    if (flushed_intrinsic && flush_to_zero && r.intrinsic < DBL_MIN) r.intrinsic = 0, r.intrinsic_lo = 0;
  }
  return r;
}

void check_black(double F, double K, double sigma, double T, double q) {
  const double r = timed("Black", [&] { return Black(F, K, sigma, T, q); });
  const int raised = raised_by_last_call;
  const double f_ = seen(F), k_ = seen(K), v_ = seen(sigma), t_ = seen(T), q_ = seen(q);
  const bool invalid = std::isnan(f_) || std::isnan(k_) || std::isnan(v_) || std::isnan(t_) || std::isnan(q_) ||
                       f_ <= 0 || k_ <= 0 || v_ < 0 || t_ < 0 || (f_ == inf && k_ == inf);
  FAIL_IF(invalid != std::isnan(r), "Black(%a, %a, %a, %a, %a) = %a", F, K, sigma, T, q, r);
  if (invalid) return;
  FAIL_IF_RAISED(raised, r, "Black(%a, %a, %a, %a, %a)", F, K, sigma, T, q);
  const bool call = q_ > 0;
  const price_range range = range_of(f_, k_, call);
  const bool zero_volatility = v_ == 0 || t_ == 0;
  const bool infinite_volatility = !zero_volatility && (v_ == inf || t_ == inf);
  if (f_ == inf || k_ == inf) {
    // Limits at a finite total volatility; at an infinite one only the range.
    if (!infinite_volatility) {
      const double limit = (f_ == inf) == call ? inf : 0;
      FAIL_IF(r != limit, "Black(%a, %a, %a, %a, %a) = %a, expected the limit %a", F, K, sigma, T, q, r, limit);
    } else {
      FAIL_IF(!(r >= 0 && r <= range.maximum), "Black(%a, %a, %a, %a, %a) = %a outside [0, %a]", F, K, sigma, T, q,
              r, range.maximum);
    }
    return;
  }
  const double x = std::log(f_) - std::log(k_);
  const double dx = (1 + std::fabs(x)) * eps;
  const double lower_tolerance = 8 * eps + (x == 0 ? 0 : dx * 0.5 / std::fabs(std::tanh(0.5 * x)));
  const double upper_tolerance = 8 * eps + 0.5 * dx;
  // A price below four times the smallest normal double is held only to [0, that].
  const double tiny = 4 * DBL_MIN;
  const double lower = range.intrinsic >= tiny ? range.intrinsic * (1 - lower_tolerance) : 0;
  const double upper = range.maximum >= tiny ? range.maximum * (1 + upper_tolerance) : tiny;
  FAIL_IF(!(r >= lower && r <= upper), "Black(%a, %a, %a, %a, %a) = %a outside [%a, %a]", F, K, sigma, T, q, r, lower,
          upper);
  if (zero_volatility)
    FAIL_IF(!(r <= (range.intrinsic >= tiny ? range.intrinsic * (1 + lower_tolerance) : tiny)),
            "Black(%a, %a, %a, %a, %a) = %a, expected the intrinsic value %a", F, K, sigma, T, q, r, range.intrinsic);
  if (infinite_volatility)
    FAIL_IF(!(r >= (range.maximum >= tiny ? range.maximum * (1 - upper_tolerance) : 0)),
            "Black(%a, %a, %a, %a, %a) = %a, expected the maximum %a", F, K, sigma, T, q, r, range.maximum);
}

void check_implied_black_volatility(double price, double F, double K, double T, double q) {
  const double r = timed("ImpliedBlackVolatility", [&] { return ImpliedBlackVolatility(price, F, K, T, q); });
  const int raised = raised_by_last_call;
  const double p_ = seen(price), f_ = seen(F), k_ = seen(K), t_ = seen(T), q_ = seen(q);
  const bool invalid = std::isnan(p_) || std::isnan(f_) || std::isnan(k_) || std::isnan(t_) || std::isnan(q_) ||
                       f_ <= 0 || k_ <= 0 || t_ <= 0 || (f_ == inf && k_ == inf);
  FAIL_IF(invalid != std::isnan(r), "ImpliedBlackVolatility(%a, %a, %a, %a, %a) = %a", price, F, K, T, q, r);
  if (invalid) return;
  if (!inversion_may_raise_under_flush_to_zero(std::log(f_) - std::log(k_)))
    FAIL_IF_RAISED(raised, r, "ImpliedBlackVolatility(%a, %a, %a, %a, %a)", price, F, K, T, q);
  FAIL_IF(!is_sentinel_or_volatility(r), "ImpliedBlackVolatility(%a, %a, %a, %a, %a) = %a, expected -DBL_MAX or [0, DBL_MAX]",
          price, F, K, T, q, r);
  const bool call = q_ > 0;
  const price_range range = range_of(f_, k_, call, false);
  const char* expected_name = nullptr;
  double expected = 0;
  const bool exact_intrinsic = range.intrinsic_lo == 0 && std::isfinite(range.intrinsic);
  if (p_ >= range.maximum && p_ == range.intrinsic) {
    FAIL_IF(r != 0 && r != DBL_MAX, "ImpliedBlackVolatility(%a, %a, %a, %a, %a) = %a at an infinite intrinsic value and maximum",
            price, F, K, T, q, r);
    return;
  }
  if (p_ >= range.maximum) {
    expected_name = "at or above the maximum", expected = DBL_MAX;
  } else if (p_ < 0) {
    expected_name = "below zero", expected = -DBL_MAX;
  } else if (exact_intrinsic && p_ == range.intrinsic) {
    expected_name = "at the intrinsic value", expected = 0;
  } else if (exact_intrinsic ? p_ < range.intrinsic : p_ < range.intrinsic * (1 - eps)) {
    expected_name = "below the intrinsic value", expected = -DBL_MAX;
  }
  if (expected_name != nullptr) {
    FAIL_IF(r != expected, "ImpliedBlackVolatility(%a, %a, %a, %a, %a) = %a for a price %s, expected %a", price, F, K,
            T, q, r, expected_name, expected);
    return;
  }
  if (f_ == inf || k_ == inf) {
    FAIL_IF(p_ > range.intrinsic && r != DBL_MAX,
            "ImpliedBlackVolatility(%a, %a, %a, %a, %a) = %a, expected DBL_MAX (no finite sigma reaches the price)",
            price, F, K, T, q, r);
    return;
  }
  // Strictly inside by more than the library's uncertainty of its ends: a volatility.
  const double x = std::log(f_) - std::log(k_);
  const double dx = (1 + std::fabs(x)) * eps;
  const double lower_margin = 8 * eps + (x == 0 ? 0 : dx * 0.5 / std::fabs(std::tanh(0.5 * x)));
  const double upper_margin = 8 * eps + 0.5 * dx;
  // Where the distance below the maximum, normalised by sqrt(F K), lies below the normal
  // range (only beyond |x| ~ 1400), flush-to-zero may erase it: the maximum's sentinel. (The
  // distance from the intrinsic value is carried at scale: a volatility however small.)
  const double root = std::sqrt(f_) * std::sqrt(k_);
  const bool normal_distances = (range.maximum - p_) / root >= DBL_MIN;
  if (normal_distances && p_ > range.intrinsic * (1 + lower_margin) && p_ < range.maximum * (1 - upper_margin))
    FAIL_IF(!(r >= 0 && r < DBL_MAX), "ImpliedBlackVolatility(%a, %a, %a, %a, %a) = %a for a price inside its range",
            price, F, K, T, q, r);
}

void check_tav_rix(double beta, double x, int N) {
  const double r = timed("tav_rix", [&] { return tav_rix(beta, x, N); });
  const int raised = raised_by_last_call;
  const double b_ = seen(beta), x_ = seen_log_moneyness(seen(x));
  const bool invalid = std::isnan(b_) || std::isnan(x_);
  FAIL_IF(invalid != std::isnan(r), "tav_rix(%a, %a, %d) = %a", beta, x, N, r);
  if (invalid) return;
  if (!inversion_may_raise_under_flush_to_zero(x_)) FAIL_IF_RAISED(raised, r, "tav_rix(%a, %a, %d)", beta, x, N);
  FAIL_IF(!is_sentinel_or_volatility(r), "tav_rix(%a, %a, %d) = %a, expected -DBL_MAX or [0, DBL_MAX]", beta, x, N, r);
  const double maximum = normalised_maximum(x_, true), intrinsic = normalised_intrinsic(x_, true);
  if (b_ == intrinsic && b_ >= maximum) {
    FAIL_IF(r != 0 && r != DBL_MAX, "tav_rix(%a, %a, %d) = %a where the intrinsic value is the maximum", beta, x, N, r);
    return;
  }
  const char* expected_name = nullptr;
  double expected = 0;
  if (b_ >= maximum * (1 + 4 * eps) || (std::isinf(x_) && b_ >= maximum && b_ > intrinsic)) {
    expected_name = "above the maximum", expected = DBL_MAX;
  } else if (b_ < 0 || b_ < intrinsic * (1 - 4 * eps)) {
    expected_name = "below the intrinsic value", expected = -DBL_MAX;
  } else if (b_ == 0 && intrinsic == 0) {
    expected_name = "at the intrinsic value 0", expected = 0;
  }
  if (expected_name != nullptr) {
    FAIL_IF(r != expected, "tav_rix(%a, %a, %d) = %a for a beta %s, expected %a", beta, x, N, r, expected_name,
            expected);
    return;
  }
  // Where a distance from an end lies below the normal range (only beyond |x| ~ 1400),
  // flush-to-zero may erase it: the end's sentinel.
  const bool normal_distances = b_ - intrinsic >= DBL_MIN && maximum - b_ >= DBL_MIN;
  if (normal_distances && b_ > intrinsic * (1 + 4 * eps) && b_ < maximum * (1 - 4 * eps))
    FAIL_IF(!(r >= 0 && r < DBL_MAX), "tav_rix(%a, %a, %d) = %a for a beta inside its range", beta, x, N, r);
}

// ---------------------------------------------------------------------------
// Round trips, where the library's price is a normal double strictly inside its range.
void round_trip_normalised(double x, double s, double q, int N) {
  if (!(std::fabs(x) < inf && s >= DBL_MIN && s < inf && !std::isnan(q))) return;
  const bool call = q > 0;
  const double b = timed("NormalisedBlack", [&] { return NormalisedBlack(x, s, q); });
  FAIL_IF_RAISED(raised_by_last_call, b, "NormalisedBlack(%a, %a, %a) in a round trip", x, s, q);
  const double f = timed("BlackAccuracyFactor", [&] { return BlackAccuracyFactor(x, s, q); });
  FAIL_IF_RAISED(raised_by_last_call, f, "BlackAccuracyFactor(%a, %a, %a) in a round trip", x, s, q);
  // As a call: a put at x is priced like the call at -x.
  const double x_call = call ? x : -x;
  const double intrinsic = normalised_intrinsic(x_call, true), maximum = normalised_maximum(x_call, true);
  if (!(b >= 2 * beta_min && b > intrinsic * (1 + 8 * eps) && b < maximum * (1 - 8 * eps))) return;
  const double bound = test_support::tav_rix_round_trip_bound(f);
  const int steps = N < 3 ? 3 : N;
  const double r = timed("tav_rix", [&] { return tav_rix(b, x_call, steps); });
  if (!inversion_may_raise_under_flush_to_zero(x_call))
    FAIL_IF_RAISED(raised_by_last_call, r, "tav_rix(%a, %a, %d) in a round trip", b, x_call, steps);
  if (!(bound <= round_trip_bound_limit) || std::fabs(x) > 700) {
    FAIL_IF(!(r >= 0 && r < DBL_MAX), "tav_rix(%a, %a, %d) = %a for NormalisedBlack(%a, %a, %a) inside its range",
            b, x_call, steps, r, x, s, q);
    // Where the bound does not hold, the library must still agree with itself.
    const double again = timed("NormalisedBlack", [&] { return NormalisedBlack(x_call, r, 1); });
    FAIL_IF_RAISED(raised_by_last_call, again, "NormalisedBlack(%a, %a, %a) in a round trip", x_call, r, 1.0);
    FAIL_IF(!(std::fabs(again / b - 1) <= consistency_limit + (8 + 4 * std::fabs(f)) * eps),
            "tav_rix(NormalisedBlack(%a, %a, %a) = %a, %a, %d) = %a, which prices at %a", x, s, q, b, x_call, steps, r,
            again);
    return;
  }
  const double error = std::fabs(r / s - 1);
  FAIL_IF(!(error <= second_order_margin * bound),
          "tav_rix(NormalisedBlack(%a, %a, %a) = %a, %a, %d) = %a: error %.3e, tolerance %.3e (f = %a)", x, s, q, b,
          x_call, steps, r, error, second_order_margin * bound, f);
}

void round_trip_black(double F, double K, double sigma, double T, double q) {
  if (!(F >= DBL_MIN && F < inf && K >= DBL_MIN && K < inf && sigma >= DBL_MIN && sigma < inf && T >= DBL_MIN &&
        T < inf && !std::isnan(q)))
    return;
  const double x = std::log(F) - std::log(K), s = sigma * std::sqrt(T);
  if (!(s >= DBL_MIN && s < inf)) return;
  const bool call = q > 0;
  const double price = timed("Black", [&] { return Black(F, K, sigma, T, q); });
  FAIL_IF_RAISED(raised_by_last_call, price, "Black(%a, %a, %a, %a, %a) in a round trip", F, K, sigma, T, q);
  const double f = timed("BlackAccuracyFactor", [&] { return BlackAccuracyFactor(x, s, q); });
  FAIL_IF_RAISED(raised_by_last_call, f, "BlackAccuracyFactor(%a, %a, %a) in a round trip", x, s, q);
  const price_range range = range_of(F, K, call);
  const double dx = test_support::log_moneyness_rounding(F, K, x);
  const double lower_margin = test_support::intrinsic_margin(x, dx);
  const double upper_margin = test_support::maximum_margin(dx);
  const double normalised = price / (std::sqrt(F) * std::sqrt(K));
  if (!(price >= DBL_MIN && normalised >= 2 * beta_min && price > range.intrinsic * (1 + lower_margin) &&
        price < range.maximum * (1 - upper_margin)))
    return;
  const double r = timed("ImpliedBlackVolatility", [&] { return ImpliedBlackVolatility(price, F, K, T, q); });
  if (!inversion_may_raise_under_flush_to_zero(x))
    FAIL_IF_RAISED(raised_by_last_call, r, "ImpliedBlackVolatility(%a, %a, %a, %a, %a) in a round trip", price, F, K,
                   T, q);
  const double g_over_f = test_support::g_over_f(x, s, call ? 1 : -1);
  const double bound = test_support::implied_black_volatility_round_trip_bound(f, g_over_f, dx);
  if (!(bound <= round_trip_bound_limit) || std::fabs(x) > 700) {
    FAIL_IF(!(r >= 0 && r < DBL_MAX),
            "ImpliedBlackVolatility(Black(%a, %a, %a, %a, %a) = %a) = %a for a price inside its range", F, K, sigma,
            T, q, price, r);
    // Black itself is held to (4 + 2|f|) eps plus |g| dx + 1.5 eps, with
    // |g| <= cosh(x/2) sqrt(F K)/price (d b/d x is at most cosh(x/2)).
    const double again = timed("Black", [&] { return Black(F, K, r, T, q); });
    FAIL_IF_RAISED(raised_by_last_call, again, "Black(%a, %a, %a, %a, %a) in a round trip", F, K, r, T, q);
    const double g = std::fmin(std::cosh(0.5 * x) / normalised, std::fabs(f) * g_over_f);
    const double tolerance = consistency_limit + 2 * (g * dx + 1.5 * eps + (4 + 2 * std::fabs(f)) * eps);
    FAIL_IF(!(std::fabs(again / price - 1) <= tolerance),
            "ImpliedBlackVolatility(Black(%a, %a, %a, %a, %a) = %a, ..) = %a, which prices at %a (tolerance %.3e)", F,
            K, sigma, T, q, price, r, again, tolerance);
    return;
  }
  const double error = std::fabs(r / sigma - 1);
  FAIL_IF(!(error <= second_order_margin * bound),
          "ImpliedBlackVolatility(Black(%a, %a, %a, %a, %a) = %a, ..) = %a: error %.3e, tolerance %.3e (f = %a)", F,
          K, sigma, T, q, price, r, error, second_order_margin * bound, f);
}

// ---------------------------------------------------------------------------
// The Greeks of Black's formula and the normal model.

// The Greeks of Black's formula in long double (x87: a 64-bit mantissa, and an exponent
// range that no intermediate here leaves), with their condition numbers in closed form
// (black_greeks_reference.h), for a check of each against its bound (c + kappa) eps where it
// is a normal double.
// own_error: the reference's own, relative (the exponent d1^2/2 to about 2^-63 relative).
struct greek_reference {
  bool valid;
  long double value[6], kappa[6], own_error;
};
struct long_double_arithmetic {
  static long double exp(long double v) { return std::exp(v); }
  static long double log(long double v) { return std::log(v); }
  static long double erfc(long double v) { return std::erfc(v); }
  static long double sqrt(long double v) { return std::sqrt(v); }
  static long double fabs(long double v) { return std::fabs(v); }
  static long double pi() { return 3.14159265358979323846264338327950288L; }
};
greek_reference black_greeks_in_long_double(double F, double K, double sigma, double T, double q) {
  greek_reference g{};
  if (!(F < inf && K < inf && sigma > 0 && sigma < inf && T > 0 && T < inf)) return g;
  const long double s = static_cast<long double>(sigma) * std::sqrt(static_cast<long double>(T));
  const long double x = std::log(static_cast<long double>(F) / K), d1 = x / s + s / 2;
  if (!(std::fabs(d1) < 1e30L)) return g;
  const test_support::black_greek_values<long double> values =
      test_support::black_greeks_of<long double, long_double_arithmetic>(F, K, sigma, T, q > 0);
  for (int i = 0; i < 6; ++i) {
    g.value[i] = values.value[i];
    g.kappa[i] = values.kappa[i];
  }
  g.own_error = 64 * LDBL_EPSILON * (1 + d1 * d1 + std::fabs(x));
  g.valid = true;
  return g;
}

void check_black_greeks(double F, double K, double sigma, double T, double q) {
  const double f = seen(F), k = seen(K), v = seen(sigma), t = seen(T), kind = seen(q);
  const bool invalid = std::isnan(f) || std::isnan(k) || std::isnan(v) || std::isnan(t) || std::isnan(kind) ||
                       !(f > 0) || !(k > 0) || v < 0 || t < 0 || (f == inf && k == inf);
  const bool call = kind > 0;
  const struct {
    const char* name;
    double (*operation)(double, double, double, double, double);
    double lower, upper;
  } greeks[] = {{"BlackDelta", BlackDelta, call ? 0.0 : -1.0, call ? 1.0 : 0.0},
                {"BlackGamma", BlackGamma, 0, inf},
                {"BlackVega", BlackVega, 0, inf},
                {"BlackVanna", BlackVanna, -inf, inf},
                {"BlackVolga", BlackVolga, -inf, inf},
                {"BlackTheta", BlackTheta, -inf, 0}};
  const greek_reference reference = invalid ? greek_reference{} : black_greeks_in_long_double(f, k, v, t, kind);
  for (int i = 0; i < 6; ++i) {
    const auto& g = greeks[i];
    const double r = timed(g.name, [&] { return g.operation(F, K, sigma, T, q); });
    FAIL_IF(invalid != std::isnan(r), "%s(%a, %a, %a, %a, %a) = %a", g.name, F, K, sigma, T, q, r);
    if (invalid) continue;
    FAIL_IF(!(r >= g.lower && r <= g.upper), "%s(%a, %a, %a, %a, %a) = %a outside [%a, %a]", g.name, F, K, sigma, T, q,
            r, g.lower, g.upper);
    if (!reference.valid) continue;
    const long double exact = reference.value[i];
    const long double tolerance = ((i == 0 ? 6 : 4) + reference.kappa[i]) * eps + reference.own_error;
    if (!(std::fabs(exact) >= DBL_MIN && std::fabs(exact) <= DBL_MAX && tolerance < 1e-3L)) continue;
    const long double error = std::fabs((static_cast<long double>(r) - exact) / exact);
    FAIL_IF(!(error <= tolerance), "%s(%a, %a, %a, %a, %a) = %a, in long double %La: error %.3Le, bound %.3Le", g.name, F,
            K, sigma, T, q, r, exact, error, tolerance);
  }
}

// The Black-Scholes-Merton operations (spot S, rate r, dividend yield d): NaN for a NaN
// argument, S <= 0, K <= 0, sigma < 0, T < 0 (T <= 0 for the inversion), r or d infinite
// or S = K = +inf, and never NaN where S, K, |r|, |d| lie below 2^300 and |r T|, |d T| below
// 200 (T finite); else the
// price >= 0, Delta, Rho >= 0 and DividendRho <= 0 for a call (the signs exchanged for a
// put), Gamma and Vega >= 0 (+inf allowed), the inversion of the library's own premium
// -DBL_MAX or a number in [0, DBL_MAX].
void check_black_scholes_merton(double S, double K, double sigma, double T, double r, double d, double q) {
  const double s_ = seen(S), k_ = seen(K), v_ = seen(sigma), t_ = seen(T), r_ = seen(r), d_ = seen(d), kind = seen(q);
  const bool bad = std::isnan(s_) || std::isnan(k_) || std::isnan(t_) || std::isnan(kind) || !(s_ > 0) || !(k_ > 0) ||
                   t_ < 0 || !std::isfinite(r_) || !std::isfinite(d_) || (s_ == inf && k_ == inf);
  const bool invalid = bad || std::isnan(v_) || v_ < 0;
  // (where a rate times the discounted forward or strike overflows, Theta's terms may overflow
  // with opposite signs: NaN, as documented; below 2^300 each, with e^200, they do not)
  const bool plain = !invalid && s_ < 0x1p300 && k_ < 0x1p300 && t_ < inf && std::fabs(r_) * t_ < 200 &&
                     std::fabs(d_) * t_ < 200 && std::fabs(r_) < 0x1p300 && std::fabs(d_) < 0x1p300;
  const bool call = kind > 0;
  const struct {
    const char* name;
    double (*operation)(double, double, double, double, double, double, double);
    double lower, upper;
  } operations[] = {{"BlackScholesMerton", BlackScholesMerton, 0, inf},
                    {"BlackScholesMertonDelta", BlackScholesMertonDelta, call ? 0 : -inf, call ? inf : 0},
                    {"BlackScholesMertonGamma", BlackScholesMertonGamma, 0, inf},
                    {"BlackScholesMertonVega", BlackScholesMertonVega, 0, inf},
                    {"BlackScholesMertonTheta", BlackScholesMertonTheta, -inf, inf},
                    {"BlackScholesMertonRho", BlackScholesMertonRho, call ? 0 : -inf, call ? inf : 0},
                    {"BlackScholesMertonDividendRho", BlackScholesMertonDividendRho, call ? -inf : 0, call ? 0 : inf}};
  for (const auto& o : operations) {
    const double result = timed(o.name, [&] { return o.operation(S, K, sigma, T, r, d, q); });
    FAIL_IF((invalid && !std::isnan(result)) || (plain && std::isnan(result)), "%s(%a, %a, %a, %a, %a, %a, %a) = %a",
            o.name, S, K, sigma, T, r, d, q, result);
    FAIL_IF(!std::isnan(result) && !(result >= o.lower && result <= o.upper),
            "%s(%a, %a, %a, %a, %a, %a, %a) = %a outside [%a, %a]", o.name, S, K, sigma, T, r, d, q, result, o.lower,
            o.upper);
  }
  const double premium = timed("BlackScholesMerton", [&] { return BlackScholesMerton(S, K, sigma, T, r, d, q); });
  const double volatility = timed("ImpliedBlackScholesMertonVolatility",
                                  [&] { return ImpliedBlackScholesMertonVolatility(premium, S, K, T, r, d, q); });
  const bool invalid_inversion = bad || std::isnan(premium) || !(t_ > 0);
  FAIL_IF(invalid_inversion && !std::isnan(volatility), "ImpliedBlackScholesMertonVolatility(%a, %a, %a, %a, %a, %a, %a) = %a",
          premium, S, K, T, r, d, q, volatility);
  FAIL_IF(!std::isnan(volatility) && !is_sentinel_or_volatility(volatility),
          "ImpliedBlackScholesMertonVolatility(%a, %a, %a, %a, %a, %a, %a) = %a", premium, S, K, T, r, d, q, volatility);
}

void check_normal_model(double price, double F, double K, double sigma, double T, double q) {
  const double f = seen(F), k = seen(K), v = seen(sigma), t = seen(T), kind = seen(q), p = seen(price);
  const bool difference_nan = std::isinf(f) && std::isinf(k) && (f > 0) == (k > 0);
  const bool bad = std::isnan(f) || std::isnan(k) || std::isnan(v) || std::isnan(t) || std::isnan(kind) || v < 0 ||
                   t < 0 || difference_nan;
  const bool infinite_s = (v == inf && t > 0) || (t == inf && v > 0);
  const bool invalid_price = bad || ((std::isinf(f) || std::isinf(k)) && infinite_s);
  const double r = timed("Bachelier", [&] { return Bachelier(F, K, sigma, T, q); });
  FAIL_IF(invalid_price != std::isnan(r), "Bachelier(%a, %a, %a, %a, %a) = %a", F, K, sigma, T, q, r);
  const bool call = kind > 0;
  if (!invalid_price) {
    const double difference = call ? f - k : k - f;
    const double intrinsic = difference > 0 ? difference : 0;
    const double lower = intrinsic == inf ? inf : intrinsic * (1 - 2 * eps);
    FAIL_IF(!(r >= 0 && r >= (lower < DBL_MIN ? 0 : lower)),
            "Bachelier(%a, %a, %a, %a, %a) = %a below the intrinsic value %a", F, K, sigma, T, q, r, intrinsic);
  }
  const double vega = timed("BachelierVega", [&] { return BachelierVega(F, K, sigma, T, q); });
  FAIL_IF(bad != std::isnan(vega), "BachelierVega(%a, %a, %a, %a, %a) = %a", F, K, sigma, T, q, vega);
  FAIL_IF(!bad && !(vega >= 0), "BachelierVega(%a, %a, %a, %a, %a) = %a", F, K, sigma, T, q, vega);
  const bool invalid_inversion = std::isnan(p) || std::isnan(f) || std::isnan(k) || std::isnan(t) || std::isnan(kind) ||
                                 !(t > 0) || difference_nan;
  const double volatility =
      timed("ImpliedNormalVolatility", [&] { return ImpliedNormalVolatility(price, F, K, T, q); });
  FAIL_IF(invalid_inversion != std::isnan(volatility), "ImpliedNormalVolatility(%a, %a, %a, %a, %a) = %a", price, F, K,
          T, q, volatility);
  FAIL_IF(!invalid_inversion && !is_sentinel_or_volatility(volatility),
          "ImpliedNormalVolatility(%a, %a, %a, %a, %a) = %a", price, F, K, T, q, volatility);
}

void round_trip_normal(double F, double K, double sigma, double T, double q) {
  if (!(std::fabs(F) < 0x1p1000 && std::fabs(K) < 0x1p1000 && sigma >= DBL_MIN && sigma < inf && T >= DBL_MIN &&
        T < inf && !std::isnan(q)))
    return;
  const double s = sigma * std::sqrt(T);
  if (!(s >= DBL_MIN && s < 0x1p1000)) return;
  const double price = timed("Bachelier", [&] { return Bachelier(F, K, sigma, T, q); });
  const double vega = timed("BachelierVega", [&] { return BachelierVega(F, K, sigma, T, q); });
  const double intrinsic = q > 0 ? std::fmax(F - K, 0.0) : std::fmax(K - F, 0.0);
  if (!(price >= DBL_MIN && price < 0x1p1000 && vega >= DBL_MIN && price - intrinsic >= 0x1p-1000)) return;
  const double kappa = price / (sigma * vega);
  const double bound = 4 * (1 + kappa) * eps + kappa * (2 + 1.5 / kappa + (std::fabs(F) + std::fabs(K)) / price) * eps;
  if (!(bound <= round_trip_bound_limit)) return;
  const double r = timed("ImpliedNormalVolatility", [&] { return ImpliedNormalVolatility(price, F, K, T, q); });
  const double error = std::fabs(r / sigma - 1);
  FAIL_IF(
      !(error <= second_order_margin * bound),
      "ImpliedNormalVolatility(Bachelier(%a, %a, %a, %a, %a) = %a, ..) = %a: error %.3e, tolerance %.3e (kappa = %a)",
      F, K, sigma, T, q, price, r, error, second_order_margin * bound, kappa);
}

// A double's bit pattern as a number in [0, 1).
double unit(double v) {
  std::uint64_t bits = 0;
  std::memcpy(&bits, &v, 8);
  return static_cast<double>(bits >> 11) * 0x1p-53;
}

// The raw doubles mapped into the domain of the accuracy bounds: |x| <= 700 at
// every scale from 2^-1000 up, s from 2^-1000 to 2^7, sqrt(F K) from 2^-60 to 2^60,
// T from 2^-20 to 2^20, q = +-1.
void mapped_round_trips(const fuzz_input& in) {
  const double u_x = unit(in.x), u_s = unit(in.s), u_scale = unit(in.F), u_t = unit(in.T);
  const double magnitude = u_x < 0.5 ? 700 * (2 * u_x) : std::ldexp(1 + unit(in.beta), -static_cast<int>((u_x - 0.5) * 2000));
  const double x = (unit(in.price) < 0.5 ? -1 : 1) * std::fmin(magnitude, 700.0);
  const double s = std::exp2(-1000 + 1007 * u_s) * (1 + unit(in.spare));
  const double q = unit(in.q) < 0.5 ? 1 : -1;
  round_trip_normalised(x, s, q, in.N);
  const double scale = std::exp2(120 * u_scale - 60);
  const double F = scale * std::exp(0.5 * x), K = scale * std::exp(-0.5 * x);
  const double T = u_t < 0.25 ? 1.0 : std::exp2(40 * u_t - 20);
  round_trip_black(F, K, s / std::sqrt(T), T, q);
  // The normal model: forwards and strikes of either sign at every scale, d = (F - K)/s
  // up to 40 in magnitude.
  const double level = std::exp2(1900 * u_scale - 950);
  const double strike = (unit(in.K) - 0.5) * level;
  const double total = level * std::exp2(20 * unit(in.sigma) - 10);
  const double d = 80 * (unit(in.spare) - 0.5) * (unit(in.beta) < 0.5 ? unit(in.beta) * 2 : 1);
  round_trip_normal(strike + d * total, strike, total / std::sqrt(T), T, q);
}

// ---------------------------------------------------------------------------
// Every operation of the table, on the input as it comes.
using string_function = const char* (*)(void);
string_function string_operation(string_function operation) { return operation; }
template <typename Function>
string_function string_operation(Function) {
  return nullptr;
}

bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }
bool same_bits(int a, int b) { return a == b; }
bool same_bits(const char* a, const char* b) { return a == b && a != nullptr && std::strlen(a) <= 4096; }

int exact_integer(double value) { return static_cast<int>(value); }

template <typename Result, typename... Arguments>
void check_operation(const char* name, Result (*operation)(Arguments...), const fuzz_input& in) {
  const double reals[] = {in.F, in.K, in.sigma, in.T, in.q, in.price, in.x, in.s, in.beta, in.spare};
  constexpr std::size_t count = sizeof...(Arguments);
  const bool integer[] = {tavrix_operations::kind_of<Arguments>::value == tavrix_operations::value_kind::integer...,
                          false};
  double arguments[count + 1] = {};
  for (std::size_t i = 0, real = 0; i < count; ++i)
    arguments[i] = integer[i] ? static_cast<double>(in.N) : reals[real++ % 10];
  const Result first =
      timed(name, [&] { return tavrix_operations::call_on_reals(operation, arguments, exact_integer); });
  const Result again =
      timed(name, [&] { return tavrix_operations::call_on_reals(operation, arguments, exact_integer); });
  FAIL_IF(!same_bits(first, again), "%s: two calls on the same arguments (the first %a) differ", name,
          count > 0 ? arguments[0] : 0.0);
}

void check_every_operation(const fuzz_input& in) {
#define TAVRIX_OPERATION(name, snake_name, result, help) check_operation(#name, name, in);
#include "tavrix_operations.def"
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The operations without arguments: constants and identification strings.
  if (DblEpsilon() != 0x1p-52 || DblMin() != 0x1p-1022 || DblMax() != DBL_MAX || Bitness() != 64 || Revision() < 0)
    fail("machine constants, Bitness or Revision");
  // Every string of the table (the identification strings).
  const char* (*const strings[])() = {
#define TAVRIX_OPERATION(name, snake_name, result, help) string_operation(name),
#include "tavrix_operations.def"
  };
  for (const auto text : strings) {
    if (text == nullptr) continue;
    const char* const value = text();
    if (value == nullptr || std::strlen(value) > 4096 || value != text()) fail("identification string");
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fuzz_input in = decode(data, size);
  flush_to_zero = in.flush_to_zero;
  check_normalised_black(in.x, in.s, in.q);
  check_accuracy_factor(in.x, in.s, in.q);
  check_black(in.F, in.K, in.sigma, in.T, in.q);
  check_implied_black_volatility(in.price, in.F, in.K, in.T, in.q);
  check_tav_rix(in.beta, in.x, in.N);
  check_black_greeks(in.F, in.K, in.sigma, in.T, in.q);
  // Spot terms: the rate and dividend yield from the spare doubles.
  check_black_scholes_merton(in.F, in.K, in.sigma, in.T, in.beta, in.spare, in.q);
  check_normal_model(in.price, in.F, in.K, in.sigma, in.T, in.q);
  // The normal price of the input, inverted: the sentinels and the round trip.
  const double normal_price = timed("Bachelier", [&] { return Bachelier(in.F, in.K, in.sigma, in.T, in.q); });
  check_normal_model(normal_price, in.F, in.K, in.sigma, in.T, in.q);
  round_trip_normal(seen(in.F), seen(in.K), seen(in.sigma), seen(in.T), seen(in.q));
  // The Black price of the input, inverted: the sentinels and the round trip.
  const double price = timed("Black", [&] { return Black(in.F, in.K, in.sigma, in.T, in.q); });
  check_implied_black_volatility(price, in.F, in.K, in.T, in.q);
  round_trip_normalised(seen(in.x), seen(in.s), seen(in.q), in.N);
  round_trip_black(seen(in.F), seen(in.K), seen(in.sigma), seen(in.T), seen(in.q));
  mapped_round_trips(in);
  check_every_operation(in);
  return 0;
}
