// Placeholder: replaced by rational approximations generated at high precision.
#include <cmath>

#include "special_functions.h"

namespace tavrix {
namespace {
void continued_fraction(long double z, long double& ratio, long double& slope) {
  long double tail = 0;
  for (int n = 200; n >= 2; --n) tail = n / (z + tail);
  const long double k1 = 1 / (z + tail);
  ratio = 1 / (z + k1);
  slope = k1 * ratio;
}
}  // namespace
double mills_ratio(double z) {
  if (z == HUGE_VAL) return 0;
  if (z >= 5) {
    long double r, s;
    continued_fraction(z, r, s);
    return static_cast<double>(r);
  }
  const long double u = z / 1.41421356237309504880L;
  return static_cast<double>(1.25331413731550025121L * std::exp(u * u) * std::erfc(u));
}
double mills_ratio_slope(double z) {
  if (z == HUGE_VAL) return 0;
  if (z >= 5) {
    long double r, s;
    continued_fraction(z, r, s);
    return static_cast<double>(s);
  }
  const long double u = z / 1.41421356237309504880L;
  return static_cast<double>(1 - z * (1.25331413731550025121L * std::exp(u * u) * std::erfc(u)));
}
}  // namespace tavrix
