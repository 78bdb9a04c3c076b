// SPDX-License-Identifier: MIT
// Lanes of doubles for the vector forms of the operations (tavrix/arrays.h): one
// type per instruction set, lanes<4> for AVX2 and lanes<8> for AVX-512 (F and DQ),
// each included only by the files compiled for that instruction set
// (normalised_black_avx2.cpp, normalised_black_avx512.cpp).
//
// A lane computes what the scalar code computes, operation for operation: the
// arithmetic is IEEE double in every lane (+ - * / rounded once each, no fused
// multiply-add: the build forbids contraction and nothing here asks for one), so a
// lane gives the scalar code's bits wherever it follows the same steps.
//
// Masks are integer vectors, all ones or zero per lane. The comparisons that look
// at the caller's inputs (which may be NaN, signalling ones included) are made on
// their bits as integers (bits_within ...), so that they raise no flag at all: a
// floating-point comparison, even a quiet one, raises invalid for a signalling NaN,
// which the scalar code may never look at (it returns at an earlier argument that is
// NaN or out of its domain). The later comparisons meet only finite numbers and use
// the operators.
//
// Everything here has internal linkage (an unnamed namespace and templates over
// types of these files only), so that no function compiled for a wider instruction
// set can stand in, at link time, for one that the baseline code calls.
#ifndef TAVRIX_LANES_H
#define TAVRIX_LANES_H

#include <immintrin.h>

#include <cstdint>
#include <cstring>

