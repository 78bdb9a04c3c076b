// SPDX-License-Identifier: MIT
// tavrix_bench --compare: NormalisedBlack, Black and ImpliedBlackVolatility, called
// once per point and through their array forms (on the target ArrayTarget() names:
// TAVRIX_TARGET forces one), beside QuantLib's blackFormula, blackFormulaImpliedStdDev,
// blackFormulaImpliedStdDevLiRS and blackFormulaImpliedStdDevApproximationRS (a closed-form
// approximation), on the same points in one run.
//
// The point sets: tavrix_timing's grid of every x (F = 1, K = e^|x|, T = 1; its
// usable points, as tavrix_bench times them), and a realistic set: F = 100, 64
// strikes K = 100 + 100 i/64 (i = 1 ... 64), 32 expiries T from one day to ten years
// and 32 volatilities sigma from 5 % to 150 %, both evenly spaced in the logarithm
// (65536 points), of which those whose price is a normal double.
//
// Time: rounds of passes; in each round every operation makes one timed pass (or a
// few, so that a pass takes 20 ms at least) over every set, set after set, so that
// all operations on one set see the same state of the machine. Per operation and
// set the median over the rounds, in CPU time per call. "grid, all x" weighs each x
// by its usable points.
//
// Errors, from one untimed pass: prices against a reference computed in quadruple
// precision (__float128 of GCC's libquadmath, long double elsewhere; F Phi(d1) - K Phi(d2), near the money Phi(d1) - Phi(d2) as
// a Gauss-Legendre integral of the density, so that it does not cancel) at the
// very double inputs; implied volatilities against the volatility that made the
// price, as the rest of tavrix_bench counts them (failure: not finite or more
// than 1e-8 off, relatively; well-conditioned: attainable accuracy 1e-10 or better).
#include "compare.h"

#include "quantlib_peer.h"
#include "tavrix.h"
#include "timing.h"

#ifdef TAVRIX_BENCH_QUADMATH
#include <quadmath.h>
#endif
#include <unistd.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <limits>
#include <string>
#include <vector>

