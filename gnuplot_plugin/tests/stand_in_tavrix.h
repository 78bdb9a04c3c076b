// SPDX-License-Identifier: MIT
// The stand-in Tavrix.xll's own parts, for its operations (written by
// make_stand_in.py from the table of operations, one per entry).
#ifndef TAVRIX_GNUPLOT_PLUGIN_TESTS_STAND_IN_TAVRIX_H
#define TAVRIX_GNUPLOT_PLUGIN_TESTS_STAND_IN_TAVRIX_H

// The most arguments an operation of the stand-in takes.
constexpr int stand_in_arguments_max = 8;

// Precondition: 0 <= count <= stand_in_arguments_max; arguments holds count
// values (null for none). Counts the call, remembers the operation and its
// arguments, and writes the chosen errno.
void stand_in_record(const char* operation, int count, const double* arguments);
// The answer of an operation with a real result: its first argument, or 0.125
// when it takes none.
double stand_in_real_answer(int count, const double* arguments);
// The answer of an operation with an integer result: the chosen integer.
int stand_in_integer_answer();

#endif
