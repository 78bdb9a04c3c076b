// SPDX-License-Identifier: MIT
// Tavrix.xll as an Excel add-in (64-bit Windows only): the entry points of
// Excel's C API and one worksheet function per operation of
// pricing/tavrix_operations.def, read through pricing/tavrix_operations.h.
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
//   - Every argument is a number (xltypeNum, or xltypeInt) or an array of
//     values (xltypeMulti: a range or an array constant, rows x columns). Any
//     other argument (text, a boolean, an empty cell, an omitted argument, an
//     error, an array without elements, any other kind, or no value at all) is
//     a fault of the whole call: the result is one #VALUE!, and the library is
//     not called.
//   - Shapes combine as in Excel's arithmetic: the result has the most rows
//     and the most columns of the arguments; a number goes with every cell,
//     an array of one row with every row and one of one column with every
//     column; a result cell beyond the rows or columns of another array
//     argument is #N/A there. A result of one cell is a single value, any
//     larger one an array.
//   - Within an array, each result cell stands alone. A cell that is not a
//     number gives #VALUE! (text, a boolean, an empty cell) or its own error
//     (an error value), the first such argument in order deciding; the other
//     cells are computed.
//   - An integer argument (tav_rix's N) is the number truncated toward zero;
//     a number outside the 32-bit range gives #NUM! (after the checks above).
//   - A real result that is NaN or infinite gives #NUM! (Excel holds neither);
//     any other real result, the sentinels 0, -DBL_MAX and DBL_MAX included,
//     is returned as the number it is. An integer result becomes a number.
//   - A string result is the library's string converted from the ANSI code
//     page (in which Windows gives file names to narrow-string calls) to
//     Excel's length-counted wide string, at most 32767 characters.
//   - An array result that cannot be allocated gives #VALUE!.
//
// Arrays are evaluated a chunk of cells at a time: each argument's values for
// the chunk are gathered into a contiguous block, the operation is called
// once on the blocks (evaluate_chunk: one call of the operation's array
// export), and the results are packed into the result cells.
//
// Memory and threads. Nothing here is shared between threads while Excel
// calculates: a single number or error result lives in a thread-local record
// (the next call on the same thread reuses it, as Excel allows); an array or
// string result is one block allocated for that call, marked xlbitDLLFree,
// which Excel hands back to xlAutoFree12. The registration ids are written by
// xlAutoOpen and read by xlAutoClose, both of which Excel calls on its main
// thread only.
#include "tavrix.h"
#include "tavrix_operations.h"
#include "excel_c_api.h"

#include <algorithm>
#include <cassert>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <type_traits>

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

namespace table = tavrix_operations;

// ---------------------------------------------------------------------------
// The table's texts, as registration strings.

constexpr const char procedure_prefix[] = "Excel_";  // the export Excel calls is Excel_<Name>

constexpr std::size_t text_length(const char* text) {
  std::size_t length = 0;
  while (text[length] != '\0') ++length;
  return length;
}

constexpr bool fits_registration(const char* text, std::size_t extra = 0) {
  return text_length(text) + extra <= static_cast<std::size_t>(excel::max_register_string_length);
}

// Whether every name and help text of the table fits into a registration string.
constexpr bool table_fits_registration() {
  for (const table::operation_entry& operation : table::operations) {
    if (!fits_registration(operation.name, sizeof procedure_prefix - 1) || !fits_registration(operation.help))
      return false;
  }
  for (const table::argument_entry& argument : table::argument_entries) {
    if (argument.operation != nullptr && !fits_registration(argument.help)) return false;
  }
  return true;
}
static_assert(table_fits_registration(), "a name or help text of the table is longer than Excel's 255 characters");

constexpr int operation_count = static_cast<int>(table::operation_count);

// ---------------------------------------------------------------------------
// Values handed to Excel.

constexpr std::uint32_t memory_flags = excel::xlbitXLFree | excel::xlbitDLLFree;

// The record a single number or error result is returned in: one per thread.
thread_local XLOPER12 result_record;

void set_number(XLOPER12& value, double number) {
  value = XLOPER12{};
  value.val.num = number;
  value.xltype = excel::xltypeNum;
}

