// SPDX-License-Identifier: MIT
// Tavrix.xll as an Excel add-in (64-bit Windows only): the entry points of
// Excel's C API and one worksheet function per operation of
// pricing/tavrix_operations.def.
//
// Registration. xlAutoOpen registers, for every operation of the table, the
// export Excel_<Name> as the worksheet function <Name> (the C name: every one
// of them is a name Excel accepts), in the category "Tavrix", with the table's
// argument names and help texts, and with the type text "Q" for the result,
// "Q" for each argument and "$" (thread-safe). xlAutoClose unregisters them.
// A host that has no MdCallBack12 (no Excel) gets no registration: xlAutoOpen
// then returns 0 and does nothing else.
//
// Calls. Each worksheet function is a thin adapter: check, convert, call, pack.
//   - An argument that is not a number (text, a boolean, an empty cell, an
//     omitted argument, an error, a range or array, any other kind, or no
//     value at all) gives #VALUE!; the library is not called. Numbers
//     (xltypeNum, and xltypeInt) are passed on as doubles, unchanged.
//   - An integer argument (tav_rix's N) is the number truncated toward zero;
//     a number outside the 32-bit range gives #NUM!.
//   - A real result that is NaN or infinite gives #NUM! (Excel holds neither);
//     any other real result, the sentinels 0, -DBL_MAX and DBL_MAX included,
//     is returned as the number it is. An integer result becomes a number.
//   - A string result is the library's string converted from the ANSI code
//     page (in which Windows gives file names to narrow-string calls) to
//     Excel's length-counted wide string, at most 32767 characters.
//
// Memory and threads. Nothing here is shared between threads while Excel
// calculates: a number or error result lives in a thread-local record (the
// next call on the same thread reuses it, as Excel allows); a string result
// is one block allocated for that call, marked xlbitDLLFree, which Excel hands
// back to xlAutoFree12. The registration ids are written by xlAutoOpen and read
// by xlAutoClose, both of which Excel calls on its main thread only.
#include "tavrix.h"
#include "excel_c_api.h"

#include <cassert>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <tuple>
#include <utility>

#ifndef WIN32_LEAN_AND_MEAN
#  define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#  define NOMINMAX
#endif
#include <windows.h>

#define TAVRIX_EXCEL_EXPORT extern "C" __declspec(dllexport)

using excel::XLOPER12;

