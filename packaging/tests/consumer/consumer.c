/* SPDX-License-Identifier: MIT */
/* A program of one's own that prices a call with Tavrix.xll and recovers its
 * implied volatility from the premium: the example of README.md's "Use it from
 * your code", which packaging/tests/consumer_test.py builds against installed
 * trees in every way shown there.
 *
 * The library's prices are undiscounted: Black(F, K, sigma, T, q) is the value
 * at expiry, in expected terms, of an option on the forward F. The premium paid
 * today is D * Black(...), with D the discount factor to the payment date; with
 * spot S, rate r and dividend yield y, F = S e^((r - y) T) and D = e^(-r T). A
 * premium is undiscounted (divided by D) before its volatility is implied. */
#include <stdio.h>

#include "tavrix.h"

int main(void) {
  const double forward = 104.5;          /* from the forward curve */
  const double discount_factor = 0.956;  /* from the discount curve */
  const double strike = 90, volatility = 0.25, expiry = 1.5, call = 1;

  const double premium = discount_factor * Black(forward, strike, volatility, expiry, call);
  const double implied_volatility =
      ImpliedBlackVolatility(premium / discount_factor, forward, strike, expiry, call);

  printf("forward %a\nstrike %a\nvolatility %a\nexpiry %a\ndiscount_factor %a\n", forward, strike,
         volatility, expiry, discount_factor);
  printf("premium %a\nimplied_volatility %a\n", premium, implied_volatility);
  printf("library %s %s\n", DLLDirectory(), DLLName());
  return 0;
}
