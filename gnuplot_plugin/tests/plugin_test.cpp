// SPDX-License-Identifier: MIT
// In-process tests of tavrix_in_gnuplot: load the built plug-in with dlopen
// (LoadLibrary on Windows), call its exports with crafted value records, and
// compare each result with a direct call into the library the plug-in is bound to.
//
//   tavrix_in_gnuplot_test <plug-in>               against the real Tavrix.xll
//   tavrix_in_gnuplot_test <plug-in> --stand-in    with LD_LIBRARY_PATH naming the
//                                                  stand-in's folder (on Windows:
//                                                  a copy of this program beside
//                                                  the stand-in, where the loader
//                                                  looks first)
//
// With the stand-in, the library also reports how often it was called and with
// which arguments, writes a chosen errno, and answers negative integers.
#include "float_mode.h"
#include "library_loader.h"
#include "tavrix.h"
#include "tavrix_operations.h"
#include "value_record.h"

#include <gtest/gtest.h>

#include <xmmintrin.h>

#include <cerrno>
#include <cfenv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <type_traits>
#include <vector>

namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();
constexpr unsigned int flush_bits = test_support::flush_to_zero_bits;  // MXCSR FTZ and DAZ

void* plugin = nullptr;
unsigned int mxcsr_before_load = 0;
unsigned int mxcsr_after_load = 0;
bool with_stand_in = false;

// The stand-in library's probes, found in the process once it is loaded.
struct stand_in_probes {
  long (*calls)(void);
  const char* (*last_operation)(void);
  int (*last_count)(void);
  double (*last_argument)(int);
  void (*write_errno)(int);
  void (*answer_integer)(int);
};
stand_in_probes probes{};

// ---- Loading: the one place where Linux and Windows differ is the tests'
// support library (tavrix/tests/support/library_loader.h).
template <typename Function>
Function find_symbol(void* handle, const char* name) {
  return test_support::find_function<Function>(handle, name);
}

double from_bits(std::uint64_t bits) {
  double value;
  std::memcpy(&value, &bits, sizeof(value));
  return value;
}

std::uint64_t to_bits(double value) {
  std::uint64_t bits;
  std::memcpy(&bits, &value, sizeof(bits));
  return bits;
}

// ---- Crafted argument records. The unread word and, for non-complex records,
// the imaginary part hold garbage: the plug-in must not look at them.
constexpr std::int32_t garbage_word = 0x5a5a5a5a;
constexpr double garbage_double = -0x1.5a5a5ap+1000;

value_record integer(std::int64_t value) {
  value_record r;
  r.type = integer_type;
  r.unused = garbage_word;
  r.payload.integer = value;
  r.imaginary = garbage_double;
  return r;
}

value_record complex(double real, double imaginary = 0.0) {
  value_record r;
  r.type = complex_type;
  r.unused = garbage_word;
  r.payload.real = real;
  r.imaginary = imaginary;
  return r;
}

value_record string(const char* text) {
  value_record r;
  r.type = string_type;
  r.unused = garbage_word;
  r.payload.string = text;
  r.imaginary = garbage_double;
  return r;
}

// A record of another type code, with the payload of the complex number 1.
value_record other_type(std::int32_t type) {
  value_record r = complex(1.0);
  r.type = type;
  return r;
}

std::vector<value_record> complex_ones(int count) {
  return std::vector<value_record>(static_cast<std::size_t>(count), complex(1.0));
}

// ---- Expected result records, as the host must receive them.
value_record expected_failure() {
  value_record r{};
  r.type = failure_type;
  return r;
}

value_record expected_complex(double value) {
  value_record r{};
  r.type = complex_type;
  r.payload.real = value;
  return r;
}

value_record expected_integer(int value) {
  value_record r{};
  r.type = integer_type;
  r.payload.integer = value;
  return r;
}

value_record expected_string(const char* text) {
  value_record r{};
  r.type = string_type;
  r.payload.string = text;
  return r;
}

