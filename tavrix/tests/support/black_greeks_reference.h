// SPDX-License-Identifier: MIT
// The Greeks of Black's formula in a wider arithmetic than the library's (long double for
// the library fuzzer, binary128 for tavrix_bound_scan), with their condition numbers in
// closed form, for checks of each Greek against its bound (c + kappa) eps. Header only.
//
//   Delta = Phi(d1) (call), -Phi(-d1) (put); Gamma = phi(d1)/(F s); Vega = F phi(d1) sqrt(T);
//   Vanna = -phi(d1) d2/sigma; Volga = F phi(d1) sqrt(T) d1 d2/sigma;
//   Theta = -F phi(d1) sigma/(2 sqrt(T)),  d1 = ln(F/K)/s + s/2, d2 = d1 - s, s = sigma sqrt(T);
//   kappa = sum of |d ln|G|/d ln y| over y = F, K, sigma, T, from d d1/d ln F = 1/s,
//   d d1/d ln K = -1/s, d d1/d ln sigma = -d2, d d1/d ln T = -d2/2 (and the same for d2 with
//   d1 for d2): exact also at F = K with s far below any differentiation step.
#ifndef TAVRIX_TESTS_SUPPORT_BLACK_GREEKS_REFERENCE_H
#define TAVRIX_TESTS_SUPPORT_BLACK_GREEKS_REFERENCE_H

namespace test_support {

// The Greeks in the order Delta, Gamma, Vega, Vanna, Volga, Theta.
template <typename real>
struct black_greek_values {
  real value[6];
  real kappa[6];
};

// arithmetic: static exp, log, erfc, sqrt, fabs and pi() of real. assumes F, K, sigma, T > 0 finite.
template <typename real, typename arithmetic>
black_greek_values<real> black_greeks_of(real F, real K, real sigma, real T, bool call) {
  using a = arithmetic;
  const real half = real(1) / 2;
  const real root_T = a::sqrt(T), s = sigma * root_T;
  const real x = a::log(F / K);  // F/K rounded once, far inside the range of real
  const real d1 = x / s + s / 2, d2 = d1 - s;
  const real pdf = a::exp(-d1 * d1 / 2) / a::sqrt(2 * a::pi());
  const real tail = a::erfc((call ? -d1 : d1) / a::sqrt(real(2))) / 2;  // Phi(d1) or Phi(-d1)
  black_greek_values<real> g;
  g.value[0] = call ? tail : -tail;
  g.value[1] = pdf / (F * s);
  g.value[2] = F * pdf * root_T;
  g.value[3] = -pdf * d2 / sigma;
  g.value[4] = F * pdf * root_T * d1 * d2 / sigma;
  g.value[5] = -F * pdf * sigma / (2 * root_T);
  const real ratio = pdf / tail, u = d1 / s, v = d1 * d2;
  g.kappa[0] = ratio * (2 / s + 3 * half * a::fabs(d2));
  g.kappa[1] = a::fabs(-1 - u) + a::fabs(u) + a::fabs(v - 1) + a::fabs(v / 2 - half);
  g.kappa[2] = a::fabs(1 - u) + a::fabs(u) + a::fabs(v) + a::fabs(v / 2 + half);
  g.kappa[3] = a::fabs(1 / (s * d2) - u) + a::fabs(u - 1 / (s * d2)) + a::fabs(v - d1 / d2 - 1) +
               a::fabs(v / 2 - d1 / (2 * d2));
  g.kappa[4] = a::fabs(1 - u + 1 / (s * d1) + 1 / (s * d2)) + a::fabs(u - 1 / (s * d1) - 1 / (s * d2)) +
               a::fabs(v - d2 / d1 - d1 / d2 - 1) + a::fabs(half + v / 2 - d2 / (2 * d1) - d1 / (2 * d2));
  g.kappa[5] = a::fabs(1 - u) + a::fabs(u) + a::fabs(1 + v) + a::fabs(v / 2 - half);
  return g;
}

}  // namespace test_support

#endif
