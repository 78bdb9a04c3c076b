// SPDX-License-Identifier: MIT
// BlackDeltaArray, BlackGammaArray, BlackVegaArray, BlackVannaArray, BlackVolgaArray and
// BlackThetaArray for the avx2 target: the forms of black_greeks_lanes.h on lanes<4>,
// 16 vectors a block. This file alone is compiled for that instruction set
// (tavrix/CMakeLists.txt); the process runs it only where arrays.cpp found the
// processor to have it.
#include "arrays.h"
#include "black_greeks_lanes.h"

namespace tavrix {
namespace arrays {

void black_delta_avx2(std::size_t n, double* result, const double* F, const double* K, const double* sigma,
                      const double* T, const double* q) {
  black_greek_on_lanes<black_greek_form<black_greek::delta>, lanes<4>, 16>(n, result, F, K, sigma, T, q);
}
void black_gamma_avx2(std::size_t n, double* result, const double* F, const double* K, const double* sigma,
                      const double* T, const double* q) {
  black_greek_on_lanes<black_greek_form<black_greek::gamma>, lanes<4>, 16>(n, result, F, K, sigma, T, q);
}
void black_vega_avx2(std::size_t n, double* result, const double* F, const double* K, const double* sigma,
                     const double* T, const double* q) {
  black_greek_on_lanes<black_greek_form<black_greek::vega>, lanes<4>, 16>(n, result, F, K, sigma, T, q);
}
void black_vanna_avx2(std::size_t n, double* result, const double* F, const double* K, const double* sigma,
                      const double* T, const double* q) {
  black_greek_on_lanes<black_greek_form<black_greek::vanna>, lanes<4>, 16>(n, result, F, K, sigma, T, q);
}
void black_volga_avx2(std::size_t n, double* result, const double* F, const double* K, const double* sigma,
                      const double* T, const double* q) {
  black_greek_on_lanes<black_greek_form<black_greek::volga>, lanes<4>, 16>(n, result, F, K, sigma, T, q);
}
void black_theta_avx2(std::size_t n, double* result, const double* F, const double* K, const double* sigma,
                      const double* T, const double* q) {
  black_greek_on_lanes<black_greek_form<black_greek::theta>, lanes<4>, 16>(n, result, F, K, sigma, T, q);
}

}  // namespace arrays
}  // namespace tavrix
