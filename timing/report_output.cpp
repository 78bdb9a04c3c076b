// SPDX-License-Identifier: MIT
// print_report: printf for the report, with one difference that makes the
// text the same on every platform: a NaN printed by a floating-point
// conversion carries its sign, "-nan" for a NaN whose sign bit is set, as
// glibc's printf prints it. MinGW-w64's printf (the one __USE_MINGW_ANSI_STDIO
// selects, with C99 conversions such as %zu) prints every NaN as "nan".
// Every other conversion is handed to the C runtime's snprintf as it is.
#include "timing.h"

#include <cassert>
#include <cmath>
#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <cstring>

namespace {

// Precondition: spec is a NUL-terminated single conversion ("%.17g"). A text
// longer than the buffer (a long program path or library folder) is printed by
// the C runtime's printf straight away instead of being cut.
template <typename Value>
void put_conversion(const char* spec, Value value) {
  assert(spec != nullptr && spec[0] == '%');
  char text[512];
  const int length = std::snprintf(text, sizeof text, spec, value);
  if (length < 0) return;
  if (static_cast<std::size_t>(length) >= sizeof text) {
    std::printf(spec, value);
    return;
  }
  std::fwrite(text, 1, static_cast<std::size_t>(length), stdout);
}

}  // namespace

void print_report(const char* format, ...) {
  assert(format != nullptr);
  std::va_list arguments;
  va_start(arguments, format);
  const char* c = format;
  while (*c != '\0') {
    if (*c != '%') {
      const char* const next = std::strchr(c, '%');
      const std::size_t length = next != nullptr ? static_cast<std::size_t>(next - c) : std::strlen(c);
      std::fwrite(c, 1, length, stdout);
      c += length;
      continue;
    }
    // One conversion: flags, width and precision as digits, a length, the letter.
    const char* const start = c++;
    while (*c != '\0' && std::strchr("-+ #0", *c) != nullptr) ++c;
    while (*c >= '0' && *c <= '9') ++c;
    if (*c == '.') {
      ++c;
      while (*c >= '0' && *c <= '9') ++c;
    }
    const char* const length_start = c;
    while (*c != '\0' && std::strchr("hlLzjt", *c) != nullptr) ++c;
    assert(*c != '\0' && *c != '*');
    const char letter = *c++;
    char spec[32];
    const std::size_t spec_length = static_cast<std::size_t>(c - start);
    assert(spec_length < sizeof spec);
    std::memcpy(spec, start, spec_length);
    spec[spec_length] = '\0';
    const bool size_t_length = *length_start == 'z';
    const bool long_length = *length_start == 'l';
    switch (letter) {
      case '%':
        std::fputc('%', stdout);
        break;
      case 'd':
      case 'i':
        if (size_t_length) put_conversion(spec, va_arg(arguments, std::ptrdiff_t));
        else if (long_length) put_conversion(spec, va_arg(arguments, long));
        else put_conversion(spec, va_arg(arguments, int));
        break;
      case 'u':
      case 'x':
      case 'X':
        if (size_t_length) put_conversion(spec, va_arg(arguments, std::size_t));
        else if (long_length) put_conversion(spec, va_arg(arguments, unsigned long));
        else put_conversion(spec, va_arg(arguments, unsigned int));
        break;
      case 's':
        put_conversion(spec, va_arg(arguments, const char*));
        break;
      case 'c':
        put_conversion(spec, va_arg(arguments, int));
        break;
      default: {
        assert(std::strchr("eEfFgGaA", letter) != nullptr);
        const double value = va_arg(arguments, double);
        if (std::isnan(value) && std::signbit(value)) {
          std::fputc('-', stdout);
          put_conversion(spec, std::fabs(value));
        } else {
          put_conversion(spec, value);
        }
      }
    }
  }
  va_end(arguments);
}
