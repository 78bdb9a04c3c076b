// SPDX-License-Identifier: MIT
// The C++ side of consumer.c: the same option through the same header, and the
// names of every operation from the installed table of operations.
#include <cstdio>

#include "tavrix.h"

int main() {
  const double forward = 104.5, discount_factor = 0.956;
  const double strike = 90, volatility = 0.25, expiry = 1.5, call = 1;

  const double premium = discount_factor * Black(forward, strike, volatility, expiry, call);
  const double implied_volatility =
      ImpliedBlackVolatility(premium / discount_factor, forward, strike, expiry, call);

  std::printf("forward %a\nstrike %a\nvolatility %a\nexpiry %a\ndiscount_factor %a\n", forward, strike,
              volatility, expiry, discount_factor);
  std::printf("premium %a\nimplied_volatility %a\n", premium, implied_volatility);
  std::printf("library %s %s\n", DLLDirectory(), DLLName());

  std::printf("operations");
#define TAVRIX_OPERATION(name, snake_name, result, help) std::printf(" %s", #name);
#include "tavrix_operations.def"
  std::printf("\n");
  return 0;
}
