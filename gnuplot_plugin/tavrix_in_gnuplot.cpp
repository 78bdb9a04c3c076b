// tavrix_in_gnuplot: the pricing library's operations as gnuplot functions.
//
// Each value function checks its arguments, converts them to doubles, makes
// one call into Tavrix.xll and packs the result into the host's value record.
// There are no numerics here and no state.
//
// Loading the plug-in switches on flush-to-zero and denormals-are-zero in the
// loading thread, once, and never switches them off again.
#include "tavrix.h"
#include "value_record.h"

#include <cassert>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <xmmintrin.h>

#if defined(_WIN32)
#  include <windows.h>
#  define PLUGIN_EXPORT __declspec(dllexport)
#else
#  define PLUGIN_EXPORT __attribute__((visibility("default")))
#endif

namespace {

// MXCSR bit 15: flush subnormal results to zero; bit 6: read subnormal operands as zero.
constexpr unsigned int flush_to_zero_bit = 1u << 15;
constexpr unsigned int denormals_are_zero_bit = 1u << 6;

// Precondition: none; affects the calling thread only.
void switch_on_flush_to_zero() {
  _mm_setcsr(_mm_getcsr() | flush_to_zero_bit | denormals_are_zero_bit);
}

#if !defined(_WIN32)
// Runs once per load, in the thread that loads the plug-in.
__attribute__((constructor)) void on_load() { switch_on_flush_to_zero(); }
#endif

// Precondition: none. True when the host passed exactly `required` arguments,
// each an integer or a complex number. Every type code is checked before any
// payload is read.
bool arguments_acceptable(int count, const value_record* arguments, int required) {
  if (count != required) return false;
  for (int i = 0; i < required; ++i) {
    const std::int32_t type = arguments[i].type;
    if (type != integer_type && type != complex_type) return false;
  }
  return true;
}

// Precondition: the record is an integer or a complex number. The whole 64-bit
// integer is converted (exact up to 2^53); of a complex number the real part.
double real_value(const value_record& argument) {
  assert(argument.type == integer_type || argument.type == complex_type);
  if (argument.type == integer_type) return static_cast<double>(argument.payload.integer);
  return argument.payload.real;
}

// Precondition: none. Truncates toward zero to a 32-bit count; NaN, infinities
// and anything whose truncation lies outside the 32-bit range give -2^31.
int refinement_count(double value) {
  const double truncated = std::trunc(value);
  if (!(truncated >= -2147483648.0 && truncated <= 2147483647.0)) return INT32_MIN;
  return static_cast<int>(truncated);
}

// Precondition: called right after the library call. A domain or range error
// left behind by the library's arithmetic is cleared; any other errno stays.
void clear_range_errors() {
  if (errno == EDOM || errno == ERANGE) errno = 0;
}

// Precondition: none. Type 12 with the 20 bytes after the type code zero.
value_record failure() {
  value_record result{};
  result.type = failure_type;
  return result;
}

// Precondition: none. Type 2, real part `value`, imaginary part 0.
value_record complex_result(double value) {
  value_record result{};
  result.type = complex_type;
  result.payload.real = value;
  return result;
}

// Precondition: none. Type 1, `value` sign-extended to 64 bits.
value_record integer_result(int value) {
  value_record result{};
  result.type = integer_type;
  result.payload.integer = value;
  return result;
}

// Precondition: `text` is the library's own string; it is handed over as it is.
value_record string_result(const char* text) {
  value_record result{};
  result.type = string_type;
  result.payload.string = text;
  return result;
}

}  // namespace

#if defined(_WIN32)
// Runs once per load, in the thread that loads the plug-in.
extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) switch_on_flush_to_zero();
  return TRUE;
}
#endif

// The plug-in interface version, 6.1. gnuplot looks it up under the plain name
// gnuplot_version; the C++ name (_Z15gnuplot_versionv) is exported as well.
PLUGIN_EXPORT double gnuplot_version() { return 6.1; }
namespace plain_name {
extern "C" PLUGIN_EXPORT double gnuplot_version(void) { return 6.1; }
}