std::string describe(const value_record& r) {
  unsigned char bytes[sizeof(value_record)];
  std::memcpy(bytes, &r, sizeof(bytes));
  char text[256];
  int n = 0;
  switch (r.type) {
    case integer_type:
      n = std::snprintf(text, sizeof(text), "{integer %lld}", static_cast<long long>(r.payload.integer));
      break;
    case complex_type:
      n = std::snprintf(text, sizeof(text), "{complex %a, %a}", r.payload.real, r.imaginary);
      break;
    case string_type:
      n = std::snprintf(text, sizeof(text), "{string %p}", static_cast<const void*>(r.payload.string));
      break;
    default:
      n = std::snprintf(text, sizeof(text), "{type %d}", static_cast<int>(r.type));
  }
  std::string out(text, static_cast<std::size_t>(n));
  out += " bytes";
  for (unsigned char b : bytes) {
    std::snprintf(text, sizeof(text), " %02x", b);
    out += text;
  }
  return out;
}

std::string describe(const std::vector<value_record>& arguments) {
  std::string out;
  for (const value_record& r : arguments) out += "\n    " + describe(r);
  return out.empty() ? " none" : out;
}

// Compares what the host reads: every byte, except the unread word of a
// complex result, which the plug-in need not write.
bool same_record(const value_record& got, const value_record& expected) {
  unsigned char a[sizeof(value_record)], b[sizeof(value_record)];
  std::memcpy(a, &got, sizeof(a));
  std::memcpy(b, &expected, sizeof(b));
  if (expected.type == complex_type) std::memset(b + 4, 0, 4), std::memset(a + 4, 0, 4);
  return std::memcmp(a, b, sizeof(a)) == 0;
}

// ---- The exports and the library operation behind each: the TAVRIX_GNUPLOT
// lines of the table of operations.
struct export_entry {
  const char* name;
  int arguments;          // the count it requires; 0: it reads none
  const char* operation;  // the library operation it calls
  value_record (*direct)(const double* a);  // that operation called directly, packed
  bool integer_result;
  std::vector<bool> integer_arguments;  // which arguments are integers (the others reals)
};

value_record expected_result(double value) { return expected_complex(value); }
value_record expected_result(int value) { return expected_integer(value); }
value_record expected_result(const char* value) { return expected_string(value); }

// The values the library must receive are written as doubles; an integer's is exact.
int exact_integer(double value) { return static_cast<int>(value); }

template <typename Result, typename... Arguments>
value_record direct_call(Result (*operation)(Arguments...), const double* a) {
  return expected_result(tavrix_operations::call_on_reals(operation, a, exact_integer));
}

template <typename Result, typename... Arguments>
std::vector<bool> integer_arguments(Result (*)(Arguments...)) {
  return {std::is_same<Arguments, int>::value...};
}

const std::vector<export_entry> exports = {
#define TAVRIX_GNUPLOT(name, gnuplot_name)                                                          \
  {#gnuplot_name,                                                                                   \
   tavrix_operations::signature<decltype(&name)>::argument_count,                                   \
   #name,                                                                                           \
   [](const double* a) { return direct_call(name, a); },                                            \
   tavrix_operations::signature<decltype(&name)>::result == tavrix_operations::value_kind::integer, \
   integer_arguments(name)},
#include "tavrix_operations.def"
};

const export_entry& find_export(const std::string& name) {
  for (const export_entry& e : exports)
    if (name == e.name) return e;
  ADD_FAILURE() << "no export entry " << name;
  return exports[0];
}

value_function plugin_function(const char* name) {
  value_function f = find_symbol<value_function>(plugin, name);
  EXPECT_NE(f, nullptr) << name << " is not exported";
  return f;
}

// ---- One table of calls.
struct call_case {
  const char* name;
  const char* function;
  int count;                           // the count the host passes
  std::vector<value_record> arguments;  // empty: the host passes a null pointer
  bool refused;                        // the failure record, the library not called
  std::vector<double> library;         // what the library must receive
  bool stand_in_only = false;          // the real library would take too long
};