namespace {

#ifdef TAVRIX_BENCH_QUADMATH
__extension__ typedef __float128 quad;
#else
// Where the compiler has no libquadmath (clang), the x87's long double (64 bits):
// references to about 2^-60, enough to tell a bound of 4 eps or more.
typedef long double quad;
quad sqrtq(quad v) { return std::sqrt(v); }
quad expq(quad v) { return std::exp(v); }
quad logq(quad v) { return std::log(v); }
quad erfcq(quad v) { return std::erfc(v); }
quad sinhq(quad v) { return std::sinh(v); }
quad fabsq(quad v) { return std::fabs(v); }
quad acosq(quad v) { return std::acos(v); }
#endif

// The normalised Black call b(x, s) = e^(x/2) Phi(x/s + s/2) - e^(-x/2) Phi(x/s - s/2)
// in quadruple precision for the exact x and s given (as quads), with the factors
// that say how far the rounding of the inputs moves it: f = d ln b / d ln s and
// g = d ln b / d x at fixed s.
struct reference_value {
  quad b;
  double f, g;
};
// assumes s > 0.
reference_value reference_normalised_call(quad x, quad s) {
  const quad sqrt_half = sqrtq(quad(0.5));
  const quad d1 = x / s + s / 2, d2 = x / s - s / 2;
  const quad e_plus = expq(x / 2), e_minus = expq(-x / 2);
  const quad Phi_d1 = erfcq(-d1 * sqrt_half) / 2, Phi_d2 = erfcq(-d2 * sqrt_half) / 2;
  const quad inverse_sqrt_two_pi = 1 / sqrtq(2 * acosq(quad(-1)));
  quad b;
  if (s > quad(1e-3)) {
    b = e_plus * Phi_d1 - e_minus * Phi_d2;
  } else {
    // Phi(d1) - Phi(d2) over the interval [d2, d1] of width s by 8-point Gauss-Legendre
    // (nodes refined by Newton on P_8 in quad), exact to quadruple precision on an
    // interval this short; b = e^(x/2) (Phi(d1) - Phi(d2)) + (e^(x/2) - e^(-x/2)) Phi(d2).
    static const double nodes[4] = {0.1834346424956498, 0.5255324099163290, 0.7966664774136267,
                                    0.9602898564975363};
    quad integral = 0;
    const quad middle = (d1 + d2) / 2, half_width = s / 2;
    for (int k = 0; k < 4; ++k) {
      quad node = nodes[k], derivative = 0;
      for (int iteration = 0; iteration < 3; ++iteration) {
        quad p0 = 1, p1 = node;
        for (int n = 2; n <= 8; ++n) {
          const quad p2 = ((2 * n - 1) * node * p1 - (n - 1) * p0) / n;
          p0 = p1;
          p1 = p2;
        }
        derivative = 8 * (node * p1 - p0) / (node * node - 1);
        node -= p1 / derivative;
      }
      const quad weight = 2 / ((1 - node * node) * derivative * derivative);
      for (int sign = -1; sign <= 1; sign += 2) {
        const quad u = middle + sign * half_width * node;
        integral += weight * expq(-u * u / 2);
      }
    }
    integral *= half_width * inverse_sqrt_two_pi;
    b = e_plus * integral + 2 * sinhq(x / 2) * Phi_d2;
  }
  // db/ds = e^(x/2) phi(d1); db/dx = (e^(x/2) Phi(d1) + e^(-x/2) Phi(d2))/2.
  const quad vega = e_plus * expq(-d1 * d1 / 2) * inverse_sqrt_two_pi;
  return {b, static_cast<double>(s * vega / b), static_cast<double>((e_plus * Phi_d1 + e_minus * Phi_d2) / (2 * b))};
}

// One set of points and what the operations returned on it.
struct point_set {
  std::string name;
  double F = 1;
  std::vector<double> K, T, sigma, x, s, price;  // x = ln(F/K), s = sigma sqrt(T), price = Black's
  std::vector<quad> reference;                   // the exact price at (F, K, sigma, T)
  std::vector<double> bound;                     // Black's bound there, relative
  std::vector<quad> normalised_reference;        // the exact b at (x, s)
  std::vector<double> normalised_bound;          // NormalisedBlack's bound there, relative
  std::vector<double> result;
  std::vector<double> forward, call;  // F and q = +1 at every point, for the array forms
};

enum operation_index {
  normalised_black,
  black,
  quantlib_black,
  implied,
  quantlib_implied,
  quantlib_lirs,
  quantlib_approximation,
  normalised_black_array,
  black_array,
  implied_array,
  operation_count
};
const char* const operation_names[operation_count] = {
    "NormalisedBlack",  "Black",          "QL blackFormula", "ImpliedBlackVolatility",     "QL ImpliedStdDev",
    "QL ImpliedStdDevLiRS", "QL ApproximationRS", "NormalisedBlackArray", "BlackArray", "ImpliedBlackVolatilityArray"};
bool is_quantlib(int op) {
  return op == quantlib_black || op == quantlib_implied || op == quantlib_lirs || op == quantlib_approximation;
}
bool is_inversion(int op) {
  return op == implied || op == quantlib_implied || op == quantlib_lirs || op == quantlib_approximation ||
         op == implied_array;
}
bool is_normalised(int op) { return op == normalised_black || op == normalised_black_array; }

void sweep(int op, point_set& p) {
  const std::size_t n = p.K.size();
  const double F = p.F;
  double* const out = p.result.data();
  switch (op) {
    case normalised_black:
      for (std::size_t j = 0; j < n; ++j) out[j] = NormalisedBlack(p.x[j], p.s[j], 1);
      break;
    case black:
      for (std::size_t j = 0; j < n; ++j) out[j] = Black(F, p.K[j], p.sigma[j], p.T[j], 1);
      break;
    case quantlib_black:
      for (std::size_t j = 0; j < n; ++j) out[j] = quantlib_black_call(F, p.K[j], p.sigma[j], p.T[j]);
      break;
    case implied:
      for (std::size_t j = 0; j < n; ++j) out[j] = ImpliedBlackVolatility(p.price[j], F, p.K[j], p.T[j], 1);
      break;
    case quantlib_implied:
      for (std::size_t j = 0; j < n; ++j) out[j] = quantlib_implied_volatility(p.price[j], F, p.K[j], p.T[j]);
      break;
    case quantlib_lirs:
      for (std::size_t j = 0; j < n; ++j) out[j] = quantlib_implied_volatility_lirs(p.price[j], F, p.K[j], p.T[j]);
      break;
    case quantlib_approximation:
      for (std::size_t j = 0; j < n; ++j)
        out[j] = quantlib_implied_volatility_approximation_rs(p.price[j], F, p.K[j], p.T[j]);
      break;
    case normalised_black_array:
      NormalisedBlackArray(n, p.x.data(), p.s.data(), p.call.data(), out);
      break;
    case black_array:
      BlackArray(n, p.forward.data(), p.K.data(), p.sigma.data(), p.T.data(), p.call.data(), out);
      break;
    case implied_array:
      ImpliedBlackVolatilityArray(n, p.price.data(), p.forward.data(), p.K.data(), p.T.data(), p.call.data(), out);
      break;
    default:
      break;
  }
}

double cpu_seconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + 1e-9 * static_cast<double>(now.tv_nsec);
}

