// SPDX-License-Identifier: MIT
// A stand-in for Tavrix.xll that the timing tests put ahead of the real library
// on the loader's search path. It prices with a toy model that is easy to invert,
// and replaces chosen results by the faults of a scenario read from the
// environment variable TAVRIX_STAND_IN_FAULTS (only this stand-in reads it):
//
//   phase:index=value[,phase:index=value...]
//
// phase  which calls of one log-moneyness, counted from 0 in call order:
//   search  ImpliedBlackVolatility calls of the search for the top of the grid
//   lower   ImpliedBlackVolatility calls that make the lower half of the grid
//   black   Black calls (the index is the grid point)
//   timed   ImpliedBlackVolatility calls after pricing (index 0 is the first
//           usable point)
//   factor  BlackAccuracyFactor calls
// index  a call number, or * for every call of that phase
// value  a number as strtod reads it (nan, inf, -inf too), or max / -max for
//        +-DBL_MAX
//
// The phases follow the benchmark's order of calls: NormalisedBlack starts a
// log-moneyness; the search lasts until a result that is not >= DBL_MAX, or 31
// tries; then come the lower half, the Black calls, the timed inversions and the
// accuracy factors. A call out of that order (an inversion or a Black call after
// an accuracy factor of the same log-moneyness) returns NaN, so it shows in the
// report.
//
// Toy model, for F, T > 0 and s = sigma*sqrt(T):
//   Black = F*s/(1+s) (F at s = inf, NaN for s < 0 or NaN), whatever K and q;
//   NormalisedBlack(x,s,q) = e^(x/2)*s/(1+s);
//   ImpliedBlackVolatility(p,F,K,T,q) = u/(1-u)/sqrt(T) with u = p/F, 0 at u = 0,
//     -DBL_MAX below, DBL_MAX at u >= 1, NaN for a NaN price;
//   BlackAccuracyFactor(x,s,q) = 1/(1+s).
// The identification strings and integers carry the position of their call
// among the identification calls (DLLDirectory#1 if it is called first).
//
// TAVRIX_STAND_IN_TIMED_SLEEP_MS=m makes every timed ImpliedBlackVolatility call
// sleep m milliseconds first, so that the elapsed time the benchmark reports has
// a known size (on Windows, where clock() counts wall-clock time).
#include "tavrix.h"

#include <cassert>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <chrono>
#include <thread>

