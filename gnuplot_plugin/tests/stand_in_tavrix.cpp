// A stand-in Tavrix.xll for the plug-in's tests: the same exported operations,
// plus a few probes. Every operation counts its calls, remembers its name and
// arguments, writes a chosen errno, and answers with its first argument (real
// operations), a chosen integer (Revision, Bitness) or a fixed string. That
// shows what the plug-in passes and how it treats errno and negative integers,
// which the real library cannot show.
#include "tavrix.h"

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
double last_arguments[5] = {0, 0, 0, 0, 0};
int last_count = 0;
bool writes_errno = false;
int errno_written = 0;
int integer_answer = -7;

// Precondition: `count` <= 5.
void record(const char* operation, int count, double a0, double a1, double a2, double a3, double a4) {
  assert(count >= 0 && count <= 5);
  ++calls;
  last_operation = operation;
  last_count = count;
  last_arguments[0] = a0;
  last_arguments[1] = a1;
  last_arguments[2] = a2;
  last_arguments[3] = a3;
  last_arguments[4] = a4;
  if (writes_errno) errno = errno_written;
}

}  // namespace

// Probes for the tests.
STAND_IN_PROBE long stand_in_calls(void) { return calls; }
STAND_IN_PROBE const char* stand_in_last_operation(void) { return last_operation; }
STAND_IN_PROBE int stand_in_last_count(void) { return last_count; }
// Precondition: 0 <= i < 5.
STAND_IN_PROBE double stand_in_last_argument(int i) {
  assert(i >= 0 && i < 5);
  return last_arguments[i];
}
// Every later operation sets errno to `value`; a negative value: errno is left alone.
STAND_IN_PROBE void stand_in_write_errno(int value) {
  writes_errno = value >= 0;
  errno_written = value;
}
STAND_IN_PROBE void stand_in_answer_integer(int value) { integer_answer = value; }

// The library's operations.
double Black(double F, double K, double sigma, double T, double q) {
  record("Black", 5, F, K, sigma, T, q);
  return F;
}
double ImpliedBlackVolatility(double price, double F, double K, double T, double q) {
  record("ImpliedBlackVolatility", 5, price, F, K, T, q);
  return price;
}
double NormalisedBlack(double x, double s, double q) {
  record("NormalisedBlack", 3, x, s, q, 0, 0);
  return x;
}
double BlackAccuracyFactor(double x, double s, double q) {
  record("BlackAccuracyFactor", 3, x, s, q, 0, 0);
  return x;
}
double ImpliedVolatilityAttainableAccuracy(double x, double s, double q) {
  record("ImpliedVolatilityAttainableAccuracy", 3, x, s, q, 0, 0);
  return x;
}
double tav_rix(double beta, double x, int N) {
  record("tav_rix", 3, beta, x, N, 0, 0);
  return beta;
}
double DblEpsilon(void) {
  record("DblEpsilon", 0, 0, 0, 0, 0, 0);
  return 0x1p-52;
}
double DblMin(void) {
  record("DblMin", 0, 0, 0, 0, 0, 0);
  return 0x1p-1022;
}
double DblMax(void) {
  record("DblMax", 0, 0, 0, 0, 0, 0);
  return 0x1.fffffffffffffp+1023;
}
int Revision(void) {
  record("Revision", 0, 0, 0, 0, 0, 0);
  return integer_answer;
}
int Bitness(void) {
  record("Bitness", 0, 0, 0, 0, 0, 0);
  return integer_answer;
}
const char* DLLName(void) {
  record("DLLName", 0, 0, 0, 0, 0, 0);
  return "stand-in Tavrix.xll";
}
const char* DLLDirectory(void) {
  record("DLLDirectory", 0, 0, 0, 0, 0, 0);
  return "stand-in directory";
}
const char* BuildDate(void) {
  record("BuildDate", 0, 0, 0, 0, 0, 0);
  return "stand-in date";
}
const char* CompilerVersion(void) {
  record("CompilerVersion", 0, 0, 0, 0, 0, 0);
  return "stand-in compiler";
}
const char* CPUName(void) {
  record("CPUName", 0, 0, 0, 0, 0, 0);
  return "stand-in CPU";
}
const char* BuildConfiguration(void) {
  record("BuildConfiguration", 0, 0, 0, 0, 0, 0);
  return "stand-in configuration";
}
