// SPDX-License-Identifier: MIT
// tavrix_bench --compare: the library's prices and implied volatilities beside
// QuantLib's (quantlib_peer.h), timed in interleaved rounds on the same points,
// with their errors against quadruple-precision references (compare.cpp).
#ifndef TAVRIX_BENCH_COMPARE_H
#define TAVRIX_BENCH_COMPARE_H

#include <string>
#include <vector>

// Runs the comparison over tavrix_timing's grid of each x (points_per_x points)
// and over the realistic set, rounds rounds; prints the tables on standard output.
// Returns the exit status.
int run_comparison(const std::vector<std::string>& x_texts, const std::vector<double>& x_values, int points_per_x,
                   int rounds);

// Times the parts of an inversion (the price, the kernel's full entry, the guess, the
// guess with one and two steps, the whole call) on the same point sets, as independent
// calls and as calls that each wait for the one before; prints one table. Returns the
// exit status.
int run_inversion_parts(const std::vector<std::string>& x_texts, const std::vector<double>& x_values, int points_per_x,
                        int rounds);

#endif
