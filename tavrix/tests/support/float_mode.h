// The SSE floating-point modes that the tests run the library under:
// flush-to-zero and denormals-are-zero (MXCSR bits 15 and 6) both off, or both
// on; and a guard that sets one for its lifetime and then restores the whole
// control word. Header only, so that the fuzz targets can use it as well.
#ifndef TAVRIX_TESTS_SUPPORT_FLOAT_MODE_H
#define TAVRIX_TESTS_SUPPORT_FLOAT_MODE_H

#include <xmmintrin.h>

#include <ostream>

namespace test_support {

enum class float_mode { ieee, flush_to_zero };
constexpr float_mode float_modes[] = {float_mode::ieee, float_mode::flush_to_zero};

// MXCSR bit 15: flush subnormal results to zero; bit 6: read subnormal operands as zero.
constexpr unsigned int flush_to_zero_bits = (1u << 15) | (1u << 6);

inline float_mode float_mode_of(bool flush_to_zero) {
  return flush_to_zero ? float_mode::flush_to_zero : float_mode::ieee;
}

inline const char* float_mode_name(float_mode mode) { return mode == float_mode::ieee ? "FTZ/DAZ off" : "FTZ/DAZ on"; }

// For test listings.
inline void PrintTo(float_mode mode, std::ostream* out) { *out << float_mode_name(mode); }

// Precondition: none. Sets the mode of the calling thread, the other bits of MXCSR kept.
inline void set_float_mode(float_mode mode) {
  const unsigned int control = _mm_getcsr();
  _mm_setcsr(mode == float_mode::flush_to_zero ? (control | flush_to_zero_bits) : (control & ~flush_to_zero_bits));
}

// Sets the mode for the life of the scope and restores the previous MXCSR after.
struct float_mode_scope {
  explicit float_mode_scope(float_mode mode) : saved(_mm_getcsr()) { set_float_mode(mode); }
  explicit float_mode_scope(bool flush_to_zero) : float_mode_scope(float_mode_of(flush_to_zero)) {}
  ~float_mode_scope() { _mm_setcsr(saved); }
  float_mode_scope(const float_mode_scope&) = delete;
  float_mode_scope& operator=(const float_mode_scope&) = delete;
  unsigned int saved;
};

}  // namespace test_support

#endif
