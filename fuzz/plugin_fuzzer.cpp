// SPDX-License-Identifier: MIT
// Fuzz target: the plug-in's exports (gnuplot_plugin/tavrix_in_gnuplot.cpp,
// linked in) on arbitrary argument records, argument counts and type codes, as
// gnuplot would call them. The value functions are those of the TAVRIX_GNUPLOT
// lines of the table of operations (pricing/tavrix_operations.def), numbered in
// the order of those lines.
//
// Input:
//   byte 0       which value function (its number, modulo their count)
//   byte 1       bit 0: the argument count is bytes 2-5 (any 32-bit integer);
//                otherwise it is the number of records that follow
//                bits 1-2: errno before the call: 0, EDOM, ERANGE or EINVAL
//   bytes 6...   up to 8 records of 25 bytes: a selector byte, then the record's 24
//                bytes; the selector makes most type codes 1 (integer) or 2 (complex)
//                and leaves the rest as they come (strings with wild pointers, 12, any)
// The argument array is allocated to the exact size the count promises (up to 8
// records; missing ones are zero), or to the records given for a count beyond
// that, so that AddressSanitizer sees any read past what the caller passed.
//
// Each call must give the record that the plug-in's rules make of a direct call
// into the library, byte for byte (the unread word of a complex result aside):
//   - a function with arguments: the failure record (type 12, the 20 bytes after
//     the type code zero, errno untouched) unless the count is exactly the one
//     required and every required record is of type 1 or 2; else the library's
//     result as a complex number (imaginary part 0), the arguments converted as the
//     plug-in documents (the real part of a complex number, the whole 64-bit integer;
//     for an integer parameter, such as tavrix's third, that value truncated toward
//     zero to 32 bits, -2^31 for NaN or out of range);
//   - a function without arguments: the library's string pointer itself, its
//     integer sign-extended, or its constant, for any count and records;
//   - errno afterwards as the library's call leaves it, with EDOM and ERANGE cleared;
//   - the argument records unchanged.
// The plug-in's load switched on FTZ/DAZ in this thread; the direct calls run under
// the same mode, so their results agree to the bit.
#include "tavrix.h"
#include "tavrix_operations.h"
#include "value_record.h"

#include <cerrno>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <xmmintrin.h>

extern "C" {
#define TAVRIX_GNUPLOT(name, gnuplot_name) value_record gnuplot_name(int, const value_record*, void*);
#include "tavrix_operations.def"
double gnuplot_version(void);
}

