// SPDX-License-Identifier: MIT
// tavrix_bench: nanoseconds per call of NormalisedBlack, Black and
// ImpliedBlackVolatility, and of two textbook solvers (peers.h), over the test
// grid of the benchmark program tavrix_timing, all measured in one run.
//
//   tavrix_bench [--points=N] [--x=x1,x2,...] [Google Benchmark flags]
//     One benchmark per operation and x; an iteration calls the operation once
//     on every usable point of that x's grid. Afterwards: the mean time per call
//     over the points of all x, the ratio of ImpliedBlackVolatility to each
//     operation, and each inversion's failures.
//   tavrix_bench [--points=N] [--x=...] --sweep=OPERATION
//     Untimed: builds the grid of every x and calls OPERATION once on each usable
//     point; --sweep=grid only builds the grids. For instruction counts
//     (callgrind.sh) the difference of the two is the cost of the calls.
//
// Defaults: 2097152 points per x and the 20 x of tavrix_timing's invocation
// example. The grid is tavrix_timing's own (timing/test_grid.cpp, compiled in):
// the same volatilities, the same prices, the same usable range. Its header
// lines go to standard error, so that standard output holds only the tables.
#include "compare.h"
#include "peers.h"
#include "tavrix.h"
#include "timing.h"

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cassert>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <limits>
#include <map>
#include <string>
#include <vector>

