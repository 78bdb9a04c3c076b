// SPDX-License-Identifier: MIT
// Two textbook implied-volatility solvers, kept here only to compare
// ImpliedBlackVolatility with: both work on the plain Black formula of a call,
// F Phi(d1) - K Phi(d2), with Phi(z) = erfc(-z/sqrt(2))/2, in double arithmetic.
#ifndef TAVRIX_BENCH_PEERS_H
#define TAVRIX_BENCH_PEERS_H

// F Phi(d1) - K Phi(d2), d1,2 = ln(F/K)/s +- s/2, s = sigma sqrt(T).
double textbook_black_call(double F, double K, double sigma, double T);

// Newton-Raphson in sigma from the inflection point sqrt(2|ln(F/K)|/T) (at the
// money: the Brenner-Subrahmanyam estimate sqrt(2 pi) price/F/sqrt(T)), keeping a
// bracket [lo, hi] of the root; a step that leaves the bracket (or is not a
// number) is replaced by bisection, or by doubling while hi is still unknown.
// At most 100 steps; stops once a step moves sigma by 2^-50 of itself or less.
// A price outside (intrinsic, F) gives NaN.
double newton_bisection_implied_volatility(double price, double F, double K, double T);

// Bisection in sigma: hi doubles from 1 until the price at hi is not below the
// target (at most 64 doublings), then at most 100 halvings of [lo, hi], stopping
// once hi - lo is 2^-50 of hi or less; returns the midpoint. A price outside
// (intrinsic, F) gives NaN.
double bisection_implied_volatility(double price, double F, double K, double T);

#endif
