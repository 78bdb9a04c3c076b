// SPDX-License-Identifier: MIT
// Trapped floating-point exceptions around calls into the library: invalid,
// divide-by-zero and overflow unmasked, so that the first operation raising one
// stops the test program at once, with the call that raised it printed in %a.
// On glibc the traps are set with feenableexcept, elsewhere (MinGW-w64, also
// under Wine) in the SSE control word MXCSR, where the library's arithmetic runs;
// the trap arrives as SIGFPE on Linux and as a structured exception on Windows.
// Should a platform not deliver it, the scope's end still reads the exception
// flags and reports the same way.
#ifndef TAVRIX_TESTS_SUPPORT_EXCEPTION_TRAPS_H
#define TAVRIX_TESTS_SUPPORT_EXCEPTION_TRAPS_H

#include <initializer_list>

namespace test_support {

// Names the library call about to be made (up to five reals and an optional
// integer, tav_rix's N), for the report of an exception it raises. Cheap: no
// formatting unless an exception is reported.
constexpr int no_integer_argument = -2147483647 - 1;
void name_call(const char* operation, std::initializer_list<double> arguments, int integer = no_integer_argument);

// Unmasks invalid, divide-by-zero and overflow, with the flags cleared first, and
// returns what stop_trapping needs to restore the masks; installs the handler that
// reports a trap on first use. An exception raised between the two ends the program
// with status 1 after printing the named call; stop_trapping reads the flags too.
unsigned start_trapping();
void stop_trapping(unsigned saved);

// The same for the life of a scope (when on).
struct exception_trap_scope {
  explicit exception_trap_scope(bool trap) : on(trap), saved(trap ? start_trapping() : 0) {}
  ~exception_trap_scope() {
    if (on) stop_trapping(saved);
  }
  exception_trap_scope(const exception_trap_scope&) = delete;
  exception_trap_scope& operator=(const exception_trap_scope&) = delete;
  bool on;
  unsigned saved;
};

}  // namespace test_support

#endif
