// SPDX-License-Identifier: MIT
// tavrix_exception_count: how many calls of the library's operations raise the
// floating-point exceptions invalid, divide-by-zero or overflow on valid input.
//
//   tavrix_exception_count [--quotes=N] [--points=N] [--x=x1,x2,...]
//
// Two samples, each with flush-to-zero and denormals-are-zero off and on:
//   quotes: N random quotes (default 100000, fixed seed): F = 100, K uniform in
//     [50, 200], T log-uniform from one day to ten years, sigma uniform in
//     [5%, 150%], a call or a put with equal odds. Per quote: Black, then
//     ImpliedBlackVolatility of that price, NormalisedBlack, BlackAccuracyFactor
//     and ImpliedVolatilityAttainableAccuracy at (x, s) = (ln(F/K), sigma sqrt(T)),
//     and tav_rix(beta, x, N) for N = 0, 1, 3 and 10 on the normalised call price.
//   grid: tavrix_timing's test grid (timing/test_grid.cpp, compiled in; default
//     4096 points for each x of its invocation example): building it, then each
//     operation on every usable point.
// Each call is made with the exception flags cleared and read after it. The table
// gives, per sample, mode and operation, the calls, how many raised each flag, and
// the first input that raised one, in %a. Exit status 0 when no call raised any.
#include "tavrix.h"
#include "timing.h"

#include <unistd.h>

#include <cfenv>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#if defined(__SSE2__) || defined(_M_X64)
#include <xmmintrin.h>
#endif

namespace {

constexpr int flagged_exceptions = FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW;

// The calls of one operation in one sample and mode, and what they raised.
struct tally {
  std::string operation;
  long long calls = 0, invalid = 0, divide_by_zero = 0, overflow = 0, flagged = 0;
  std::string first;  // the first flagged call, in %a
};

struct counter {
  std::vector<tally> tallies;
  tally& of(const char* operation) {
    for (tally& t : tallies)
      if (t.operation == operation) return t;
    tallies.push_back(tally{});
    tallies.back().operation = operation;
    return tallies.back();
  }
  // Counts what the call between begin() and end() raised.
  void begin() { std::feclearexcept(FE_ALL_EXCEPT); }
  void end(const char* operation, const char* format, const double* arguments, int count) {
    const int raised = std::fetestexcept(flagged_exceptions);
    tally& t = of(operation);
    ++t.calls;
    if (!raised) return;
    t.invalid += (raised & FE_INVALID) != 0;
    t.divide_by_zero += (raised & FE_DIVBYZERO) != 0;
    t.overflow += (raised & FE_OVERFLOW) != 0;
    if (t.flagged++ == 0) {
      char text[512];
      int used = std::snprintf(text, sizeof text, "%s(", operation);
      for (int i = 0; i < count && used > 0 && used < static_cast<int>(sizeof text); ++i)
        used += std::snprintf(text + used, sizeof text - static_cast<std::size_t>(used), i ? ", %a" : "%a", arguments[i]);
      t.first = std::string(text) + ")" + format;
    }
  }
};

// The operations, each counted.
double black(counter& c, double F, double K, double sigma, double T, double q) {
  c.begin();
  const double v = Black(F, K, sigma, T, q);
  const double a[] = {F, K, sigma, T, q};
  c.end("Black", "", a, 5);
  return v;
}
double implied_black_volatility(counter& c, double price, double F, double K, double T, double q) {
  c.begin();
  const double v = ImpliedBlackVolatility(price, F, K, T, q);
  const double a[] = {price, F, K, T, q};
  c.end("ImpliedBlackVolatility", "", a, 5);
  return v;
}
double normalised_black(counter& c, double x, double s, double q) {
  c.begin();
  const double v = NormalisedBlack(x, s, q);
  const double a[] = {x, s, q};
  c.end("NormalisedBlack", "", a, 3);
  return v;
}
void accuracy_figures(counter& c, double x, double s, double q) {
  const double a[] = {x, s, q};
  c.begin();
  (void)BlackAccuracyFactor(x, s, q);
  c.end("BlackAccuracyFactor", "", a, 3);
  c.begin();
  (void)ImpliedVolatilityAttainableAccuracy(x, s, q);
  c.end("ImpliedVolatilityAttainableAccuracy", "", a, 3);
}
void normalised_inversions(counter& c, double beta, double x) {
  for (const int steps : {0, 1, 3, 10}) {
    c.begin();
    (void)tav_rix(beta, x, steps);
    const double a[] = {beta, x};
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, " N=%d", steps);
    c.end("tav_rix", suffix, a, 2);
  }
}

void set_flush_to_zero(bool on) {
#if defined(__SSE2__) || defined(_M_X64)
  const unsigned bits = (1u << 15) | (1u << 6);
  _mm_setcsr(on ? (_mm_getcsr() | bits) : (_mm_getcsr() & ~bits));
#else
  (void)on;
#endif
}

