// SPDX-License-Identifier: MIT
// That a trapped mode really traps on this platform (under Wine too): each of
// invalid (0/0), divide-by-zero (1/0) and overflow (DBL_MAX * 2), raised inside a
// trapped float_mode_scope, must end the program with status 1 and the named call
// in %a; the test expects that failure and that text.
//
//   exception_trap_check invalid|divide-by-zero|overflow
#include <cfloat>
#include <cstdio>
#include <cstring>

#include "float_mode.h"

namespace {
volatile double zero = 0, one = 1, largest = DBL_MAX;
}

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const char* which = argv[1];
  volatile double result = 0;
  {
    test_support::float_mode_scope scope(test_support::float_mode::flush_to_zero_trapped);
    test_support::name_call("exception_trap_check", {0.5, -2.0}, 3);
    if (std::strcmp(which, "invalid") == 0) result = zero / zero;
    if (std::strcmp(which, "divide-by-zero") == 0) result = one / zero;
    if (std::strcmp(which, "overflow") == 0) result = largest * 2;
  }
  std::printf("no trap (result %g)\n", static_cast<double>(result));
  return 0;
}