void set_error(XLOPER12& value, std::int32_t code) {
  value = XLOPER12{};
  value.val.err = code;
  value.xltype = excel::xltypeErr;
}

XLOPER12* error_result(std::int32_t code) {
  set_error(result_record, code);
  return &result_record;
}

// One result cell from the library's result.
void set_result(XLOPER12& cell, double value) {
  if (std::isfinite(value))
    set_number(cell, value);
  else
    set_error(cell, excel::xlerrNum);
}
void set_result(XLOPER12& cell, int value) { set_number(cell, static_cast<double>(value)); }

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

// An array result of rows x columns cells: the record and its cells in one
// block, marked xlbitDLLFree, given back by Excel to xlAutoFree12; null when
// no memory is left. Precondition: rows and columns are 1 to INT32_MAX.
XLOPER12* array_result(std::size_t rows, std::size_t columns) {
  assert(rows >= 1 && columns >= 1 && rows <= INT32_MAX && columns <= INT32_MAX);
  const std::size_t most_cells = SIZE_MAX / sizeof(XLOPER12) - 1;
  if (rows > most_cells / columns) return nullptr;
  void* block = std::malloc((rows * columns + 1) * sizeof(XLOPER12));
  if (block == nullptr) return nullptr;
  XLOPER12* record = static_cast<XLOPER12*>(block);
  *record = XLOPER12{};
  record->val.array.elements = record + 1;
  record->val.array.rows = static_cast<std::int32_t>(rows);
  record->val.array.columns = static_cast<std::int32_t>(columns);
  record->xltype = excel::xltypeMulti | excel::xlbitDLLFree;
  return record;
}

// ---------------------------------------------------------------------------
// Arguments from Excel.

// The number an argument holds, or false when it holds something else.
// Precondition: argument is null or points to a value.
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

// No error in a result cell (every error code of Excel is 0 or more).
constexpr std::int32_t no_error = -1;

// Whether code is one of the error values of Excel's C API.
bool is_error_code(std::int32_t code) {
  return code == excel::xlerrNull || code == excel::xlerrDiv0 || code == excel::xlerrValue || code == excel::xlerrRef ||
         code == excel::xlerrName || code == excel::xlerrNum || code == excel::xlerrNA;
}

// The number in one cell of an array into number, and no_error; or the error
// its result cell gets: its own for an error value, #VALUE! for anything else
// that is not a number. Precondition: cell is a value of an array.
std::int32_t cell_number(const XLOPER12& cell, double& number) {
  if (number_in(&cell, number)) return no_error;
  if ((cell.xltype & ~memory_flags) == excel::xltypeErr && is_error_code(cell.val.err)) return cell.val.err;
  return excel::xlerrValue;
}

// One argument of a worksheet call: a single number (elements null), or an
// array of rows x columns values.
struct operand {
  const XLOPER12* elements = nullptr;
  double number = 0;
  std::size_t rows = 1;
  std::size_t columns = 1;
};

// An argument as an operand; false when it is neither a number nor an array
// with elements. Precondition: argument is null or points to a value.
bool read_operand(const XLOPER12* argument, operand& read) {
  read = operand{};
  if (number_in(argument, read.number)) return true;
  if (argument == nullptr || (argument->xltype & ~memory_flags) != excel::xltypeMulti) return false;
  const excel::array_value& array = argument->val.array;
  if (array.elements == nullptr || array.rows < 1 || array.columns < 1) return false;
  read.elements = array.elements;
  read.rows = static_cast<std::size_t>(array.rows);
  read.columns = static_cast<std::size_t>(array.columns);
  return true;
}

// Whether a number gives a C int by truncation toward zero (NaN does not).
bool fits_integer(double number) { return number > -2147483649.0 && number < 2147483648.0; }

// Precondition: fits_integer(number). The number truncated toward zero.
int truncated_integer(double number) {
  assert(fits_integer(number));
  return static_cast<int>(number);
}

