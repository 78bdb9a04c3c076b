// Placeholder accuracy factor (naive); replaced by the accurate kernel.
#include "tavrix.h"

#include <cfloat>
#include <cmath>

double BlackAccuracyFactor(double x, double s, double q) {
  const double b = NormalisedBlack(x, s, q);
  const double vega = std::exp(-0.5 * (x / s) * (x / s) - s * s / 8) / std::sqrt(2 * M_PI);
  return s * vega / b;
}

double ImpliedVolatilityAttainableAccuracy(double x, double s, double q) {
  const double f = BlackAccuracyFactor(x, s, q);
  return (1 + std::fabs(1 / f)) * DBL_EPSILON;
}