constexpr std::int64_t two_to_31 = std::int64_t{1} << 31;
constexpr std::int64_t two_to_32_plus_5 = (std::int64_t{1} << 32) + 5;
constexpr double count_for_out_of_range = -2147483648.0;
const double nan_with_payload = from_bits(0x7ff8000000000123u);
const double negative_nan = from_bits(0xfff8000000000456u);

std::vector<call_case> call_cases() {
  std::vector<call_case> cases = {
      // Argument count and type codes.
      {"black_four_arguments", "black", 4, complex_ones(4), true, {}},
      {"black_six_arguments", "black", 6, complex_ones(6), true, {}},
      {"black_no_arguments", "black", 0, {}, true, {}},
      {"black_negative_count", "black", -1, {}, true, {}},
      {"black_string_first", "black", 5, {string("1"), complex(1), complex(1), complex(1), complex(1)}, true, {}},
      {"black_string_last", "black", 5, {complex(1), complex(1), complex(1), complex(1), string("1")}, true, {}},
      {"black_type_zero", "black", 5, {complex(1), other_type(0), complex(1), complex(1), complex(1)}, true, {}},
      {"black_array", "black", 5, {complex(1), complex(1), other_type(5), complex(1), complex(1)}, true, {}},
      {"black_failure_record", "black", 5, {complex(1), complex(1), complex(1), other_type(12), complex(1)}, true, {}},
      {"impliedblackvolatility_four_arguments", "impliedblackvolatility", 4, complex_ones(4), true, {}},
      {"impliedblackvolatility_string", "impliedblackvolatility", 5,
       {complex(1), complex(1), string("x"), complex(1), complex(1)}, true, {}},
      {"impliedvolatilityattainableaccuracy_two_arguments", "impliedvolatilityattainableaccuracy", 2,
       complex_ones(2), true, {}},
      {"impliedvolatilityattainableaccuracy_string", "impliedvolatilityattainableaccuracy", 3,
       {complex(1), string(""), complex(1)}, true, {}},
      {"normalisedblack_four_arguments", "normalisedblack", 4, complex_ones(4), true, {}},
      {"normalisedblack_negative_type", "normalisedblack", 3, {other_type(-1), complex(1), complex(1)}, true, {}},
      {"tavrix_two_arguments", "tavrix", 2, complex_ones(2), true, {}},
      {"tavrix_string_count", "tavrix", 3, {complex(0.1), complex(-0.25), string("3")}, true, {}},

      // Integers and complex numbers: the whole integer, the real part.
      {"black_integers", "black", 5, {integer(1), integer(1), integer(1), integer(1), integer(1)}, false,
       {1, 1, 1, 1, 1}},
      {"black_complex", "black", 5, {complex(100), complex(90), complex(0.25), complex(1.5), complex(1)}, false,
       {100, 90, 0.25, 1.5, 1}},
      {"black_imaginary_parts_ignored", "black", 5,
       {complex(100, 5), complex(90, -3), complex(0.25, 1e300), complex(1.5, nan), complex(1, inf)}, false,
       {100, 90, 0.25, 1.5, 1}},
      {"black_large_integers_put", "black", 5,
       {integer(two_to_32_plus_5), integer(two_to_31), complex(0.3), integer(1), integer(-1)}, false,
       {4294967301.0, 2147483648.0, 0.3, 1, -1}},
      {"impliedblackvolatility_mixed", "impliedblackvolatility", 5,
       {complex(12.5), integer(100), integer(95), complex(0.75), integer(1)}, false, {12.5, 100, 95, 0.75, 1}},
      {"impliedblackvolatility_put_minus_one", "impliedblackvolatility", 5,
       {complex(3), integer(100), integer(95), integer(2), integer(-1)}, false, {3, 100, 95, 2, -1}},
      {"impliedvolatilityattainableaccuracy_mixed", "impliedvolatilityattainableaccuracy", 3,
       {complex(-0.5), complex(0.8, -2), integer(1)}, false, {-0.5, 0.8, 1}},
      {"normalisedblack_integer_2p32_plus_5", "normalisedblack", 3,
       {integer(0), integer(two_to_32_plus_5), integer(1)}, false, {0, 4294967301.0, 1}},
      {"normalisedblack_integer_2p31", "normalisedblack", 3, {integer(-1), integer(two_to_31), integer(-1)}, false,
       {-1, 2147483648.0, -1}},
      {"normalisedblack_integer_most_negative", "normalisedblack", 3,
       {integer(std::numeric_limits<std::int64_t>::min()), complex(1), integer(1)}, false, {-0x1p63, 1, 1}},

      // tavrix: the third argument truncated toward zero to a 32-bit count.
      {"tavrix_count_2_9", "tavrix", 3, {complex(0.1), complex(-0.25), complex(2.9)}, false, {0.1, -0.25, 2}},
      {"tavrix_count_minus_2_9", "tavrix", 3, {complex(0.1), complex(-0.25), complex(-2.9)}, false,
       {0.1, -0.25, -2}},
      {"tavrix_count_2_9_imaginary", "tavrix", 3, {complex(0.1), complex(-0.25), complex(2.9, 7)}, false,
       {0.1, -0.25, 2}},
      {"tavrix_count_integer", "tavrix", 3, {complex(0.1), integer(0), integer(3)}, false, {0.1, 0, 3}},
      {"tavrix_count_integer_minus_one", "tavrix", 3, {complex(0.1), complex(-0.25), integer(-1)}, false,
       {0.1, -0.25, -1}},
      {"tavrix_count_3e9", "tavrix", 3, {complex(0.1), complex(-0.25), complex(3e9)}, false,
       {0.1, -0.25, count_for_out_of_range}},
      {"tavrix_count_minus_3e9", "tavrix", 3, {complex(0.1), complex(-0.25), complex(-3e9)}, false,
       {0.1, -0.25, count_for_out_of_range}},
      {"tavrix_count_nan", "tavrix", 3, {complex(0.1), complex(-0.25), complex(nan)}, false,
       {0.1, -0.25, count_for_out_of_range}},
      {"tavrix_count_infinity", "tavrix", 3, {complex(0.1), complex(-0.25), complex(inf)}, false,
       {0.1, -0.25, count_for_out_of_range}},
      {"tavrix_count_minus_infinity", "tavrix", 3, {complex(0.1), complex(-0.25), complex(-inf)}, false,
       {0.1, -0.25, count_for_out_of_range}},
      {"tavrix_count_2p31", "tavrix", 3, {complex(0.1), complex(-0.25), complex(2147483648.0)}, false,
       {0.1, -0.25, count_for_out_of_range}},
      {"tavrix_count_integer_2p32_plus_5", "tavrix", 3, {complex(0.1), complex(-0.25), integer(two_to_32_plus_5)},
       false, {0.1, -0.25, count_for_out_of_range}},
      {"tavrix_count_below_minus_2p31", "tavrix", 3, {complex(0.1), complex(-0.25), complex(-2147483649.0)}, false,
       {0.1, -0.25, count_for_out_of_range}},
      {"tavrix_count_minus_2p31_truncated", "tavrix", 3, {complex(0.1), complex(-0.25), complex(-2147483648.75)},
       false, {0.1, -0.25, -2147483648.0}},
      {"tavrix_count_largest", "tavrix", 3, {complex(0.1), complex(-0.25), complex(2147483647.75)}, false,
       {0.1, -0.25, 2147483647.0}, true},

      // NaN, infinities and negative numbers go to the library and back unchanged.
      {"black_nan_forward", "black", 5, {complex(nan), complex(90), complex(0.25), complex(1), complex(1)}, false,
       {nan, 90, 0.25, 1, 1}},
      {"black_nan_payloads", "black", 5,
       {complex(nan_with_payload), complex(negative_nan), complex(0.25), complex(1), complex(1)}, false,
       {nan_with_payload, negative_nan, 0.25, 1, 1}},
      {"black_infinite_volatility", "black", 5, {complex(100), complex(90), complex(inf), complex(1), complex(1)},
       false, {100, 90, inf, 1, 1}},
      {"black_negative_values", "black", 5,
       {complex(-100), complex(90), complex(-0.25), complex(-1), complex(-1)}, false, {-100, 90, -0.25, -1, -1}},
      {"impliedblackvolatility_minus_infinity", "impliedblackvolatility", 5,
       {complex(-inf), complex(100), complex(90), complex(1), complex(1)}, false, {-inf, 100, 90, 1, 1}},
      {"impliedblackvolatility_above_maximum", "impliedblackvolatility", 5,
       {complex(inf), complex(100), complex(90), complex(1), complex(1)}, false, {inf, 100, 90, 1, 1}},
      {"normalisedblack_infinities", "normalisedblack", 3, {complex(inf), complex(-inf), complex(nan)}, false,
       {inf, -inf, nan}},
      {"tavrix_nan_beta", "tavrix", 3, {complex(nan), complex(inf), complex(2)}, false, {nan, inf, 2}},
  };
  for (const export_entry& e : exports) {
    const std::string name = e.name;
    if (e.arguments == 0) {
      // The functions without arguments never look at the count or the records.
      cases.push_back({e.name, e.name, 17, {}, false, {}});
      cases.push_back({e.name, e.name, 1, {string("ignored")}, false, {}});
      continue;
    }
    // Every function with arguments: plain values (0.75 for a real, the integer 3
    // for an integer) reach the library; a count one off, or a string anywhere, does not.
    std::vector<value_record> plain;
    std::vector<double> received;
    for (const bool integer_argument : e.integer_arguments) {
      plain.push_back(integer_argument ? integer(3) : complex(0.75));
      received.push_back(integer_argument ? 3 : 0.75);
    }
    cases.push_back({e.name, e.name, e.arguments, plain, false, received});
    std::vector<value_record> one_more = plain;
    one_more.push_back(complex(1));
    cases.push_back({e.name, e.name, e.arguments + 1, one_more, true, {}});
    cases.push_back({e.name, e.name, e.arguments - 1, plain, true, {}});
    for (std::size_t i = 0; i < plain.size(); ++i) {
      std::vector<value_record> with_string = plain;
      with_string[i] = string("0.75");
      cases.push_back({e.name, e.name, e.arguments, with_string, true, {}});
    }
  }
  return cases;
}

