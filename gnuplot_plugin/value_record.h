// SPDX-License-Identifier: MIT
// The host's value record: the 24 bytes in which gnuplot passes each argument
// of a plug-in function and receives its result. Written from the record's
// layout, not from any header of the host:
//
//   offset  width  content
//   0       4      type code, signed 32-bit
//   4       4      not read; zero in every record the plug-in fills
//   8       8      payload: signed 64-bit integer (type 1), real part (type 2),
//                  pointer to a NUL-terminated string (type 3)
//   16      8      imaginary part (type 2); zero otherwise
#ifndef TAVRIX_GNUPLOT_PLUGIN_VALUE_RECORD_H
#define TAVRIX_GNUPLOT_PLUGIN_VALUE_RECORD_H

#include <cstddef>
#include <cstdint>

// Type codes the plug-in reads or writes.
constexpr std::int32_t integer_type = 1;
constexpr std::int32_t complex_type = 2;
constexpr std::int32_t string_type = 3;
constexpr std::int32_t failure_type = 12;

struct value_record {
  std::int32_t type;
  std::int32_t unused;
  union {
    std::int64_t integer;
    double real;
    const char* string;
  } payload;
  double imaginary;
};

static_assert(sizeof(void*) == 8, "the record holds a 64-bit pointer");
static_assert(sizeof(value_record) == 24, "the host's record is 24 bytes");
static_assert(offsetof(value_record, type) == 0, "type code at offset 0");
static_assert(offsetof(value_record, unused) == 4, "unread word at offset 4");
static_assert(offsetof(value_record, payload) == 8, "payload at offset 8");
static_assert(offsetof(value_record, imaginary) == 16, "imaginary part at offset 16");
static_assert(sizeof(value_record::payload) == 8, "payload is 8 bytes");

// Signature of every value function: argument count, arguments, an opaque
// pointer of the host that the plug-in ignores.
using value_function = value_record (*)(int count, const value_record* arguments, void* host);

#endif
