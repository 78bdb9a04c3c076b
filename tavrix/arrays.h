// SPDX-License-Identifier: MIT
// The array forms of the operations (NameArray in tavrix.h): how each runs.
//
// Every operation with arguments has one, defined by a generated file
// (tavrix_write_array_exports in cmake/tavrix_operations.cmake) as run<&Name>:
// an element loop over the scalar export, unless the operation has vector forms
// (a specialisation of vector_forms below), which process several elements at a
// time on the instruction set of the process's target and give each element the
// scalar export's bits.
//
// The target is chosen once per process, when the library is loaded (chosen_target),
// from what the processor and the operating system support: AVX-512 (F and DQ), AVX2,
// or the x86-64 baseline (SSE2). The environment variable
// TAVRIX_TARGET=baseline|avx2|avx512 forces one for tests and benchmarks; a target the
// machine lacks falls back to the best one below it that it has.
#ifndef TAVRIX_ARRAYS_H
#define TAVRIX_ARRAYS_H

#include <cstddef>

#include "tavrix.h"

namespace tavrix {
namespace arrays {

enum target { baseline = 0, avx2 = 1, avx512 = 2, target_count = 3 };

// The target of this process, found when the library was loaded.
target chosen_target();

// The name of a target as ArrayTarget() gives it. assumes 0 <= t < target_count.
const char* target_name(target t);

// The vector forms of an operation, one per target or nullptr where the element loop
// serves that target: a specialisation holds
//   static constexpr function* per_target[target_count];
// with function = void(std::size_t n, R* result, const A*... a) for Name's R(A...)
// (avx2_and_avx512_forms below makes one).
template <auto Scalar>
struct vector_forms {
  static constexpr bool exist = false;
};

// The vector forms of an operation that has one for AVX2 and one for AVX-512 (the
// baseline target runs the element loop): a specialisation of vector_forms derives from it.
template <auto Avx2, auto Avx512>
struct avx2_and_avx512_forms {
  static constexpr bool exist = true;
  static constexpr decltype(Avx2) per_target[target_count] = {nullptr, Avx2, Avx512};
};

// The vector forms there are, each in a file compiled for its instruction set.
void normalised_black_avx2(std::size_t n, double* result, const double* x, const double* s, const double* q);
void normalised_black_avx512(std::size_t n, double* result, const double* x, const double* s, const double* q);
void black_avx2(std::size_t n, double* result, const double* F, const double* K, const double* sigma, const double* T,
                const double* q);
void black_avx512(std::size_t n, double* result, const double* F, const double* K, const double* sigma, const double* T,
                  const double* q);

template <>
struct vector_forms<&::NormalisedBlack> : avx2_and_avx512_forms<&normalised_black_avx2, &normalised_black_avx512> {};

void black_accuracy_factor_avx2(std::size_t n, double* result, const double* x, const double* s, const double* q);
void black_accuracy_factor_avx512(std::size_t n, double* result, const double* x, const double* s, const double* q);
void attainable_accuracy_avx2(std::size_t n, double* result, const double* x, const double* s, const double* q);
void attainable_accuracy_avx512(std::size_t n, double* result, const double* x, const double* s, const double* q);

template <>
struct vector_forms<&::BlackAccuracyFactor>
    : avx2_and_avx512_forms<&black_accuracy_factor_avx2, &black_accuracy_factor_avx512> {};
template <>
struct vector_forms<&::ImpliedVolatilityAttainableAccuracy>
    : avx2_and_avx512_forms<&attainable_accuracy_avx2, &attainable_accuracy_avx512> {};

template <>
struct vector_forms<&::Black> : avx2_and_avx512_forms<&black_avx2, &black_avx512> {};

// Black-Scholes-Merton's premium: Black's lanes at the discounted pair
// (black_scholes_merton_avx2.cpp, black_scholes_merton_avx512.cpp).
void black_scholes_merton_avx2(std::size_t n, double* result, const double* S, const double* K, const double* sigma,
                               const double* T, const double* r, const double* d, const double* q);
void black_scholes_merton_avx512(std::size_t n, double* result, const double* S, const double* K, const double* sigma,
                                 const double* T, const double* r, const double* d, const double* q);

template <>
struct vector_forms<&::BlackScholesMerton>
    : avx2_and_avx512_forms<&black_scholes_merton_avx2, &black_scholes_merton_avx512> {};
// The Greeks of Black-Scholes-Merton (Theta has none yet).
typedef void black_scholes_merton_greek_array(std::size_t n, double* result, const double* S, const double* K,
                                              const double* sigma, const double* T, const double* r, const double* d,
                                              const double* q);
black_scholes_merton_greek_array black_scholes_merton_delta_avx2, black_scholes_merton_delta_avx512,
    black_scholes_merton_gamma_avx2, black_scholes_merton_gamma_avx512, black_scholes_merton_vega_avx2,
    black_scholes_merton_vega_avx512, black_scholes_merton_rho_avx2, black_scholes_merton_rho_avx512,
    black_scholes_merton_dividend_rho_avx2, black_scholes_merton_dividend_rho_avx512;

template <>
struct vector_forms<&::BlackScholesMertonDelta>
    : avx2_and_avx512_forms<&black_scholes_merton_delta_avx2, &black_scholes_merton_delta_avx512> {};
template <>
struct vector_forms<&::BlackScholesMertonGamma>
    : avx2_and_avx512_forms<&black_scholes_merton_gamma_avx2, &black_scholes_merton_gamma_avx512> {};
template <>
struct vector_forms<&::BlackScholesMertonVega>
    : avx2_and_avx512_forms<&black_scholes_merton_vega_avx2, &black_scholes_merton_vega_avx512> {};
template <>
struct vector_forms<&::BlackScholesMertonRho>
    : avx2_and_avx512_forms<&black_scholes_merton_rho_avx2, &black_scholes_merton_rho_avx512> {};
template <>
struct vector_forms<&::BlackScholesMertonDividendRho>
    : avx2_and_avx512_forms<&black_scholes_merton_dividend_rho_avx2, &black_scholes_merton_dividend_rho_avx512> {};

void bachelier_avx2(std::size_t n, double* result, const double* F, const double* K, const double* sigma_n,
                    const double* T, const double* q);
void bachelier_avx512(std::size_t n, double* result, const double* F, const double* K, const double* sigma_n,
                      const double* T, const double* q);
void bachelier_vega_avx2(std::size_t n, double* result, const double* F, const double* K, const double* sigma_n,
                         const double* T, const double* q);
void bachelier_vega_avx512(std::size_t n, double* result, const double* F, const double* K, const double* sigma_n,
                           const double* T, const double* q);

template <>
struct vector_forms<&::Bachelier> : avx2_and_avx512_forms<&bachelier_avx2, &bachelier_avx512> {};
template <>
struct vector_forms<&::BachelierVega> : avx2_and_avx512_forms<&bachelier_vega_avx2, &bachelier_vega_avx512> {};

// The Greeks of Black's formula (black_greeks_avx2.cpp, black_greeks_avx512.cpp).
typedef void black_greek_array(std::size_t n, double* result, const double* F, const double* K, const double* sigma,
                               const double* T, const double* q);
black_greek_array black_delta_avx2, black_delta_avx512, black_gamma_avx2, black_gamma_avx512, black_vega_avx2,
    black_vega_avx512, black_vanna_avx2, black_vanna_avx512, black_volga_avx2, black_volga_avx512, black_theta_avx2,
    black_theta_avx512;

template <>
struct vector_forms<&::BlackDelta> : avx2_and_avx512_forms<&black_delta_avx2, &black_delta_avx512> {};
template <>
struct vector_forms<&::BlackGamma> : avx2_and_avx512_forms<&black_gamma_avx2, &black_gamma_avx512> {};
template <>
struct vector_forms<&::BlackVega> : avx2_and_avx512_forms<&black_vega_avx2, &black_vega_avx512> {};
template <>
struct vector_forms<&::BlackVanna> : avx2_and_avx512_forms<&black_vanna_avx2, &black_vanna_avx512> {};
template <>
struct vector_forms<&::BlackVolga> : avx2_and_avx512_forms<&black_volga_avx2, &black_volga_avx512> {};
template <>
struct vector_forms<&::BlackTheta> : avx2_and_avx512_forms<&black_theta_avx2, &black_theta_avx512> {};

void implied_normal_volatility_avx2(std::size_t n, double* result, const double* price, const double* F,
                                    const double* K, const double* T, const double* q);
void implied_normal_volatility_avx512(std::size_t n, double* result, const double* price, const double* F,
                                      const double* K, const double* T, const double* q);

template <>
struct vector_forms<&::ImpliedNormalVolatility>
    : avx2_and_avx512_forms<&implied_normal_volatility_avx2, &implied_normal_volatility_avx512> {};

void implied_black_volatility_avx2(std::size_t n, double* result, const double* price, const double* F, const double* K,
                                   const double* T, const double* q);
void implied_black_volatility_avx512(std::size_t n, double* result, const double* price, const double* F, const double* K,
                                     const double* T, const double* q);

template <>
struct vector_forms<&::ImpliedBlackVolatility>
    : avx2_and_avx512_forms<&implied_black_volatility_avx2, &implied_black_volatility_avx512> {};

void implied_black_scholes_merton_volatility_avx2(std::size_t n, double* result, const double* price, const double* S,
                                                 const double* K, const double* T, const double* r, const double* d,
                                                 const double* q);
void implied_black_scholes_merton_volatility_avx512(std::size_t n, double* result, const double* price, const double* S,
                                                   const double* K, const double* T, const double* r, const double* d,
                                                   const double* q);

template <>
struct vector_forms<&::ImpliedBlackScholesMertonVolatility>
    : avx2_and_avx512_forms<&implied_black_scholes_merton_volatility_avx2,
                            &implied_black_scholes_merton_volatility_avx512> {};

// result[i] = Scalar(a[i]...) for i < n; result may be one of the inputs.
template <auto Scalar, typename R, typename... A>
void element_loop(std::size_t n, R* result, const A*... a) {
  for (std::size_t i = 0; i < n; ++i) result[i] = Scalar(a[i]...);
}

// The vector form of Scalar for the process's target, or the element loop.
template <auto Scalar, typename R, typename... A>
void run(std::size_t n, R* result, const A*... a) {
  if constexpr (vector_forms<Scalar>::exist) {
    void (*const form)(std::size_t, R*, const A*...) = vector_forms<Scalar>::per_target[chosen_target()];
    if (form != nullptr) {
      form(n, result, a...);
    } else {
      element_loop<Scalar>(n, result, a...);
    }
  } else {
    element_loop<Scalar>(n, result, a...);
  }
}

}  // namespace arrays
}  // namespace tavrix

#endif