void PrintTo(const call_case& c, std::ostream* out) { *out << c.name; }

std::string case_name(const testing::TestParamInfo<call_case>& info) {
  return std::string(info.param.name) + "_" + std::to_string(info.index);
}

class PluginCall : public testing::TestWithParam<call_case> {};

TEST_P(PluginCall, AgreesWithTheLibrary) {
  const call_case& c = GetParam();
  if (c.stand_in_only && !with_stand_in) GTEST_SKIP() << "passes a count too large for the real library";
  const export_entry& e = find_export(c.function);
  const value_function f = plugin_function(c.function);
  ASSERT_NE(f, nullptr);
  const value_record* arguments = c.arguments.empty() ? nullptr : c.arguments.data();

  // A refused call leaves errno alone; a call into the library clears EDOM.
  const int errno_before = c.refused ? ERANGE : EDOM;
  if (with_stand_in) probes.write_errno(-1);
  const long calls_before = with_stand_in ? probes.calls() : 0;
  errno = errno_before;
  std::feclearexcept(FE_ALL_EXCEPT);
  const value_record got = f(c.count, arguments, nullptr);
  const int raised = std::fetestexcept(FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW);
  const int errno_after = errno;
  // What the library received, read before the direct call below overwrites it.
  const long calls = with_stand_in ? probes.calls() - calls_before : 0;
  const std::string operation = with_stand_in ? probes.last_operation() : "";
  const int received_count = with_stand_in ? probes.last_count() : 0;
  std::vector<double> received(c.library.size());
  for (std::size_t i = 0; with_stand_in && i < received.size(); ++i)
    received[i] = probes.last_argument(static_cast<int>(i));

  const value_record expected = c.refused ? expected_failure() : e.direct(c.library.data());
  EXPECT_TRUE(same_record(got, expected)) << c.function << "(count " << c.count << ", arguments"
                                          << describe(c.arguments) << ")\n  got      " << describe(got)
                                          << "\n  expected " << describe(expected);
  EXPECT_EQ(errno_after, c.refused ? errno_before : 0) << "errno before the call " << errno_before;
  // A finite result (with flush-to-zero on, as after loading) comes without invalid,
  // divide-by-zero or overflow, also where the count is NaN or out of range.
  const bool finite = got.type != complex_type || std::isfinite(got.payload.real);
  EXPECT_TRUE(!finite || raised == 0) << c.function << "(count " << c.count << ", arguments" << describe(c.arguments)
                                      << ") = " << describe(got) << " raised exception flags " << raised;
  if (!with_stand_in) return;

  EXPECT_EQ(calls, c.refused ? 0 : 1) << "library calls";
  if (c.refused || calls != 1) return;
  EXPECT_EQ(operation, e.operation);
  ASSERT_EQ(static_cast<std::size_t>(received_count), c.library.size());
  for (std::size_t i = 0; i < c.library.size(); ++i)
    EXPECT_EQ(to_bits(received[i]), to_bits(c.library[i]))
        << "argument " << i << ": received " << std::hexfloat << received[i] << ", expected " << c.library[i];
}

