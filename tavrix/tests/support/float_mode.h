// SPDX-License-Identifier: MIT
// The SSE floating-point modes that the tests run the library under:
// flush-to-zero and denormals-are-zero (MXCSR bits 15 and 6) both off, or both
// on, and each of them once more with invalid, divide-by-zero and overflow trapped
// (exception_traps.h), which no call with valid input and a finite result may raise;
// and a guard that sets one for its lifetime and then restores the whole control
// word. Header only, so that the fuzz targets can use it as well; the trapped modes
// need exception_traps.cpp of the support library.
#ifndef TAVRIX_TESTS_SUPPORT_FLOAT_MODE_H
#define TAVRIX_TESTS_SUPPORT_FLOAT_MODE_H

#include <xmmintrin.h>

#include <ostream>

#include "exception_traps.h"

namespace test_support {

enum class float_mode { ieee, flush_to_zero, ieee_trapped, flush_to_zero_trapped };
constexpr float_mode float_modes[] = {float_mode::ieee, float_mode::flush_to_zero};
constexpr float_mode trapped_float_modes[] = {float_mode::ieee_trapped, float_mode::flush_to_zero_trapped};

inline bool flushes_to_zero(float_mode mode) {
  return mode == float_mode::flush_to_zero || mode == float_mode::flush_to_zero_trapped;
}
inline bool traps_exceptions(float_mode mode) {
  return mode == float_mode::ieee_trapped || mode == float_mode::flush_to_zero_trapped;
}
// The mode without its traps, for calls whose result need not be finite.
inline float_mode untrapped(float_mode mode) { return flushes_to_zero(mode) ? float_mode::flush_to_zero : float_mode::ieee; }

// MXCSR bit 15: flush subnormal results to zero; bit 6: read subnormal operands as zero.
constexpr unsigned int flush_to_zero_bits = (1u << 15) | (1u << 6);

inline float_mode float_mode_of(bool flush_to_zero) {
  return flush_to_zero ? float_mode::flush_to_zero : float_mode::ieee;
}

inline const char* float_mode_name(float_mode mode) {
  switch (mode) {
    case float_mode::ieee: return "FTZ/DAZ off";
    case float_mode::flush_to_zero: return "FTZ/DAZ on";
    case float_mode::ieee_trapped: return "FTZ/DAZ off, trapped";
    case float_mode::flush_to_zero_trapped: return "FTZ/DAZ on, trapped";
  }
  return "?";
}

// A short name for test names: ieee, ftz_daz, ieee_trapped, ftz_daz_trapped.
inline const char* float_mode_label(float_mode mode) {
  switch (mode) {
    case float_mode::ieee: return "ieee";
    case float_mode::flush_to_zero: return "ftz_daz";
    case float_mode::ieee_trapped: return "ieee_trapped";
    case float_mode::flush_to_zero_trapped: return "ftz_daz_trapped";
  }
  return "?";
}

// For test listings.
inline void PrintTo(float_mode mode, std::ostream* out) { *out << float_mode_name(mode); }

// Precondition: none. Sets the mode of the calling thread, the other bits of MXCSR kept.
inline void set_float_mode(float_mode mode) {
  const unsigned int control = _mm_getcsr();
  _mm_setcsr(flushes_to_zero(mode) ? (control | flush_to_zero_bits) : (control & ~flush_to_zero_bits));
}

// Sets the mode for the life of the scope and restores the previous MXCSR after.
// In a trapped mode the three exceptions are unmasked as well, and a trapped one ends
// the program with the call named last (name_call) printed; the flags are read
// before the old MXCSR, and its flags, come back.
struct float_mode_scope {
  explicit float_mode_scope(float_mode mode)
      : saved(_mm_getcsr()), trapping(traps_exceptions(mode)), saved_traps(0) {
    set_float_mode(mode);
    if (trapping) saved_traps = start_trapping();
  }
  explicit float_mode_scope(bool flush_to_zero) : float_mode_scope(float_mode_of(flush_to_zero)) {}
  ~float_mode_scope() {
    if (trapping) stop_trapping(saved_traps);
    _mm_setcsr(saved);
  }
  float_mode_scope(const float_mode_scope&) = delete;
  float_mode_scope& operator=(const float_mode_scope&) = delete;
  unsigned int saved;
  bool trapping;
  unsigned int saved_traps;
};

}  // namespace test_support

#endif