// Functions without arguments: the count and the records are never looked at.

extern "C" PLUGIN_EXPORT value_record cpuname(int, const value_record*, void*) {
  const char* text = CPUName();
  clear_range_errors();
  return string_result(text);
}

extern "C" PLUGIN_EXPORT value_record dllname(int, const value_record*, void*) {
  const char* text = DLLName();
  clear_range_errors();
  return string_result(text);
}

extern "C" PLUGIN_EXPORT value_record builddate(int, const value_record*, void*) {
  const char* text = BuildDate();
  clear_range_errors();
  return string_result(text);
}

extern "C" PLUGIN_EXPORT value_record dlldirectory(int, const value_record*, void*) {
  const char* text = DLLDirectory();
  clear_range_errors();
  return string_result(text);
}

extern "C" PLUGIN_EXPORT value_record compilerversion(int, const value_record*, void*) {
  const char* text = CompilerVersion();
  clear_range_errors();
  return string_result(text);
}

extern "C" PLUGIN_EXPORT value_record buildconfiguration(int, const value_record*, void*) {
  const char* text = BuildConfiguration();
  clear_range_errors();
  return string_result(text);
}

extern "C" PLUGIN_EXPORT value_record revision(int, const value_record*, void*) {
  const int value = Revision();
  clear_range_errors();
  return integer_result(value);
}

extern "C" PLUGIN_EXPORT value_record bitness(int, const value_record*, void*) {
  const int value = Bitness();
  clear_range_errors();
  return integer_result(value);
}

extern "C" PLUGIN_EXPORT value_record dblepsilon(int, const value_record*, void*) {
  const double value = DblEpsilon();
  clear_range_errors();
  return complex_result(value);
}

extern "C" PLUGIN_EXPORT value_record dblmin(int, const value_record*, void*) {
  const double value = DblMin();
  clear_range_errors();
  return complex_result(value);
}

extern "C" PLUGIN_EXPORT value_record dblmax(int, const value_record*, void*) {
  const double value = DblMax();
  clear_range_errors();
  return complex_result(value);
}

// Functions with arguments: exactly the stated count of integers or complex numbers.

extern "C" PLUGIN_EXPORT value_record black(int count, const value_record* a, void*) {
  if (!arguments_acceptable(count, a, 5)) return failure();
  const double value = Black(real_value(a[0]), real_value(a[1]), real_value(a[2]),
                             real_value(a[3]), real_value(a[4]));
  clear_range_errors();
  return complex_result(value);
}

extern "C" PLUGIN_EXPORT value_record impliedblackvolatility(int count, const value_record* a, void*) {
  if (!arguments_acceptable(count, a, 5)) return failure();
  const double value = ImpliedBlackVolatility(real_value(a[0]), real_value(a[1]), real_value(a[2]),
                                              real_value(a[3]), real_value(a[4]));
  clear_range_errors();
  return complex_result(value);
}

extern "C" PLUGIN_EXPORT value_record impliedvolatilityattainableaccuracy(int count, const value_record* a,
                                                                          void*) {
  if (!arguments_acceptable(count, a, 3)) return failure();
  const double value =
      ImpliedVolatilityAttainableAccuracy(real_value(a[0]), real_value(a[1]), real_value(a[2]));
  clear_range_errors();
  return complex_result(value);
}

extern "C" PLUGIN_EXPORT value_record normalisedblack(int count, const value_record* a, void*) {
  if (!arguments_acceptable(count, a, 3)) return failure();
  const double value = NormalisedBlack(real_value(a[0]), real_value(a[1]), real_value(a[2]));
  clear_range_errors();
  return complex_result(value);
}

extern "C" PLUGIN_EXPORT value_record tavrix(int count, const value_record* a, void*) {
  if (!arguments_acceptable(count, a, 3)) return failure();
  const double value = tav_rix(real_value(a[0]), real_value(a[1]), refinement_count(real_value(a[2])));
  clear_range_errors();
  return complex_result(value);
}
