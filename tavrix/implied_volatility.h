// SPDX-License-Identifier: MIT
// Internal interface of the Black-Scholes-Merton inversion
// (implied_black_scholes_merton_volatility.cpp) for its vector form (implied_volatility_lanes.h).
#ifndef TAVRIX_IMPLIED_VOLATILITY_H
#define TAVRIX_IMPLIED_VOLATILITY_H

namespace tavrix {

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