namespace {

enum class result_kind { string, integer, complex };

// The direct library call behind an export: the converted arguments in, the
// result out (as a double, a 64-bit integer or a pointer).
struct direct_result {
  double real;
  std::int64_t integer;
  const char* string;
};

struct export_entry {
  const char* name;
  value_function function;
  int required;  // -1: none read
  result_kind kind;
  direct_result (*direct)(const double* a);
};

direct_result of_result(double v) { return {v, 0, nullptr}; }
direct_result of_result(int v) { return {0, v, nullptr}; }
direct_result of_result(const char* v) { return {0, 0, v}; }

// The plug-in's documented conversion of an integer argument (tavrix's step count).
int refinement_count(double value) {
  const double truncated = std::trunc(value);
  if (!(truncated >= -2147483648.0 && truncated <= 2147483647.0)) return INT32_MIN;
  return static_cast<int>(truncated);
}

template <typename Result, typename... Arguments>
direct_result direct_call(Result (*operation)(Arguments...), const double* a) {
  return of_result(tavrix_operations::call_on_reals(operation, a, refinement_count));
}

constexpr result_kind kind_of_result(tavrix_operations::value_kind kind) {
  return kind == tavrix_operations::value_kind::string    ? result_kind::string
         : kind == tavrix_operations::value_kind::integer ? result_kind::integer
                                                          : result_kind::complex;
}

const export_entry exports[] = {
#define TAVRIX_GNUPLOT(name, gnuplot_name)                                \
  {#gnuplot_name, gnuplot_name,                                           \
   tavrix_operations::signature<decltype(&name)>::argument_count == 0     \
       ? -1                                                               \
       : tavrix_operations::signature<decltype(&name)>::argument_count,   \
   kind_of_result(tavrix_operations::signature<decltype(&name)>::result), \
   [](const double* a) { return direct_call(name, a); }},
#include "tavrix_operations.def"
};
constexpr std::size_t export_count = sizeof exports / sizeof exports[0];

constexpr std::size_t record_bytes = 24;
constexpr std::size_t records_max = 8;

void dump(const char* label, const void* record) {
  const auto* bytes = static_cast<const unsigned char*>(record);
  std::fprintf(stderr, "  %s:", label);
  for (std::size_t i = 0; i < record_bytes; ++i) std::fprintf(stderr, "%s%02x", i % 8 == 0 ? " " : "", bytes[i]);
  std::fprintf(stderr, "\n");
}

[[noreturn]] void fail(const export_entry& e, int count, const value_record* arguments, std::size_t records,
                       const char* what, const value_record* got, const value_record* wanted) {
  std::fprintf(stderr, "tavrix_in_gnuplot fuzz failure: %s(count %d, %zu records): %s\n", e.name, count, records, what);
  for (std::size_t i = 0; i < records; ++i) {
    char label[32];
    std::snprintf(label, sizeof label, "argument %zu", i);
    dump(label, &arguments[i]);
  }
  if (got != nullptr) dump("returned", got);
  if (wanted != nullptr) dump("expected", wanted);
  std::abort();
}

// Bytes 4-7 of a record, which a complex result may leave unwritten.
bool same_record(const value_record& a, const value_record& b, bool compare_unused) {
  if (a.type != b.type) return false;
  if (compare_unused && a.unused != b.unused) return false;
  return std::memcmp(&a.payload, &b.payload, 8) == 0 && std::memcmp(&a.imaginary, &b.imaginary, 8) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Loading the plug-in switched on flush-to-zero and denormals-are-zero.
  const unsigned mode = _mm_getcsr();
  if ((mode & (1u << 15)) == 0 || (mode & (1u << 6)) == 0) {
    std::fprintf(stderr, "tavrix_in_gnuplot fuzz failure: FTZ/DAZ not on after load (MXCSR %#x)\n", mode);
    std::abort();
  }
  for (const export_entry& e : exports)
    if (e.required > static_cast<int>(records_max)) {
      std::fprintf(stderr, "tavrix_in_gnuplot fuzz failure: %s takes more than %zu arguments\n", e.name, records_max);
      std::abort();
    }
  if (gnuplot_version() != 6.1) {
    std::fprintf(stderr, "tavrix_in_gnuplot fuzz failure: gnuplot_version() = %a\n", gnuplot_version());
    std::abort();
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 6) return 0;
  const export_entry& e = exports[data[0] % export_count];
  const bool arbitrary_count = (data[1] & 1) != 0;
  const int errno_choices[] = {0, EDOM, ERANGE, EINVAL};
  const int errno_before = errno_choices[(data[1] >> 1) & 3];
  std::int32_t raw_count = 0;
  std::memcpy(&raw_count, data + 2, 4);

  std::size_t given = (size - 6) / (1 + record_bytes);
  if (given > records_max) given = records_max;
  const int count = arbitrary_count ? raw_count : static_cast<int>(given);
  const std::size_t records = count >= 0 && count <= static_cast<int>(records_max) ? static_cast<std::size_t>(count) : given;

  // Exactly `records` records on the heap, so that a read past them is seen.
  auto* const arguments = static_cast<value_record*>(std::malloc(records * sizeof(value_record) + (records == 0)));
  std::memset(arguments, 0, records * sizeof(value_record));
  for (std::size_t i = 0; i < records && i < given; ++i) {
    const std::uint8_t* const source = data + 6 + i * (1 + record_bytes);
    std::memcpy(&arguments[i], source + 1, record_bytes);
    const std::uint8_t selector = source[0];
    if (selector < 96) arguments[i].type = integer_type;
    else if (selector < 192) arguments[i].type = complex_type;
  }
  auto* const before = static_cast<value_record*>(std::malloc(records * sizeof(value_record) + 1));
  std::memcpy(before, arguments, records * sizeof(value_record));

  // What the plug-in must return, from a direct call into the library.
  bool call_library = e.required < 0;
  double converted[records_max] = {};
  if (e.required >= 0 && count == e.required) {
    call_library = true;
    for (int i = 0; i < e.required; ++i) {
      const value_record& a = arguments[i];
      if (a.type != integer_type && a.type != complex_type) call_library = false;
    }
    for (int i = 0; call_library && i < e.required; ++i) {
      const value_record& a = arguments[i];
      converted[i] = a.type == integer_type ? static_cast<double>(a.payload.integer) : a.payload.real;
    }
  }
  value_record wanted{};
  int errno_wanted = errno_before;
  if (!call_library) {
    wanted.type = failure_type;
  } else {
    errno = errno_before;
    const direct_result r = e.direct(converted);
    errno_wanted = errno == EDOM || errno == ERANGE ? 0 : errno;
    switch (e.kind) {
      case result_kind::string: wanted.type = string_type, wanted.payload.string = r.string; break;
      case result_kind::integer: wanted.type = integer_type, wanted.payload.integer = r.integer; break;
      case result_kind::complex: wanted.type = complex_type, wanted.payload.real = r.real; break;
    }
  }

  errno = errno_before;
  const value_record got = e.function(count, arguments, nullptr);
  const int errno_after = errno;

  const bool complex_result = wanted.type == complex_type;
  const bool nan_alike = complex_result && got.type == complex_type && std::isnan(got.payload.real) &&
                         std::isnan(wanted.payload.real) && got.imaginary == 0 && std::signbit(got.imaginary) == 0;
  if (!nan_alike && !same_record(got, wanted, !complex_result))
    fail(e, count, arguments, records, "result record differs", &got, &wanted);
  if (errno_after != errno_wanted) {
    char what[96];
    std::snprintf(what, sizeof what, "errno %d afterwards, expected %d (set to %d before)", errno_after, errno_wanted,
                  errno_before);
    fail(e, count, arguments, records, what, &got, &wanted);
  }
  if (std::memcmp(before, arguments, records * sizeof(value_record)) != 0)
    fail(e, count, arguments, records, "argument records changed", nullptr, nullptr);
  std::free(before);
  std::free(arguments);
  return 0;
}
