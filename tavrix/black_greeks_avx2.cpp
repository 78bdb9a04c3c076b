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

namespace {
template <typename Form>
void black_greek_on_lanes(std::size_t n, double* result, const double* F, const double* K, const double* sigma,
                          const double* T, const double* q) {
  const double* const arguments[] = {F, K, sigma, T, q};
  array_on_lanes<lanes<4>, 16, Form>(n, result, arguments);
}
}  // namespace

void black_delta_avx2(std::size_t n, double* result, const double* F, const double* K, const double* sigma,
                    const double* T, const double* q) {
  black_greek_on_lanes<black_delta_form>(n, result, F, K, sigma, T, q);
}
void black_gamma_avx2(std::size_t n, double* result, const double* F, const double* K, const double* sigma,
                    const double* T, const double* q) {
  black_greek_on_lanes<density_greek_form<density_greek::gamma>>(n, result, F, K, sigma, T, q);
}
void black_vega_avx2(std::size_t n, double* result, const double* F, const double* K, const double* sigma,
                   const double* T, const double* q) {
  black_greek_on_lanes<density_greek_form<density_greek::vega>>(n, result, F, K, sigma, T, q);
}
void black_vanna_avx2(std::size_t n, double* result, const double* F, const double* K, const double* sigma,
                    const double* T, const double* q) {
  black_greek_on_lanes<density_greek_form<density_greek::vanna>>(n, result, F, K, sigma, T, q);
}
void black_volga_avx2(std::size_t n, double* result, const double* F, const double* K, const double* sigma,
                    const double* T, const double* q) {
  black_greek_on_lanes<density_greek_form<density_greek::volga>>(n, result, F, K, sigma, T, q);
}
void black_theta_avx2(std::size_t n, double* result, const double* F, const double* K, const double* sigma,
                    const double* T, const double* q) {
  black_greek_on_lanes<density_greek_form<density_greek::theta>>(n, result, F, K, sigma, T, q);
}

}  // namespace arrays
}  // namespace tavrix
