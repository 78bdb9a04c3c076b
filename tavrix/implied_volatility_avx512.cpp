// SPDX-License-Identifier: MIT
// ImpliedBlackVolatilityArray and ImpliedBlackScholesMertonVolatilityArray for the avx512
// target: the solver of implied_volatility_lanes.h on lanes<8>, 8 vectors a block. This file
// alone is compiled for that instruction set (tavrix/CMakeLists.txt); the process runs it
// only where arrays.cpp found the processor to have it.
#include "arrays.h"
#include "implied_volatility_lanes.h"

namespace tavrix {
namespace arrays {

void implied_black_volatility_avx512(std::size_t n, double* result, const double* price, const double* F, const double* K,
                                 const double* T, const double* q) {
  implied_black_volatility_on_lanes<lanes<8>, 8>(n, result, price, F, K, T, q);
}

void implied_black_scholes_merton_volatility_avx512(std::size_t n, double* result, const double* price, const double* S,
                                               const double* K, const double* T, const double* r, const double* d,
                                               const double* q) {
  implied_black_scholes_merton_volatility_on_lanes<lanes<8>, 8>(n, result, price, S, K, T, r, d, q);
}

}  // namespace arrays
}  // namespace tavrix
