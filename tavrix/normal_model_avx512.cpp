// SPDX-License-Identifier: MIT
// BachelierArray, BachelierVegaArray and ImpliedNormalVolatilityArray for the avx512
// target: the forms of normal_model_lanes.h and implied_normal_volatility_lanes.h on
// lanes<8>, 8 vectors a block (16 for the inversion, whose longer chains gain from more
// independent vectors: 6 % less time in tavrix_greeks_bench). This file alone is compiled for
// that instruction set (tavrix/CMakeLists.txt); the process runs it only where arrays.cpp
// found the processor to have it.
#include "arrays.h"
#include "implied_normal_volatility_lanes.h"
#include "normal_model_lanes.h"

namespace tavrix {
namespace arrays {

void bachelier_avx512(std::size_t n, double* result, const double* F, const double* K, const double* sigma_n,
                     const double* T, const double* q) {
  const double* const arguments[] = {F, K, sigma_n, T, q};
  array_on_lanes<lanes<8>, 8, normal_model_form<false>>(n, result, arguments);
}

void bachelier_vega_avx512(std::size_t n, double* result, const double* F, const double* K, const double* sigma_n,
                          const double* T, const double* q) {
  const double* const arguments[] = {F, K, sigma_n, T, q};
  array_on_lanes<lanes<8>, 8, normal_model_form<true>>(n, result, arguments);
}

void implied_normal_volatility_avx512(std::size_t n, double* result, const double* price, const double* F,
                                   const double* K, const double* T, const double* q) {
  const double* const arguments[] = {price, F, K, T, q};
  array_on_lanes<lanes<8>, 16, implied_normal_volatility_form>(n, result, arguments);
}

}  // namespace arrays
}  // namespace tavrix
