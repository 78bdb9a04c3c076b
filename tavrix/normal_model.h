// SPDX-License-Identifier: MIT
// Internal interface of the normal (Bachelier) model, shared by its price, its vega
// and its inversion.
#ifndef TAVRIX_NORMAL_MODEL_H
#define TAVRIX_NORMAL_MODEL_H

#include "double_double.h"

namespace tavrix {

// z^2/2 for z = (a_hi + a_lo)/s as a double-double (z itself in z_hi); E_hi = +inf where
// z may exceed 2^498 (every product with the density is 0 there) and z = 0 where it lies
// below 2^-600 (z^2/2 < 2^-1198), both judged from the binary exponents of a and s.
// assumes a_hi >= 0 finite, |a_lo| <= ulp(a_hi), 0 < s < inf.
struct normal_exponent {
  double z_hi;
  double_double half_z_squared;
};
normal_exponent normal_model_exponent(double a_hi, double a_lo, double s);

}  // namespace tavrix

#endif
