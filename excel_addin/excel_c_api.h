// SPDX-License-Identifier: MIT
// Excel's C API (the XLL interface of Excel 2007 and later), 64-bit Windows:
// the declarations that the add-in and its test host use, written from
// Microsoft's public documentation. docs/excel-xll-facts.md lists every fact
// used here with the documentation page it comes from.
//
// Only what worksheet functions that take values need: the XLOPER12 value
// record with its number, string, boolean, error, integer and array members,
// its type codes and flags, the error codes, the callback's return codes and
// the four function numbers the add-in calls.
#ifndef TAVRIX_EXCEL_ADDIN_EXCEL_C_API_H
#define TAVRIX_EXCEL_ADDIN_EXCEL_C_API_H

#include <cstddef>
#include <cstdint>

namespace excel {

struct XLOPER12;

// val.array: rows x columns elements, row by row.
struct array_value {
  XLOPER12* elements;
  std::int32_t rows;
  std::int32_t columns;
};

// The value: 24 bytes on 64-bit Windows (its largest member, the flow record
// of macro sheets, is not needed here; `bytes` keeps the documented size).
union value_union {
  double num;          // xltypeNum
  wchar_t* str;        // xltypeStr: str[0] is the length, then the characters, no NUL needed
  std::int32_t xbool;  // xltypeBool
  std::int32_t err;    // xltypeErr: one of the error codes below
  std::int32_t w;      // xltypeInt
  array_value array;   // xltypeMulti
  unsigned char bytes[24];
};

struct XLOPER12 {
  value_union val;
  std::uint32_t xltype;  // a type code, possibly with the flags xlbitXLFree or xlbitDLLFree
};

static_assert(sizeof(wchar_t) == 2, "Excel's characters are 16-bit");
static_assert(sizeof(XLOPER12) == 32 && alignof(XLOPER12) == 8, "XLOPER12 is 32 bytes, aligned to 8");
static_assert(offsetof(XLOPER12, xltype) == 24, "XLOPER12's type word lies at offset 24");

// Type codes (xltype).
constexpr std::uint32_t xltypeNum = 0x0001;
constexpr std::uint32_t xltypeStr = 0x0002;
constexpr std::uint32_t xltypeBool = 0x0004;
constexpr std::uint32_t xltypeRef = 0x0008;
constexpr std::uint32_t xltypeErr = 0x0010;
constexpr std::uint32_t xltypeFlow = 0x0020;
constexpr std::uint32_t xltypeMulti = 0x0040;
constexpr std::uint32_t xltypeMissing = 0x0080;
constexpr std::uint32_t xltypeNil = 0x0100;
constexpr std::uint32_t xltypeSRef = 0x0400;
constexpr std::uint32_t xltypeInt = 0x0800;
// Flags: Excel owns the memory (given back with xlFree); the add-in owns it
// (Excel hands the value to xlAutoFree12 when it is done with it).
constexpr std::uint32_t xlbitXLFree = 0x1000;
constexpr std::uint32_t xlbitDLLFree = 0x4000;

// Error codes (val.err).
constexpr std::int32_t xlerrNull = 0;
constexpr std::int32_t xlerrDiv0 = 7;
constexpr std::int32_t xlerrValue = 15;
constexpr std::int32_t xlerrRef = 23;
constexpr std::int32_t xlerrName = 29;
constexpr std::int32_t xlerrNum = 36;
constexpr std::int32_t xlerrNA = 42;

// Return codes of Excel12v.
constexpr int xlretSuccess = 0;
constexpr int xlretAbort = 1;
constexpr int xlretInvXlfn = 2;
constexpr int xlretInvCount = 4;
constexpr int xlretInvXloper = 8;
constexpr int xlretStackOvfl = 16;
constexpr int xlretFailed = 32;
constexpr int xlretUncalced = 64;
constexpr int xlretNotThreadSafe = 128;

// Function numbers.
constexpr int xlSpecial = 0x4000;
constexpr int xlFree = xlSpecial | 0;
constexpr int xlGetName = xlSpecial | 9;
constexpr int xlfRegister = 149;
constexpr int xlfUnregister = 201;

// Longest string Excel holds (str[0]), and longest string xlfRegister takes.
constexpr int max_string_length = 32767;
constexpr int max_register_string_length = 255;
// Most arguments of one Excel12v call.
constexpr int max_callback_arguments = 255;

// The host's callback, found by name in the host program's own module:
// arguments before the result.
using callback_function = int(__stdcall*)(int function, int count, XLOPER12** arguments, XLOPER12* result);
constexpr const char* callback_name = "MdCallBack12";

}  // namespace excel

#endif