INSTANTIATE_TEST_SUITE_P(Table, PluginCall, testing::ValuesIn(call_cases()), case_name);

TEST(PluginLoad, SwitchesOnFlushToZeroAndDenormalsAreZero) {
  EXPECT_EQ(mxcsr_before_load & flush_bits, 0u) << std::hex << "MXCSR before loading " << mxcsr_before_load;
  EXPECT_EQ(mxcsr_after_load & flush_bits, flush_bits) << std::hex << "MXCSR after loading " << mxcsr_after_load;
  EXPECT_EQ(mxcsr_after_load & ~flush_bits, mxcsr_before_load & ~flush_bits)
      << std::hex << "other MXCSR bits changed: " << mxcsr_before_load << " -> " << mxcsr_after_load;
  // The arithmetic of this thread now reads subnormals as zero and flushes them.
  volatile double subnormal = 0x1p-1070, scale = 0x1p60, small = 0x1p-1000, factor = 0x1p-30;
  EXPECT_EQ(subnormal * scale, 0.0) << std::hexfloat << subnormal << " * " << scale;
  EXPECT_EQ(small * factor, 0.0) << std::hexfloat << small << " * " << factor;
}

TEST(PluginLoad, VersionUnderBothNames) {
  for (const char* name : {"gnuplot_version", "_Z15gnuplot_versionv"}) {
    const auto version = find_symbol<double (*)(void)>(plugin, name);
    ASSERT_NE(version, nullptr) << name << " is not exported";
    EXPECT_EQ(version(), 6.1) << name;
  }
}

