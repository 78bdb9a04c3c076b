// SPDX-License-Identifier: MIT
// A stand-in Tavrix.xll for the plug-in's tests: the same exported operations,
// plus a few probes. Every operation counts its calls, remembers its name and
// arguments, writes a chosen errno, and answers with its first argument (real
// operations), a chosen integer (Revision, Bitness) or a fixed string. That
// shows what the plug-in passes and how it treats errno and negative integers,
// which the real library cannot show. The operations themselves, one per entry
// of the table, are written by make_stand_in.py; this file holds the probes.
#include "stand_in_tavrix.h"

#include <cassert>
#include <cerrno>

#if defined(_WIN32)
#  define STAND_IN_PROBE extern "C" __declspec(dllexport)
#else
#  define STAND_IN_PROBE extern "C" __attribute__((visibility("default")))
#endif

namespace {

long calls = 0;
const char* last_operation = "";
double last_arguments[stand_in_arguments_max] = {};
int last_count = 0;
bool writes_errno = false;
int errno_written = 0;
int integer_answer = -7;

}  // namespace

void stand_in_record(const char* operation, int count, const double* arguments) {
  assert(count >= 0 && count <= stand_in_arguments_max);
  ++calls;
  last_operation = operation;
  last_count = count;
  for (int i = 0; i < stand_in_arguments_max; ++i) last_arguments[i] = i < count ? arguments[i] : 0;
  if (writes_errno) errno = errno_written;
}

double stand_in_real_answer(int count, const double* arguments) { return count > 0 ? arguments[0] : 0.125; }

int stand_in_integer_answer() { return integer_answer; }

// Probes for the tests.
STAND_IN_PROBE long stand_in_calls(void) { return calls; }
STAND_IN_PROBE const char* stand_in_last_operation(void) { return last_operation; }
STAND_IN_PROBE int stand_in_last_count(void) { return last_count; }
// Precondition: 0 <= i < stand_in_arguments_max.
STAND_IN_PROBE double stand_in_last_argument(int i) {
  assert(i >= 0 && i < stand_in_arguments_max);
  return last_arguments[i];
}
// Every later operation sets errno to `value`; a negative value: errno is left alone.
STAND_IN_PROBE void stand_in_write_errno(int value) {
  writes_errno = value >= 0;
  errno_written = value;
}
STAND_IN_PROBE void stand_in_answer_integer(int value) { integer_answer = value; }
