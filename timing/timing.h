// SPDX-License-Identifier: MIT
// tavrix_timing: how fast and how accurately Tavrix.xll recovers implied
// volatilities. The driver (main.cpp) owns the working arrays; for each
// log-moneyness the grid (test_grid.cpp) fills them and the timed inversion
// (timed_inversion.cpp) reads them.
#ifndef TAVRIX_TIMING_TIMING_H
#define TAVRIX_TIMING_TIMING_H

// The four working arrays of number_of_points reals each, allocated once per run
// and reused, not cleared, for every log-moneyness.
struct working_arrays {
  double* test_grid;           // volatilities chosen by the grid
  double* sigma;               // true volatilities, copied from the grid
  double* price;               // Black prices of sigma
  double* implied_volatility;  // recovered from price by the timed inversion
};

// The option of one log-moneyness: F = 1, T = 1, a call at strike K = e^a,
// so its log-moneyness is -a.
struct test_option {
  double absolute_log_moneyness;  // a = |x|
  double strike;                  // K = e^a
};

// What the timed inversion of one log-moneyness adds to the run totals.
struct inversion_figures {
  double elapsed_microseconds;
  int evaluations;
  double accuracy_ratio_sum;
  int successful;
};

// Fills test_grid, sigma and price for the log-moneyness x, prints the failure
// lines of Black and the header line.
// reciprocal_of_lower_steps = 1/(n/2 - 1) and reciprocal_of_upper_steps =
// 1/(n - n/2), formed once per run by the driver.
test_option build_and_price_test_grid(double x, int number_of_points,
                                      double reciprocal_of_lower_steps,
                                      double reciprocal_of_upper_steps,
                                      const working_arrays& arrays);

// Inverts the usable prices between two clock readings, then checks each result
// against its true volatility and prints the failure lines and the summary line.
inversion_figures time_and_check_inversion(int number_of_points, const test_option& option,
                                           const working_arrays& arrays);

// printf to standard output for the report's lines: the same text on every
// platform, a NaN's sign included (report_output.cpp). Conversions: flags,
// widths and precisions as digits; d i u x X s c % and the floating ones.
#if defined(__clang__)
void print_report(const char* format, ...) __attribute__((format(printf, 1, 2)));
#elif defined(__GNUC__)
void print_report(const char* format, ...) __attribute__((format(gnu_printf, 1, 2)));  // C99 conversions on MinGW too
#else
void print_report(const char* format, ...);
#endif

#endif
