// SPDX-License-Identifier: MIT
// A host without MdCallBack12 (any program that is not Excel) loads Tavrix.xll
// and calls its entry points: nothing is registered, nothing crashes, and the
// worksheet functions still answer.
//
// usage: excel_host_without_callback PATH_OF_Tavrix.xll
#include "excel_c_api.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#ifndef WIN32_LEAN_AND_MEAN
#  define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

using excel::XLOPER12;

namespace {

// Number of failed checks so far. main reads it once before calling through the looked-up pointers
// and again for the exit code.
int failures = 0;

void check(bool condition, const char* what) {
  std::printf("%s: %s\n", condition ? "ok" : "FAILED", what);
  if (!condition) ++failures;
}

template <typename F>
F function_of(HMODULE module, const char* name) {
  // The intermediate cast to a plain function pointer keeps compilers from warning about
  // mismatched function types. A missing export stays null, and nothing verifies that F matches
  // the real signature.
  return reinterpret_cast<F>(reinterpret_cast<void (*)(void)>(GetProcAddress(module, name)));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s PATH_OF_Tavrix.xll\n", argv[0]);
    // Exit code 2 means the test could not run; 1 means a check failed.
    return 2;
  }
  const HMODULE addin = LoadLibraryA(argv[1]);
  if (addin == nullptr) {
    std::fprintf(stderr, "cannot load %s\n", argv[1]);
    return 2;
  }
  // A null module name selects the running executable, not the add-in.
  check(GetProcAddress(GetModuleHandleW(nullptr), "MdCallBack12") == nullptr, "this host has no MdCallBack12");
  const auto open = function_of<int (*)(void)>(addin, "xlAutoOpen");
  const auto close = function_of<int (*)(void)>(addin, "xlAutoClose");
  const auto black =
      function_of<XLOPER12* (*)(XLOPER12*, XLOPER12*, XLOPER12*, XLOPER12*, XLOPER12*)>(addin, "Excel_Black");
  const auto c_black = function_of<double (*)(double, double, double, double, double)>(addin, "Black");
  check(open != nullptr && close != nullptr && black != nullptr && c_black != nullptr, "the entry points are exported");
  // check only records a failure, so stop here before a null pointer gets called.
  if (failures > 0) return 1;
  check(open() == 0, "xlAutoOpen returns 0: nothing registered");
  check(open() == 0, "and again");
  check(close() == 1, "xlAutoClose returns 1 with nothing to unregister");
  XLOPER12 values[5]{};
  const double numbers[5] = {100, 90, 0.25, 1.5, 1};
  for (int i = 0; i < 5; ++i) {
    values[i].val.num = numbers[i];
    values[i].xltype = excel::xltypeNum;
  }
  const XLOPER12* result = black(&values[0], &values[1], &values[2], &values[3], &values[4]);
  const double expected = c_black(100, 90, 0.25, 1.5, 1);
  // The order matters: the null test guards the dereference, and val.num is meaningful only when
  // the type is xltypeNum. memcmp demands bit-identical doubles, with no rounding tolerance
  // between the two entry points.
  check(result != nullptr && result->xltype == excel::xltypeNum &&
            std::memcmp(&result->val.num, &expected, sizeof expected) == 0,
        "Excel_Black(100, 90, 0.25, 1.5, 1) is Black's result");
  std::printf("%d failures\n", failures);
  return failures == 0 ? 0 : 1;
}
