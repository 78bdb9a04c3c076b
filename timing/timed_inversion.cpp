// SPDX-License-Identifier: MIT
// The timed inversion of one log-moneyness and its accuracy statistics.
#include "timing.h"

#include "tavrix.h"

#include <cassert>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <ctime>

inversion_figures time_and_check_inversion(int number_of_points, const test_option& option,
                                           const working_arrays& arrays) {
  assert(number_of_points >= 4);
  const int n = number_of_points;
  const double* const sigma = arrays.sigma;
  const double* const price = arrays.price;
  double* const implied_volatility = arrays.implied_volatility;
  const double K = option.strike;
  const double log_moneyness = -option.absolute_log_moneyness;

  // The usable range: only its two ends are trimmed. Every comparison is false
  // on a NaN, so a NaN survives at the lower end and is trimmed at the upper end.
  int i = 0;
  while (i < n && (price[i] <= 0 || sigma[i] <= 0)) ++i;
  int w = n - 1;
  while (w >= 0 && !(price[w] < 1 && sigma[w] < DBL_MAX)) --w;
  const int evaluations = i <= w ? w - i + 1 : 0;

  // Nothing but the inversions between the two clock readings.
  const std::clock_t start = std::clock();
  for (int j = i; j <= w; ++j) implied_volatility[j] = ImpliedBlackVolatility(price[j], 1, K, 1, 1);
  const std::clock_t stop = std::clock();
  // 64 bits: 32 would overflow after about 36 minutes at 10^6 ticks a second.
  const std::int64_t ticks = static_cast<std::int64_t>(stop) - static_cast<std::int64_t>(start);
  const double elapsed_microseconds =
      static_cast<double>(ticks) * 1e6 / static_cast<double>(CLOCKS_PER_SEC);

  int successful = 0;
  double volatility_sum = 0;
  double accuracy_ratio_sum = 0;
  for (int j = i; j <= w; ++j) {
    const double G = implied_volatility[j];
    if (std::isnan(G) || G <= -DBL_MAX || G >= DBL_MAX) {
      print_report("%d: ImpliedBlackVolatility(%.17g,%.17g,%.17g,%.17g,%.17g) returned %g.\n", j, price[j],
                  1.0, K, 1.0, 1.0, G);
      std::fflush(stdout);
      continue;
    }
    ++successful;
    volatility_sum += G;
    const double f = BlackAccuracyFactor(log_moneyness, sigma[j], 1);
    accuracy_ratio_sum += std::fabs(G / sigma[j] - 1) / ((std::fabs(1 / f) + 1) * DBL_EPSILON);
  }

  const double reciprocal_of_successful = 1.0 / successful;
  print_report(
      "#\n# Total implied volatility evaluations: %d\tAverage time: %g microseconds\tAverage volatility "
      "[%d]: %g\tAverage |(attained accuracy)/(theoretically attainable accuracy)| : %g\n",
      evaluations, elapsed_microseconds / evaluations, successful,
      reciprocal_of_successful * volatility_sum, reciprocal_of_successful * accuracy_ratio_sum);
  std::fflush(stdout);
  return inversion_figures{elapsed_microseconds, evaluations, accuracy_ratio_sum, successful};
}