// ---- With the stand-in only: the errno rule for every value function, and
// integer results sign-extended.
struct errno_case {
  const char* name;
  int before;   // errno before the call
  int written;  // errno the library writes; negative: the library leaves it
  int after;
};

const errno_case errno_cases[] = {
    {"library_writes_EDOM", 0, EDOM, 0},
    {"library_writes_ERANGE", EINVAL, ERANGE, 0},
    {"library_writes_EINVAL", 0, EINVAL, EINVAL},
    {"library_writes_EILSEQ", ERANGE, EILSEQ, EILSEQ},
    {"EDOM_before_is_cleared", EDOM, -1, 0},
    {"ERANGE_before_is_cleared", ERANGE, -1, 0},
    {"EINVAL_before_is_kept", EINVAL, -1, EINVAL},
    {"zero_stays_zero", 0, -1, 0},
};

void PrintTo(const errno_case& c, std::ostream* out) { *out << c.name; }

class Errno : public testing::TestWithParam<errno_case> {};

TEST_P(Errno, EveryValueFunction) {
  ASSERT_TRUE(with_stand_in);
  const errno_case& c = GetParam();
  for (const export_entry& e : exports) {
    const std::vector<value_record> arguments = complex_ones(e.arguments);
    const value_function f = plugin_function(e.name);
    ASSERT_NE(f, nullptr);
    const long calls_before = probes.calls();
    probes.write_errno(c.written);
    errno = c.before;
    const value_record got = f(e.arguments, arguments.empty() ? nullptr : arguments.data(), nullptr);
    const int errno_after = errno;
    probes.write_errno(-1);
    EXPECT_EQ(probes.calls() - calls_before, 1) << e.name;
    EXPECT_NE(got.type, failure_type) << e.name;
    EXPECT_EQ(errno_after, c.after) << e.name << ": errno before " << c.before << ", written " << c.written;
  }
}