void add_point(point_set& p, double K, double sigma, double T, double price) {
  p.K.push_back(K);
  p.T.push_back(T);
  p.sigma.push_back(sigma);
  p.x.push_back(std::log(p.F / K));
  p.s.push_back(sigma * std::sqrt(T));
  p.price.push_back(price);
  const quad Fq = p.F, Kq = K;
  const quad x = logq(Fq) - logq(Kq);
  const reference_value exact = reference_normalised_call(x, quad(sigma) * sqrtq(quad(T)));
  p.reference.push_back(sqrtq(Fq * Kq) * exact.b);
  // The library's bounds (docs/accuracy.md): (4 + 2|f|) eps for b; for the price the
  // same plus the rounding of ln(F/K), (1 + |x|) eps absolute, moving it by |g| per unit.
  const double eps = DBL_EPSILON;
  p.bound.push_back((4 + 2 * std::fabs(exact.f) + (1 + std::fabs(static_cast<double>(x))) * std::fabs(exact.g)) * eps);
  const reference_value at_inputs = reference_normalised_call(p.x.back(), p.s.back());
  p.normalised_reference.push_back(at_inputs.b);
  p.normalised_bound.push_back((4 + 2 * std::fabs(at_inputs.f)) * eps);
}

// tavrix_timing's grid of x, its usable points (as tavrix_bench's own benchmarks).
point_set grid_set(const std::string& name, double x, int n, working_arrays& arrays) {
  std::fflush(stdout);
  const int saved_stdout = dup(STDOUT_FILENO);
  if (saved_stdout >= 0) dup2(STDERR_FILENO, STDOUT_FILENO);
  const test_option option = build_and_price_test_grid(x, n, 1.0 / (n / 2 - 1), 1.0 / (n - n / 2), arrays);
  std::fflush(stdout);
  if (saved_stdout >= 0) {
    dup2(saved_stdout, STDOUT_FILENO);
    close(saved_stdout);
  }
  int first = 0;
  while (first < n && (arrays.price[first] <= 0 || arrays.sigma[first] <= 0)) ++first;
  int last = n - 1;
  while (last >= 0 && !(arrays.price[last] < 1 && arrays.sigma[last] < DBL_MAX)) --last;
  point_set p;
  p.name = "x=" + name;
  for (int j = first; j <= last; ++j) add_point(p, option.strike, arrays.sigma[j], 1, arrays.price[j]);
  return p;
}

point_set realistic_set() {
  point_set p;
  p.name = "realistic";
  p.F = 100;
  const double T_first = 1.0 / 365, T_last = 10, sigma_first = 0.05, sigma_last = 1.5;
  for (int i = 1; i <= 64; ++i) {
    const double K = 100 + 100 * i / 64.0;
    for (int j = 0; j < 32; ++j) {
      const double T = T_first * std::pow(T_last / T_first, j / 31.0);
      for (int k = 0; k < 32; ++k) {
        const double sigma = sigma_first * std::pow(sigma_last / sigma_first, k / 31.0);
        const double price = Black(p.F, K, sigma, T, 1);
        if (price >= DBL_MIN && price < p.F) add_point(p, K, sigma, T, price);
      }
    }
  }
  return p;
}