namespace {

// The usable points of one x's grid and the array the operations write to.
struct grid_points {
  double log_moneyness;  // -|x|: the out-of-the-money call
  double strike;         // e^|x|, with F = 1, T = 1
  int first;             // first usable index
  int last;              // last usable index (first > last: none)
  const double* sigma;   // true volatilities
  const double* price;   // their Black prices
  double* result;        // what the operation returned, per point
};

// Each operation is one loop over the usable points, so that nothing but the
// call and the store of its result lies on the per-call path.
void sweep_normalised_black(const grid_points& g) {
  for (int j = g.first; j <= g.last; ++j) g.result[j] = NormalisedBlack(g.log_moneyness, g.sigma[j], 1);
}
void sweep_black(const grid_points& g) {
  for (int j = g.first; j <= g.last; ++j) g.result[j] = Black(1, g.strike, g.sigma[j], 1, 1);
}
void sweep_implied_black_volatility(const grid_points& g) {
  for (int j = g.first; j <= g.last; ++j) g.result[j] = ImpliedBlackVolatility(g.price[j], 1, g.strike, 1, 1);
}
void sweep_newton_peer(const grid_points& g) {
  for (int j = g.first; j <= g.last; ++j)
    g.result[j] = newton_bisection_implied_volatility(g.price[j], 1, g.strike, 1);
}
void sweep_bisection_peer(const grid_points& g) {
  for (int j = g.first; j <= g.last; ++j)
    g.result[j] = bisection_implied_volatility(g.price[j], 1, g.strike, 1);
}

struct operation {
  const char* name;
  void (*sweep)(const grid_points&);
  bool is_inversion;  // its results are volatilities, checked against sigma
};

constexpr operation operations[] = {
    {"NormalisedBlack", sweep_normalised_black, false},
    {"Black", sweep_black, false},
    {"ImpliedBlackVolatility", sweep_implied_black_volatility, true},
    {"peer_newton_bisection", sweep_newton_peer, true},
    {"peer_bisection", sweep_bisection_peer, true},
};
constexpr int operation_count = static_cast<int>(sizeof operations / sizeof operations[0]);
constexpr int normalised_black_index = 0;
constexpr int implied_volatility_index = 2;

// A result counts as failed when it is not finite or further than this from the
// true volatility, relatively.
constexpr double failure_tolerance = 1e-8;
// Near the maximum price the rounding of the price alone moves the exact inverse
// by more than the tolerance: failures are also counted over the points where the
// attainable accuracy (ImpliedVolatilityAttainableAccuracy) is this or better.
constexpr double well_conditioned_accuracy = 1e-10;

// What the run learnt about one operation at one x.
struct measurement {
  long long calls = -1;                      // usable points; -1 until the benchmark ran
  long long failures = -1;                   // inversions only; -1 until counted
  long long well_conditioned = -1;           // points attainable to well_conditioned_accuracy
  long long well_conditioned_failures = -1;  // failures among them
  std::vector<double> samples;               // nanoseconds per call, one per repetition
  double median_aggregate = std::numeric_limits<double>::quiet_NaN();
};

// The paired benchmark of one x: passes of NormalisedBlack and ImpliedBlackVolatility
// taken in turn, each timed on its own.
struct paired_measurement {
  long long calls = -1;  // usable points; -1 until it ran
  long long passes = 0;
  double normalised_black_seconds = 0;
  double implied_volatility_seconds = 0;
};

struct bench_run {
  int number_of_points = 2097152;
  std::vector<std::string> x_texts;
  std::vector<double> x_values;
  std::vector<double> storage;  // the four working arrays of timing.h
  working_arrays arrays{};
  double reciprocal_of_lower_steps = 0;
  double reciprocal_of_upper_steps = 0;
  int grid_x_index = -1;  // whose grid the arrays hold
  grid_points grid{};
  std::vector<measurement> measurements;  // [operation * x count + x index]
  std::vector<paired_measurement> paired;  // [x index]
  std::map<std::string, int> measurement_of_name;
};

measurement& measurement_at(bench_run& run, int op, int x_index) {
  assert(op >= 0 && op < operation_count && x_index >= 0 && x_index < static_cast<int>(run.x_values.size()));
  return run
      .measurements[static_cast<std::size_t>(op) * run.x_values.size() + static_cast<std::size_t>(x_index)];
}

long long usable_points(const grid_points& g) { return g.first <= g.last ? g.last - g.first + 1 : 0; }

// The grid of x number x_index, built (with its lines sent to standard error)
// unless the arrays hold it already.
const grid_points& grid_of(bench_run& run, int x_index) {
  assert(x_index >= 0 && x_index < static_cast<int>(run.x_values.size()));
  if (run.grid_x_index == x_index) return run.grid;
  const int n = run.number_of_points;
  std::fflush(stdout);
  const int saved_stdout = dup(STDOUT_FILENO);
  if (saved_stdout >= 0) dup2(STDERR_FILENO, STDOUT_FILENO);
  const test_option option =
      build_and_price_test_grid(run.x_values[static_cast<std::size_t>(x_index)], n,
                                run.reciprocal_of_lower_steps, run.reciprocal_of_upper_steps, run.arrays);
  std::fflush(stdout);
  if (saved_stdout >= 0) {
    dup2(saved_stdout, STDOUT_FILENO);
    close(saved_stdout);
  }
  // tavrix_timing's usable range: only the two ends are trimmed, and every
  // comparison is false on a NaN.
  const double* const sigma = run.arrays.sigma;
  const double* const price = run.arrays.price;
  int first = 0;
  while (first < n && (price[first] <= 0 || sigma[first] <= 0)) ++first;
  int last = n - 1;
  while (last >= 0 && !(price[last] < 1 && sigma[last] < DBL_MAX)) --last;
  run.grid = grid_points{-option.absolute_log_moneyness, option.strike, first, last, sigma, price,
                         run.arrays.implied_volatility};
  run.grid_x_index = x_index;
  return run.grid;
}

// Counts the failed results of an inversion, overall and at the well-conditioned points.
void count_failures(const grid_points& g, measurement* m) {
  m->failures = m->well_conditioned = m->well_conditioned_failures = 0;
  for (int j = g.first; j <= g.last; ++j) {
    const double v = g.result[j];
    const bool failed = !std::isfinite(v) || !(std::fabs(v / g.sigma[j] - 1) <= failure_tolerance);
    const bool well_conditioned =
        ImpliedVolatilityAttainableAccuracy(g.log_moneyness, g.sigma[j], 1) <= well_conditioned_accuracy;
    m->failures += failed;
    m->well_conditioned += well_conditioned;
    m->well_conditioned_failures += failed && well_conditioned;
  }
}

void time_operation(benchmark::State& state, bench_run* run, int op, int x_index) {
  const grid_points& grid = grid_of(*run, x_index);
  const auto sweep = operations[op].sweep;
  for (auto _ : state) {
    sweep(grid);
    benchmark::ClobberMemory();
  }
  const long long calls = usable_points(grid);
  measurement& m = measurement_at(*run, op, x_index);
  m.calls = calls;
  state.counters["calls"] = static_cast<double>(calls);
  state.counters["time_per_call"] =
      benchmark::Counter(static_cast<double>(calls),
                         benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  if (operations[op].is_inversion) {
    if (m.failures < 0) count_failures(grid, &m);
    state.counters["failures"] = static_cast<double>(m.failures);
  }
}

// One pass of NormalisedBlack, then one of ImpliedBlackVolatility, over and over, each
// timed on its own in CPU time: both see the same state of the machine (its clock,
// the load beside it), so that their ratio drifts far less than that of two
// benchmarks run seconds or minutes apart. The sums run over every repetition.
void time_paired(benchmark::State& state, bench_run* run, int x_index) {
  const grid_points& grid = grid_of(*run, x_index);
  paired_measurement& p = run->paired[static_cast<std::size_t>(x_index)];
  for (auto _ : state) {
    const std::clock_t start = std::clock();
    sweep_normalised_black(grid);
    benchmark::ClobberMemory();
    const std::clock_t middle = std::clock();
    sweep_implied_black_volatility(grid);
    benchmark::ClobberMemory();
    const std::clock_t end = std::clock();
    p.normalised_black_seconds += static_cast<double>(middle - start) / CLOCKS_PER_SEC;
    p.implied_volatility_seconds += static_cast<double>(end - middle) / CLOCKS_PER_SEC;
    ++p.passes;
  }
  p.calls = usable_points(grid);
  const double calls = static_cast<double>(p.calls) * static_cast<double>(p.passes);
  state.counters["NormalisedBlack_ns"] = p.normalised_black_seconds / calls * 1e9;
  state.counters["ImpliedBlackVolatility_ns"] = p.implied_volatility_seconds / calls * 1e9;
  state.counters["ratio"] = p.implied_volatility_seconds / p.normalised_black_seconds;
}

// Nanoseconds per call of one reported run (CPU time, as tavrix_timing's clock).
double nanoseconds_per_call(const benchmark::BenchmarkReporter::Run& report, long long calls) {
  return report.cpu_accumulated_time / static_cast<double>(report.iterations) / static_cast<double>(calls) *
         1e9;
}

void record_run(bench_run& run, const benchmark::BenchmarkReporter::Run& report) {
  const auto found = run.measurement_of_name.find(report.run_name.function_name);
  if (found == run.measurement_of_name.end() || report.error_occurred || report.iterations <= 0) return;
  measurement& m = run.measurements[static_cast<std::size_t>(found->second)];
  if (m.calls <= 0) return;
  if (report.run_type == benchmark::BenchmarkReporter::Run::RT_Iteration) {
    m.samples.push_back(nanoseconds_per_call(report, m.calls));
  } else if (report.aggregate_name == "median") {
    m.median_aggregate = nanoseconds_per_call(report, m.calls);
  }
}

// Google Benchmark hands its results to a reporter object only: this one shows
// them as the console reporter does and keeps them for the summary.
class collecting_reporter final : public benchmark::ConsoleReporter {
 public:
  collecting_reporter(bench_run* run, OutputOptions options) : ConsoleReporter(options), run_(run) {}
  void ReportRuns(const std::vector<Run>& reports) override {
    benchmark::ConsoleReporter::ReportRuns(reports);
    for (const Run& report : reports) record_run(*run_, report);
  }

 private:
  bench_run* run_;
};

// The median over the repetitions (or the median aggregate when only that was
// reported); NaN when the benchmark did not run.
double median_nanoseconds(const measurement& m) {
  if (m.samples.empty()) return m.median_aggregate;
  std::vector<double> sorted = m.samples;
  std::sort(sorted.begin(), sorted.end());
  const std::size_t middle = sorted.size() / 2;
  return sorted.size() % 2 == 1 ? sorted[middle] : 0.5 * (sorted[middle - 1] + sorted[middle]);
}

// Mean time per call of operation a and of operation b over the points of every
// x on which both were measured (the same points: the same usable range).
void mean_times(const bench_run& run, int a, int b, double* mean_a, double* mean_b) {
  double time_a = 0, time_b = 0, calls = 0;
  for (std::size_t k = 0; k < run.x_values.size(); ++k) {
    const measurement& ma = run.measurements[static_cast<std::size_t>(a) * run.x_values.size() + k];
    const measurement& mb = run.measurements[static_cast<std::size_t>(b) * run.x_values.size() + k];
    const double ta = median_nanoseconds(ma), tb = median_nanoseconds(mb);
    if (std::isnan(ta) || std::isnan(tb) || ma.calls <= 0) continue;
    time_a += ta * static_cast<double>(ma.calls);
    time_b += tb * static_cast<double>(ma.calls);
    calls += static_cast<double>(ma.calls);
  }
  *mean_a = time_a / calls;
  *mean_b = time_b / calls;
}

// The width of an operation's column in the table per x.
int column_width(const operation& op) {
  return static_cast<int>(std::max<std::size_t>(std::strlen(op.name), 9));
}

// value with the given decimals in width columns, or "-" when it is not a number
// (a benchmark that did not run).
void print_figure(double value, int width, int decimals) {
  if (std::isnan(value)) {
    std::printf(" %*s", width, "-");
  } else {
    std::printf(" %*.*f", width, decimals, value);
  }
}

// The paired benchmarks' figures, where they ran: per x and over the points of all x.
void print_paired_summary(const bench_run& run) {
  double normalised_black = 0, implied_volatility = 0, calls = 0;
  bool header = false;
  for (std::size_t k = 0; k < run.x_values.size(); ++k) {
    const paired_measurement& p = run.paired[k];
    if (p.calls <= 0 || p.passes <= 0) continue;
    if (!header) {
      std::printf("\nPaired (passes of both operations in turn, sums over all repetitions):\n\n%-8s %9s %7s %15s %22s %9s\n",
                  "x", "calls", "passes", "NormalisedBlack", "ImpliedBlackVolatility", "IBV/NB");
      header = true;
    }
    const double per_call = 1e9 / (static_cast<double>(p.calls) * static_cast<double>(p.passes));
    std::printf("%-8s %9lld %7lld %15.1f %22.1f %9.3f\n", run.x_texts[k].c_str(), p.calls, p.passes,
                p.normalised_black_seconds * per_call, p.implied_volatility_seconds * per_call,
                p.implied_volatility_seconds / p.normalised_black_seconds);
    // Over all x as the headline weighs them: each x by its usable points.
    normalised_black += p.normalised_black_seconds / static_cast<double>(p.passes);
    implied_volatility += p.implied_volatility_seconds / static_cast<double>(p.passes);
    calls += static_cast<double>(p.calls);
  }
  if (!header) return;
  std::printf("%-8s %9.0f %7s %15.1f %22.1f %9.3f\n", "all", calls, "", normalised_black / calls * 1e9,
              implied_volatility / calls * 1e9, implied_volatility / normalised_black);
  std::printf("\nPaired headline: ImpliedBlackVolatility / NormalisedBlack = %.3f (target <= 2.0)\n",
              implied_volatility / normalised_black);
}

void print_summary(bench_run& run) {
  const std::size_t x_count = run.x_values.size();
  std::size_t repetitions_min = std::numeric_limits<std::size_t>::max(), repetitions_max = 0;
  for (const measurement& m : run.measurements) {
    if (std::isnan(median_nanoseconds(m))) continue;
    repetitions_min = std::min(repetitions_min, m.samples.size());
    repetitions_max = std::max(repetitions_max, m.samples.size());
  }
  if (repetitions_min > repetitions_max) {  // none of the operations' own benchmarks ran
    print_paired_summary(run);
    std::fflush(stdout);
    return;
  }

  std::printf("\nProcessor: %s\nLibrary: %s revision %d, %s, compiled with %s\n", CPUName(), DLLName(),
              Revision(), BuildConfiguration(), CompilerVersion());
  if (repetitions_max == 0) {  // only Google Benchmark's aggregates were reported
    std::printf("Nanoseconds per call (CPU time; the median aggregate)");
  } else {
    std::printf("Nanoseconds per call (CPU time; median of %zu", repetitions_min);
    if (repetitions_max != repetitions_min) std::printf(" to %zu", repetitions_max);
    std::printf(" repetitions)");
  }
  std::printf(", %d points per x:\n\n%-8s %9s", run.number_of_points, "x", "calls");
  for (const operation& op : operations) std::printf(" %*s", column_width(op), op.name);
  std::printf(" %9s\n", "IBV/NB");
  for (std::size_t k = 0; k < x_count; ++k) {
    const int x_index = static_cast<int>(k);
    long long calls = -1;
    for (int op = 0; op < operation_count; ++op)
      calls = std::max(calls, measurement_at(run, op, x_index).calls);
    if (calls < 0) continue;
    std::printf("%-8s %9lld", run.x_texts[k].c_str(), calls);
    for (int op = 0; op < operation_count; ++op)
      print_figure(median_nanoseconds(measurement_at(run, op, x_index)), column_width(operations[op]), 1);
    print_figure(median_nanoseconds(measurement_at(run, implied_volatility_index, x_index)) /
                     median_nanoseconds(measurement_at(run, normalised_black_index, x_index)),
                 9, 2);
    std::printf("\n");
  }

  std::printf("\nOver the points of all x (ratios over the x both were measured on):\n\n");
  std::printf("%-24s %12s %22s %10s %10s %16s %10s\n", "operation", "ns per call", "ImpliedBlackVolatility",
              "failures", "of points", "well-conditioned", "of points");
  std::printf("%-24s %12s %22s %10s %10s %16s %10s\n", "", "", "/ operation", "", "", "failures", "");
  for (int op = 0; op < operation_count; ++op) {
    double ours = 0, theirs = 0;
    mean_times(run, implied_volatility_index, op, &ours, &theirs);
    long long failures = 0, inversions = 0, well_conditioned_failures = 0, well_conditioned = 0;
    for (std::size_t k = 0; k < x_count; ++k) {
      const measurement& m = measurement_at(run, op, static_cast<int>(k));
      if (m.failures < 0) continue;
      failures += m.failures;
      inversions += m.calls;
      well_conditioned_failures += m.well_conditioned_failures;
      well_conditioned += m.well_conditioned;
    }
    std::printf("%-24s", operations[op].name);
    print_figure(theirs, 12, 2);
    print_figure(ours / theirs, 22, 3);
    if (inversions > 0) {
      std::printf(" %10lld %10lld %16lld %10lld\n", failures, inversions, well_conditioned_failures,
                  well_conditioned);
    } else {
      std::printf(" %10s %10s %16s %10s\n", "-", "-", "-", "-");
    }
  }
  double ours = 0, reference = 0;
  mean_times(run, implied_volatility_index, normalised_black_index, &ours, &reference);
  print_paired_summary(run);
  std::printf("\nHeadline: ImpliedBlackVolatility / NormalisedBlack =");
  print_figure(ours / reference, 0, 3);
  std::printf(
      " (target <= 2.0)\n"
      "Failures: result not finite or more than %g off the true volatility, relatively; well-conditioned:\n"
      "the points whose attainable accuracy (ImpliedVolatilityAttainableAccuracy) is %g or better.\n",
      failure_tolerance, well_conditioned_accuracy);
  std::fflush(stdout);
}

// The value after prefix in argument, or nullptr if argument does not start with it.
const char* flag_value(const char* argument, const char* prefix) {
  const std::size_t length = std::strlen(prefix);
  return std::strncmp(argument, prefix, length) == 0 ? argument + length : nullptr;
}

void print_help() {
  std::printf(
      "tavrix_bench [--points=N] [--x=x1,x2,...] [--sweep=OPERATION] [Google Benchmark flags]\n"
      "  --points=N    points of each x's grid (default 2097152, at least 4)\n"
      "  --x=LIST      comma-separated log-moneyness values (default: the 20 of\n"
      "                tavrix_timing's invocation example)\n"
      "  --sweep=OP    untimed: build every grid and call OP once on each usable point;\n"
      "                OP = grid only builds the grids; prints the number of calls\n"
      "  --compare     our prices and implied volatilities beside QuantLib's, in interleaved\n"
      "                rounds on the grid (default 65536 points per x) and a realistic set\n"
      "  --parts       the parts of an inversion (price, kernel, guess, steps), each timed as\n"
      "                independent calls and as calls waiting for the one before, on the same sets\n"
      "  --rounds=N    rounds of --compare or --parts (default 5)\n"
      "Operations: NormalisedBlack Black ImpliedBlackVolatility peer_newton_bisection peer_bisection\n\n");
  benchmark::PrintDefaultHelp();
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv, print_help);
  bench_run run;
  std::string x_list = "0,1E-14,1E-8,1E-4,0.001,0.01,0.05,0.1,0.25,0.5,1,2,4,8,16,32,64,128,256,512";
  const char* sweep_name = nullptr;
  bool compare = false;
  bool parts = false;
  int rounds = 5;
  bool points_given = false;
  int unused_count = 1;
  for (int k = 1; k < argc; ++k) {
    if (const char* v = flag_value(argv[k], "--points=")) {
      const long points = std::strtol(v, nullptr, 10);
      run.number_of_points = static_cast<int>(std::clamp(points, 4L, 1L << 28));
      points_given = true;
    } else if (const char* list = flag_value(argv[k], "--x=")) {
      x_list = list;
    } else if (const char* name = flag_value(argv[k], "--sweep=")) {
      sweep_name = name;
    } else if (std::strcmp(argv[k], "--compare") == 0) {
      compare = true;
    } else if (std::strcmp(argv[k], "--parts") == 0) {
      parts = true;
    } else if (const char* r = flag_value(argv[k], "--rounds=")) {
      rounds = static_cast<int>(std::clamp(std::strtol(r, nullptr, 10), 1L, 1000L));
    } else {
      argv[unused_count++] = argv[k];
    }
  }
  argc = unused_count;
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;

  for (std::size_t start = 0; start <= x_list.size();) {
    const std::size_t end = std::min(x_list.find(',', start), x_list.size());
    const std::string text = x_list.substr(start, end - start);
    if (!text.empty()) {
      run.x_texts.push_back(text);
      run.x_values.push_back(std::strtod(text.c_str(), nullptr));
    }
    start = end + 1;
  }
  if (run.x_values.empty()) {
    std::fprintf(stderr, "tavrix_bench: no x given\n");
    return 1;
  }

  if (parts) return run_inversion_parts(run.x_texts, run.x_values, points_given ? run.number_of_points : 65536, rounds);
  if (compare) return run_comparison(run.x_texts, run.x_values, points_given ? run.number_of_points : 65536, rounds);

  const int n = run.number_of_points;
  const std::size_t points = static_cast<std::size_t>(n);
  run.storage.assign(4 * points, 0.0);
  double* const block = run.storage.data();
  run.arrays = working_arrays{block, block + points, block + 2 * points, block + 3 * points};
  const int half = n / 2;
  run.reciprocal_of_lower_steps = 1.0 / (half - 1);
  run.reciprocal_of_upper_steps = 1.0 / (n - half);
  const std::size_t x_count = run.x_values.size();
  run.measurements.assign(static_cast<std::size_t>(operation_count) * x_count, measurement{});
  run.paired.assign(x_count, paired_measurement{});

  if (sweep_name != nullptr) {
    int chosen = -1;
    for (int op = 0; op < operation_count; ++op)
      if (std::strcmp(sweep_name, operations[op].name) == 0) chosen = op;
    if (chosen < 0 && std::strcmp(sweep_name, "grid") != 0) {
      std::fprintf(stderr, "tavrix_bench: unknown operation '%s' (see --help)\n", sweep_name);
      return 1;
    }
    long long calls = 0;
    for (std::size_t k = 0; k < x_count; ++k) {
      const grid_points& grid = grid_of(run, static_cast<int>(k));
      if (chosen >= 0) operations[chosen].sweep(grid);
      calls += usable_points(grid);
    }
    std::printf("calls: %lld\n", calls);
    return 0;
  }

  // x by x, so that each grid is built once when the benchmarks run in order.
  for (std::size_t k = 0; k < x_count; ++k) {
    for (int op = 0; op < operation_count; ++op) {
      const std::string name = std::string(operations[op].name) + "/x=" + run.x_texts[k];
      run.measurement_of_name[name] = op * static_cast<int>(x_count) + static_cast<int>(k);
      benchmark::RegisterBenchmark(name.c_str(), time_operation, &run, op, static_cast<int>(k))
          ->Unit(benchmark::kMillisecond);
    }
    benchmark::RegisterBenchmark(("Paired/x=" + run.x_texts[k]).c_str(), time_paired, &run, static_cast<int>(k))
        ->Unit(benchmark::kMillisecond);
  }
  collecting_reporter reporter(&run, isatty(STDOUT_FILENO) ? benchmark::ConsoleReporter::OO_Color
                                                           : benchmark::ConsoleReporter::OO_None);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  print_summary(run);
  return 0;
}
