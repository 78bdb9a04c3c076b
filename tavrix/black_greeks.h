// SPDX-License-Identifier: MIT
// Internal interface of the Greeks of Black's formula (black_greeks.cpp): the Greeks at a
// forward F and a log-moneyness x = ln(F/K) given by the caller, for the Black-Scholes-
// Merton Greeks, whose x = ln(S/K) + (r-d)T is formed from the spot terms to about 2^-100
// absolute, where ln of the rounded discounted forward and strike would carry their roundings
// (decisive where s is small: the step of Delta lies at x = 0). The values are those of
// BlackDelta, BlackGamma, BlackVega and BlackTheta at that x, with the same bound.
#ifndef TAVRIX_BLACK_GREEKS_H
#define TAVRIX_BLACK_GREEKS_H

#include "double_double.h"

namespace tavrix {

// A weight as two factors, each a finite double > 0, so that it may lie beyond the doubles
// (their product is never formed before the density's); second = 1 for Theta.
struct weight_pair {
  double first;
  double second;
};

// The Greek times weight, which enters the product with the density (a Greek below the
// normal range times a large weight keeps its digits). at_the_money: x is 0 exactly.
// assumes 0 < F < inf, sigma >= 0, T >= 0, x = 0 or 2^-1000 <= |x| <= 1500 with
// |x.lo| <= ulp(x.hi), the weight's factors > 0 finite.
double black_delta_at(double F, double_double x, bool at_the_money, double sigma, double T, bool call, weight_pair weight);
double black_gamma_at(double F, double_double x, bool at_the_money, double sigma, double T, bool call, weight_pair weight);
double black_vega_at(double F, double_double x, bool at_the_money, double sigma, double T, bool call, weight_pair weight);
double black_theta_at(double F, double_double x, bool at_the_money, double sigma, double T, bool call, weight_pair weight);

}  // namespace tavrix

#endif