// The values of one operand for the result cells first, first + 1, ...,
// first + count - 1 (row by row in a result of result_columns columns), into
// block; a cell whose value is not a number, or lies beyond the operand's
// rows or columns, gets its error in cell_errors unless it has one already
// (and 0 in block). Precondition: result_columns >= 1; block and cell_errors
// hold count values.
void gather(const operand& from, std::size_t result_columns, std::size_t first, std::size_t count, double* block,
            std::int32_t* cell_errors) {
  assert(result_columns >= 1);
  if (from.elements == nullptr) {
    std::fill(block, block + count, from.number);
    return;
  }
  if (from.columns == result_columns && from.rows * from.columns >= first + count) {
    // The operand has the result's shape (over these cells): cell for cell.
    for (std::size_t k = 0; k < count; ++k) {
      double number = 0;
      const std::int32_t error = cell_number(from.elements[first + k], number);
      block[k] = error == no_error ? number : 0;
      if (error != no_error && cell_errors[k] == no_error) cell_errors[k] = error;
    }
    return;
  }
  std::size_t row = first / result_columns, column = first % result_columns;
  for (std::size_t k = 0; k < count; ++k) {
    block[k] = 0;
    if (cell_errors[k] == no_error) {
      const std::size_t from_row = from.rows == 1 ? 0 : row, from_column = from.columns == 1 ? 0 : column;
      if (from_row >= from.rows || from_column >= from.columns) {
        cell_errors[k] = excel::xlerrNA;
      } else {
        double number = 0;
        const std::int32_t error = cell_number(from.elements[from_row * from.columns + from_column], number);
        if (error == no_error)
          block[k] = number;
        else
          cell_errors[k] = error;
      }
    }
    if (++column == result_columns) {
      column = 0;
      ++row;
    }
  }
}

// ---------------------------------------------------------------------------
// Worksheet calls.

// Cells evaluated at a time: the blocks of a chunk stay on the stack (and in
// the cache) however large the result.
constexpr std::size_t chunk_cells = 128;

// The one call of the library for a chunk: the array export of operation on
// the gathered blocks (an element loop for an operation without one).
// Precondition: blocks holds one block of count reals per argument (integers
// checked with fits_integer), and results room for count results.
template <typename Result, typename... Arguments>
void evaluate_chunk(Result (*operation)(Arguments...), std::size_t count, const double* const* blocks,
                    Result* results) {
  table::call_on_real_blocks(operation, count, blocks, truncated_integer, results);
}

// The result cells first to first + count - 1 of a call of operation on
// operands, in a result of result_columns columns: the library's results, and
// in cell_errors the error of each cell that has one (no_error for the others).
// Precondition: operands holds one operand per argument; count <= chunk_cells.
template <typename Result, typename... Arguments>
void evaluate_cells(Result (*operation)(Arguments...), const operand* operands, std::size_t result_columns,
                    std::size_t first, std::size_t count, Result* results, std::int32_t* cell_errors) {
  assert(count <= chunk_cells);
  constexpr std::size_t arity = sizeof...(Arguments);
  constexpr table::value_kind kinds[arity + 1] = {table::kind_of<Arguments>::value..., table::value_kind::real};
  double blocks[arity + 1][chunk_cells];
  const double* block_pointers[arity + 1] = {};
  std::fill(cell_errors, cell_errors + count, no_error);
  for (std::size_t i = 0; i < arity; ++i) {
    gather(operands[i], result_columns, first, count, blocks[i], cell_errors);
    block_pointers[i] = blocks[i];
  }
  for (std::size_t i = 0; i < arity; ++i) {
    if (kinds[i] != table::value_kind::integer) continue;
    for (std::size_t k = 0; k < count; ++k) {
      if (fits_integer(blocks[i][k])) continue;
      blocks[i][k] = 0;
      if (cell_errors[k] == no_error) cell_errors[k] = excel::xlerrNum;
    }
  }
  evaluate_chunk(operation, count, block_pointers, results);
}

template <typename Result>
XLOPER12* single_result(Result value) {
  set_result(result_record, value);
  return &result_record;
}
XLOPER12* single_result(const char* text) { return string_result(text != nullptr ? text : ""); }

