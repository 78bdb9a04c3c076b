// SPDX-License-Identifier: MIT
// Trapped floating-point exceptions around calls into the library; see exception_traps.h.
#include "exception_traps.h"

#include <cfenv>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#if defined(_WIN32)
#include <windows.h>
#include <xmmintrin.h>
#else
#include <signal.h>
#include <unistd.h>
#endif

namespace test_support {
namespace {

// Ends the program on an invalid, divide-by-zero or overflow between start_trapping and
// stop_trapping, and prints the call named last. name_call only stores that call in a record of
// its thread; the trap handler, or stop_trapping when it finds a flag set, hands over to
// report_and_exit, which formats the record. So a call is named before it is made, on the thread
// that makes it, and start_trapping's result goes back to stop_trapping on that same thread.
constexpr int trapped = FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW;

// The call named last, for the report.
struct named_call {
  const char* operation = nullptr;
  double arguments[5] = {};
  int count = 0;
  int integer = no_integer_argument;
};
// A trap is handled on the thread that raised it, so the handler finds that thread's own record
// here.
thread_local named_call current;

// Prints the named call after what happened, and ends the program.
[[noreturn]] void report_and_exit(const char* what) {
#if defined(_WIN32)
  // In the faulting context the traps are still unmasked: masked before any formatting.
  _mm_setcsr((_mm_getcsr() | (1u << 7) | (1u << 9) | (1u << 10)) & ~0x3fu);
#endif
  char text[512];
  int used = std::snprintf(text, sizeof text, "\nfloating-point exception %s in %s(", what,
                           current.operation ? current.operation : "(a call not named)");
  // snprintf returns the length it wanted to write, so used can pass 512; the check stops before
  // sizeof text - used would wrap to a huge size.
  for (int i = 0; i < current.count && used > 0 && used < static_cast<int>(sizeof text); ++i)
    used += std::snprintf(text + used, sizeof text - static_cast<std::size_t>(used), i ? ", %a" : "%a",
                          current.arguments[i]);
  if (current.integer != no_integer_argument && used > 0 && used < static_cast<int>(sizeof text))
    used += std::snprintf(text + used, sizeof text - static_cast<std::size_t>(used), ", %d", current.integer);
  if (used > 0 && used < static_cast<int>(sizeof text))
    std::snprintf(text + used, sizeof text - static_cast<std::size_t>(used), ")\n");
  std::fputs(text, stderr);
  std::fflush(stderr);
  // Returning from the handler would run the faulting instruction again; _Exit leaves at once,
  // without destructors or atexit functions.
  std::_Exit(1);
}

// With several flags set, only the first in this order is named: invalid with overflow gives
// "invalid".
const char* names_of(int flags) {
  if (flags & FE_INVALID) return "invalid";
  if (flags & FE_DIVBYZERO) return "divide-by-zero";
  if (flags & FE_OVERFLOW) return "overflow";
  return "(none of invalid, divide-by-zero, overflow)";
}

#if defined(_WIN32)
// MXCSR: exception masks in bits 7 (invalid), 9 (divide-by-zero) and 10 (overflow).
constexpr unsigned trap_masks = (1u << 7) | (1u << 9) | (1u << 10);

LONG CALLBACK on_exception(EXCEPTION_POINTERS* information) {
  switch (information->ExceptionRecord->ExceptionCode) {
    case STATUS_FLOAT_INVALID_OPERATION: report_and_exit("trapped (invalid)");
    case STATUS_FLOAT_DIVIDE_BY_ZERO: report_and_exit("trapped (divide-by-zero)");
    case STATUS_FLOAT_OVERFLOW: report_and_exit("trapped (overflow)");
    case STATUS_FLOAT_MULTIPLE_TRAPS:
    case STATUS_FLOAT_MULTIPLE_FAULTS: report_and_exit("trapped");
    // Exceptions of other kinds pass on to the handlers that come after this one.
    default: return EXCEPTION_CONTINUE_SEARCH;
  }
}

void install_handler() {
  static const bool installed = AddVectoredExceptionHandler(1, on_exception) != nullptr;
  (void)installed;
}
#else
void on_signal(int, siginfo_t* information, void*) {
  switch (information->si_code) {
    case FPE_FLTINV: report_and_exit("trapped (invalid)");
    case FPE_FLTDIV: report_and_exit("trapped (divide-by-zero)");
    case FPE_FLTOVF: report_and_exit("trapped (overflow)");
    default: report_and_exit("trapped (SIGFPE)");
  }
}

void install_handler() {
  static const bool installed = [] {
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_sigaction = on_signal;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    return sigaction(SIGFPE, &action, nullptr) == 0;
  }();
  (void)installed;
}
#endif

}  // namespace

void name_call(const char* operation, std::initializer_list<double> arguments, int integer) {
  // Only the pointer is kept, so the string must outlive its use in a report, as a literal does.
  current.operation = operation;
  current.count = 0;
  for (const double a : arguments)
    if (current.count < 5) current.arguments[current.count++] = a;
  current.integer = integer;
}

unsigned start_trapping() {
  install_handler();
  // The flags are sticky: one left from earlier work would be reported by stop_trapping as raised
  // in between.
  std::feclearexcept(FE_ALL_EXCEPT);
#if defined(_WIN32)
  const unsigned saved = _mm_getcsr();
  // A set mask bit means no trap, so unmasking clears bits: the default 0x1f80 becomes 0x1900.
  _mm_setcsr(saved & ~trap_masks);
#else
  const unsigned saved = static_cast<unsigned>(fegetexcept());
  feenableexcept(trapped);
#endif
  return saved;
}

void stop_trapping(unsigned saved) {
  // Masked again first, so that nothing after traps.
#if defined(_WIN32)
  _mm_setcsr((_mm_getcsr() & ~trap_masks) | (saved & trap_masks));
#else
  // Traps that were already on before start_trapping stay on, so an inner scope does not switch
  // off those of an outer one.
  fedisableexcept(trapped & ~static_cast<int>(saved));
#endif
  const int raised = std::fetestexcept(trapped);
  if (raised) {
    char what[96];
    std::snprintf(what, sizeof what, "raised without a trap (%s)", names_of(raised));
    report_and_exit(what);
  }
}

}  // namespace test_support
