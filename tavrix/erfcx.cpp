// Placeholder: replaced by the rational approximations of erfcx.
#include "special_functions.h"

#include <cmath>

namespace tavrix {
double erfcx(double z) { return z < 25 ? std::exp(z * z) * std::erfc(z) : 1 / (z * 1.7724538509055160273) * (1 - 0.5 / (z * z)); }
}  // namespace tavrix
