// Placeholder: replaced by rational approximations generated at high precision.
#include <cmath>

#include "special_functions.h"

namespace tavrix {
double mills_ratio(double z) {
  const double u = z / 1.4142135623730951;
  return 1.2533141373155003 * (u < 25 ? std::exp(u * u) * std::erfc(u) : 1 / (u * 1.7724538509055160) * (1 - 0.5 / (u * u)));
}
double mills_ratio_slope(double z) { return 1 - z * mills_ratio(z); }
}  // namespace tavrix