void count_quotes(counter& c, int quotes) {
  std::mt19937_64 engine(20261221);
  std::uniform_real_distribution<double> unit(0, 1);
  const double F = 100, day = 1 / 365.0;
  for (int i = 0; i < quotes; ++i) {
    const double K = 50 + 150 * unit(engine);
    const double T = day * std::exp(unit(engine) * std::log(10 / day));
    const double sigma = 0.05 + 1.45 * unit(engine);
    const double q = unit(engine) < 0.5 ? 1 : -1;
    const double price = black(c, F, K, sigma, T, q);
    implied_black_volatility(c, price, F, K, T, q);
    const double x = std::log(F / K), s = sigma * std::sqrt(T);
    normalised_black(c, x, s, q);
    accuracy_figures(c, x, s, q);
    normalised_inversions(c, normalised_black(c, x, s, 1), x);
  }
}

void count_grid(counter& c, int points, const std::vector<double>& xs) {
  std::vector<double> storage(4 * static_cast<std::size_t>(points));
  const working_arrays arrays{storage.data(), storage.data() + points, storage.data() + 2 * points,
                              storage.data() + 3 * points};
  const double lower = 1.0 / (points / 2 - 1), upper = 1.0 / (points - points / 2);
  for (const double x : xs) {
    // The grid's own calls (its lines to /dev/null).
    std::fflush(stdout);
    const int saved = dup(STDOUT_FILENO);
    std::FILE* null = std::fopen("/dev/null", "w");
    if (saved >= 0 && null) dup2(fileno(null), STDOUT_FILENO);
    c.begin();
    const test_option option = build_and_price_test_grid(x, points, lower, upper, arrays);
    const double a[] = {x};
    c.end("(building the grid)", "", a, 1);
    std::fflush(stdout);
    if (saved >= 0) {
      dup2(saved, STDOUT_FILENO);
      close(saved);
    }
    if (null) std::fclose(null);
    const double log_moneyness = -option.absolute_log_moneyness;
    for (int j = 0; j < points; ++j) {
      const double sigma = arrays.sigma[j], price = arrays.price[j];
      if (!(price > 0 && sigma > 0 && price < 1 && sigma < DBL_MAX)) continue;
      black(c, 1, option.strike, sigma, 1, 1);
      implied_black_volatility(c, price, 1, option.strike, 1, 1);
      const double beta = normalised_black(c, log_moneyness, sigma, 1);
      accuracy_figures(c, log_moneyness, sigma, 1);
      normalised_inversions(c, beta, log_moneyness);
    }
  }
}

long long print(const char* sample, bool flush_to_zero, const counter& c) {
  long long flagged = 0;
  for (const tally& t : c.tallies) {
    std::printf("%-7s %-11s %-36s %9lld %8lld %8lld %8lld %8lld  %s\n", sample, flush_to_zero ? "FTZ/DAZ on" : "FTZ/DAZ off",
                t.operation.c_str(), t.calls, t.flagged, t.invalid, t.divide_by_zero, t.overflow, t.first.c_str());
    flagged += t.flagged;
  }
  return flagged;
}

}  // namespace

int main(int argc, char** argv) {
  int quotes = 100000, points = 4096;
  std::string x_list = "0,1E-14,1E-8,1E-4,0.001,0.01,0.05,0.1,0.25,0.5,1,2,4,8,16,32,64,128,256,512";
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--quotes=", 9) == 0) {
      quotes = std::atoi(argv[i] + 9);
    } else if (std::strncmp(argv[i], "--points=", 9) == 0) {
      points = std::atoi(argv[i] + 9);
    } else if (std::strncmp(argv[i], "--x=", 4) == 0) {
      x_list = argv[i] + 4;
    } else {
      std::fprintf(stderr, "Usage: %s [--quotes=N] [--points=N] [--x=x1,x2,...]\n", argv[0]);
      return 2;
    }
  }
  if (points < 4) points = 4;
  std::vector<double> xs;
  for (const char* p = x_list.c_str(); *p;) {
    char* end = nullptr;
    xs.push_back(std::strtod(p, &end));
    p = *end == ',' ? end + 1 : end + std::strlen(end);
  }
  std::printf("%-7s %-11s %-36s %9s %8s %8s %8s %8s  %s\n", "sample", "mode", "operation", "calls", "flagged",
              "invalid", "div0", "overflow", "first flagged call");
  long long flagged = 0;
  for (const bool flush_to_zero : {false, true}) {
    counter quote_counter, grid_counter;
    set_flush_to_zero(flush_to_zero);
    count_quotes(quote_counter, quotes);
    count_grid(grid_counter, points, xs);
    set_flush_to_zero(false);
    flagged += print("quotes", flush_to_zero, quote_counter);
    flagged += print("grid", flush_to_zero, grid_counter);
  }
  std::printf("flagged calls in total: %lld\n", flagged);
  return flagged == 0 ? 0 : 1;
}