namespace {

// ---------------------------------------------------------------------------
// The table of operations, as this face reads it.

enum class Kind { real, integer, string };
#define TAVRIX_REAL Kind::real
#define TAVRIX_INTEGER Kind::integer
#define TAVRIX_STRING Kind::string

struct OperationEntry {
  const char* name;  // the C export and the worksheet function
  Kind result;
  const char* help;
  const char* procedure;  // the export Excel calls
};

struct ArgumentEntry {
  const char* operation;
  Kind kind;
  const char* name;
  const char* help;
};

constexpr OperationEntry operations[] = {
#define TAVRIX_OPERATION(name, snake_name, result, help) {#name, result, help, "Excel_" #name},
#include "tavrix_operations.def"
};
constexpr int operation_count = static_cast<int>(sizeof operations / sizeof operations[0]);

constexpr ArgumentEntry arguments[] = {
#define TAVRIX_ARGUMENT(name, kind, argument, help) {#name, kind, #argument, help},
#include "tavrix_operations.def"
    {nullptr, Kind::real, nullptr, nullptr},  // end
};

constexpr bool same_text(const char* a, const char* b) {
  while (*a != '\0' && *a == *b) {
    ++a;
    ++b;
  }
  return *a == *b;
}

constexpr std::size_t text_length(const char* text) {
  std::size_t length = 0;
  while (text[length] != '\0') ++length;
  return length;
}

// The table's arguments of one operation, in order.
constexpr int argument_count(const char* operation) {
  int count = 0;
  for (const ArgumentEntry& argument : arguments) {
    if (argument.operation != nullptr && same_text(argument.operation, operation)) ++count;
  }
  return count;
}

constexpr const ArgumentEntry& argument_of(const char* operation, int index) {
  for (const ArgumentEntry& argument : arguments) {
    if (argument.operation != nullptr && same_text(argument.operation, operation) && index-- == 0) return argument;
  }
  return arguments[sizeof arguments / sizeof arguments[0] - 1];
}

// The kind of a C type of tavrix.h.
template <typename T>
constexpr bool is_kind(Kind kind);
template <>
constexpr bool is_kind<double>(Kind kind) {
  return kind == Kind::real;
}
template <>
constexpr bool is_kind<int>(Kind kind) {
  return kind == Kind::integer;
}
template <>
constexpr bool is_kind<const char*>(Kind kind) {
  return kind == Kind::string;
}

// True when the C signature R(A...) is the table's: result, number and kinds of arguments.
template <typename R, typename... A>
constexpr bool signature_matches(R (*)(A...), const char* name, Kind result) {
  if (!is_kind<R>(result) || argument_count(name) != static_cast<int>(sizeof...(A))) return false;
  int index = 0;
  const bool matches[] = {true, is_kind<A>(argument_of(name, index++).kind)...};
  for (bool match : matches) {
    if (!match) return false;
  }
  return true;
}

constexpr bool fits_registration(const char* text) {
  return text_length(text) <= static_cast<std::size_t>(excel::max_register_string_length);
}

// The table and tavrix.h agree, and every text fits into its registration string.
#define TAVRIX_OPERATION(name, snake_name, result, help)                                                         \
  static_assert(signature_matches(&name, #name, result), #name ": tavrix.h and tavrix_operations.def disagree"); \
  static_assert(fits_registration(help) && fits_registration(#name), #name ": a text longer than 255 characters");
#define TAVRIX_ARGUMENT(name, kind, argument, help) \
  static_assert(fits_registration(help), #name " " #argument ": help longer than 255 characters");
#include "tavrix_operations.def"

// ---------------------------------------------------------------------------
// Values handed to Excel.

constexpr std::uint32_t memory_flags = excel::xlbitXLFree | excel::xlbitDLLFree;

// The record a number or error result is returned in: one per thread.
thread_local XLOPER12 result_record;

XLOPER12* number_result(double value) {
  result_record = XLOPER12{};
  result_record.val.num = value;
  result_record.xltype = excel::xltypeNum;
  return &result_record;
}

XLOPER12* error_result(std::int32_t code) {
  result_record = XLOPER12{};
  result_record.val.err = code;
  result_record.xltype = excel::xltypeErr;
  return &result_record;
}

// A string result: the record and its characters in one block, marked
// xlbitDLLFree, given back by Excel to xlAutoFree12 (#VALUE! when no memory is
// left). Precondition: text is not null.
XLOPER12* string_result(const char* text) {
  assert(text != nullptr);
  const std::size_t narrow_length = std::strlen(text);
  int length = 0;
  if (narrow_length > 0 && narrow_length <= static_cast<std::size_t>(INT_MAX)) {
    length = MultiByteToWideChar(CP_ACP, 0, text, static_cast<int>(narrow_length), nullptr, 0);
  }
  if (length < 0) length = 0;
  const std::size_t block_size = sizeof(XLOPER12) + (static_cast<std::size_t>(length) + 1) * sizeof(wchar_t);
  void* block = std::malloc(block_size);
  if (block == nullptr) return error_result(excel::xlerrValue);
  XLOPER12* record = static_cast<XLOPER12*>(block);
  wchar_t* characters = reinterpret_cast<wchar_t*>(record + 1);
  if (length > 0 &&
      MultiByteToWideChar(CP_ACP, 0, text, static_cast<int>(narrow_length), characters + 1, length) != length) {
    length = 0;
  }
  if (length > excel::max_string_length) length = excel::max_string_length;
  characters[0] = static_cast<wchar_t>(length);
  *record = XLOPER12{};
  record->val.str = characters;
  record->xltype = excel::xltypeStr | excel::xlbitDLLFree;
  return record;
}

XLOPER12* pack(double value) { return std::isfinite(value) ? number_result(value) : error_result(excel::xlerrNum); }
XLOPER12* pack(int value) { return number_result(static_cast<double>(value)); }
XLOPER12* pack(const char* text) { return string_result(text != nullptr ? text : ""); }

// ---------------------------------------------------------------------------
// Arguments from Excel.

// The number an argument holds, or false when it holds something else.
// Precondition: none (a null argument is no number).
bool number_in(const XLOPER12* argument, double& number) {
  if (argument == nullptr) return false;
  const std::uint32_t type = argument->xltype & ~memory_flags;
  if (type == excel::xltypeNum) {
    number = argument->val.num;
    return true;
  }
  if (type == excel::xltypeInt) {
    number = static_cast<double>(argument->val.w);
    return true;
  }
  return false;
}

// The C argument from a number: a double as it is; an int truncated toward
// zero, false outside the 32-bit range (or NaN).
bool convert(double number, double& value) {
  value = number;
  return true;
}
bool convert(double number, int& value) {
  if (!(number > -2147483649.0 && number < 2147483648.0)) return false;
  value = static_cast<int>(number);
  return true;
}

template <typename T>
using Operand = XLOPER12*;

template <typename R, typename... A, std::size_t... I>
XLOPER12* call_with(R (*operation)(A...), const XLOPER12* const* operands, std::index_sequence<I...>) {
  double numbers[sizeof...(A) + 1] = {};
  for (std::size_t i = 0; i < sizeof...(A); ++i) {
    if (!number_in(operands[i], numbers[i])) return error_result(excel::xlerrValue);
  }
  std::tuple<A...> values{};
  const bool converted[] = {true, convert(numbers[I], std::get<I>(values))...};
  for (bool c : converted) {
    if (!c) return error_result(excel::xlerrNum);
  }
  return pack(std::apply(operation, values));
}

// The body of every worksheet function: check, convert, call, pack.
template <typename R, typename... A>
XLOPER12* worksheet_call(R (*operation)(A...), Operand<A>... operands) {
  const XLOPER12* const list[] = {nullptr, operands...};
  return call_with(operation, list + 1, std::index_sequence_for<A...>{});
}

// ---------------------------------------------------------------------------
// Calling back into Excel: Excel12v, through the host's MdCallBack12.

int excel12v(int function, XLOPER12* result, int count, XLOPER12** operands) {
  const HMODULE host = GetModuleHandleW(nullptr);
  const FARPROC address = host != nullptr ? GetProcAddress(host, excel::callback_name) : nullptr;
  if (address == nullptr) return excel::xlretFailed;
  const auto callback = reinterpret_cast<excel::MdCallBack12Function>(reinterpret_cast<void (*)(void)>(address));
  return callback(function, count, operands, result);
}

// A length-counted string of at most 255 characters built from ASCII text.
struct RegisterText {
  wchar_t characters[excel::max_register_string_length + 1];
  XLOPER12 value;
};

// Precondition: text is ASCII (the table's texts are).
void set_text(RegisterText& text, const char* narrow) {
  std::size_t length = 0;
  while (narrow[length] != '\0' && length < static_cast<std::size_t>(excel::max_register_string_length)) {
    assert(static_cast<unsigned char>(narrow[length]) < 0x80);
    text.characters[length + 1] = static_cast<wchar_t>(narrow[length]);
    ++length;
  }
  text.characters[0] = static_cast<wchar_t>(length);
  text.value = XLOPER12{};
  text.value.val.str = text.characters;
  text.value.xltype = excel::xltypeStr;
}

// The type text: "Q" for the result, one "Q" per argument, "$" (thread-safe).
void set_type_text(RegisterText& text, int argument_total) {
  char narrow[excel::max_register_string_length + 1] = {};
  int length = 0;
  for (int i = 0; i <= argument_total && length < excel::max_register_string_length - 1; ++i) narrow[length++] = 'Q';
  narrow[length] = '$';
  set_text(text, narrow);
}

// The argument names, comma-separated.
void set_argument_text(RegisterText& text, const char* operation) {
  char narrow[excel::max_register_string_length + 1] = {};
  std::size_t length = 0;
  const int total = argument_count(operation);
  for (int i = 0; i < total; ++i) {
    const char* name = argument_of(operation, i).name;
    const std::size_t name_length = std::strlen(name);
    if (length + name_length + 1 > static_cast<std::size_t>(excel::max_register_string_length)) break;
    if (i > 0) narrow[length++] = ',';
    std::memcpy(narrow + length, name, name_length);
    length += name_length;
  }
  set_text(text, narrow);
}

// Fixed arguments of xlfRegister before the help of each argument.
constexpr int fixed_register_arguments = 10;
constexpr int most_arguments = excel::max_callback_arguments - fixed_register_arguments;

// The most arguments of any operation.
constexpr int widest_operation() {
  int most = 0;
  for (const OperationEntry& operation : operations) {
    if (argument_count(operation.name) > most) most = argument_count(operation.name);
  }
  return most;
}
constexpr int widest = widest_operation();
static_assert(widest <= most_arguments, "an operation has more arguments than xlfRegister takes");

// Registration ids from xlfRegister, for xlAutoClose (Excel's main thread only).
double registration_ids[operation_count];
bool registered[operation_count];

// Registers operation `index` of the table from module `module_name`.
// Precondition: 0 <= index < operation_count.
bool register_operation(int index, XLOPER12& module_name) {
  assert(index >= 0 && index < operation_count);
  const OperationEntry& operation = operations[index];
  const int total = argument_count(operation.name);
  RegisterText procedure, type_text, function_text, argument_text, category, shortcut, help_topic, function_help;
  set_text(procedure, operation.procedure);
  set_type_text(type_text, total);
  set_text(function_text, operation.name);
  set_argument_text(argument_text, operation.name);
  set_text(category, "Tavrix");
  set_text(shortcut, "");
  set_text(help_topic, "");
  set_text(function_help, operation.help);
  XLOPER12 macro_type{};
  macro_type.val.num = 1;  // a worksheet function
  macro_type.xltype = excel::xltypeNum;

  RegisterText argument_help[widest + 1];
  XLOPER12* list[fixed_register_arguments + widest] = {
      &module_name, &procedure.value, &type_text.value, &function_text.value, &argument_text.value,
      &macro_type,  &category.value,  &shortcut.value,  &help_topic.value,    &function_help.value};
  for (int i = 0; i < total; ++i) {
    set_text(argument_help[i], argument_of(operation.name, i).help);
    list[fixed_register_arguments + i] = &argument_help[i].value;
  }
  XLOPER12 id{};
  const int status = excel12v(excel::xlfRegister, &id, fixed_register_arguments + total, list);
  registered[index] = status == excel::xlretSuccess && (id.xltype & ~memory_flags) == excel::xltypeNum;
  registration_ids[index] = registered[index] ? id.val.num : 0.0;
  return registered[index];
}

// Unregisters every operation that is registered.
void unregister_operations() {
  for (int i = 0; i < operation_count; ++i) {
    if (!registered[i]) continue;
    XLOPER12 id{};
    id.val.num = registration_ids[i];
    id.xltype = excel::xltypeNum;
    XLOPER12* list[] = {&id};
    XLOPER12 result{};
    excel12v(excel::xlfUnregister, &result, 1, list);
    registered[i] = false;
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// The worksheet functions, one per operation, with the parameter lists that
// excel_addin/make_worksheet_exports.py writes from the table.

#define TAVRIX_WORKSHEET_FUNCTION(name, parameters, call) \
  TAVRIX_EXCEL_EXPORT XLOPER12* Excel_##name parameters { return worksheet_call call; }
#include "tavrix_worksheet_exports.inc"

// ---------------------------------------------------------------------------
// The entry points.

// Registers every worksheet function (opened again, it first unregisters what
// it registered before); 1 when all are registered, 0 when not (no MdCallBack12
// in the host, no module name, a registration refused).
TAVRIX_EXCEL_EXPORT int xlAutoOpen(void) {
  XLOPER12 module_name{};
  if (excel12v(excel::xlGetName, &module_name, 0, nullptr) != excel::xlretSuccess) return 0;
  bool complete = (module_name.xltype & ~memory_flags) == excel::xltypeStr && module_name.val.str != nullptr;
  if (complete) {
    unregister_operations();
    for (int i = 0; i < operation_count; ++i) {
      complete = register_operation(i, module_name) && complete;
    }
  }
  XLOPER12* owned[] = {&module_name};
  excel12v(excel::xlFree, nullptr, 1, owned);
  return complete ? 1 : 0;
}

// Unregisters what xlAutoOpen registered.
TAVRIX_EXCEL_EXPORT int xlAutoClose(void) {
  unregister_operations();
  return 1;
}

// The add-in's name and version for the Add-ins dialog (action 1), "Tavrix 1.0.0
// (revision 96)"; #VALUE! for any other action.
TAVRIX_EXCEL_EXPORT XLOPER12* xlAddInManagerInfo12(XLOPER12* action) {
  double number = 0;
  if (!number_in(action, number) || number != 1.0) return error_result(excel::xlerrValue);
  char name[64];
  std::snprintf(name, sizeof name, "Tavrix %s (revision %d)", TAVRIX_VERSION, Revision());
  return string_result(name);
}

// Frees a string result handed to Excel (the only values marked xlbitDLLFree).
TAVRIX_EXCEL_EXPORT void xlAutoFree12(XLOPER12* value) {
  if (value == nullptr || (value->xltype & excel::xlbitDLLFree) == 0) return;
  if ((value->xltype & ~memory_flags) == excel::xltypeStr) {
    std::free(value);  // the block starts with the record
  }
}
