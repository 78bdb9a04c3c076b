// SPDX-License-Identifier: MIT
// BlackDeltaArray for the avx512 target: the form of black_delta_lanes.h on lanes<8>,
// 8 vectors a block. This file alone is compiled for that instruction set
// (tavrix/CMakeLists.txt); the process runs it only where arrays.cpp found the
// processor to have it.
#include "arrays.h"
#include "black_delta_lanes.h"

namespace tavrix {
namespace arrays {

void black_delta_avx512(std::size_t n, double* result, const double* F, const double* K, const double* sigma,
                       const double* T, const double* q) {
  const double* const arguments[] = {F, K, sigma, T, q};
  array_on_lanes<lanes<8>, 8, black_delta_form>(n, result, arguments);
}

}  // namespace arrays
}  // namespace tavrix
