// SPDX-License-Identifier: MIT
// Internal helpers of the Greeks and the normal model: logarithms and quotients
// carried to double-double, and products of a normal density with other factors
// that neither underflow nor overflow before the result does.
#ifndef TAVRIX_DENSITY_PRODUCTS_H
#define TAVRIX_DENSITY_PRODUCTS_H

#include <cmath>

#include "density_product_constants.h"
#include "double_double.h"

namespace tavrix {

// ln(F/K) to about 2^-100 absolute: the rounding of a plain ln(F/K) (up to |x| eps/2)
// would cost a Greek |x| times its condition number far from the money.
// assumes 0 < F, K < inf (subnormals included).
double_double log_ratio(double F, double K);

// ln(y + y_lo) to about 2^-100 absolute, plus exponent_of_two ln 2.
// assumes DBL_MIN <= y < inf, |y_lo| <= ulp(y), |exponent_of_two| < 2^20.
double_double log_double_double(double y, double y_lo, int exponent_of_two);

// (a_hi + a_lo)/b as a double-double, to about 2^-104 relative.
// assumes b > 0 finite, |a_hi| >= |a_lo|, a_hi and b normal, |a_hi/b| normal and below 2^990.
double_double quotient(double a_hi, double a_lo, double b);

// (y_hi + y_lo)^2 / 2 as a double-double. assumes |y_hi| < 2^500.
double_double half_square(double y_hi, double y_lo);

// n1 n2 n3 n4 / (m1 m2) * exp(-E) / sqrt(2 pi), E = E_hi + E_lo, rounded as a few
// products are, without intermediate overflow or underflow: its result is a normal double
// whenever the exact value is (then within 3.5 eps + the exponential's 0.51 ulp), and 0
// or +inf only when it rounds so. assumes every factor >= 0 (n's and m's finite, m's > 0),
// E_hi >= 0 or E_hi = +inf (with E_lo finite), |E_lo| <= ulp(E_hi).
double density_product(double E_hi, double E_lo, double n1, double n2, double n3, double n4, double m1, double m2);

// sigma sqrt(T) = sigma * root_T where it is at most limit, otherwise +inf, without the
// overflow (and its flag) of the plain product. assumes sigma >= 0, root_T >= 0, limit > 1.
inline double product_up_to(double sigma, double root_T, double limit) {
  if (root_T > 1 ? sigma > limit / root_T : sigma * root_T > limit) return HUGE_VAL;
  return sigma * root_T;
}

}  // namespace tavrix

#endif