// The grid of each x (points_per_x points), then the realistic set last.
std::vector<point_set> comparison_sets(const std::vector<std::string>& x_texts, const std::vector<double>& x_values,
                                       int points_per_x) {
  const std::size_t count = static_cast<std::size_t>(points_per_x);
  std::vector<double> storage(4 * count);
  working_arrays arrays{storage.data(), storage.data() + count, storage.data() + 2 * count, storage.data() + 3 * count};
  std::vector<point_set> sets;
  for (std::size_t k = 0; k < x_values.size(); ++k) sets.push_back(grid_set(x_texts[k], x_values[k], points_per_x, arrays));
  sets.push_back(realistic_set());
  return sets;
}

// What one operation did on one set.
struct accuracy {
  long long points = 0;
  // Prices: where the reference is a normal double.
  long long normal_references = 0;
  long long above_bound = 0;  // relative error above the library's bound, or not finite
  long long zero = 0;         // 0 where the reference is a normal double
  double worst = 0;           // the largest relative error in units of the bound
  // Inversions.
  long long failures = 0, well_conditioned = 0, well_conditioned_failures = 0;
};

constexpr double failure_tolerance = 1e-8;
constexpr double well_conditioned_accuracy = 1e-10;

accuracy check(int op, const point_set& p) {
  accuracy a;
  const std::size_t n = p.K.size();
  a.points = static_cast<long long>(n);
  for (std::size_t j = 0; j < n; ++j) {
    const double v = p.result[j];
    if (is_inversion(op)) {
      const bool failed = !std::isfinite(v) || !(std::fabs(v / p.sigma[j] - 1) <= failure_tolerance);
      const bool good = ImpliedVolatilityAttainableAccuracy(p.x[j] < 0 ? p.x[j] : -p.x[j], p.s[j], 1) <=
                        well_conditioned_accuracy;
      a.failures += failed;
      a.well_conditioned += good;
      a.well_conditioned_failures += failed && good;
      continue;
    }
    const quad reference = is_normalised(op) ? p.normalised_reference[j] : p.reference[j];
    const double bound = is_normalised(op) ? p.normalised_bound[j] : p.bound[j];
    if (!(reference >= quad(DBL_MIN) && reference <= quad(DBL_MAX))) continue;
    ++a.normal_references;
    const double error = static_cast<double>(fabsq((quad(v) - reference) / reference)) / bound;
    if (v == 0) ++a.zero;
    if (!(error <= 1)) ++a.above_bound;
    if (!(error <= a.worst)) a.worst = std::isfinite(error) ? std::max(a.worst, error) : HUGE_VAL;
  }
  return a;
}

double median(std::vector<double> v) {
  if (v.empty()) return std::numeric_limits<double>::quiet_NaN();
  std::sort(v.begin(), v.end());
  const std::size_t m = v.size() / 2;
  return v.size() % 2 ? v[m] : 0.5 * (v[m - 1] + v[m]);
}

void print_figure(double value, int width, int decimals) {
  if (std::isnan(value)) {
    std::printf(" %*s", width, "-");
  } else {
    std::printf(" %*.*f", width, decimals, value);
  }
}

}  // namespace

