// Placeholder inversion (bisection); replaced by the accurate solver.
#include "tavrix.h"

#include <cfloat>
#include <cmath>

double tav_rix(double beta, double x, int N) {
  if (std::isnan(beta) || std::isnan(x)) return NAN;
  const double intrinsic = std::fmax(std::exp(x / 2) - std::exp(-x / 2), 0.0);
  if (beta == intrinsic) return 0;
  if (beta < intrinsic) return -DBL_MAX;
  if (beta >= std::exp(x / 2)) return DBL_MAX;
  double lo = 0, hi = 1;
  while (NormalisedBlack(x, hi, 1) < beta && hi < 1e300) hi *= 2;
  for (int i = 0; i < 2000 && i < (N > 0 ? 2000 : 0); ++i) {
    const double mid = 0.5 * (lo + hi);
    if (mid == lo || mid == hi) break;
    (NormalisedBlack(x, mid, 1) < beta ? lo : hi) = mid;
  }
  return 0.5 * (lo + hi);
}

double ImpliedBlackVolatility(double price, double F, double K, double T, double q) {
  if (std::isnan(price) || !(F > 0) || !(K > 0) || !(T > 0) || std::isnan(q)) return NAN;
  const double x = std::log(F / K);
  const double root = std::sqrt(F * K);
  double beta = price / root;
  if (!(q > 0)) beta -= std::exp(-x / 2) - std::exp(x / 2);
  return tav_rix(beta, x, 64) / std::sqrt(T);
}