namespace tavrix {
namespace {

template <int W>
struct lanes;

#if defined(__AVX512F__) && defined(__AVX512DQ__)
template <>
struct lanes<8> {
  static constexpr int width = 8;
  typedef double real __attribute__((vector_size(64)));
  typedef long long integer __attribute__((vector_size(64)));
  typedef integer mask;
  static real load(const double* p) { return reinterpret_cast<real>(_mm512_loadu_pd(p)); }
  static void store(double* p, real v) { _mm512_storeu_pd(p, reinterpret_cast<__m512d>(v)); }
  static bool any(mask m) { return _mm512_test_epi64_mask(reinterpret_cast<__m512i>(m), reinterpret_cast<__m512i>(m)) != 0; }
  static bool all(mask m) {
    return _mm512_test_epi64_mask(reinterpret_cast<__m512i>(m), reinterpret_cast<__m512i>(m)) == 0xff;
  }
  // Bit i set where lane i of m is on.
  static unsigned bits(mask m) { return _mm512_test_epi64_mask(reinterpret_cast<__m512i>(m), reinterpret_cast<__m512i>(m)); }
  // base[index[i]] in every lane. assumes each index lies within the array at base.
  static real gather(const double* base, integer index) {
    // The masked form with every lane on: GCC 12's unmasked one reads an uninitialised value.
    return reinterpret_cast<real>(
        _mm512_mask_i64gather_pd(_mm512_setzero_pd(), 0xff, reinterpret_cast<__m512i>(index), base, 8));
  }
  // columns[k][i] = base[index[i] + k] for k < 8: eight consecutive doubles from each lane's
  // index, read as one row each and transposed (cheaper than eight gathers). The masked
  // forms with every lane on: GCC 12's unmasked ones read an uninitialised value.
  // assumes base + index[i] ... base + index[i] + 7 lie within the array at base.
  static void rows(const double* base, integer index, real (&columns)[8]) {
    __m512d r[8], t[8], u[8];
    for (int i = 0; i < 8; ++i) r[i] = _mm512_loadu_pd(base + index[i]);
    for (int i = 0; i < 8; i += 2) {
      t[i] = _mm512_maskz_unpacklo_pd(0xff, r[i], r[i + 1]);      // a(i,0) a(i+1,0) a(i,2) a(i+1,2) ...
      t[i + 1] = _mm512_maskz_unpackhi_pd(0xff, r[i], r[i + 1]);  // a(i,1) a(i+1,1) a(i,3) a(i+1,3) ...
    }
    for (int i = 0; i < 8; i += 4)
      for (int odd = 0; odd < 2; ++odd) {
        u[i + odd] = _mm512_maskz_shuffle_f64x2(0xff, t[i + odd], t[i + 2 + odd], 0x88);      // columns 0 (1) and 4 (5)
        u[i + 2 + odd] = _mm512_maskz_shuffle_f64x2(0xff, t[i + odd], t[i + 2 + odd], 0xdd);  // columns 2 (3) and 6 (7)
      }
    for (int k = 0; k < 4; ++k) {
      // u[k] and u[4 + k]: rows 0-3 and 4-7 of columns k' and k' + 4, k' = (k % 2) + 2 (k / 2).
      const int column = k % 2 + 2 * (k / 2);
      columns[column] = reinterpret_cast<real>(_mm512_maskz_shuffle_f64x2(0xff, u[k], u[4 + k], 0x88));
      columns[column + 4] = reinterpret_cast<real>(_mm512_maskz_shuffle_f64x2(0xff, u[k], u[4 + k], 0xdd));
    }
  }
  // columns[k][i] = base[index[i] + k] for k < 2: a pair of doubles from each lane's index,
  // read as one 16-byte row each and transposed (cheaper than two gathers).
  // assumes base + index[i] and base + index[i] + 1 lie within the array at base.
  static void pairs(const double* base, integer index, real (&columns)[2]) {
    // The rows of lanes 0-3 and of lanes 4-7, each in a vector of four pairs (the position
    // of an insertion is an immediate: written out, not a loop, so that every build has it).
    const auto row = [&](int lane) { return _mm_loadu_pd(base + index[lane]); };
    __m512d low = _mm512_zextpd128_pd512(row(0)), high = _mm512_zextpd128_pd512(row(4));
    low = _mm512_mask_insertf64x2(low, 0xff, low, row(1), 1);
    high = _mm512_mask_insertf64x2(high, 0xff, high, row(5), 1);
    low = _mm512_mask_insertf64x2(low, 0xff, low, row(2), 2);
    high = _mm512_mask_insertf64x2(high, 0xff, high, row(6), 2);
    low = _mm512_mask_insertf64x2(low, 0xff, low, row(3), 3);
    high = _mm512_mask_insertf64x2(high, 0xff, high, row(7), 3);
    const __m512i even = _mm512_set_epi64(14, 12, 10, 8, 6, 4, 2, 0), odd = _mm512_set_epi64(15, 13, 11, 9, 7, 5, 3, 1);
    columns[0] = reinterpret_cast<real>(_mm512_maskz_permutex2var_pd(0xff, low, even, high));
    columns[1] = reinterpret_cast<real>(_mm512_maskz_permutex2var_pd(0xff, low, odd, high));
  }
  // The integer part of v, for 0 <= v < 2^31.
  static integer truncate(real v) { return reinterpret_cast<integer>(_mm512_cvttpd_epi64(reinterpret_cast<__m512d>(v))); }
  static real sqrt(real v) {  // masked, all lanes on: see gather
    return reinterpret_cast<real>(_mm512_mask_sqrt_pd(_mm512_setzero_pd(), 0xff, reinterpret_cast<__m512d>(v)));
  }
};
#endif

#if defined(__AVX2__)
template <>
struct lanes<4> {
  static constexpr int width = 4;
  typedef double real __attribute__((vector_size(32)));
  typedef long long integer __attribute__((vector_size(32)));
  typedef integer mask;
  static real load(const double* p) { return reinterpret_cast<real>(_mm256_loadu_pd(p)); }
  static void store(double* p, real v) { _mm256_storeu_pd(p, reinterpret_cast<__m256d>(v)); }
  static bool any(mask m) { return _mm256_movemask_pd(reinterpret_cast<__m256d>(m)) != 0; }
  static bool all(mask m) { return _mm256_movemask_pd(reinterpret_cast<__m256d>(m)) == 0xf; }
  static unsigned bits(mask m) { return static_cast<unsigned>(_mm256_movemask_pd(reinterpret_cast<__m256d>(m))); }
  static real gather(const double* base, integer index) {
    return reinterpret_cast<real>(_mm256_mask_i64gather_pd(_mm256_setzero_pd(), base, reinterpret_cast<__m256i>(index),
                                                           _mm256_castsi256_pd(_mm256_set1_epi64x(-1)), 8));
  }
  // columns[k][i] = base[index[i] + k] for k < 8, as lanes<8>::rows: two rows of four
  // doubles from each lane's index, transposed. assumes base + index[i] + 7 within the array.
  static void rows(const double* base, integer index, real (&columns)[8]) {
    for (int half = 0; half < 2; ++half) {
      __m256d r[4];
      for (int i = 0; i < 4; ++i) r[i] = _mm256_loadu_pd(base + index[i] + 4 * half);
      const __m256d t0 = _mm256_unpacklo_pd(r[0], r[1]), t1 = _mm256_unpackhi_pd(r[0], r[1]);
      const __m256d t2 = _mm256_unpacklo_pd(r[2], r[3]), t3 = _mm256_unpackhi_pd(r[2], r[3]);
      columns[4 * half + 0] = reinterpret_cast<real>(_mm256_permute2f128_pd(t0, t2, 0x20));
      columns[4 * half + 1] = reinterpret_cast<real>(_mm256_permute2f128_pd(t1, t3, 0x20));
      columns[4 * half + 2] = reinterpret_cast<real>(_mm256_permute2f128_pd(t0, t2, 0x31));
      columns[4 * half + 3] = reinterpret_cast<real>(_mm256_permute2f128_pd(t1, t3, 0x31));
    }
  }
  // columns[k][i] = base[index[i] + k] for k < 2, as lanes<8>::pairs.
  static void pairs(const double* base, integer index, real (&columns)[2]) {
    const __m256d rows_0_2 = _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_loadu_pd(base + index[0])),
                                                  _mm_loadu_pd(base + index[2]), 1);
    const __m256d rows_1_3 = _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_loadu_pd(base + index[1])),
                                                  _mm_loadu_pd(base + index[3]), 1);
    columns[0] = reinterpret_cast<real>(_mm256_unpacklo_pd(rows_0_2, rows_1_3));
    columns[1] = reinterpret_cast<real>(_mm256_unpackhi_pd(rows_0_2, rows_1_3));
  }
  // The integer part of v, for 0 <= v < 2^31: through 32-bit integers, which AVX2 converts.
  static integer truncate(real v) {
    return reinterpret_cast<integer>(_mm256_cvtepi32_epi64(_mm256_cvttpd_epi32(reinterpret_cast<__m256d>(v))));
  }
  static real sqrt(real v) { return reinterpret_cast<real>(_mm256_sqrt_pd(reinterpret_cast<__m256d>(v))); }
};
#endif