int run_comparison(const std::vector<std::string>& x_texts, const std::vector<double>& x_values, int points_per_x,
                   int rounds) {
  std::vector<point_set> sets = comparison_sets(x_texts, x_values, points_per_x);
  const std::size_t grid_sets = x_values.size();
  for (point_set& p : sets) {
    p.result.assign(p.K.size(), 0.0);
    p.forward.assign(p.K.size(), p.F);
    p.call.assign(p.K.size(), 1.0);
  }
  const bool have_quantlib = quantlib_peer_available();

  // Passes per measurement, from a warm-up pass: at least 20 ms of CPU time each.
  std::vector<int> passes(sets.size() * operation_count, 1);
  for (std::size_t k = 0; k < sets.size(); ++k) {
    for (int op = 0; op < operation_count; ++op) {
      if (is_quantlib(op) && !have_quantlib) continue;
      const double start = cpu_seconds();
      sweep(op, sets[k]);
      const double elapsed = cpu_seconds() - start;
      passes[k * operation_count + static_cast<std::size_t>(op)] =
          std::clamp(static_cast<int>(std::ceil(0.02 / std::max(elapsed, 1e-6))), 1, 1000);
    }
  }
  std::vector<std::vector<double>> samples(sets.size() * operation_count);  // ns per call per round
  for (int round = 0; round < rounds; ++round) {
    for (std::size_t k = 0; k < sets.size(); ++k) {
      for (int op = 0; op < operation_count; ++op) {
        if (is_quantlib(op) && !have_quantlib) continue;
        const std::size_t index = k * operation_count + static_cast<std::size_t>(op);
        const double start = cpu_seconds();
        for (int pass = 0; pass < passes[index]; ++pass) sweep(op, sets[k]);
        const double elapsed = cpu_seconds() - start;
        samples[index].push_back(elapsed / passes[index] / static_cast<double>(sets[k].K.size()) * 1e9);
      }
    }
  }
  std::vector<double> nanoseconds(sets.size() * operation_count);
  for (std::size_t i = 0; i < nanoseconds.size(); ++i) nanoseconds[i] = median(samples[i]);
  auto ns = [&](std::size_t k, int op) { return nanoseconds[k * operation_count + static_cast<std::size_t>(op)]; };
  // Over the grid: each x weighed by its usable points.
  auto grid_ns = [&](int op) {
    double time = 0, calls = 0;
    for (std::size_t k = 0; k < grid_sets; ++k) {
      time += ns(k, op) * static_cast<double>(sets[k].K.size());
      calls += static_cast<double>(sets[k].K.size());
    }
    return time / calls;
  };

  std::printf("Processor: %s\nLibrary: %s revision %d, %s, compiled with %s; peer: %s\n", CPUName(), DLLName(),
              Revision(), BuildConfiguration(), CompilerVersion(), quantlib_peer_version());
  std::printf("Array forms (...Array) on the target %s (ArrayTarget(); TAVRIX_TARGET=baseline|avx2|avx512 forces one)\n",
              ArrayTarget());
  std::printf("Nanoseconds per call (CPU time; median of %d interleaved rounds), %d grid points per x:\n\n", rounds,
              points_per_x);
  std::printf("%-12s %8s", "set", "calls");
  for (int op = 0; op < operation_count; ++op) std::printf(" %27s", operation_names[op]);
  std::printf("\n");
  for (std::size_t k = 0; k <= sets.size(); ++k) {
    const bool all = k == sets.size();
    const std::size_t row = all ? grid_sets : (k < grid_sets ? k : k + 1);  // the realistic set last
    (void)row;
    if (all) {
      long long calls = 0;
      for (std::size_t g = 0; g < grid_sets; ++g) calls += static_cast<long long>(sets[g].K.size());
      std::printf("%-12s %8lld", "grid, all x", calls);
      for (int op = 0; op < operation_count; ++op) print_figure(grid_ns(op), 27, 1);
    } else {
      std::printf("%-12s %8zu", sets[k].name.c_str(), sets[k].K.size());
      for (int op = 0; op < operation_count; ++op) print_figure(ns(k, op), 27, 1);
    }
    std::printf("\n");
  }

  // The headline: ns per call over the grid and the realistic set, the scalar calls and the
  // array forms beside QuantLib's price, solver and approximation.
  std::printf("\nNanoseconds per call, the scalar calls (one call per point) and the array forms (one call per set):\n\n");
  std::printf("| | `NormalisedBlack` | `Black` | QuantLib `blackFormula` | `ImpliedBlackVolatility` | "
              "QuantLib `blackFormulaImpliedStdDev` | QuantLib `...ApproximationRS` (an approximation) |\n"
              "|---|---|---|---|---|---|---|\n");
  const int headline_scalar[] = {normalised_black, black, quantlib_black, implied, quantlib_implied, quantlib_approximation};
  const int headline_array[] = {normalised_black_array, black_array, quantlib_black, implied_array, quantlib_implied,
                                quantlib_approximation};
  for (int row = 0; row < 4; ++row) {
    const bool on_grid = row < 2, arrays_row = row % 2 == 1;
    std::printf("| %s, %s |", on_grid ? "grid, all x" : "realistic",
                arrays_row ? (std::string("array forms (") + ArrayTarget() + ")").c_str() : "scalar calls");
    for (int column = 0; column < 6; ++column) {
      const int op = arrays_row ? headline_array[column] : headline_scalar[column];
      const double value = on_grid ? grid_ns(op) : ns(grid_sets, op);
      if (std::isnan(value)) {
        std::printf(" - |");
      } else {
        std::printf(" %.1f |", value);
      }
    }
    std::printf("\n");
  }

  // The ratios: over the grid, at x = 0 and x = 1 (where measured), the worst x, the realistic set.
  std::size_t x0 = grid_sets, x1 = grid_sets;
  for (std::size_t k = 0; k < grid_sets; ++k) {
    if (x_values[k] == 0) x0 = k;
    if (x_values[k] == 1) x1 = k;
  }
  const std::size_t realistic = grid_sets;
  struct ratio_row {
    const char* text;
    int ours, theirs;
  };
  const ratio_row ratio_rows[] = {
      {"our `Black` / QuantLib `blackFormula`", black, quantlib_black},
      {"our `NormalisedBlack` / QuantLib `blackFormula`", normalised_black, quantlib_black},
      {"our `ImpliedBlackVolatility` / QuantLib `blackFormulaImpliedStdDev`", implied, quantlib_implied},
      {"our `ImpliedBlackVolatility` / QuantLib `blackFormulaImpliedStdDevLiRS`", implied, quantlib_lirs},
      {"our `ImpliedBlackVolatility` / QuantLib `blackFormulaImpliedStdDevApproximationRS` (an approximation)", implied,
       quantlib_approximation},
      {"our `ImpliedBlackVolatility` / our `NormalisedBlack`", implied, normalised_black},
      {"our `ImpliedBlackVolatilityArray` / QuantLib `blackFormula`", implied_array, quantlib_black},
      {"our `ImpliedBlackVolatilityArray` / QuantLib `blackFormulaImpliedStdDevLiRS`", implied_array, quantlib_lirs},
      {"our `ImpliedBlackVolatilityArray` / QuantLib `blackFormulaImpliedStdDevApproximationRS` (an approximation)",
       implied_array, quantlib_approximation},
      {"our `NormalisedBlack` / our `NormalisedBlackArray` (the arrays' speed-up)", normalised_black, normalised_black_array},
      {"our `Black` / our `BlackArray` (the arrays' speed-up)", black, black_array},
      {"our `ImpliedBlackVolatility` / our `ImpliedBlackVolatilityArray` (the arrays' speed-up)", implied, implied_array},
  };
  std::printf("\nRatios of times per call (medians of %d interleaved rounds in this run):\n\n", rounds);
  std::printf("| | grid, all x | x = 0 | x = 1 | realistic | lowest x | highest x |\n|---|---|---|---|---|---|---|\n");
  for (const ratio_row& r : ratio_rows) {
    double lowest = HUGE_VAL, highest = -HUGE_VAL;
    for (std::size_t k = 0; k < grid_sets; ++k) {
      const double ratio = ns(k, r.ours) / ns(k, r.theirs);
      if (std::isnan(ratio)) continue;
      lowest = std::min(lowest, ratio);
      highest = std::max(highest, ratio);
    }
    auto at = [&](std::size_t k) {
      return k < sets.size() ? ns(k, r.ours) / ns(k, r.theirs) : std::numeric_limits<double>::quiet_NaN();
    };
    const double figures[] = {grid_ns(r.ours) / grid_ns(r.theirs), at(x0), at(x1), at(realistic),
                              lowest == HUGE_VAL ? NAN : lowest, highest == -HUGE_VAL ? NAN : highest};
    std::printf("| %s |", r.text);
    for (double f : figures) {
      if (std::isnan(f)) {
        std::printf(" - |");
      } else {
        std::printf(" %.3g |", f);
      }
    }
    std::printf("\n");
  }

  // Errors, from one more pass of each operation.
#ifdef TAVRIX_BENCH_QUADMATH
  const char* const reference_precision = "quadruple precision";
#else
  const char* const reference_precision = "long double (64 bits: near the bound the reference's own error shows)";
#endif
  std::printf("\nErrors (prices against %s where the exact price is a normal double; "
              "inversions against the volatility that made the price):\n\n",
              reference_precision);
  std::printf("%-28s %-10s %8s %14s %10s %12s %14s %16s %10s\n", "operation", "set", "points", "normal prices",
              "zero", "beyond bound", "worst / bound", "failures", "well-cond.");
  for (int op = 0; op < operation_count; ++op) {
    if (is_quantlib(op) && !have_quantlib) continue;
    accuracy over[2];
    for (std::size_t k = 0; k < sets.size(); ++k) {
      sweep(op, sets[k]);
      const accuracy a = check(op, sets[k]);
      accuracy& o = over[k < grid_sets ? 0 : 1];
      o.points += a.points;
      o.normal_references += a.normal_references;
      o.above_bound += a.above_bound;
      o.zero += a.zero;
      o.worst = std::max(o.worst, a.worst);
      o.failures += a.failures;
      o.well_conditioned += a.well_conditioned;
      o.well_conditioned_failures += a.well_conditioned_failures;
    }
    for (int part = 0; part < 2; ++part) {
      const accuracy& a = over[part];
      std::printf("%-28s %-10s %8lld", operation_names[op], part == 0 ? "grid" : "realistic", a.points);
      if (is_inversion(op)) {
        std::printf(" %14s %10s %12s %14s %16lld %10lld of %lld\n", "-", "-", "-", "-", a.failures,
                    a.well_conditioned_failures, a.well_conditioned);
      } else {
        std::printf(" %14lld %10lld %12lld %14.3g %16s %10s\n", a.normal_references, a.zero, a.above_bound,
                    a.worst, "-", "-");
      }
    }
  }
  std::printf(
      "\nzero: results 0 where the exact price is a normal double; beyond bound: relative error above the library's\n"
      "bound (docs/accuracy.md: (4 + 2|f|) eps for NormalisedBlack, plus (1 + |x|) |d ln b/dx| eps for prices) or not\n"
      "finite; worst: the largest relative error in units of that bound.\n"
      "Failures: result not finite or more than %g off the true volatility, relatively; well-cond.: among the\n"
      "points whose attainable accuracy (ImpliedVolatilityAttainableAccuracy) is %g or better.\n",
      failure_tolerance, well_conditioned_accuracy);
  std::fflush(stdout);
  return 0;
}

