// Placeholder normalised Black function (naive); replaced by the accurate kernel.
#include "tavrix.h"

#include <cmath>

namespace {
double Phi(double z) { return 0.5 * std::erfc(-z / std::sqrt(2.0)); }
}

double NormalisedBlack(double x, double s, double q) {
  if (std::isnan(x) || std::isnan(s) || std::isnan(q) || s < 0) return NAN;
  const double theta = q > 0 ? 1.0 : -1.0;
  if (s == 0) return std::fmax(theta * (std::exp(x / 2) - std::exp(-x / 2)), 0.0);
  return theta * (std::exp(x / 2) * Phi(theta * (x / s + s / 2)) - std::exp(-x / 2) * Phi(theta * (x / s - s / 2)));
}

double Black(double F, double K, double sigma, double T, double q) {
  if (!(F > 0) || !(K > 0) || !(sigma >= 0) || !(T >= 0) || std::isnan(q)) return NAN;
  return std::sqrt(F * K) * NormalisedBlack(std::log(F / K), sigma * std::sqrt(T), q);
}