namespace {

enum phase { search, lower, black, timed, factor, phase_count, out_of_order = phase_count };

const char* const phase_names[phase_count] = {"search", "lower", "black", "timed", "factor"};

struct fault {
  phase where;
  long index;  // -1: every call
  double value;
};

constexpr int fault_capacity = 64;
fault faults[fault_capacity];
int fault_count = -1;  // -1: the scenario is not read yet

phase current = search;
long call_number[phase_count];
int search_tries = 0;
int identification_calls = 0;

// Reads one "phase:index=value" item; a malformed item aborts the test run.
// Precondition: item is a NUL-terminated string.
fault parse_fault(const char* item) {
  assert(item != nullptr);
  const char* colon = std::strchr(item, ':');
  const char* equals = colon != nullptr ? std::strchr(colon, '=') : nullptr;
  if (colon == nullptr || equals == nullptr) {
    std::fprintf(stderr, "stand-in Tavrix.xll: malformed fault \"%s\"\n", item);
    std::abort();
  }
  fault result{search, -1, 0};
  int p = 0;
  while (p < phase_count && (std::strlen(phase_names[p]) != static_cast<std::size_t>(colon - item) ||
                             std::strncmp(phase_names[p], item, static_cast<std::size_t>(colon - item)) != 0))
    ++p;
  if (p == phase_count) {
    std::fprintf(stderr, "stand-in Tavrix.xll: unknown phase in \"%s\"\n", item);
    std::abort();
  }
  result.where = static_cast<phase>(p);
  result.index = colon[1] == '*' ? -1 : std::strtol(colon + 1, nullptr, 10);
  const char* value = equals + 1;
  result.value = std::strcmp(value, "max") == 0    ? DBL_MAX
                 : std::strcmp(value, "-max") == 0 ? -DBL_MAX
                                                   : std::strtod(value, nullptr);
  return result;
}

void read_scenario() {
  fault_count = 0;
  const char* scenario = std::getenv("TAVRIX_STAND_IN_FAULTS");
  if (scenario == nullptr) return;
  char item[128];
  while (*scenario != '\0') {
    const std::size_t length = std::strcspn(scenario, ",");
    if (length >= sizeof item || fault_count == fault_capacity) {
      std::fprintf(stderr, "stand-in Tavrix.xll: scenario too long\n");
      std::abort();
    }
    std::memcpy(item, scenario, length);
    item[length] = '\0';
    if (length > 0) faults[fault_count++] = parse_fault(item);
    scenario += length;
    if (*scenario == ',') ++scenario;
  }
}

// The result of the next call of phase where: the toy result, or the fault the
// scenario puts at that call.
double next_result(phase where, double toy_result) {
  if (fault_count < 0) read_scenario();
  if (where == out_of_order) return NAN;
  const long number = call_number[where]++;
  double result = toy_result;
  for (int k = 0; k < fault_count; ++k)
    if (faults[k].where == where && (faults[k].index < 0 || faults[k].index == number)) result = faults[k].value;
  return result;
}

double toy_implied_volatility(double price, double F, double T) {
  const double u = price / F;
  if (std::isnan(u)) return NAN;
  if (u >= 1) return DBL_MAX;
  if (u < 0) return -DBL_MAX;
  if (u == 0) return 0;
  return u / (1 - u) / std::sqrt(T);
}

double toy_price_fraction(double s) {
  if (std::isnan(s) || s < 0) return NAN;
  if (std::isinf(s)) return 1;
  return s / (1 + s);
}

// Precondition: none. Sleeps as TAVRIX_STAND_IN_TIMED_SLEEP_MS says, if it is set.
void pause_in_timed_call() {
  static const long milliseconds = [] {
    const char* text = std::getenv("TAVRIX_STAND_IN_TIMED_SLEEP_MS");
    return text != nullptr ? std::strtol(text, nullptr, 10) : 0L;
  }();
  if (milliseconds > 0) std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

int identification_position() { return ++identification_calls; }

const char* identification_string(char (&buffer)[64], const char* name) {
  std::snprintf(buffer, sizeof buffer, "%s#%d", name, identification_position());
  return buffer;
}

}  // namespace

double NormalisedBlack(double x, double s, double) {
  current = search;
  for (long& number : call_number) number = 0;
  search_tries = 0;
  return std::exp(x / 2) * toy_price_fraction(s);
}

double ImpliedBlackVolatility(double price, double F, double, double T, double) {
  const double toy = toy_implied_volatility(price, F, T);
  if (current == search) {
    const double result = next_result(search, toy);
    if (!(result >= DBL_MAX) || ++search_tries == 31) current = lower;
    return result;
  }
  if (current == black) current = timed;
  if (current == timed) pause_in_timed_call();
  return next_result(current == factor ? out_of_order : current, toy);
}

double Black(double F, double, double sigma, double T, double) {
  if (current == factor) return next_result(out_of_order, 0);
  current = black;
  return next_result(black, F * toy_price_fraction(sigma * std::sqrt(T)));
}

double BlackAccuracyFactor(double, double s, double) {
  current = factor;
  return next_result(factor, 1 / (1 + s));
}

double ImpliedVolatilityAttainableAccuracy(double x, double s, double q) {
  return (1 + std::fabs(1 / BlackAccuracyFactor(x, s, q))) * DBL_EPSILON;
}
double tav_rix(double beta, double x, int) { return toy_implied_volatility(beta, std::exp(x / 2), 1); }
double DblEpsilon(void) { return DBL_EPSILON; }
double DblMin(void) { return DBL_MIN; }
double DblMax(void) { return DBL_MAX; }

int Revision(void) { return identification_position(); }
int Bitness(void) { return identification_position(); }
const char* DLLName(void) {
  static char buffer[64];
  return identification_string(buffer, "stand-in DLLName");
}
const char* DLLDirectory(void) {
  static char buffer[64];
  return identification_string(buffer, "DLLDirectory");
}
const char* BuildDate(void) {
  static char buffer[64];
  return identification_string(buffer, "BuildDate");
}
const char* CompilerVersion(void) {
  static char buffer[64];
  return identification_string(buffer, "CompilerVersion");
}
const char* CPUName(void) {
  static char buffer[64];
  return identification_string(buffer, "CPUName");
}
const char* BuildConfiguration(void) {
  static char buffer[64];
  return identification_string(buffer, "BuildConfiguration");
}