// The value of a call on one number per argument (the integers still to be
// checked), as the one cell of an array result would be.
// Precondition: numbers holds one number per argument.
template <typename Result, typename... Arguments>
XLOPER12* single_call(Result (*operation)(Arguments...), const double* numbers) {
  constexpr std::size_t arity = sizeof...(Arguments);
  constexpr table::value_kind kinds[arity + 1] = {table::kind_of<Arguments>::value..., table::value_kind::real};
  for (std::size_t i = 0; i < arity; ++i) {
    if (kinds[i] == table::value_kind::integer && !fits_integer(numbers[i])) return error_result(excel::xlerrNum);
  }
  return single_result(table::call_on_reals(operation, numbers, truncated_integer));
}

// The value of a call whose operands are all single values (numbers, or
// arrays of one cell). Precondition: operands holds one operand of one cell
// per argument.
template <typename Result, typename... Arguments>
XLOPER12* single_cell(Result (*operation)(Arguments...), const operand* operands) {
  constexpr std::size_t arity = sizeof...(Arguments);
  double numbers[arity + 1] = {};
  for (std::size_t i = 0; i < arity; ++i) {
    assert(operands[i].rows == 1 && operands[i].columns == 1);
    numbers[i] = operands[i].number;
    if (operands[i].elements == nullptr) continue;
    const std::int32_t error = cell_number(operands[i].elements[0], numbers[i]);
    if (error != no_error) return error_result(error);
  }
  return single_call(operation, numbers);
}

// The array result of a call of operation on operands, rows x columns cells,
// a chunk at a time; #VALUE! when it cannot be allocated. Kept out of line, so
// that the frame of a single-cell call stays small (the chunk's blocks take
// some kilobytes of stack, which Windows probes page by page on every call).
// Precondition: operands holds one operand per argument; rows x columns is
// their combined shape, more than one cell.
template <typename Result, typename... Arguments>
__attribute__((noinline)) XLOPER12* array_call(Result (*operation)(Arguments...), const operand* operands,
                                               std::size_t rows, std::size_t columns) {
  static_assert(!std::is_same_v<Result, const char*>, "arrays of text results are not made");
  XLOPER12* result = array_result(rows, columns);
  if (result == nullptr) return error_result(excel::xlerrValue);
  XLOPER12* cells = result->val.array.elements;
  const std::size_t total = rows * columns;
  Result values[chunk_cells];
  std::int32_t cell_errors[chunk_cells];
  for (std::size_t first = 0; first < total; first += chunk_cells) {
    const std::size_t count = std::min(chunk_cells, total - first);
    evaluate_cells(operation, operands, columns, first, count, values, cell_errors);
    for (std::size_t k = 0; k < count; ++k) {
      if (cell_errors[k] == no_error)
        set_result(cells[first + k], values[k]);
      else
        set_error(cells[first + k], cell_errors[k]);
    }
  }
  return result;
}

// The body of every worksheet function: check, convert, call, pack.
// Precondition: arguments holds one pointer (possibly null) per argument.
template <typename Result, typename... Arguments>
XLOPER12* worksheet_call(Result (*operation)(Arguments...), const XLOPER12* const* arguments) {
  constexpr std::size_t arity = sizeof...(Arguments);
  double numbers[arity + 1] = {};
  std::size_t plain = 0;
  while (plain < arity && number_in(arguments[plain], numbers[plain])) ++plain;
  if (plain == arity) return single_call(operation, numbers);
  operand operands[arity + 1];
  std::size_t rows = 1, columns = 1;
  for (std::size_t i = 0; i < arity; ++i) {
    if (!read_operand(arguments[i], operands[i])) return error_result(excel::xlerrValue);
    rows = std::max(rows, operands[i].rows);
    columns = std::max(columns, operands[i].columns);
  }
  if (rows == 1 && columns == 1) return single_cell(operation, operands);
  if constexpr (arity > 0) return array_call(operation, operands, rows, columns);
  return error_result(excel::xlerrValue);  // not reached: no arguments make one cell
}

template <typename Argument>
using argument_pointer = XLOPER12*;

// A worksheet function of operation: its arguments, one per C argument.
template <typename Result, typename... Arguments>
XLOPER12* worksheet_function(Result (*operation)(Arguments...), argument_pointer<Arguments>... arguments) {
  const XLOPER12* const list[] = {arguments..., nullptr};
  return worksheet_call(operation, list);
}

