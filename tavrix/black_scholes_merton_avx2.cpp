// SPDX-License-Identifier: MIT
// BlackScholesMertonArray for the avx2 target: the form of black_scholes_merton_lanes.h on
// lanes<4>, 16 vectors a block. This file alone is compiled for that instruction set
// (tavrix/CMakeLists.txt); the process runs it only where arrays.cpp found the processor
// to have it.
#include "arrays.h"
#include "black_scholes_merton_lanes.h"

namespace tavrix {
namespace arrays {

void black_scholes_merton_avx2(std::size_t n, double* result, const double* S, const double* K, const double* sigma,
                               const double* T, const double* r, const double* d, const double* q) {
  const double* const arguments[] = {S, K, sigma, T, r, d, q};
  array_on_lanes<lanes<4>, 16, black_scholes_merton_form>(n, result, arguments);
}

}  // namespace arrays
}  // namespace tavrix