// tavrix_bench --parts: the pieces of an inversion, each timed as a call of its own on
// the comparison's point sets, in two ways: throughput (independent calls, as every
// other figure of tavrix_bench) and latency (each call's input waits for the result of
// the call before, through input + 0 * result with a 0 the compiler cannot see), so
// that what an inversion must do in sequence can be told from what overlaps.
namespace {

enum part_index {
  part_price,
  part_full_kernel,
  part_guess,
  part_one_step,
  part_two_steps,
  part_inversion,
  part_count
};
const char* const part_names[part_count] = {
    "NormalisedBlack (the price)",
    "BlackAccuracyFactor (price, vega, factor)",
    "tav_rix N = 0 (the guess)",
    "tav_rix N = 1 (guess, one step)",
    "tav_rix N = 2 (guess, two steps)",
    "ImpliedBlackVolatility",
};

volatile double unseen_zero = 0;

// One timed pass of call(j, delay) over n points; chained: each input carries 0 times the
// result before, a choice made at compile time so that independent calls carry no
// dependence on each other.
template <bool chained, typename Call>
double timed_pass(std::size_t n, Call call, double* out) {
  const double zero = unseen_zero;
  double carry = 0;
  for (std::size_t j = 0; j < n; ++j) {
    carry = call(j, chained ? zero * carry : 0.0);
    out[j] = carry;
  }
  return carry;
}

template <bool chained>
double part_pass(int part, const point_set& p, const std::vector<double>& beta, double* out) {
  const std::size_t n = p.K.size();
  switch (part) {
    case part_price:
      return timed_pass<chained>(n, [&](std::size_t j, double d) { return NormalisedBlack(p.x[j], p.s[j] + d, 1); }, out);
    case part_full_kernel:
      return timed_pass<chained>(n, [&](std::size_t j, double d) { return BlackAccuracyFactor(p.x[j], p.s[j] + d, 1); }, out);
    case part_guess:
      return timed_pass<chained>(n, [&](std::size_t j, double d) { return tav_rix(beta[j] + d, p.x[j], 0); }, out);
    case part_one_step:
      return timed_pass<chained>(n, [&](std::size_t j, double d) { return tav_rix(beta[j] + d, p.x[j], 1); }, out);
    case part_two_steps:
      return timed_pass<chained>(n, [&](std::size_t j, double d) { return tav_rix(beta[j] + d, p.x[j], 2); }, out);
    default:
      return timed_pass<chained>(
          n, [&](std::size_t j, double d) { return ImpliedBlackVolatility(p.price[j] + d, p.F, p.K[j], p.T[j], 1); }, out);
  }
}

}  // namespace

