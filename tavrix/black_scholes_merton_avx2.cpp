// SPDX-License-Identifier: MIT
// BlackScholesMertonArray and the array forms of its Greeks Delta, Gamma, Vega, Rho and
// DividendRho for the avx2 target: the forms of black_scholes_merton_lanes.h and
// black_scholes_merton_greeks_lanes.h on lanes<4>, 16 vectors a block. This file alone is
// compiled for that instruction set (tavrix/CMakeLists.txt); the process runs it only where
// arrays.cpp found the processor to have it.
#include "arrays.h"
#include "black_scholes_merton_greeks_lanes.h"
#include "black_scholes_merton_lanes.h"

namespace tavrix {
namespace arrays {

void black_scholes_merton_avx2(std::size_t n, double* result, const double* S, const double* K, const double* sigma,
                               const double* T, const double* r, const double* d, const double* q) {
  const double* const arguments[] = {S, K, sigma, T, r, d, q};
  array_on_lanes<lanes<4>, 16, black_scholes_merton_form>(n, result, arguments);
}

void black_scholes_merton_delta_avx2(std::size_t n, double* result, const double* S, const double* K,
                                     const double* sigma, const double* T, const double* r, const double* d,
                                     const double* q) {
  const double* const arguments[] = {S, K, sigma, T, r, d, q};
  array_on_lanes<lanes<4>, 16, black_scholes_merton_greek_form<spot_greek::delta>>(n, result, arguments);
}
void black_scholes_merton_gamma_avx2(std::size_t n, double* result, const double* S, const double* K,
                                     const double* sigma, const double* T, const double* r, const double* d,
                                     const double* q) {
  const double* const arguments[] = {S, K, sigma, T, r, d, q};
  array_on_lanes<lanes<4>, 16, black_scholes_merton_greek_form<spot_greek::gamma>>(n, result, arguments);
}
void black_scholes_merton_vega_avx2(std::size_t n, double* result, const double* S, const double* K,
                                    const double* sigma, const double* T, const double* r, const double* d,
                                    const double* q) {
  const double* const arguments[] = {S, K, sigma, T, r, d, q};
  array_on_lanes<lanes<4>, 16, black_scholes_merton_greek_form<spot_greek::vega>>(n, result, arguments);
}
void black_scholes_merton_rho_avx2(std::size_t n, double* result, const double* S, const double* K, const double* sigma,
                                   const double* T, const double* r, const double* d, const double* q) {
  const double* const arguments[] = {S, K, sigma, T, r, d, q};
  array_on_lanes<lanes<4>, 16, black_scholes_merton_greek_form<spot_greek::rho>>(n, result, arguments);
}
void black_scholes_merton_dividend_rho_avx2(std::size_t n, double* result, const double* S, const double* K,
                                            const double* sigma, const double* T, const double* r, const double* d,
                                            const double* q) {
  const double* const arguments[] = {S, K, sigma, T, r, d, q};
  array_on_lanes<lanes<4>, 16, black_scholes_merton_greek_form<spot_greek::dividend_rho>>(n, result, arguments);
}

}  // namespace arrays
}  // namespace tavrix
