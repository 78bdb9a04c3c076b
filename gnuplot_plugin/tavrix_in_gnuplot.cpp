// SPDX-License-Identifier: MIT
// tavrix_in_gnuplot: the pricing library's operations as gnuplot functions.
//
// Each value function checks its arguments, converts them to doubles, makes
// one call into Tavrix.xll and packs the result into the host's value record.
// There are no numerics here and no state. The value functions are those of
// the TAVRIX_GNUPLOT lines of pricing/tavrix_operations.def, each the one
// wrapper below (value_of) applied to its operation: the C type of the
// operation says how many arguments it takes, how each is converted and how
// the result is packed.
//
// Loading the plug-in switches on flush-to-zero and denormals-are-zero in the
// loading thread, once, and never switches them off again.
#include "tavrix.h"
#include "tavrix_operations.h"
#include "value_record.h"

#include <cassert>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <utility>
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

// Affects the calling thread only.
void switch_on_flush_to_zero() {
  _mm_setcsr(_mm_getcsr() | flush_to_zero_bit | denormals_are_zero_bit);
}

#if !defined(_WIN32)
// Runs once per load, in the thread that loads the plug-in.
__attribute__((constructor)) void on_load() { switch_on_flush_to_zero(); }
#endif

// Precondition: `arguments` holds `count` records (the host's call). True when
// the host passed exactly `required` arguments, each an integer or a complex
// number. Every type code is checked before any payload is read.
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
// This is the value of a real argument.
double real_value(const value_record& argument) {
  assert(argument.type == integer_type || argument.type == complex_type);
  if (argument.type == integer_type) return static_cast<double>(argument.payload.integer);
  return argument.payload.real;
}

// The value of an integer argument (tavrix's refinement
// count) from its real value: truncated toward zero to 32 bits; NaN, infinities
// and anything whose truncation lies outside the 32-bit range give -2^31.
int refinement_count(double value) {
  const double truncated = std::trunc(value);
  // Quiet comparisons: NaN raises no invalid here.
  if (!(std::isgreaterequal(truncated, -2147483648.0) && std::islessequal(truncated, 2147483647.0))) return INT32_MIN;
  return static_cast<int>(truncated);
}

// Precondition: called right after the library call. A domain or range error
// left behind by the library's arithmetic is cleared; any other errno stays.
void clear_range_errors() {
  if (errno == EDOM || errno == ERANGE) errno = 0;
}

// The failure record: type 12 with the 20 bytes after the type code zero.
value_record failure() {
  value_record result{};
  result.type = failure_type;
  return result;
}

// Type 2, real part `value`, imaginary part 0.
value_record result_record(double value) {
  value_record result{};
  result.type = complex_type;
  result.payload.real = value;
  return result;
}

// Type 1, `value` sign-extended to 64 bits.
value_record result_record(int value) {
  value_record result{};
  result.type = integer_type;
  result.payload.integer = value;
  return result;
}

// Precondition: `text` is the library's own string; it is handed over as it is.
value_record result_record(const char* text) {
  value_record result{};
  result.type = string_type;
  result.payload.string = text;
  return result;
}

// The value of argument record `argument` for a parameter of type T.
template <typename T>
T argument_value(const value_record& argument) = delete;
template <>
double argument_value<double>(const value_record& argument) {
  return real_value(argument);
}
template <>
int argument_value<int>(const value_record& argument) {
  return refinement_count(real_value(argument));
}

// Precondition: arguments_acceptable(count, a, sizeof...(Arguments)) when the
// operation takes arguments. The converted arguments passed in order, errno's
// range errors cleared, the result packed.
template <typename Result, typename... Arguments, std::size_t... Index>
value_record call(Result (*operation)(Arguments...), const value_record* a, std::index_sequence<Index...>) {
  (void)a;
  const Result value = operation(argument_value<Arguments>(a[Index])...);
  clear_range_errors();
  return result_record(value);
}

// The value function of `operation`: with arguments, exactly as many as it
// takes, each an integer or a complex number, else the failure record; without
// arguments, the count and the records are never looked at.
template <typename Result, typename... Arguments>
value_record value_of(Result (*operation)(Arguments...), int count, const value_record* arguments) {
  constexpr int required = static_cast<int>(sizeof...(Arguments));
  if (required > 0 && !arguments_acceptable(count, arguments, required)) return failure();
  return call(operation, arguments, std::index_sequence_for<Arguments...>{});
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

// The value functions, one per TAVRIX_GNUPLOT line of the table.
#define TAVRIX_GNUPLOT(name, gnuplot_name)                                                              \
  extern "C" PLUGIN_EXPORT value_record gnuplot_name(int count, const value_record* arguments, void*) { \
    return value_of(name, count, arguments);                                                            \
  }
#include "tavrix_operations.def"