INSTANTIATE_TEST_SUITE_P(StandIn, Errno, testing::ValuesIn(errno_cases),
                         [](const testing::TestParamInfo<errno_case>& row) { return std::string(row.param.name); });

class IntegerResult : public testing::TestWithParam<int> {};

TEST_P(IntegerResult, SignExtended) {
  ASSERT_TRUE(with_stand_in);
  const int answer = GetParam();
  probes.answer_integer(answer);
  for (const export_entry& e : exports) {
    if (!e.integer_result || e.arguments != 0) continue;
    const char* const name = e.name;
    const value_function f = plugin_function(name);
    ASSERT_NE(f, nullptr);
    const value_record got = f(0, nullptr, nullptr);
    value_record expected{};
    expected.type = integer_type;
    expected.payload.integer = static_cast<std::int64_t>(answer);
    EXPECT_TRUE(same_record(got, expected)) << name << " with the library answering " << answer << "\n  got      "
                                            << describe(got) << "\n  expected " << describe(expected);
  }
  probes.answer_integer(-7);
}

INSTANTIATE_TEST_SUITE_P(StandIn, IntegerResult,
                         testing::Values(-7, -1, std::numeric_limits<int>::min(), std::numeric_limits<int>::max(), 0,
                                         64));

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  if (argc < 2 || argc > 3 || (argc == 3 && std::strcmp(argv[2], "--stand-in") != 0)) {
    std::fprintf(stderr, "usage: %s <plug-in> [--stand-in]\n", argv[0]);
    return 2;
  }
  with_stand_in = argc == 3;

  // Switch both modes off, so that loading the plug-in is what switches them on.
  test_support::set_float_mode(test_support::float_mode::ieee);
  mxcsr_before_load = _mm_getcsr();
  plugin = test_support::load_library(argv[1]);
  mxcsr_after_load = _mm_getcsr();
  if (plugin == nullptr) {
    std::fprintf(stderr, "cannot load %s: %s\n", argv[1], test_support::load_error().c_str());
    return 1;
  }

  // The library the plug-in was bound to: the probes are found there.
  void* const library = test_support::loaded_library("Tavrix.xll");
  probes.calls = find_symbol<long (*)(void)>(library, "stand_in_calls");
  probes.last_operation = find_symbol<const char* (*)(void)>(library, "stand_in_last_operation");
  probes.last_count = find_symbol<int (*)(void)>(library, "stand_in_last_count");
  probes.last_argument = find_symbol<double (*)(int)>(library, "stand_in_last_argument");
  probes.write_errno = find_symbol<void (*)(int)>(library, "stand_in_write_errno");
  probes.answer_integer = find_symbol<void (*)(int)>(library, "stand_in_answer_integer");
  const bool found = probes.calls && probes.last_operation && probes.last_count && probes.last_argument &&
                     probes.write_errno && probes.answer_integer;
  if (found != with_stand_in) {
    std::fprintf(stderr, with_stand_in ? "Tavrix.xll is not the stand-in: check LD_LIBRARY_PATH\n"
                                       : "Tavrix.xll is the stand-in, not the real library\n");
    return 1;
  }
  return RUN_ALL_TESTS();
}
