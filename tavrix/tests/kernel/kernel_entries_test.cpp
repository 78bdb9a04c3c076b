// SPDX-License-Identifier: MIT
// The entries of the normalised Black kernel (normalised_black.h) compute the same
// values: the price-only entry that NormalisedBlack and Black call gives b, or its
// complement, to the bit of the full entry that the solver and the accuracy factor
// call; the scaled entry gives b 2^k, to the bit of b scaled where both are normal.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <vector>

#include "normalised_black.h"

namespace {

// Log-moneyness of every region of the kernel: the money, the series near it (|x| <= 6),
// the Mills ratios' difference beyond, and far out.
const double log_moneyness[] = {0.0, -1e-300, -1e-14, -1e-8, -1e-4, -0.01, -0.1, -0.5, -1.0,
                                -1.4, -2.0, -6.0, -6.5, -10.0, -40.0, -128.0, -512.0, -1400.0};

// Total volatilities from 1e-310 to 1e3, evenly spaced in the logarithm.
std::vector<double> total_volatilities() {
  std::vector<double> s;
  for (int i = 0; i <= 600; ++i) s.push_back(std::pow(10.0, -310 + 313 * i / 600.0));
  return s;
}

TEST(KernelEntries, PriceOnlyIsTheFullEntrysPriceOrComplement) {
  for (const double x : log_moneyness) {
    for (const double s : total_volatilities()) {
      const tavrix::otm_call full = tavrix::normalised_otm_call(x, s, tavrix::exp(0.5 * x));
      const tavrix::otm_call_price alone = tavrix::normalised_otm_call_price(x, s);
      const double expected = alone.is_complement ? full.complement : full.price;
      EXPECT_EQ(alone.value, expected) << "x=" << x << " s=" << s << " complement=" << alone.is_complement;
      if (alone.value != expected) {
        std::printf("x=%a s=%a: price-only %a, full entry %a\n", x, s, alone.value, expected);
      }
    }
  }
}

TEST(KernelEntries, ScaledIsThePriceTimesThePowerOfTwo) {
  for (const double x : log_moneyness) {
    for (const double s : total_volatilities()) {
      const tavrix::otm_call_price alone = tavrix::normalised_otm_call_price(x, s);
      if (alone.is_complement || !(alone.value >= 0x1p-1000)) continue;
      for (const int k : {0, -500, 300, 900}) {
        const double expected = std::ldexp(alone.value, k);
        if (!(expected >= DBL_MIN && expected < HUGE_VAL)) continue;
        const double scaled = tavrix::scaled_normalised_otm_call_price(x, s, k);
        EXPECT_EQ(scaled, expected) << "x=" << x << " s=" << s << " k=" << k;
        if (scaled != expected) std::printf("x=%a s=%a k=%d: scaled %a, expected %a\n", x, s, k, scaled, expected);
      }
    }
  }
}

// Below the normal range the scaled entry keeps what b itself loses (its digits are
// checked in price terms by the reference tests: black_reference.txt, b from 2^-1030 to
// 2^-1700); here, that it is there at all where b underflows to 0.
TEST(KernelEntries, ScaledStaysPositiveWhereThePriceUnderflows) {
  // At x = -512 and s = 11.9 b is about 2^-1370: 2^1000 b is about 2^-370.
  const double scaled = tavrix::scaled_normalised_otm_call_price(-512.0, 11.9, 1000);
  EXPECT_GT(scaled, 0x1p-400);
  EXPECT_LT(scaled, 0x1p-340);
  EXPECT_EQ(tavrix::normalised_otm_call_price(-512.0, 11.9).value, 0.0);
}

}  // namespace