// ---------------------------------------------------------------------------
// Calling back into Excel: Excel12v, through the host's MdCallBack12.

int excel12v(int function, XLOPER12* result, int count, XLOPER12** operands) {
  const HMODULE host = GetModuleHandleW(nullptr);
  const FARPROC address = host != nullptr ? GetProcAddress(host, excel::callback_name) : nullptr;
  if (address == nullptr) return excel::xlretFailed;
  const auto callback = reinterpret_cast<excel::callback_function>(reinterpret_cast<void (*)(void)>(address));
  return callback(function, count, operands, result);
}

// A length-counted string of at most 255 characters built from ASCII text.
struct register_text {
  wchar_t characters[excel::max_register_string_length + 1];
  XLOPER12 value;
};

// Precondition: the texts are ASCII (the table's texts are). The text of
// prefix followed by narrow, cut at 255 characters.
void set_text(register_text& text, const char* narrow, const char* prefix = "") {
  std::size_t length = 0;
  for (const char* part : {prefix, narrow}) {
    for (; *part != '\0' && length < static_cast<std::size_t>(excel::max_register_string_length); ++part) {
      assert(static_cast<unsigned char>(*part) < 0x80);
      text.characters[++length] = static_cast<wchar_t>(*part);
    }
  }
  text.characters[0] = static_cast<wchar_t>(length);
  text.value = XLOPER12{};
  text.value.val.str = text.characters;
  text.value.xltype = excel::xltypeStr;
}

// The type text: "Q" for the result, one "Q" per argument, "$" (thread-safe).
void set_type_text(register_text& text, int argument_total) {
  char narrow[excel::max_register_string_length + 1] = {};
  int length = 0;
  for (int i = 0; i <= argument_total && length < excel::max_register_string_length - 1; ++i) narrow[length++] = 'Q';
  narrow[length] = '$';
  set_text(text, narrow);
}

// The argument names, comma-separated.
void set_argument_text(register_text& text, const char* operation) {
  char narrow[excel::max_register_string_length + 1] = {};
  std::size_t length = 0;
  const int total = table::argument_count(operation);
  for (int i = 0; i < total; ++i) {
    const char* name = table::argument(operation, i).name;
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
  for (const table::operation_entry& operation : table::operations)
    most = std::max(most, table::argument_count(operation.name));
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
  const table::operation_entry& operation = table::operations[index];
  const int total = table::argument_count(operation.name);
  register_text procedure, type_text, function_text, argument_text, category, shortcut, help_topic, function_help;
  set_text(procedure, operation.name, procedure_prefix);
  set_type_text(type_text, total);
  set_text(function_text, operation.name);
  set_argument_text(argument_text, operation.name);
  set_text(category, "Tavrix");
  set_text(shortcut, "");
  set_text(help_topic, "");
  set_text(function_help, operation.help);
  XLOPER12 macro_type{};
  set_number(macro_type, 1);  // a worksheet function

  register_text argument_help[widest + 1];
  XLOPER12* list[fixed_register_arguments + widest] = {
      &module_name, &procedure.value, &type_text.value, &function_text.value, &argument_text.value,
      &macro_type,  &category.value,  &shortcut.value,  &help_topic.value,    &function_help.value};
  for (int i = 0; i < total; ++i) {
    set_text(argument_help[i], table::argument(operation.name, i).help);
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
    set_number(id, registration_ids[i]);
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
  TAVRIX_EXCEL_EXPORT XLOPER12* Excel_##name parameters { return worksheet_function call; }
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

// Frees a string or array result handed to Excel (the only values marked
// xlbitDLLFree): each is one block that starts with its record.
TAVRIX_EXCEL_EXPORT void xlAutoFree12(XLOPER12* value) {
  if (value == nullptr || (value->xltype & excel::xlbitDLLFree) == 0) return;
  const std::uint32_t type = value->xltype & ~memory_flags;
  if (type == excel::xltypeStr || type == excel::xltypeMulti) std::free(value);
}