int run_inversion_parts(const std::vector<std::string>& x_texts, const std::vector<double>& x_values, int points_per_x,
                        int rounds) {
  std::vector<point_set> sets = comparison_sets(x_texts, x_values, points_per_x);
  const std::size_t grid_sets = x_values.size();
  std::vector<std::vector<double>> betas;
  for (point_set& p : sets) {
    p.result.assign(p.K.size(), 0.0);
    std::vector<double> beta(p.K.size());
    for (std::size_t j = 0; j < beta.size(); ++j) beta[j] = NormalisedBlack(p.x[j], p.s[j], 1);
    betas.push_back(beta);
  }
  // samples[(k * part_count + part) * 2 + chained]: ns per call per round.
  std::vector<std::vector<double>> samples(sets.size() * part_count * 2);
  volatile double sink = 0;
  for (int round = 0; round < rounds; ++round) {
    for (std::size_t k = 0; k < sets.size(); ++k) {
      for (int part = 0; part < part_count; ++part) {
        for (int chained = 0; chained < 2; ++chained) {
          const double start = cpu_seconds();
          sink = chained ? part_pass<true>(part, sets[k], betas[k], sets[k].result.data())
                         : part_pass<false>(part, sets[k], betas[k], sets[k].result.data());
          const double elapsed = cpu_seconds() - start;
          samples[(k * part_count + static_cast<std::size_t>(part)) * 2 + static_cast<std::size_t>(chained)].push_back(
              elapsed / static_cast<double>(sets[k].K.size()) * 1e9);
        }
      }
    }
  }
  (void)sink;
  auto ns = [&](std::size_t k, int part, int chained) {
    return median(samples[(k * part_count + static_cast<std::size_t>(part)) * 2 + static_cast<std::size_t>(chained)]);
  };
  auto grid_ns = [&](int part, int chained) {
    double time = 0, calls = 0;
    for (std::size_t k = 0; k < grid_sets; ++k) {
      time += ns(k, part, chained) * static_cast<double>(sets[k].K.size());
      calls += static_cast<double>(sets[k].K.size());
    }
    return time / calls;
  };
  long long grid_calls = 0;
  for (std::size_t k = 0; k < grid_sets; ++k) grid_calls += static_cast<long long>(sets[k].K.size());
  std::printf("Processor: %s\nLibrary: %s revision %d, %s, compiled with %s\n", CPUName(), DLLName(), Revision(),
              BuildConfiguration(), CompilerVersion());
  std::printf("The parts of an inversion, ns per call (CPU time; median of %d interleaved rounds); grid: %lld calls over "
              "%zu x, realistic: %zu calls.\n"
              "throughput: independent calls; latency: each call waits for the result of the one before;\n"
              "/ NB: throughput over NormalisedBlack's throughput on the same set.\n\n",
              rounds, grid_calls, grid_sets, sets[grid_sets].K.size());
  std::printf("| part | grid, throughput | grid, latency | grid, / NB | realistic, throughput | realistic, latency | "
              "realistic, / NB |\n|---|---|---|---|---|---|---|\n");
  for (int part = 0; part < part_count; ++part) {
    const double grid_throughput = grid_ns(part, 0), grid_latency = grid_ns(part, 1);
    const double realistic_throughput = ns(grid_sets, part, 0), realistic_latency = ns(grid_sets, part, 1);
    std::printf("| %s | %.1f | %.1f | %.2f | %.1f | %.1f | %.2f |\n", part_names[part], grid_throughput, grid_latency,
                grid_throughput / grid_ns(part_price, 0), realistic_throughput, realistic_latency,
                realistic_throughput / ns(grid_sets, part_price, 0));
  }
  std::fflush(stdout);
  return 0;
}
