// SPDX-License-Identifier: MIT
// NormalisedBlackArray, BlackArray, BlackAccuracyFactorArray and
// ImpliedVolatilityAttainableAccuracyArray for the avx2 target: the kernels of
// normalised_black_lanes.h on lanes<4>, 16 vectors a block. This file alone is compiled
// for that instruction set (tavrix/CMakeLists.txt); the process runs it only where
// arrays.cpp found the processor to have it.
#include "arrays.h"
#include "normalised_black_lanes.h"

namespace tavrix {
namespace arrays {

void normalised_black_avx2(std::size_t n, double* result, const double* x, const double* s, const double* q) {
  const double* const arguments[] = {x, s, q};
  array_on_lanes<lanes<4>, 16, normalised_black_form>(n, result, arguments);
}

void black_avx2(std::size_t n, double* result, const double* F, const double* K, const double* sigma, const double* T,
                 const double* q) {
  const double* const arguments[] = {F, K, sigma, T, q};
  array_on_lanes<lanes<4>, 16, black_form>(n, result, arguments);
}

void black_accuracy_factor_avx2(std::size_t n, double* result, const double* x, const double* s, const double* q) {
  const double* const arguments[] = {x, s, q};
  array_on_lanes<lanes<4>, 16, accuracy_factor_form<false>>(n, result, arguments);
}

void attainable_accuracy_avx2(std::size_t n, double* result, const double* x, const double* s, const double* q) {
  const double* const arguments[] = {x, s, q};
  array_on_lanes<lanes<4>, 16, accuracy_factor_form<true>>(n, result, arguments);
}

}  // namespace arrays
}  // namespace tavrix
