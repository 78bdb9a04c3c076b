// SPDX-License-Identifier: MIT
// NormalisedBlackArray for the avx512 target: the kernel of normalised_black_lanes.h on
// lanes<8>. This file alone is compiled for that instruction set (tavrix/CMakeLists.txt);
// the process runs it only where arrays.cpp found the processor to have it.
#include "arrays.h"
#include "normalised_black_lanes.h"

namespace tavrix {
namespace arrays {

void normalised_black_avx512(std::size_t n, double* result, const double* x, const double* s, const double* q) {
  normalised_black_array<lanes<8>, 2>(n, result, x, s, q);
}

}  // namespace arrays
}  // namespace tavrix