// v in every lane (v itself, -0 and NaN included).
template <typename L>
typename L::real splat(double v) {
  typename L::real r = {};
  for (int i = 0; i < L::width; ++i) r[i] = v;
  return r;
}
template <typename L>
typename L::integer splat_integer(long long v) {
  typename L::integer r = {};
  for (int i = 0; i < L::width; ++i) r[i] = v;
  return r;
}

// m ? a : b lane by lane.
template <typename L>
typename L::real select(typename L::mask m, typename L::real a, typename L::real b) {
  return reinterpret_cast<typename L::real>((reinterpret_cast<typename L::integer>(a) & m) |
                                            (reinterpret_cast<typename L::integer>(b) & ~m));
}

template <typename L>
typename L::integer select_integer(typename L::mask m, typename L::integer a, typename L::integer b) {
  return (a & m) | (b & ~m);
}

// sqrt in every lane, correctly rounded as std::sqrt.
template <typename L>
typename L::real sqrt_lanes(typename L::real v) {
  return L::sqrt(v);
}

template <typename L>
typename L::integer bits_of(typename L::real v) {
  return reinterpret_cast<typename L::integer>(v);
}
template <typename L>
typename L::real from_bits(typename L::integer v) {
  return reinterpret_cast<typename L::real>(v);
}

// |v| and -v, by the sign bit alone (no flag, as fabs and negation).
template <typename L>
typename L::real magnitude(typename L::real v) {
  return from_bits<L>(bits_of<L>(v) & splat_integer<L>(0x7fffffffffffffffLL));
}

// The bits of a double as a signed integer: the non-negative doubles are ordered as
// their bits, the negative ones (-0 included) read negative, and a NaN's bits lie above
// those of +inf (or below zero, with its sign bit).
inline long long bits_of_double(double v) {
  long long bits;
  std::memcpy(&bits, &v, sizeof bits);
  return bits;
}

// low <= v <= high lane by lane, from the bits alone (no flag; false for NaN and for
// -0 where low = +0). A strict bound is the adjacent double (0 < v is v >= 0x1p-1074).
// assumes +0 <= low <= high <= +inf.
template <typename L>
typename L::mask bits_within(typename L::real v, double low, double high) {
  const typename L::integer bits = bits_of<L>(v);
  return reinterpret_cast<typename L::mask>((bits >= splat_integer<L>(bits_of_double(low))) &
                                            (bits <= splat_integer<L>(bits_of_double(high))));
}

// |v| <= bound lane by lane for magnitude = |v| (its sign bit clear, NaN false), from the
// bits alone. assumes every lane of bound >= +0, not NaN.
template <typename L>
typename L::mask magnitude_at_most(typename L::real magnitude, typename L::real bound) {
  return reinterpret_cast<typename L::mask>(bits_of<L>(magnitude) <= bits_of<L>(bound));
}

// v is not NaN, from the bits alone.
template <typename L>
typename L::mask not_nan(typename L::real v) {
  return magnitude_at_most<L>(magnitude<L>(v), splat<L>(__builtin_inf()));
}

// v = +0 or -0, from the bits alone.
template <typename L>
typename L::mask is_zero(typename L::real v) {
  return reinterpret_cast<typename L::mask>(bits_of<L>(magnitude<L>(v)) == splat_integer<L>(0));
}

}  // namespace
}  // namespace tavrix

#endif
