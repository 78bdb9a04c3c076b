// SPDX-License-Identifier: MIT
// The choice of the array forms' target (tavrix/arrays.h), and ArrayTarget().
//
// The library keeps no mutable state that a caller can see: the target is a constant
// of the library, computed once when the library is loaded (its static initialisation,
// before any of its functions can be called) from the processor's identification and
// the environment, both fixed for the life of the process; no call changes it, and
// every thread reads the one value. (Load time rather than a function-local static at
// the first call: the guard of such a static would link the C++ runtime's exception
// machinery, and its allocations, into the library.)
#include "arrays.h"

#include <cstdlib>
#include <cstring>

namespace tavrix {
namespace arrays {
namespace {

// What the processor and the operating system support (GCC's and clang's
// __builtin_cpu_supports also check that the system saves the wide registers).
target best_supported() {
#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq")) return avx512;
  if (__builtin_cpu_supports("avx2")) return avx2;
#endif
  return baseline;
}

target find_target() {
  const target best = best_supported();
  const char* const forced = std::getenv("TAVRIX_TARGET");
  if (forced == nullptr) return best;
  for (int t = baseline; t < target_count; ++t)
    if (std::strcmp(forced, target_name(static_cast<target>(t))) == 0) return t < best ? static_cast<target>(t) : best;
  return best;
}

const target chosen = find_target();

}  // namespace

const char* target_name(target t) {
  static constexpr const char* names[target_count] = {"baseline", "avx2", "avx512"};
  return names[t];
}

target chosen_target() { return chosen; }

}  // namespace arrays
}  // namespace tavrix

const char* ArrayTarget(void) { return tavrix::arrays::target_name(tavrix::arrays::chosen_target()); }
