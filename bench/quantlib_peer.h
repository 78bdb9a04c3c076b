// SPDX-License-Identifier: MIT
// QuantLib (Debian's libquantlib0-dev) as a peer, called as a black box through
// its documented interface only: the Black formula of a call, two of its
// implied-volatility solvers and its closed-form approximation of the implied
// volatility, each on F, K, sigma (or the price) and T as the
// library's operations take them. Built where QuantLib is installed
// (TAVRIX_BENCH_QUANTLIB); elsewhere quantlib_peer_available() is false and the
// functions return NaN.
#ifndef TAVRIX_BENCH_QUANTLIB_PEER_H
#define TAVRIX_BENCH_QUANTLIB_PEER_H

bool quantlib_peer_available();
// "QuantLib 1.29" or "-".
const char* quantlib_peer_version();

// blackFormula(Call, K, F, sigma sqrt(T)), undiscounted.
double quantlib_black_call(double F, double K, double sigma, double T);

// blackFormulaImpliedStdDev(Call, K, F, price) with accuracy 1e-12 (at most 100
// iterations), divided by sqrt(T); NaN where it throws.
double quantlib_implied_volatility(double price, double F, double K, double T);

// blackFormulaImpliedStdDevLiRS(Call, K, F, price) with accuracy 1e-12 (at most 100
// iterations), divided by sqrt(T); NaN where it throws.
double quantlib_implied_volatility_lirs(double price, double F, double K, double T);

// blackFormulaImpliedStdDevApproximationRS(Call, K, F, price), a closed-form approximation
// (no iteration, no accuracy asked), divided by sqrt(T); NaN where it throws.
double quantlib_implied_volatility_approximation_rs(double price, double F, double K, double T);

#endif
