// Accuracy factor f(x,s) = d ln b / d ln s of the normalised Black function.
//
// A relative error e in a price becomes the relative error e/f in the implied
// volatility, so (1 + |1/f|) eps is the best relative accuracy any inversion
// can attain from a price known to one rounding. f = s b'/b with b' = vega;
// out of the money b'/b is taken from the ratio price/vega that the kernel
// forms without dividing two underflowed numbers, in the money the price is
// bounded away from zero by its intrinsic value.
#include <cfloat>
#include <cmath>

#include "elementary_functions.h"
#include "normalised_black.h"
#include "tavrix.h"

double BlackAccuracyFactor(double x, double s, double q) {
  if (std::isnan(x) || std::isnan(q) || !(s >= 0)) return NAN;
  if (!(q > 0)) x = -x;
  if (s == 0) return x < 0 ? HUGE_VAL : (x == 0 ? 1.0 : 0.0);  // limits of f as s -> 0
  if (s == HUGE_VAL || std::fabs(x) == HUGE_VAL) return 0;
  const tavrix::otm_call otm = tavrix::normalised_otm_call(-std::fabs(x), s, tavrix::exp(-0.5 * std::fabs(x)));
  if (x <= 0) return otm.accuracy_factor;
  const double price = otm.complement < otm.price ? tavrix::exp(0.5 * x) - otm.complement
                                                  : tavrix::normalised_call_intrinsic(x) + otm.price;
  return price > 0 ? s * otm.vega / price : otm.accuracy_factor;  // both parts below the subnormal range
}

double ImpliedVolatilityAttainableAccuracy(double x, double s, double q) {
  const double f = BlackAccuracyFactor(x, s, q);
  return (1 + std::fabs(1 / f)) * DBL_EPSILON;
}
