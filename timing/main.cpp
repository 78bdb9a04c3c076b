// SPDX-License-Identifier: MIT
// tavrix_timing <number_of_points> <x> [ <x2> <x3> ...]
//
// For each log-moneyness x, in command-line order: build a grid of
// number_of_points volatilities across the range the library can recover, price
// it, time the recovery of every usable volatility from its price, and compare
// each result with the true volatility relative to the attainable accuracy.
// The report goes to standard output; the usage text and the out-of-memory
// message go to standard error.
#include "timing.h"

#include "tavrix.h"

#include <cassert>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

// The part of path after its last slash or backslash, whichever comes later.
// Precondition: path is a NUL-terminated string.
const char* base_name(const char* path) {
  assert(path != nullptr);
  const char* name = path;
  for (const char* c = path; *c != '\0'; ++c)
    if (*c == '/' || *c == '\\') name = c + 1;
  return name;
}

// strtod without error checking, truncated toward zero and raised to 4; a NaN
// or a value beyond the 32-bit range counts as smaller than 4.
int parse_number_of_points(const char* text) {
  const double value = std::strtod(text, nullptr);
  int n = 0;
  if (value > -2147483649.0 && value < 2147483648.0) n = static_cast<int>(value);
  return n < 4 ? 4 : n;
}

void print_usage(const char* program) {
  std::fprintf(stderr, "Usage: %s <number_of_points> <x> [ <x2> <x3> ...]\n", program);
  std::fprintf(stderr,
               "\nInvocation example:\n\n   %s   2097152  0 1E-14 1E-8 1E-4 0.001 0.01 0.05 0.1 0.25 0.5 1 "
               "2 4 8 16 32 64 128 256 512\n\n",
               program);
  std::fflush(stderr);
}

void print_library_identification() {
  const char* const directory = DLLDirectory();
  const char* const build_date = BuildDate();
  const char* const compiler = CompilerVersion();
  const char* const cpu = CPUName();
  const char* const configuration = BuildConfiguration();
  const int bitness = Bitness();
  const int revision = Revision();
  const char* const name = DLLName();
  print_report("\nLoaded %s revision %d [%d bit %s running on %s] compiled with %s on %s from %s .\n\n", name,
              revision, bitness, configuration, cpu, compiler, build_date, directory);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  const char* const program = argc > 0 && argv[0] != nullptr ? base_name(argv[0]) : "tavrix_timing";
  if (argc < 3) {
    print_usage(program);
    return -1;
  }

  const int n = parse_number_of_points(argv[1]);
  const std::size_t x_count = static_cast<std::size_t>(argc - 2);
  double* const x_values = static_cast<double*>(std::calloc(x_count, sizeof(double)));
  if (x_values == nullptr) {
    std::fprintf(stderr, "%s: out of memory: could not allocate %zu bytes for %zu values of x (%d points).\n",
                 program, x_count * sizeof(double), x_count, n);
    return 1;
  }
  for (std::size_t k = 0; k < x_count; ++k) x_values[k] = std::strtod(argv[k + 2], nullptr);

  // The four working arrays in one block, allocated once for the whole run.
  const std::size_t array_count = 4;
  double* const block =
      static_cast<double*>(std::calloc(array_count * static_cast<std::size_t>(n), sizeof(double)));
  if (block == nullptr) {
    std::fprintf(stderr, "%s: out of memory: could not allocate %zu bytes for the %zu working arrays of %d points.\n",
                 program, array_count * static_cast<std::size_t>(n) * sizeof(double), array_count, n);
    std::free(x_values);
    return 1;
  }
  const working_arrays arrays{block, block + n, block + 2 * static_cast<std::size_t>(n),
                              block + 3 * static_cast<std::size_t>(n)};

  print_report("\n%s\t%d\t%g", program, n, x_values[0]);
  for (std::size_t k = 1; k < x_count; ++k) print_report(" %g", x_values[k]);
  print_report("\n");
  print_library_identification();

  const int half = n / 2;
  const double reciprocal_of_lower_steps = 1.0 / (half - 1);
  const double reciprocal_of_upper_steps = 1.0 / (n - half);
  double total_microseconds = 0;
  std::uint64_t total_evaluations = 0;
  double total_accuracy_ratio_sum = 0;
  std::uint64_t total_successful = 0;
  for (std::size_t k = 0; k < x_count; ++k) {
    const test_option option =
        build_and_price_test_grid(x_values[k], n, reciprocal_of_lower_steps, reciprocal_of_upper_steps, arrays);
    const inversion_figures figures = time_and_check_inversion(n, option, arrays);
    total_microseconds += figures.elapsed_microseconds;
    total_evaluations += static_cast<std::uint64_t>(figures.evaluations);
    total_accuracy_ratio_sum += figures.accuracy_ratio_sum;
    total_successful += static_cast<std::uint64_t>(figures.successful);
  }

  // Averages over zero evaluations print as IEEE arithmetic gives (NaN or inf).
  const double successful = static_cast<double>(total_successful);
  print_report(
      "\nAverage over %zu different values for x:  %g  microseconds per evaluation (%zu successful evaluations "
      "in total).\n\nTotal average |(attained accuracy)/(theoretically attainable accuracy)| : %g.\n",
      x_count, total_microseconds / static_cast<double>(total_evaluations),
      static_cast<std::size_t>(total_successful), total_accuracy_ratio_sum / successful);
  // The reciprocal of the average ratio to one decimal place, halves up; a NaN
  // or an infinity passes floor unchanged.
  const double improvement_tenths = std::floor(successful / total_accuracy_ratio_sum * 10 + 0.5);
  print_report(
      "This means the method is on average %g times more accurate than what one could\nhope for on the basis "
      "of first order error propagation analysis.\n",
      improvement_tenths * 0.1);
  print_report("\n");
  std::fflush(stdout);
  std::free(block);
  std::free(x_values);
  return 0;
}
