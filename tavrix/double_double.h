// SPDX-License-Identifier: MIT
// Error-free transformations of double arithmetic (Knuth's two-sum, Dekker's
// splitting product). They let a rounding error be carried as a second double
// where an exponential would otherwise amplify it. No FMA is needed: the build
// forbids contraction, so every product and sum below is rounded exactly once.
#ifndef TAVRIX_DOUBLE_DOUBLE_H
#define TAVRIX_DOUBLE_DOUBLE_H

namespace tavrix {

// An unevaluated sum hi + lo with |lo| <= ulp(hi)/2.
struct double_double {
  double hi;
  double lo;
};

// a + b exactly, for any finite a, b.
inline double_double two_sum(double a, double b) {
  const double sum = a + b;
  const double b_virtual = sum - a;
  const double a_virtual = sum - b_virtual;
  return {sum, (a - a_virtual) + (b - b_virtual)};
}

// a * b exactly, assumes |a|, |b| < 2^996 and |a*b| above 2^-969 for an exact low part.
inline double_double two_product(double a, double b) {
  constexpr double splitter = 134217729.0;  // 2^27 + 1
  const double product = a * b;
  const double a_big = splitter * a;
  const double a_hi = a_big - (a_big - a);
  const double a_lo = a - a_hi;
  const double b_big = splitter * b;
  const double b_hi = b_big - (b_big - b);
  const double b_lo = b - b_hi;
  return {product, ((a_hi * b_hi - product) + a_hi * b_lo + a_lo * b_hi) + a_lo * b_lo};
}

}  // namespace tavrix

#endif
