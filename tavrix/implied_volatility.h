// SPDX-License-Identifier: MIT
// Internal interface of the implied-volatility solver (implied_volatility.cpp) and of the
// Black-Scholes-Merton inversion (implied_black_scholes_merton_volatility.cpp) for their
// vector forms (implied_volatility_lanes.h).
#ifndef TAVRIX_IMPLIED_VOLATILITY_H
#define TAVRIX_IMPLIED_VOLATILITY_H

namespace tavrix {

// The solver's initial guess from its tables, as solve_otm takes it: lower_guess(x, s_c,
// beta) where lower, else upper_guess(x, s_c, c_beta), s_c = sqrt(2|x|); not clamped, NaN
// (or not positive) where the tables give none and solve_otm takes the models.
// assumes x <= 0, 0 < beta, 0 < c_beta = e^(x/2) - beta, lower = beta <= c_beta.
double table_guess(double x, double beta, double c_beta, bool lower);

// ImpliedBlackScholesMertonVolatility as its scalar export and its vector form
// (implied_volatility_lanes.h) both take it: either ImpliedBlackVolatility(price, F, K, T, q)
// at the discounted pair and the premium at the pair's scale (is_black), or result itself
// (NaN or a sentinel). assumes nothing of the inputs.
struct black_scholes_merton_as_black {
  bool is_black;
  double result;
  double price, F, K;
};
black_scholes_merton_as_black black_scholes_merton_inversion(double price, double S, double K, double T, double r, double d,
                                                            double q);

}  // namespace tavrix

#endif
