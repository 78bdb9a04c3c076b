// SPDX-License-Identifier: MIT
// A test host that plays Excel's part for Tavrix.xll, as Microsoft's
// documentation of the C API describes it (there is no Excel on the machines
// that run these tests; docs/excel-xll-facts.md lists the facts used).
//
// The host exports MdCallBack12, loads the add-in with LoadLibrary, calls
// xlAutoOpen and answers the callbacks: xlGetName (the add-in's path, a string
// the host owns until the add-in gives it back with xlFree), xlfRegister
// (recorded; the result is a registration id), xlfUnregister and xlFree;
// anything else is answered with xlretInvXlfn and fails the test.
//
// The values it hands to the add-in and reads back are built and read byte by
// byte at the documented offsets (number, pointer or code at 0, array rows at
// 8 and columns at 12, the type word at 24 of 32 bytes), not through the
// declarations that the add-in is compiled with, so that a layout error in
// those cannot pass in both at once. Ranges are passed as Excel passes them
// to arguments of type Q: xltypeMulti values of rows x columns cells, row by
// row, each cell a number, text, boolean, error or empty (Nil); what each
// result cell should be is worked out here from Excel's rules for array
// arithmetic and the C export's result on that cell's numbers.
//
// usage: excel_host_test PATH_OF_Tavrix.xll [gtest options]
#include "excel_c_api.h"
#include "tavrix.h"
#include "tavrix_operations.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#ifndef WIN32_LEAN_AND_MEAN
#  define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#  define NOMINMAX
#endif
#include <windows.h>
#include <psapi.h>

using excel::XLOPER12;

// The documented layout, checked against the add-in's declarations.
static_assert(sizeof(XLOPER12) == 32, "XLOPER12 is 32 bytes");
// The storage in value_bytes is aligned to the same 8 bytes, which is what makes its cast to
// XLOPER12* valid.
static_assert(alignof(XLOPER12) == 8, "XLOPER12 is aligned to 8 bytes");
static_assert(offsetof(XLOPER12, xltype) == 24, "xltype at offset 24");
static_assert(offsetof(XLOPER12, val) == 0 && sizeof(excel::value_union) == 24, "the 24-byte value first");
static_assert(offsetof(excel::array_value, elements) == 0 && offsetof(excel::array_value, rows) == 8 &&
                  offsetof(excel::array_value, columns) == 12,
              "array: elements at 0, rows at 8, columns at 12");
// Counted strings keep their length in the first wchar_t and the host copies them by
// sizeof(wchar_t), so both the length field and the byte counts below depend on 16 bits.
static_assert(sizeof(wchar_t) == 2, "16-bit characters");

namespace {

// ---------------------------------------------------------------------------
// Values, byte by byte.

constexpr std::size_t value_size = 32;
constexpr std::size_t type_offset = 24;
// These bits say who frees a value, not what it is, so they are masked off where only the kind
// matters: 0x4040 & ~0x5000 is 0x0040, an array.
constexpr std::uint32_t memory_flags = 0x1000 | 0x4000;  // xlbitXLFree, xlbitDLLFree

// Raw storage for one value. get() points into the object itself, so the object must outlive the
// call and must not move; code that keeps these in a vector therefore fills the vector first and
// takes the pointers afterwards.
struct value_bytes {
  alignas(8) unsigned char bytes[value_size];
  XLOPER12* get() { return reinterpret_cast<XLOPER12*>(bytes); }
};

// Writes exactly sizeof(T) bytes, so the argument's type decides the width: a std::uint32_t at
// offset 24 covers bytes 24 to 27. The caller must choose a fixed-width type that matches the
// documented field. Copying with memcpy also avoids reading or writing through a pointer of the
// wrong type.
template <typename T>
void put(void* base, std::size_t offset, T value) {
  std::memcpy(static_cast<unsigned char*>(base) + offset, &value, sizeof value);
}
// The counterpart of put: copies sizeof(T) bytes out without looking at the type word, so the
// caller must have checked the kind before asking for a number or a pointer.
template <typename T>
T take(const void* base, std::size_t offset) {
  T value;
  std::memcpy(&value, static_cast<const unsigned char*>(base) + offset, sizeof value);
  return value;
}

// The braces zero all 32 bytes before the type is set, so fields that a kind does not use are zero
// rather than leftovers from the stack.
value_bytes cell_of_type(std::uint32_t type) {
  value_bytes cell{};
  put(cell.bytes, type_offset, type);
  return cell;
}
// Copies the bits of the double unchanged, so -0.0, NaN and subnormal numbers reach the add-in as
// they are.
value_bytes number_cell(double number) {
  value_bytes cell = cell_of_type(0x0001);
  put(cell.bytes, 0, number);
  return cell;
}
// Fills 4 bytes of the value; the other bytes of the number field stay zero.
value_bytes integer_cell(std::int32_t number) {
  value_bytes cell = cell_of_type(0x0800);
  put(cell.bytes, 0, number);
  return cell;
}
value_bytes code_cell(std::uint32_t type, std::int32_t code) {  // booleans, errors
  value_bytes cell = cell_of_type(type);
  put(cell.bytes, 0, code);
  return cell;
}
// Stores the address only. The characters must live as long as the cell is in use, which is why
// the callers use static arrays. The tests also use it to put an arbitrary address under other
// type words.
value_bytes pointer_cell(std::uint32_t type, const void* pointer) {  // strings
  value_bytes cell = cell_of_type(type);
  put(cell.bytes, 0, pointer);
  return cell;
}
// Borrows the elements and checks nothing: zero or negative dimensions and a null pointer are
// stored as given, because some tests need exactly such arrays.
value_bytes array_cell(const void* elements, std::int32_t rows, std::int32_t columns) {
  value_bytes cell = cell_of_type(0x0040);
  put(cell.bytes, 0, elements);
  put(cell.bytes, 8, rows);
  put(cell.bytes, 12, columns);
  return cell;
}

// The whole type word, memory flags included. A comparison with a bare code such as 0x0001
// therefore also demands that no flag is set.
std::uint32_t type_of(const void* value) { return take<std::uint32_t>(value, type_offset); }
double number_of(const void* value) { return take<double>(value, 0); }
std::int32_t code_of(const void* value) { return take<std::int32_t>(value, 0); }
const wchar_t* string_of(const void* value) { return take<const wchar_t*>(value, 0); }

// Comparing bits is stricter than ==: it tells 0.0 from -0.0, and it lets a NaN equal itself when
// the payload is the same.
std::uint64_t bits_of(double number) {
  std::uint64_t bits;
  std::memcpy(&bits, &number, sizeof bits);
  return bits;
}

// Lossy: each 16-bit unit from 0x80 up becomes '?', so two different strings can come out equal.
// Comparisons where such characters matter are made on the wide strings instead.
std::string narrow(const std::wstring& text) {
  std::string result;
  for (wchar_t c : text) result += c < 0x80 ? static_cast<char>(c) : '?';
  return result;
}

// Right for ASCII only, since each char is converted by value and a negative char would turn into
// a character near 0xFFFF.
std::wstring widen_ascii(const std::string& text) { return std::wstring(text.begin(), text.end()); }

// A library string as Excel should show it: the ANSI code page's characters.
std::wstring widen_library_string(const char* text) {
  const int length = static_cast<int>(std::strlen(text));
  // MultiByteToWideChar treats a source length of 0 as an error, so the empty string is answered
  // here.
  if (length == 0) return std::wstring();
  // One 16-bit character is reserved per byte and the string is cut to the real count below. The
  // terminator is left out of the length passed in, so none is written to the result.
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  const int made = MultiByteToWideChar(CP_ACP, 0, text, length, &wide[0], length);
  // A failed conversion returns 0 and gives an empty string.
  wide.resize(static_cast<std::size_t>(made > 0 ? made : 0));
  return wide;
}

std::string error_name(std::int32_t code) {
  switch (code) {
    case 0:
      return "#NULL!";
    case 7:
      return "#DIV/0!";
    case 15:
      return "#VALUE!";
    case 23:
      return "#REF!";
    case 29:
      return "#NAME?";
    case 36:
      return "#NUM!";
    case 42:
      return "#N/A";
    default:
      return "error " + std::to_string(code);
  }
}

// ---------------------------------------------------------------------------
// The table of operations, as the tests read it, and the C signatures of tavrix.h.

using tavrix_operations::TAVRIX_INTEGER;
using tavrix_operations::TAVRIX_REAL;
using tavrix_operations::TAVRIX_STRING;
using tavrix_operations::value_kind;

// What a worksheet call should give.
struct outcome {
  // A default outcome is an error with code 0, which is #NULL!. Only the field that belongs to
  // what is meaningful: value for number, code for error, characters for text.
  enum what_kind { number, error, text } what = error;
  double value = 0;
  std::int32_t code = 0;
  std::wstring characters;
};
outcome number_outcome(double value) {
  outcome made;
  made.what = outcome::number;
  made.value = value;
  return made;
}
outcome error_outcome(std::int32_t code) {
  outcome made;
  made.what = outcome::error;
  made.code = code;
  return made;
}

// A worksheet number has to be finite, so a NaN or an infinity from the C export is expected as
// #NUM! (code 36).
outcome outcome_of(double result) { return std::isfinite(result) ? number_outcome(result) : error_outcome(36); }
// Every int fits a double exactly, so an integer result is compared without rounding.
outcome outcome_of(int result) { return number_outcome(static_cast<double>(result)); }
// The three overloads are picked by the C export's return type in c_signature::expect_with; an
// export with a new return type needs an overload here.
outcome outcome_of(const char* result) {
  outcome made;
  made.what = outcome::text;
  made.characters = widen_library_string(result);
  return made;
}

// A number as the C argument: doubles as they are, integers truncated toward
// zero where they fit into 32 bits.
bool c_argument(double number, double& value) {
  // No double is refused, NaN and infinities included: what the export makes of them is part of
  // the expected result.
  value = number;
  return true;
}
bool c_argument(double number, int& value) {
  // The limits are tested on the truncated number: 2147483647.9 becomes 2147483647 and fits,
  // 2147483648.0 does not, and -2147483648.9 becomes -2147483648 and fits. NaN needs its own test
  // because every ordered comparison with it is false. The test must come before the cast, since
  // converting a double that is out of range to int is undefined.
  if (std::isnan(number) || std::trunc(number) < -2147483648.0 || std::trunc(number) > 2147483647.0) return false;
  value = static_cast<int>(std::trunc(number));
  return true;
}

// Declared without a body, so that using it with anything but a plain function pointer type fails
// to compile.
template <typename Signature>
struct c_signature;
// Takes a C export's result and argument types apart from the type of its address, so the expected
// results follow the declarations in tavrix.h and not the table.
template <typename R, typename... A>
struct c_signature<R (*)(A...)> {
  // One kind per parameter, in declaration order; the registration test compares this list with
  // the one from the table.
  static std::vector<value_kind> arguments() { return {tavrix_operations::kind_of<A>::value...}; }
  static value_kind result() { return tavrix_operations::kind_of<R>::value; }
  // The C export's result for these numbers, as a worksheet call should give it.
  static outcome expect(FARPROC address, const std::vector<double>& numbers) {
    // The index sequence supplies the positions that pair numbers[I] with parameter I.
    return expect_with(address, numbers, std::index_sequence_for<A...>{});
  }
  // numbers must hold at least one entry per parameter; the subscript is not checked.
  template <std::size_t... I>
  static outcome expect_with(FARPROC address, const std::vector<double>& numbers, std::index_sequence<I...>) {
    std::tuple<A...> values{};
    // The leading true keeps the array from having length zero for an export without arguments.
    // The pack then converts each number into its tuple slot, with the overload of c_argument
    // chosen by the slot's type.
    const bool fits[] = {true, c_argument(numbers[I], std::get<I>(values))...};
    for (bool fit : fits) {
      // One number that does not fit its int parameter decides the whole call: the export is not
      // called and the outcome is #NUM!. For example, 1e10 for an int argument gives code 36.
      if (!fit) return error_outcome(36);
    }
    // The step through void (*)(void) is the usual route for casting an address from
    // GetProcAddress, because GCC does not warn about casts to or from that type. The final type
    // comes from tavrix.h, so the call has the export's declared signature.
    const auto operation = reinterpret_cast<R (*)(A...)>(reinterpret_cast<void (*)(void)>(address));
    return outcome_of(std::apply(operation, values));
  }
};

struct table_argument {
  value_kind kind;
  std::string name;
  std::string help;
};

// Joins two independent descriptions of one operation: result and arguments come from the table,
// c_result and c_arguments from the compiled declaration. Keeping both lets a test find a table
// entry that disagrees with tavrix.h.
struct table_operation {
  std::string name;
  value_kind result;
  std::string help;
  std::vector<table_argument> arguments;
  std::vector<value_kind> c_arguments;
  value_kind c_result;
  // Points to the expect function of one c_signature, so that operations of different C types can
  // sit in one vector and be called in one way.
  outcome (*expect)(FARPROC, const std::vector<double>&);
};

// Reads the .def file twice with different macros. The first pass creates one entry per operation,
// and the second hangs the arguments on the entries, so the order of the two passes matters.
std::vector<table_operation> read_table() {
  std::vector<table_operation> table;
#define TAVRIX_OPERATION(name, snake_name, result_kind, help)                \
  table.push_back(table_operation{#name,                                     \
                                  result_kind,                               \
                                  help,                                      \
                                  {},                                        \
                                  c_signature<decltype(&name)>::arguments(), \
                                  c_signature<decltype(&name)>::result(),    \
                                  &c_signature<decltype(&name)>::expect});
#include "tavrix_operations.def"
// Finds the entry by the operation's name and appends, so the order of the argument lines is the
// order of positions. An argument line whose operation is not in the table adds nothing.
#define TAVRIX_ARGUMENT(operation_name, kind, argument, help)                                            \
  for (table_operation & entry : table) {                                                                \
    if (entry.name == #operation_name) entry.arguments.push_back(table_argument{kind, #argument, help}); \
  }
#include "tavrix_operations.def"
  return table;
}

// Built on the first call and unchanged afterwards, so pointers to its entries, as
// registered_function keeps them, stay valid for the whole run.
const std::vector<table_operation>& table() {
  static const std::vector<table_operation> operations = read_table();
  return operations;
}

// ---------------------------------------------------------------------------
// The host's side of the callbacks.

struct registration_record {
  // What one xlfRegister call passed. types, texts and numbers all have one entry per argument, so
  // index i means the same argument in each; index 0 is the first argument.
  int count = 0;
  std::vector<std::uint32_t> types;  // of each argument
  std::vector<std::wstring> texts;   // each string argument ("" for others)
  std::vector<double> numbers;       // each number argument (0 for others)
  double id = 0;
  // A count and not a flag, so that a registration removed twice can be told from one removed
  // once.
  int unregistered = 0;
  // An index past the end gives a marker instead of reading outside the vector, which lets tests
  // and messages ask for a text without checking the count.
  std::wstring text(std::size_t i) const { return i < texts.size() ? texts[i] : L"<absent>"; }
};

struct host_state {
  HMODULE addin = nullptr;
  std::wstring module_path;
  std::vector<registration_record> registrations;
  // The addresses of strings given out by xlGetName and not yet returned. An empty set means every
  // one came back.
  std::set<const wchar_t*> strings_handed_out;
  // Faults seen inside callbacks are collected here as text; the first and the last add-in test
  // report them as failures.
  std::vector<std::string> problems;
  std::vector<int> unexpected_functions;
  int get_name_calls = 0;
  // Only ever counts up, so an id is not used again after its function is unregistered, and a
  // stale id cannot hit a newer registration.
  double next_id = 1001;
};
// The callback's signature has no room for a context pointer, so its state is global. Nothing
// locks it: callbacks must come one at a time, and the worker threads of the parallel tests just
// read addin from it.
host_state host;

// Reads a string whose first 16-bit unit is its length, with no terminator expected. A string over
// the limit is noted as a problem and still returned whole; a null pointer is noted and read as
// empty.
std::wstring counted_string(const void* value, int limit) {
  const wchar_t* characters = string_of(value);
  if (characters == nullptr) {
    host.problems.push_back("a string with no characters");
    return L"";
  }
  const int length = static_cast<unsigned short>(characters[0]);
  if (length > limit) {
    host.problems.push_back("a string of " + std::to_string(length) + " characters, more than " +
                            std::to_string(limit));
  }
  return std::wstring(characters + 1, characters + 1 + length);
}

// Plays Excel for one callback. It validates the argument list first, so the cases below can use
// arguments[0] to arguments[count - 1] without further null checks. A misuse is recorded in
// host.problems; most of them also return a failure code to the add-in.
int answer(int function, int count, XLOPER12** arguments, XLOPER12* result) {
  // The order of the tests matters for the loop below: a count out of bounds or a missing list
  // must be refused before any element is read. A count of 0 with a null list is accepted.
  if (count < 0 || count > excel::max_callback_arguments || (count > 0 && arguments == nullptr)) {
    host.problems.push_back("callback " + std::to_string(function) + " with count " + std::to_string(count));
    return excel::xlretInvCount;
  }
  for (int i = 0; i < count; ++i) {
    if (arguments[i] == nullptr) {
      host.problems.push_back("callback " + std::to_string(function) + ": argument " + std::to_string(i) + " is null");
      return excel::xlretInvXloper;
    }
  }
  switch (function) {
    case excel::xlGetName: {
      ++host.get_name_calls;
      if (count != 0 || result == nullptr) {
        host.problems.push_back("xlGetName with arguments or without a result");
        return excel::xlretInvCount;
      }
      const std::size_t length = host.module_path.size();
      // One unit for the length and then the characters, with no terminator: a path of 3
      // characters takes 4 units. The add-in has to go by the length.
      wchar_t* characters = new wchar_t[length + 1];
      characters[0] = static_cast<wchar_t>(length);
      std::memcpy(characters + 1, host.module_path.data(), length * sizeof(wchar_t));
      // From here on the string is on loan. It is deleted only when xlFree brings the same address
      // back.
      host.strings_handed_out.insert(characters);
      // The zeroing clears whatever the add-in had in the result before the pointer and the type
      // are written; done afterwards, it would erase them.
      std::memset(result, 0, value_size);
      put(result, 0, static_cast<const wchar_t*>(characters));
      put(result, type_offset, std::uint32_t{0x0002});
      return excel::xlretSuccess;
    }
    case excel::xlFree:
      for (int i = 0; i < count; ++i) {
        // Values that are not strings own nothing the host gave out, so they are passed over
        // without complaint. Flags are ignored in deciding whether it is a string.
        if ((type_of(arguments[i]) & ~memory_flags) != 0x0002) continue;
        const wchar_t* characters = string_of(arguments[i]);
        // erase returns 1 only for an address still on loan, and removes it at the same time. A
        // second xlFree of the same string therefore ends in the problem list and not in a second
        // delete[].
        if (host.strings_handed_out.erase(characters) == 1) {
          delete[] characters;
        } else {
          host.problems.push_back("xlFree of a string the host did not hand out (or freed twice)");
        }
      }
      return excel::xlretSuccess;
    case excel::xlfRegister: {
      registration_record registration;
      registration.count = count;
      for (int i = 0; i < count; ++i) {
        const std::uint32_t type = type_of(arguments[i]);
        registration.types.push_back(type);
        // The type must be exactly 0x0002 for the text to be read. Anything else gets an empty
        // text, and below a 0.0 in place of a number, so that the three vectors keep the same
        // length.
        registration.texts.push_back(type == 0x0002 ? counted_string(arguments[i], excel::max_register_string_length)
                                                    : L"");
        registration.numbers.push_back(type == 0x0001 ? number_of(arguments[i]) : 0.0);
      }
      // The id goes into the record as well as into the result, because xlfUnregister finds the
      // record by it.
      registration.id = host.next_id++;
      host.registrations.push_back(registration);
      // The result pointer may be null; the registration is recorded either way and the add-in
      // just does not learn its id.
      if (result != nullptr) {
        std::memset(result, 0, value_size);
        put(result, 0, registration.id);
        put(result, type_offset, std::uint32_t{0x0001});
      }
      return excel::xlretSuccess;
    }
    case excel::xlfUnregister: {
      // count is tested first, so arguments[0] is not read from an empty list.
      if (count != 1 || type_of(arguments[0]) != 0x0001) {
        host.problems.push_back("xlfUnregister without one registration id");
        return excel::xlretInvXloper;
      }
      const double id = number_of(arguments[0]);
      bool found = false;
      for (registration_record& registration : host.registrations) {
        // Comparing doubles with == is exact here, because ids are whole numbers that start at
        // 1001 and go up by 1.
        if (registration.id == id) {
          ++registration.unregistered;
          found = true;
        }
      }
      // An unknown id is noted and answered with FALSE, while the callback itself still succeeds.
      if (!found) host.problems.push_back("xlfUnregister of unknown id " + std::to_string(id));
      if (result != nullptr) {
        std::memset(result, 0, value_size);
        put(result, 0, std::int32_t{found ? 1 : 0});
        put(result, type_offset, std::uint32_t{0x0004});
      }
      return excel::xlretSuccess;
    }
    default:
      // Kept apart from problems so that a test can name this case: the add-in asked for a
      // function the host does not play.
      host.unexpected_functions.push_back(function);
      return excel::xlretInvXlfn;
  }
}

}  // namespace

// The add-in finds this function by its plain name among the exports of the process's own
// executable, so the name, extern "C" and the export must all stay. It has to live in the .exe and
// not in a library.
extern "C" __declspec(dllexport) int __stdcall MdCallBack12(int function, int count, XLOPER12** arguments,
                                                            XLOPER12* result) {
  return answer(function, count, arguments, result);
}

namespace {

// ---------------------------------------------------------------------------
// Calling the add-in.

FARPROC addin_export(const std::string& name) { return GetProcAddress(host.addin, name.c_str()); }

// Gives a null pointer when the add-in has no such export. F must be the export's true signature,
// since nothing here can check it.
template <typename F>
F addin_function(const char* name) {
  return reinterpret_cast<F>(reinterpret_cast<void (*)(void)>(addin_export(name)));
}

using entry_point = int (*)(void);
using info_function = XLOPER12* (*)(XLOPER12*);
using free_function = void (*)(XLOPER12*);

// A parsed type text: a code for the result, then one per argument, then the
// suffixes.
struct type_text {
  // Stays false until the whole text has been read, and the other fields mean something only when
  // it is true, apart from the suffix marks, which are set on the way.
  bool valid = false;
  std::string result;
  std::vector<std::string> arguments;
  bool thread_safe = false, volatile_function = false, macro_equivalent = false;
};

// Reads codes from the left and then suffixes up to the end. For example, "QQQ$" gives result Q,
// arguments {Q, Q} and thread_safe. An empty text, a text of suffixes alone or one with an unknown
// character comes back with valid false.
type_text parse_type_text(const std::wstring& text) {
  static const std::string value_codes = "ABCDEFGHIJKLMNOPQRU";
  type_text parsed;
  std::vector<std::string> codes;
  std::size_t i = 0;
  // The test against 0x80 comes before the narrowing cast; without it a character such as U+0151,
  // whose low byte is that of 'Q', would pass as a code.
  while (i < text.size() && text[i] < 0x80 && value_codes.find(static_cast<char>(text[i])) != std::string::npos) {
    std::string code(1, static_cast<char>(text[i++]));
    // A '%' belongs to the letter before it and stays in the same code, so "C%" counts as one
    // argument and not two.
    if (i < text.size() && text[i] == L'%') code += static_cast<char>(text[i++]);
    codes.push_back(code);
  }
  for (; i < text.size(); ++i) {
    if (text[i] == L'$')
      parsed.thread_safe = true;
    else if (text[i] == L'!')
      parsed.volatile_function = true;
    else if (text[i] == L'#')
      parsed.macro_equivalent = true;
    else
      return parsed;  // not a type text
  }
  if (codes.empty()) return parsed;
  parsed.valid = true;
  parsed.result = codes[0];
  // The first code is the result, so the argument count is one less than the number of codes.
  parsed.arguments.assign(codes.begin() + 1, codes.end());
  return parsed;
}

// Ignores its index. Expanding value_pointer<I>... over N indices yields N times XLOPER12*, which
// is how call_values spells a function type with N parameters.
template <std::size_t>
using value_pointer = XLOPER12*;

// For three indices Function is XLOPER12* (*)(XLOPER12*, XLOPER12*, XLOPER12*) and operands[0] to
// operands[2] are passed. operands must have at least that many entries.
template <std::size_t... I>
XLOPER12* call_values(FARPROC address, XLOPER12* const* operands, std::index_sequence<I...>) {
  using Function = XLOPER12* (*)(value_pointer<I>...);
  const auto function = reinterpret_cast<Function>(reinterpret_cast<void (*)(void)>(address));
  return function(operands[I]...);
}

// Calls a worksheet function the way its type text says: result and every
// argument a pointer to a value (the only codes this host calls).
XLOPER12* call_registered(FARPROC address, const type_text& type, std::vector<XLOPER12*> operands) {
  // A mismatch between operands and type text gives null without calling anything, because a call
  // with the wrong number of arguments is undefined. The checks that receive the null then report
  // it as a failure.
  if (!type.valid || type.result != "Q" || operands.size() != type.arguments.size()) return nullptr;
  for (const std::string& code : type.arguments) {
    if (code != "Q") return nullptr;
  }
  // Gives data() an element to point at even for a function without arguments. The extra null is
  // not passed on, because each index sequence below stops at the number of type codes.
  operands.push_back(nullptr);
  // The number of arguments is known at run time, but the function pointer type needs it at
  // compile time, so each count has its own instantiation. An operation with more than 12
  // arguments needs another case here.
  switch (type.arguments.size()) {
    case 0:
      return call_values(address, operands.data(), std::make_index_sequence<0>{});
    case 1:
      return call_values(address, operands.data(), std::make_index_sequence<1>{});
    case 2:
      return call_values(address, operands.data(), std::make_index_sequence<2>{});
    case 3:
      return call_values(address, operands.data(), std::make_index_sequence<3>{});
    case 4:
      return call_values(address, operands.data(), std::make_index_sequence<4>{});
    case 5:
      return call_values(address, operands.data(), std::make_index_sequence<5>{});
    case 6:
      return call_values(address, operands.data(), std::make_index_sequence<6>{});
    case 7:
      return call_values(address, operands.data(), std::make_index_sequence<7>{});
    case 8:
      return call_values(address, operands.data(), std::make_index_sequence<8>{});
    case 9:
      return call_values(address, operands.data(), std::make_index_sequence<9>{});
    case 10:
      return call_values(address, operands.data(), std::make_index_sequence<10>{});
    case 11:
      return call_values(address, operands.data(), std::make_index_sequence<11>{});
    case 12:
      return call_values(address, operands.data(), std::make_index_sequence<12>{});
    default:
      return nullptr;  // more arguments than any operation has today
  }
}

// Text for failure messages. It follows the string pointer of a value marked as a string, so it
// must be called before the value is given back to the add-in.
std::string describe(const void* value) {
  if (value == nullptr) return "no value (null)";
  const std::uint32_t type = type_of(value);
  char text[128];
  switch (type & ~memory_flags) {
    case 0x0001:
      // %.17g is for reading and %a shows the exact bits, which tells apart two numbers that
      // differ only in the last place.
      std::snprintf(text, sizeof text, "%.17g [Num %a]", number_of(value), number_of(value));
      return text;
    case 0x0010:
      return error_name(code_of(value)) + " [Err " + std::to_string(code_of(value)) + "]";
    case 0x0002: {
      const wchar_t* characters = string_of(value);
      if (characters == nullptr) return "Str with no characters";
      const int length = static_cast<unsigned short>(characters[0]);
      return "\"" + narrow(std::wstring(characters + 1, characters + 1 + length)) + "\" [Str, " +
             std::to_string(length) + " characters" + ((type & 0x4000) != 0 ? ", xlbitDLLFree]" : "]");
    }
    default:
      std::snprintf(text, sizeof text, "type 0x%x", type);
      return text;
  }
}

// Checks a result against the expected outcome, then gives it back as Excel
// does (xlAutoFree12 for a value marked xlbitDLLFree).
void check_result(XLOPER12* actual, const outcome& expected, const std::string& call) {
  // The assertion leaves only this function, so the calling test goes on with its next call.
  ASSERT_NE(actual, nullptr) << call;
  const std::uint32_t type = type_of(actual);
  switch (expected.what) {
    case outcome::number:
      // The type must be exactly 0x0001, so a number that carries a free flag fails even when its
      // value is right.
      EXPECT_TRUE(type == 0x0001 && bits_of(number_of(actual)) == bits_of(expected.value))
          << call << ": " << describe(actual) << ", the C export gives " << describe(number_cell(expected.value).bytes);
      break;
    case outcome::error:
      EXPECT_TRUE(type == 0x0010 && code_of(actual) == expected.code)
          << call << ": " << describe(actual) << ", expected " << error_name(expected.code);
      break;
    case outcome::text: {
      EXPECT_EQ(type & ~std::uint32_t{0x4000}, 0x0002u) << call << ": " << describe(actual);
      // The pointer may be followed only when the value really is a string; for another kind the
      // same 8 bytes would be a number or a code.
      if ((type & ~std::uint32_t{0x4000}) == 0x0002) {
        const wchar_t* characters = string_of(actual);
        ASSERT_NE(characters, nullptr) << call;
        const int length = static_cast<unsigned short>(characters[0]);
        EXPECT_LE(length, excel::max_string_length) << call;
        EXPECT_TRUE(std::wstring(characters + 1, characters + 1 + length) == expected.characters)
            << call << ": " << describe(actual) << ", expected \"" << narrow(expected.characters) << "\"";
      }
      break;
    }
  }
  // Must stay the last step, because the checks and messages above read the value and its
  // characters. A value without the flag remains the add-in's own and is not given back.
  if ((type & 0x4000) != 0) addin_function<free_function>("xlAutoFree12")(actual);
}

// Sample values per argument name, for calls that a reader can follow.
double sample_value(const std::string& argument) {
  static const std::map<std::string, double> samples = {{"F", 100},     {"K", 90},       {"sigma", 0.25}, {"T", 1.5},
                                                        {"q", 1},       {"price", 16.0}, {"x", -0.1},     {"s", 0.3},
                                                        {"beta", 0.05}, {"N", 3},        {"vega", 0.5}};
  const auto found = samples.find(argument);
  // An argument name without a sample gets 0.5, so a new operation can be called before a value is
  // chosen for it.
  return found != samples.end() ? found->second : 0.5;
}

std::vector<double> sample_numbers(const table_operation& operation) {
  std::vector<double> numbers;
  for (const table_argument& argument : operation.arguments) numbers.push_back(sample_value(argument.name));
  return numbers;
}

// Numbers from everywhere in the double range, Excel's or not.
const std::vector<double>& interesting_numbers() {
  // Holds both sides of each limit for int arguments: 2147483647.9 still truncates to a value that
  // fits while 2147483648.0 does not, and likewise -2147483648.9 and -2147483649.0. It also has
  // both zeros, a subnormal, the largest doubles, NaN and the infinities.
  static const std::vector<double> numbers = {0.0,
                                              -0.0,
                                              1.0,
                                              -1.0,
                                              0.5,
                                              2.0,
                                              3.0,
                                              100.0,
                                              90.0,
                                              0.25,
                                              1.5,
                                              16.0,
                                              -0.1,
                                              0.3,
                                              0.05,
                                              1e-3,
                                              700.0,
                                              -700.0,
                                              1e-300,
                                              1e300,
                                              4.9406564584124654e-324,
                                              DBL_MIN,
                                              DBL_MAX,
                                              -DBL_MAX,
                                              2147483647.0,
                                              2147483647.9,
                                              2147483648.0,
                                              -2147483648.0,
                                              -2147483648.9,
                                              -2147483649.0,
                                              3.99,
                                              -3.99,
                                              64.0,
                                              65.0,
                                              1e10,
                                              std::numeric_limits<double>::quiet_NaN(),
                                              std::numeric_limits<double>::infinity(),
                                              -std::numeric_limits<double>::infinity()};
  return numbers;
}

// ---------------------------------------------------------------------------
// Checks of the registrations.

// A name Excel accepts for a function: letters, digits, underscores and
// periods, starting with a letter or an underscore, at most 255 characters,
// and not a cell reference in either notation (A1, XFD1048576; R, C, R1C1, R2, C3).
bool acceptable_function_name(const std::string& name) {
  // regex_match must cover the whole name, so one foreign character anywhere refuses it.
  static const std::regex characters("[A-Za-z_][A-Za-z0-9_.]*");
  // Wider than the real grid: up to three letters followed by any digits are refused, so "N2"
  // fails and so does "ZZZ9999999", while "Black" passes.
  static const std::regex a1_reference("[A-Za-z]{1,3}[0-9]+");
  // Both halves are optional, so "R", "C", "R2", "C3" and "R1C1" all match and are refused. The
  // pattern also matches the empty string, which the test for an empty name has already dealt
  // with.
  static const std::regex r1c1_reference("([Rr][0-9]*)?([Cc][0-9]*)?");
  return !name.empty() && name.size() <= 255 && std::regex_match(name, characters) &&
         !std::regex_match(name, a1_reference) && !std::regex_match(name, r1c1_reference);
}

// Returns the last match, which after a reopening is the newest registration. The pointer goes
// into host.registrations and is invalid once another xlfRegister makes that vector grow.
const registration_record* registration_of(const std::string& name) {
  const registration_record* found = nullptr;
  for (const registration_record& registration : host.registrations) {
    if (registration.text(3) == widen_ascii(name)) found = &registration;
  }
  return found;
}

struct registered_function {
  const table_operation* operation;
  FARPROC address;
  type_text type;
};

std::vector<registered_function> registered_functions() {
  std::vector<registered_function> functions;
  for (const table_operation& operation : table()) {
    const registration_record* registration = registration_of(operation.name);
    // An operation that is not registered is left out here and not reported; the registration
    // tests are where its absence shows.
    if (registration == nullptr) continue;
    // The address is that of the procedure named in the registration, not of the C export, so the
    // calls take the route Excel would. It is null if that procedure is not exported.
    functions.push_back(registered_function{&operation, addin_export(narrow(registration->text(1))),
                                            parse_type_text(registration->text(2))});
  }
  return functions;
}

// -1 means xlAutoOpen has not been called yet; an answer from the add-in replaces it.
int opened = -1;  // xlAutoOpen's answer

// Every test on this fixture shares one opened add-in and one host state. They count on
// googletest's definition order: the first ones expect one registration per operation, and the
// closing test must come last because it unregisters the functions and adds further records.
class ExcelHost : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The guard keeps this to a single call even if the suite is set up again in the same process.
    if (opened == -1) opened = addin_function<entry_point>("xlAutoOpen")();
  }
};

TEST(ExcelLayout, ValuesLieAtTheDocumentedOffsets) {
  // Through the declarations, read byte by byte.
  XLOPER12 value{};
  value.val.num = 1.25;
  value.xltype = excel::xltypeNum;
  EXPECT_EQ(type_of(&value), 0x0001u);
  EXPECT_EQ(number_of(&value), 1.25);
  // The array members share storage with the number set above, so from here on the 1.25 is gone.
  excel::XLOPER12 elements[2]{};
  value.val.array.elements = elements;
  // Rows and columns get different values so that swapped offsets would show.
  value.val.array.rows = 3;
  value.val.array.columns = 7;
  EXPECT_EQ(take<const void*>(&value, 0), static_cast<const void*>(elements));
  EXPECT_EQ(take<std::int32_t>(&value, 8), 3);
  EXPECT_EQ(take<std::int32_t>(&value, 12), 7);
  // Byte by byte, read through the declarations.
  value_bytes cell = code_cell(0x0010, 42);
  EXPECT_EQ(cell.get()->xltype, excel::xltypeErr);
  EXPECT_EQ(cell.get()->val.err, excel::xlerrNA);
  EXPECT_EQ(sizeof(value_bytes), 32u);
}

TEST(ExcelLayout, TheHostExportsItsCallback) {
  // A null module name stands for the running .exe, the same place where an add-in looks for the
  // callback.
  EXPECT_NE(GetProcAddress(GetModuleHandleW(nullptr), "MdCallBack12"), nullptr);
}

TEST_F(ExcelHost, OpenRegistersEveryOperationOfTheTable) {
  EXPECT_EQ(opened, 1);
  // One lookup of the module path must serve all the registrations.
  EXPECT_EQ(host.get_name_calls, 1);
  EXPECT_TRUE(host.strings_handed_out.empty()) << "the module name was not given back with xlFree";
  EXPECT_TRUE(host.unexpected_functions.empty()) << "callbacks beyond xlGetName, xlfRegister, xlfUnregister, xlFree";
  for (const std::string& problem : host.problems) ADD_FAILURE() << problem;
  // Equal sizes alone would not show one operation registered twice and another left out; the loop
  // below and the count per name in the next test close that gap.
  EXPECT_EQ(host.registrations.size(), table().size());
  for (const registration_record& registration : host.registrations) {
    bool in_table = false;
    for (const table_operation& operation : table())
      in_table = in_table || registration.text(3) == widen_ascii(operation.name);
    EXPECT_TRUE(in_table) << "registered beyond the table: " << narrow(registration.text(3));
  }
}

TEST_F(ExcelHost, RegistrationsAreThoseOfTheTable) {
  for (const table_operation& operation : table()) {
    SCOPED_TRACE(operation.name);
    int times = 0;
    for (const registration_record& registration : host.registrations)
      times += registration.text(3) == widen_ascii(operation.name);
    EXPECT_EQ(times, 1) << "registrations of " << operation.name;
    const registration_record* registration = registration_of(operation.name);
    if (registration == nullptr) continue;
    const std::size_t arity = operation.arguments.size();
    // Ten fixed arguments come before the help texts, one per operation argument: five arguments
    // make 15. It is an ASSERT because the checks below index numbers[5] directly and count on
    // this layout.
    ASSERT_EQ(registration->count, static_cast<int>(10 + arity));
    for (std::size_t i = 0; i < registration->types.size(); ++i) {
      // Index 5, the macro type, is the one number; the rest must be strings, and the unused
      // shortcut and help topic are empty strings rather than missing values.
      EXPECT_EQ(registration->types[i], i == 5 ? 0x0001u : 0x0002u) << "argument " << i + 1 << " of xlfRegister";
    }
    // 1 module, 2 procedure, 3 type text, 4 function text, 5 argument text.
    EXPECT_TRUE(registration->text(0) == host.module_path) << narrow(registration->text(0));
    const std::string procedure = narrow(registration->text(1));
    EXPECT_NE(addin_export(procedure), nullptr) << procedure << " is not exported";
    EXPECT_NE(procedure, operation.name) << "the worksheet function must not be the C export";
    // Different names could still lead to one address, so the addresses are compared as well.
    EXPECT_NE(addin_export(procedure), addin_export(operation.name));
    const type_text type = parse_type_text(registration->text(2));
    EXPECT_TRUE(type.valid) << narrow(registration->text(2));
    EXPECT_EQ(type.result, "Q") << "results are values, so that errors can be returned";
    // Builds a list of arity times "Q", so this also checks the number of arguments in the type
    // text.
    EXPECT_EQ(type.arguments, std::vector<std::string>(arity, "Q"))
        << "arguments are values, so that their kind can be checked";
    EXPECT_TRUE(type.thread_safe) << "no thread-safe mark in " << narrow(registration->text(2));
    EXPECT_FALSE(type.macro_equivalent);
    EXPECT_FALSE(type.volatile_function);
    // The type text against the C export's real signature (tavrix.h) and the table.
    EXPECT_EQ(type.arguments.size(), operation.c_arguments.size()) << "tavrix.h declares another number of arguments";
    EXPECT_EQ(operation.c_result, operation.result);
    for (std::size_t i = 0; i < arity && i < operation.c_arguments.size(); ++i) {
      EXPECT_EQ(operation.c_arguments[i], operation.arguments[i].kind) << "argument " << operation.arguments[i].name;
    }
    EXPECT_EQ(narrow(registration->text(3)), operation.name);
    EXPECT_TRUE(acceptable_function_name(operation.name)) << operation.name << " is not a name Excel accepts";
    std::string names;
    // Joined with commas and no spaces, for example "F,K,sigma". Excel takes the argument names
    // from this text, so its order must be that of the parameters.
    for (const table_argument& argument : operation.arguments) names += (names.empty() ? "" : ",") + argument.name;
    EXPECT_EQ(narrow(registration->text(4)), names);
    // 6 macro type, 7 category, 8 shortcut, 9 help topic, 10 function help, 11... argument help.
    EXPECT_EQ(registration->numbers[5], 1.0) << "macro type: a worksheet function";
    EXPECT_EQ(narrow(registration->text(6)), "Tavrix");
    EXPECT_EQ(narrow(registration->text(7)), "");
    EXPECT_EQ(narrow(registration->text(8)), "");
    EXPECT_EQ(narrow(registration->text(9)), operation.help);
    for (std::size_t i = 0; i < arity; ++i) {
      EXPECT_EQ(narrow(registration->text(10 + i)), operation.arguments[i].help) << operation.arguments[i].name;
    }
  }
}

// Calls each worksheet function and the C export on the same numbers and compares bits. The
// expectation goes through c_argument and outcome_of, so truncated integers, integers that do not
// fit and results that are not finite are covered by the same comparison.
TEST_F(ExcelHost, NumbersGiveTheCExportsResultsBitForBit) {
  const std::vector<double>& numbers = interesting_numbers();
  for (const registered_function& function : registered_functions()) {
    const table_operation& operation = *function.operation;
    SCOPED_TRACE(operation.name);
    ASSERT_NE(function.address, nullptr);
    const FARPROC c_export = addin_export(operation.name);
    ASSERT_NE(c_export, nullptr);
    const std::size_t arity = operation.arguments.size();
    // The sample call, every number in every position of it, and mixtures.
    std::vector<std::vector<double>> tuples = {sample_numbers(operation)};
    // Changes one position at a time and leaves the others at their samples, so a failure points
    // at one argument. With 38 numbers, five arguments give 5 * 38 = 190 tuples besides the sample
    // call.
    for (std::size_t position = 0; position < arity; ++position) {
      for (double number : numbers) {
        std::vector<double> tuple = sample_numbers(operation);
        tuple[position] = number;
        tuples.push_back(tuple);
      }
    }
    // A fixed seed, reset for each operation, gives the same mixtures in every run, so a failure
    // can be repeated.
    std::uint64_t state = 0x9e3779b97f4a7c15u;
    for (int n = 0; n < (arity > 0 ? 2000 : 0); ++n) {
      std::vector<double> tuple;
      for (std::size_t i = 0; i < arity; ++i) {
        // A linear congruential generator that wraps modulo 2^64. The low bits of such a generator
        // repeat after short periods, so the index below is taken from the top 31 bits.
        state = state * 6364136223846793005u + 1442695040888963407u;
        tuple.push_back(numbers[(state >> 33) % numbers.size()]);
      }
      tuples.push_back(tuple);
    }
    for (const std::vector<double>& tuple : tuples) {
      std::vector<value_bytes> cells;
      // The cells are complete before any address is taken, because push_back can move the
      // vector's storage.
      for (double number : tuple) cells.push_back(number_cell(number));
      std::vector<XLOPER12*> operands;
      for (value_bytes& cell : cells) operands.push_back(cell.get());
      std::string call = operation.name + "(";
      for (std::size_t i = 0; i < tuple.size(); ++i) {
        char text[40];
        // Hexadecimal floating point lets a failing call be repeated with exactly the same bits.
        std::snprintf(text, sizeof text, "%s%a", i > 0 ? ", " : "", tuple[i]);
        call += text;
      }
      call += ")";
      check_result(call_registered(function.address, function.type, operands), operation.expect(c_export, tuple), call);
      // The same through Excel's integer values where the numbers are integers.
      bool integers = arity > 0;
      // NaN fails the comparison with its own truncation, and the infinities fail the bound. The
      // bound is strict on both sides, so 2147483647 and -2147483648 are tried as doubles but not
      // as integers.
      for (double number : tuple)
        integers = integers && number == std::trunc(number) && std::fabs(number) < 2147483647.0;
      if (integers) {
        std::vector<value_bytes> integer_cells;
        for (double number : tuple) integer_cells.push_back(integer_cell(static_cast<std::int32_t>(number)));
        std::vector<XLOPER12*> integer_operands;
        for (value_bytes& cell : integer_cells) integer_operands.push_back(cell.get());
        std::vector<double> exact;
        // -0.0 == 0 is true, so both zeros become +0.0 here. The integer cell carries no sign, and
        // an export that treats -0.0 differently would otherwise be given the wrong expectation.
        for (double number : tuple) exact.push_back(number == 0 ? 0.0 : number);  // an integer 0 has no sign
        check_result(call_registered(function.address, function.type, integer_operands),
                     operation.expect(c_export, exact), call + " as xltypeInt");
      }
    }
  }
}

TEST_F(ExcelHost, AnythingButANumberOrAnArrayGivesValueError) {
  // Counted text without a terminator; it looks like a number on purpose, and the function must
  // still not convert it.
  static const wchar_t counted_number_text[] = {3, L'1', L'.', L'5'};
  static const wchar_t counted_empty_text[] = {0};
  value_bytes elements[4] = {number_cell(1), number_cell(2), number_cell(3), number_cell(4)};
  struct not_a_number {
    const char* what;
    value_bytes cell;
  };
  // Two entries hold the address 0x10, which is not readable in a Windows process, so an add-in
  // that followed the pointer instead of looking at the type would crash. The arrays with zero or
  // negative dimensions have real elements, so it is the dimensions that must be refused.
  std::vector<not_a_number> kinds = {
      {"text \"1.5\"", pointer_cell(0x0002, counted_number_text)},
      {"empty text", pointer_cell(0x0002, counted_empty_text)},
      {"text without characters", pointer_cell(0x0002, nullptr)},
      {"TRUE", code_cell(0x0004, 1)},
      {"FALSE", code_cell(0x0004, 0)},
      {"an empty cell (Nil)", cell_of_type(0x0100)},
      {"an omitted argument (Missing)", cell_of_type(0x0080)},
      {"an array without elements", array_cell(nullptr, 5, 5)},
      {"an array of no rows", array_cell(elements, 0, 4)},
      {"an array of no columns", array_cell(elements, 4, 0)},
      {"an array of -2 rows", array_cell(elements, -2, 2)},
      {"an array of -2 columns", array_cell(elements, 2, -2)},
      {"a reference", pointer_cell(0x0008, reinterpret_cast<const void*>(std::uintptr_t{0x10}))},
      {"a single reference", code_cell(0x0400, -1)},
      {"flow", cell_of_type(0x0020)},
      {"big data", pointer_cell(0x0802, reinterpret_cast<const void*>(std::uintptr_t{0x10}))},
      {"type 0", cell_of_type(0)},
      {"type 0xffffffff", cell_of_type(0xffffffffu)},
  };
  // An error passed directly as an argument gives #VALUE! whatever its code, so a plain #N/A is
  // not handed on. This differs from an error inside a range, which keeps its own code.
  for (std::int32_t code : {0, 7, 15, 23, 29, 36, 42}) kinds.push_back({"an error", code_cell(0x0010, code)});
  for (const registered_function& function : registered_functions()) {
    const table_operation& operation = *function.operation;
    SCOPED_TRACE(operation.name);
    const std::size_t arity = operation.arguments.size();
    for (std::size_t position = 0; position < arity; ++position) {
      // Each kind goes into each position while the other positions hold good sample numbers, so
      // the #VALUE! can only come from the one bad argument.
      for (not_a_number& kind : kinds) {
        std::vector<value_bytes> cells;
        for (double number : sample_numbers(operation)) cells.push_back(number_cell(number));
        std::vector<XLOPER12*> operands;
        for (value_bytes& cell : cells) operands.push_back(cell.get());
        operands[position] = kind.cell.get();
        check_result(call_registered(function.address, function.type, operands), error_outcome(15),
                     operation.name + " with " + kind.what + " as " + operation.arguments[position].name);
        // Neither a number out of range nor a range elsewhere hides the bad
        // argument: the result is one #VALUE!.
        if (arity > 1) {
          // With at least two arguments, (position + 1) % arity is another position than the bad
          // one. A number such as 1e300 could give #NUM! on its own, so this checks that #VALUE!
          // wins.
          value_bytes huge = number_cell(1e300);
          operands[(position + 1) % arity] = huge.get();
          check_result(call_registered(function.address, function.type, operands), error_outcome(15),
                       operation.name + " with " + kind.what + " and 1e300");
          // Four good numbers in a column would normally make the result a 4 x 1 array.
          // check_result accepts only a single error here, so the bad argument must be noticed
          // before any array is made.
          value_bytes range = array_cell(elements, 4, 1);
          operands[(position + 1) % arity] = range.get();
          check_result(call_registered(function.address, function.type, operands), error_outcome(15),
                       operation.name + " with " + kind.what + " and a range");
        }
      }
      std::vector<XLOPER12*> with_null;
      std::vector<value_bytes> cells;
      for (double number : sample_numbers(operation)) cells.push_back(number_cell(number));
      for (value_bytes& cell : cells) with_null.push_back(cell.get());
      // A null pointer in place of a value is treated like any other argument that is not a
      // number.
      with_null[position] = nullptr;
      check_result(call_registered(function.address, function.type, with_null), error_outcome(15),
                   operation.name + " with a null argument");
    }
    if (arity > 0) {  // every argument omitted
      std::vector<value_bytes> missing(arity, cell_of_type(0x0080));
      std::vector<XLOPER12*> operands;
      for (value_bytes& cell : missing) operands.push_back(cell.get());
      check_result(call_registered(function.address, function.type, operands), error_outcome(15),
                   operation.name + " with every argument omitted");
    }
  }
}

// Each thread calls every function on numbers of its own and compares the result after giving the
// other threads a chance to run. A result record shared between threads would then hold another
// thread's number.
TEST_F(ExcelHost, ResultsOfParallelCallsStayApart) {
  // Excel calls thread-safe functions on several threads at once; each result
  // must stay what it was until that thread calls again.
  std::vector<registered_function> functions = registered_functions();
  constexpr int thread_count = 8;
  std::atomic<int> failures{0};
  // Each thread writes only its own slot, and the slots are read after the join, so no lock is
  // needed. The addresses are compared and not followed.
  std::vector<const void*> last_number_result(thread_count, nullptr);
  std::vector<std::thread> threads;
  for (int t = 0; t < thread_count; ++t) {
    // t is captured by value because the loop changes it while the threads run.
    threads.emplace_back([&, t] {
      for (int round = 0; round < 300; ++round) {
        for (const registered_function& function : functions) {
          const table_operation& operation = *function.operation;
          std::vector<double> numbers = sample_numbers(operation);
          // The factor is 1.0 for thread 0 and 1.4375 for thread 7, so the threads expect
          // different results and a mix-up is visible.
          for (double& number : numbers) number *= 1.0 + t / 16.0;
          std::vector<value_bytes> cells;
          for (double number : numbers) cells.push_back(number_cell(number));
          std::vector<XLOPER12*> operands;
          for (value_bytes& cell : cells) operands.push_back(cell.get());
          XLOPER12* result = call_registered(function.address, function.type, operands);
          // Widens the gap between receiving the result and reading it, when another thread's call
          // would overwrite a shared record.
          std::this_thread::yield();
          const outcome expected = operation.expect(addin_export(operation.name), numbers);
          // A null result counts as type 0, which matches none of the branches below and so
          // becomes a failure.
          const std::uint32_t type = result != nullptr ? type_of(result) : 0;
          bool same = false;
          if (expected.what == outcome::number) {
            same = type == 0x0001 && bits_of(number_of(result)) == bits_of(expected.value);
            last_number_result[static_cast<std::size_t>(t)] = result;
          } else if (expected.what == outcome::error) {
            same = type == 0x0010 && code_of(result) == expected.code;
          } else if ((type & ~std::uint32_t{0x4000}) == 0x0002 && string_of(result) != nullptr) {
            const wchar_t* characters = string_of(result);
            same = std::wstring(characters + 1, characters + 1 + static_cast<unsigned short>(characters[0])) ==
                   expected.characters;
          }
          if (!same) ++failures;
          // Comes after the comparison, since the characters belong to the result until it is
          // given back.
          if (result != nullptr && (type & 0x4000) != 0) addin_function<free_function>("xlAutoFree12")(result);
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(failures.load(), 0);
  // Eight threads must have left eight different addresses; a record used by two threads would
  // make the set smaller.
  const std::set<const void*> records(last_number_result.begin(), last_number_result.end());
  EXPECT_EQ(records.size(), static_cast<std::size_t>(thread_count)) << "threads share a result record";
}

// ---------------------------------------------------------------------------
// Ranges and arrays (xltypeMulti arguments), as Excel passes them under type Q.

// One argument of a range call: a single number, or an array of rows x
// columns values, row by row (cells must not move while the call runs).
struct range_argument {
  // For a single number rows and columns stay 1, which lets range_shape treat both forms alike.
  bool single = true;
  double number = 0;
  std::int32_t rows = 1, columns = 1;
  std::vector<value_bytes> cells;
  // An array value points into cells, so the argument must outlive it and its vector must not
  // change while the value is in use.
  value_bytes value() const { return single ? number_cell(number) : array_cell(cells.data(), rows, columns); }
};

// The numbers of a range: around the argument's sample value, with every
// fourth cell one of the interesting numbers (so that some cells give #NUM!).
double range_number(double sample, std::size_t position, std::size_t index) {
  const std::vector<double>& numbers = interesting_numbers();
  // Indices 3, 7, 11 and so on get an unusual number that depends on the position too: index 3 at
  // position 0 picks entry 21 % 38, which is DBL_MIN. The other cells rise by 1% of the sample per
  // index, so 100 gives 102 at index 2.
  if (index % 4 == 3) return numbers[(index * 7 + position) % numbers.size()];
  return sample * (1.0 + 0.01 * static_cast<double>(index));
}

// An argument from its text: "" a single number; "RxC" an array of R rows and
// C columns of numbers; "RxC:t1,e3" with odd cells at those indices (row by
// row): t text, b a boolean, e an empty cell (Nil), m an omitted value
// (Missing), r a reference, i an integer (xltypeInt), n #N/A, d #DIV/0!,
// v #VALUE!, x error code 99 (not one of Excel's).
range_argument make_range_argument(const std::string& text, double sample, std::size_t position) {
  // Static, because the cells keep a pointer to it after this function has returned.
  static const wchar_t counted_text[] = {3, L'0', L'.', L'5'};
  range_argument argument;
  argument.number = sample;
  if (text.empty()) return argument;
  argument.single = false;
  char separator = 0;
  int read = 0;
  // %n stores how many characters were read and does not count as a field: "3x4" gives 2 fields,
  // and "3x3:t0" gives 3 with read equal to 3. The list of odd cells then starts at index 4, after
  // the colon.
  const int fields = std::sscanf(text.c_str(), "%dx%d%n%c", &argument.rows, &argument.columns, &read, &separator);
  EXPECT_GE(fields, 2) << "range argument \"" << text << "\"";
  const std::size_t size = static_cast<std::size_t>(argument.rows) * static_cast<std::size_t>(argument.columns);
  // Every cell starts as a number; the list after the colon replaces single cells in place.
  for (std::size_t k = 0; k < size; ++k) argument.cells.push_back(number_cell(range_number(sample, position, k)));
  if (separator != ':') return argument;
  std::size_t at = static_cast<std::size_t>(read) + 1;
  while (at < text.size()) {
    const char kind = text[at];
    // stoul stops at the first character that is not a digit, so "4,d8" gives 4 and the rest is
    // left for the next round.
    const std::size_t index = std::stoul(text.substr(at + 1));
    at = text.find(',', at);
    at = at == std::string::npos ? text.size() : at + 1;
    EXPECT_LT(index, size) << text;
    // A mistyped index fails the test above and is then skipped, so nothing is written outside the
    // vector.
    if (index >= size) continue;
    value_bytes& cell = argument.cells[index];
    switch (kind) {
      case 't':
        cell = pointer_cell(0x0002, counted_text);
        break;
      case 'b':
        cell = code_cell(0x0004, 1);
        break;
      case 'e':
        cell = cell_of_type(0x0100);
        break;
      case 'm':
        cell = cell_of_type(0x0080);
        break;
      case 'r':
        cell = code_cell(0x0400, 0);
        break;
      case 'i':
        // The truncated sample plus the index: a strike of 90 gives 92 at index 2, and a sample of
        // 0.25 gives just the index.
        cell = integer_cell(static_cast<std::int32_t>(std::trunc(sample)) + static_cast<std::int32_t>(index));
        break;
      case 'n':
        cell = code_cell(0x0010, 42);
        break;
      case 'd':
        cell = code_cell(0x0010, 7);
        break;
      case 'v':
        cell = code_cell(0x0010, 15);
        break;
      case 'x':
        cell = code_cell(0x0010, 99);
        break;
      default:
        ADD_FAILURE() << "no odd cell '" << kind << "' in \"" << text << "\"";
    }
  }
  return argument;
}

// What one result cell takes from one argument, written from Excel's rules for
// array arithmetic: a single value everywhere; a single row (column) on every
// row (column); beyond a larger array's rows or columns #N/A; a number as it
// is; an error value its own error (when it is one of Excel's); anything else
// #VALUE!. True with the number, false with the error.
bool range_source(const range_argument& argument, std::size_t row, std::size_t column, double& number,
                  std::int32_t& error) {
  if (argument.single) {
    number = argument.number;
    return true;
  }
  const std::size_t rows = static_cast<std::size_t>(argument.rows),
                    columns = static_cast<std::size_t>(argument.columns);
  // A dimension of 1 is stretched by reading index 0 whatever the result's row or column is. A 1x1
  // range stretches both ways and so acts like a single number.
  const std::size_t from_row = rows == 1 ? 0 : row, from_column = columns == 1 ? 0 : column;
  // With columns of 5 and 3 rows the result has 5 rows, and rows 3 and 4 have no source in the
  // shorter column, so they become #N/A.
  if (from_row >= rows || from_column >= columns) {
    error = 42;
    return false;
  }
  // Row-by-row order: in a 3x4 range, row 2 and column 1 are cell 2 * 4 + 1 = 9.
  const value_bytes& cell = argument.cells[from_row * columns + from_column];
  switch (type_of(cell.bytes)) {
    case 0x0001:
      number = number_of(cell.bytes);
      return true;
    case 0x0800:
      number = static_cast<double>(code_of(cell.bytes));
      return true;
    case 0x0010: {
      const std::int32_t code = code_of(cell.bytes);
      const bool excels = code == 0 || code == 7 || code == 15 || code == 23 || code == 29 || code == 36 || code == 42;
      // A code outside Excel's list, such as the 99 of an 'x' cell, is expected as #VALUE! and not
      // copied through.
      error = excels ? code : 15;
      return false;
    }
    default:
      error = 15;
      return false;
  }
}

// The expected outcome of result cell (row, column): the first argument that
// gives an error decides; otherwise the C export's result on the numbers.
outcome expected_range_cell(const table_operation& operation, FARPROC c_export,
                            const std::vector<range_argument>& arguments, std::size_t row, std::size_t column) {
  std::vector<double> numbers(arguments.size());
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    std::int32_t error = 0;
    // Arguments are looked at from left to right and the first error ends the search. With
    // "3x3:t0,n4,d8" before "1x3:d1,t2,v0", cell (1, 1) is #N/A from n4 although the row holds
    // #DIV/0! in that column; cell (0, 1) has a number first and so takes the #DIV/0!.
    if (!range_source(arguments[i], row, column, numbers[i], error)) return error_outcome(error);
  }
  return operation.expect(c_export, numbers);
}

// The result's shape: the most rows and the most columns of the arguments.
std::pair<std::size_t, std::size_t> range_shape(const std::vector<range_argument>& arguments) {
  // Rows and columns are maximised separately, so the result can be larger than every argument:
  // 2x3 with 3x2 gives 3x3, where only the four cells covered by both have numbers and the other
  // five are #N/A.
  std::size_t rows = 1, columns = 1;
  for (const range_argument& argument : arguments) {
    rows = std::max(rows, static_cast<std::size_t>(argument.rows));
    columns = std::max(columns, static_cast<std::size_t>(argument.columns));
  }
  return {rows, columns};
}

// The number of result cells of each kind seen: "number", or an error's name.
using outcome_tally = std::map<std::string, std::size_t>;

// Whether a result cell (a value of 32 bytes) is the expected number, bit for
// bit, or the expected error.
bool cell_matches(const void* cell, const outcome& expected) {
  // A cell inside an array must carry no memory flag: only the outer value is marked for freeing.
  // A text outcome matches nothing here.
  if (expected.what == outcome::number)
    return type_of(cell) == 0x0001 && bits_of(number_of(cell)) == bits_of(expected.value);
  return expected.what == outcome::error && type_of(cell) == 0x0010 && code_of(cell) == expected.code;
}

// Calls function on the arguments and checks the result: one cell is a single
// value, anything larger an array marked xlbitDLLFree of the shape of the
// arguments, every cell the expected outcome; then gives it back as Excel does.
void check_range_call(const registered_function& function, const std::vector<range_argument>& arguments,
                      const std::string& call, outcome_tally* tally = nullptr) {
  const table_operation& operation = *function.operation;
  const FARPROC c_export = addin_export(operation.name);
  std::vector<value_bytes> values;
  // The values point into the cells of arguments, which the caller keeps unchanged for the length
  // of the call.
  for (const range_argument& argument : arguments) values.push_back(argument.value());
  std::vector<XLOPER12*> operands;
  for (value_bytes& value : values) operands.push_back(value.get());
  XLOPER12* result = call_registered(function.address, function.type, operands);
  ASSERT_NE(result, nullptr) << call;
  const auto [rows, columns] = range_shape(arguments);
  // A 1x1 result must be a plain value and not an array of one cell. check_result also gives it
  // back if it is marked.
  if (rows == 1 && columns == 1) {
    const outcome expected = expected_range_cell(operation, c_export, arguments, 0, 0);
    if (tally != nullptr) ++(*tally)[expected.what == outcome::number ? "number" : error_name(expected.code)];
    check_result(result, expected, call + " (one cell: a single value)");
    return;
  }
  const std::uint32_t type = type_of(result);
  EXPECT_EQ(type, 0x0040u | 0x4000u) << call << ": not an array marked xlbitDLLFree: " << describe(result);
  // The fields read below exist only in an array, so any other kind stops here after the failure
  // has been noted.
  if ((type & ~memory_flags) != 0x0040) return;
  EXPECT_EQ(take<std::int32_t>(result, 8), static_cast<std::int32_t>(rows)) << call << ": rows";
  EXPECT_EQ(take<std::int32_t>(result, 12), static_cast<std::int32_t>(columns)) << call << ": columns";
  const unsigned char* cells = take<const unsigned char*>(result, 0);
  ASSERT_NE(cells, nullptr) << call;
  // The cells are read only if the reported shape is the expected one; otherwise the loop could
  // run past the end of the block.
  if (take<std::int32_t>(result, 8) == static_cast<std::int32_t>(rows) &&
      take<std::int32_t>(result, 12) == static_cast<std::int32_t>(columns)) {
    int reported = 0;
    for (std::size_t row = 0; row < rows; ++row) {
      for (std::size_t column = 0; column < columns; ++column) {
        const outcome expected = expected_range_cell(operation, c_export, arguments, row, column);
        if (tally != nullptr) ++(*tally)[expected.what == outcome::number ? "number" : error_name(expected.code)];
        // Offsets are counted in 32-byte values: with 4 columns, cell (2, 1) is value 9 and starts
        // at byte 288.
        const unsigned char* cell = cells + (row * columns + column) * value_size;
        // The counter goes up only for cells that differ, and after five messages the rest of the
        // call is checked in silence. This keeps a failure over a million rows readable.
        if (!cell_matches(cell, expected) && reported++ < 5) {
          std::vector<double> numbers(arguments.size());
          std::string inputs;
          // Takes the sources apart again, this time for every argument, so the message shows all
          // inputs and not only the one that decided.
          for (std::size_t i = 0; i < arguments.size(); ++i) {
            std::int32_t error = 0;
            char text[48];
            if (range_source(arguments[i], row, column, numbers[i], error))
              std::snprintf(text, sizeof text, "%s%a", i > 0 ? ", " : "", numbers[i]);
            else
              std::snprintf(text, sizeof text, "%s%s", i > 0 ? ", " : "", error_name(error).c_str());
            inputs += text;
          }
          ADD_FAILURE() << call << ": cell (" << row << ", " << column << ") of " << operation.name << "(" << inputs
                        << ") is " << describe(cell) << ", expected "
                        << (expected.what == outcome::number ? describe(number_cell(expected.value).bytes)
                                                             : error_name(expected.code));
        }
      }
    }
  }
  // One call frees the whole result, and the cells pointer must not be used after it.
  addin_function<free_function>("xlAutoFree12")(result);
}

TEST_F(ExcelHost, RangesCombineAsExcelsArithmeticAndErrorsStayInTheirCells) {
  // The shapes of the first arguments (rotated through every position); the
  // other arguments are single numbers.
  struct range_case {
    const char* what;
    std::vector<std::string> shapes;
  };
  const std::vector<range_case> cases = {
      {"a column", {"5x1"}},
      {"a row", {"1x4"}},
      {"a 2-D block", {"3x4"}},
      {"two blocks of one shape", {"3x3", "3x3"}},
      {"a 1x1 range is a number", {"1x1"}},
      {"1x1 ranges only", {"1x1", "1x1", "1x1"}},
      {"a 1x1 range with a block", {"1x1", "2x3"}},
      {"a column and a row stretch across each other", {"4x1", "1x3"}},
      {"a block and a row", {"3x4", "1x4"}},
      {"a block and a column", {"3x4", "3x1"}},
      {"columns of different lengths", {"5x1", "3x1"}},
      {"rows of different lengths", {"1x2", "1x5"}},
      {"blocks of crossed shapes", {"2x3", "3x2"}},
      {"a short row and a block", {"1x2", "3x3"}},
      {"a short column and a block", {"2x1", "3x3"}},
      {"bad cells in a column", {"10x1:t1,b2,e3,m4,r5,n6,d7,v8,x9"}},
      {"bad cells in a block and a row, first argument first", {"3x3:t0,n4,d8", "1x3:d1,t2,v0"}},
      {"a bad cell beyond the first argument's rows", {"2x1", "4x1:d3"}},
      {"a bad cell inside a 1x1 range", {"1x1:n0", "3x1"}},
      {"integers inside a range", {"4x1:i0,i1,i2,i3"}},
      {"a long row over several chunks", {"1x300"}},
      {"a block over several chunks, rows across chunk ends", {"20x17", "1x17", "20x1"}},
      {"a shorter block of the same width over several chunks", {"20x17", "10x17:t3,n150"}},
      {"a long row stretched down", {"3x1", "1x300"}},
  };
  outcome_tally tally;
  for (const registered_function& function : registered_functions()) {
    const table_operation& operation = *function.operation;
    const std::size_t arity = operation.arguments.size();
    for (const range_case& range : cases) {
      // A case with more shapes than the operation has arguments does not apply to it.
      if (arity < range.shapes.size()) continue;
      for (std::size_t offset = 0; offset < arity; ++offset) {
        std::vector<range_argument> arguments;
        const std::vector<double> samples = sample_numbers(operation);
        for (std::size_t position = 0; position < arity; ++position) {
          // Rotates the shapes by offset. With five arguments and offset 4, position 4 gets shape
          // 0 and position 0 gets shape 1. Adding arity first keeps the unsigned subtraction from
          // wrapping. Positions whose number is past the end of the list become single numbers.
          const std::size_t shape = (position + arity - offset) % arity;
          arguments.push_back(
              make_range_argument(shape < range.shapes.size() ? range.shapes[shape] : "", samples[position], position));
        }
        std::string call = operation.name + "(";
        for (std::size_t position = 0; position < arity; ++position) {
          const std::size_t shape = (position + arity - offset) % arity;
          // Must use the same rotation as the loop that made the arguments, or the message would
          // describe another call.
          call += (position > 0 ? ", " : "") +
                  (shape < range.shapes.size() ? range.shapes[shape] : operation.arguments[position].name);
        }
        check_range_call(function, arguments, call + "): " + range.what, &tally);
      }
    }
  }
  // The table reaches every kind of result cell.
  for (const char* kind : {"number", "#N/A", "#VALUE!", "#NUM!", "#DIV/0!"})
    EXPECT_GT(tally[kind], 0u) << "no result cell " << kind << " in the table of range cases";
  // Prints how many cells of each kind were compared, which shows when a change to the cases thins
  // out one kind.
  for (const auto& [kind, count] : tally) std::printf("range cases: %zu result cells %s\n", count, kind.c_str());
}

// A column of n prices, forwards and strikes (a smile's worth of prices,
// repeated) for ImpliedBlackVolatility, with the expiry and kind single.
std::vector<range_argument> price_columns(std::size_t n, double scale) {
  std::vector<range_argument> arguments(5);
  for (std::size_t i = 0; i < 3; ++i) {
    // The first three arguments become columns and the last two stay single, so the result is a
    // column of n cells, or a single value when n is 1.
    arguments[i].single = false;
    arguments[i].rows = static_cast<std::int32_t>(n);
    arguments[i].columns = 1;
    arguments[i].cells.reserve(n);
  }
  for (std::size_t k = 0; k < n; ++k) {
    // Strikes run from 50 to 150 and prices, before scaling, from 0.5 to 18.1. The periods 101 and
    // 89 have no common factor, so a pair of strike and price comes back only after 8989 rows.
    const double strike = 50.0 + static_cast<double>(k % 101);
    arguments[0].cells.push_back(number_cell(scale * (0.5 + 0.2 * static_cast<double>(k % 89))));
    // Price, forward and strike take the same factor, while the expiry and kind are left alone.
    arguments[1].cells.push_back(number_cell(100.0 * scale));
    arguments[2].cells.push_back(number_cell(strike * scale));
  }
  arguments[3].number = 0.75;
  arguments[4].number = 1.0;
  return arguments;
}

// The pointer goes into the vector passed in, so that vector must stay alive and unchanged while
// it is used. Null means the operation was not registered.
const registered_function* registered_named(const std::vector<registered_function>& functions,
                                            const std::string& name) {
  for (const registered_function& function : functions)
    if (function.operation->name == name) return &function;
  return nullptr;
}

TEST_F(ExcelHost, AColumnOfExcelsFullHeightInOneCall) {
  const std::vector<registered_function> functions = registered_functions();
  const registered_function* implied = registered_named(functions, "ImpliedBlackVolatility");
  ASSERT_NE(implied, nullptr);
  // 1048576 is 2^20 rows. At 32 bytes a cell each of the three input columns takes 32 MiB, and the
  // block of results takes as much again.
  check_range_call(*implied, price_columns(1048576, 1.0), "ImpliedBlackVolatility over 1048576 rows");
}

TEST_F(ExcelHost, ArrayResultsAreBlocksOfTheirOwnGivenBackThroughAutoFree) {
  const std::vector<registered_function> functions = registered_functions();
  const registered_function* black = registered_named(functions, "Black");
  ASSERT_NE(black, nullptr);
  const auto free_value = addin_function<free_function>("xlAutoFree12");
  std::vector<value_bytes> strikes;
  // Strikes from 60 to 123; the vector is filled before array_cell takes its address.
  for (int k = 0; k < 64; ++k) strikes.push_back(number_cell(60.0 + k));
  value_bytes forward = number_cell(100), strike_column = array_cell(strikes.data(), 64, 1), sigma = number_cell(0.2),
              expiry = number_cell(1), kind = number_cell(1);
  // Passes the same five values each time, so any difference between two results comes from the
  // add-in.
  auto call = [&] {
    return call_registered(black->address, black->type,
                           {forward.get(), strike_column.get(), sigma.get(), expiry.get(), kind.get()});
  };
  // Two results alive at once are two blocks; the first is unchanged by the second call.
  XLOPER12* first = call();
  ASSERT_NE(first, nullptr);
  // Copies the 64 * 32 = 2048 bytes of cells before the second call, as this copy is what shows
  // whether that call touched them.
  std::vector<unsigned char> first_bytes(take<const unsigned char*>(first, 0),
                                         take<const unsigned char*>(first, 0) + 64 * value_size);
  XLOPER12* second = call();
  ASSERT_NE(second, nullptr);
  EXPECT_NE(first, second);
  // The outer records and the blocks of cells are compared separately, because a new record could
  // still point at a shared block.
  EXPECT_NE(take<const void*>(first, 0), take<const void*>(second, 0));
  EXPECT_EQ(std::memcmp(first_bytes.data(), take<const unsigned char*>(first, 0), first_bytes.size()), 0);
  for (XLOPER12* result : {first, second}) {
    EXPECT_EQ(type_of(result), 0x0040u | 0x4000u);
    free_value(result);
  }
  // An array that the host owns (not marked xlbitDLLFree) is left alone.
  free_value(strike_column.get());
  // The last strike, 60 + 63, must still be readable and unchanged after the call.
  EXPECT_EQ(number_of(strikes[63].bytes), 123.0);

  // 10^5 calls, each result given back once: the process does not grow.
  auto memory = [] {
    PROCESS_MEMORY_COUNTERS_EX counters{};
    counters.cb = sizeof counters;
    GetProcessMemoryInfo(GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters), sizeof counters);
    return std::make_pair(counters.WorkingSetSize, counters.PrivateUsage);
  };
  // Warm-up: the heap and the pages it needs are in place before the first measurement, so that
  // their growth is not counted as a leak.
  for (int n = 0; n < 1000; ++n) free_value(call());
  const auto before = memory();
  int not_arrays = 0;
  for (int n = 0; n < 100000; ++n) {
    XLOPER12* result = call();
    // Counted rather than asserted inside the loop, so a fault gives one failure and not up to
    // 100000.
    if (result == nullptr || type_of(result) != (0x0040u | 0x4000u)) ++not_arrays;
    if (result != nullptr) free_value(result);
  }
  const auto after = memory();
  EXPECT_EQ(not_arrays, 0);
  // Each result is 65 values of 32 bytes: kept, 10^5 of them would be 208 MB.
  constexpr std::size_t allowed_growth = 32u << 20;
  // The limit is 33,554,432 bytes, about a sixth of what keeping every result would cost, which
  // leaves room for ordinary heap movement.
  EXPECT_LT(after.first, before.first + allowed_growth) << "working set " << before.first << " -> " << after.first;
  EXPECT_LT(after.second, before.second + allowed_growth)
      << "private bytes " << before.second << " -> " << after.second;
  std::printf("10^5 calls of 64 cells: working set %zu -> %zu bytes, private %zu -> %zu bytes\n",
              static_cast<std::size_t>(before.first), static_cast<std::size_t>(after.first),
              static_cast<std::size_t>(before.second), static_cast<std::size_t>(after.second));
}

TEST_F(ExcelHost, RangeCallsFromTwoThreadsAtOnce) {
  const std::vector<registered_function> functions = registered_functions();
  const registered_function* implied = registered_named(functions, "ImpliedBlackVolatility");
  ASSERT_NE(implied, nullptr);
  // The two row counts differ, so a result that reached the wrong thread is already visible in its
  // number of rows.
  std::vector<std::vector<range_argument>> arguments = {price_columns(997, 1.0), price_columns(1013, 1.5)};
  std::vector<std::vector<std::uint64_t>> expected(arguments.size());
  const FARPROC c_export = addin_export("ImpliedBlackVolatility");
  for (std::size_t t = 0; t < arguments.size(); ++t) {
    for (std::size_t row = 0; row < static_cast<std::size_t>(arguments[t][0].rows); ++row) {
      const outcome cell = expected_range_cell(*implied->operation, c_export, arguments[t], row, 0);
      // All bits set stands for an expected #NUM!. That pattern is a NaN, and outcome_of never
      // makes a NaN a number, so it cannot clash with a real result.
      expected[t].push_back(cell.what == outcome::number ? bits_of(cell.value) : ~std::uint64_t{0});
    }
  }
  std::atomic<int> failures{0}, ready{0};
  std::vector<std::thread> threads;
  for (std::size_t t = 0; t < arguments.size(); ++t) {
    threads.emplace_back([&, t] {
      std::vector<value_bytes> values;
      for (const range_argument& argument : arguments[t]) values.push_back(argument.value());
      std::vector<XLOPER12*> operands;
      for (value_bytes& value : values) operands.push_back(value.get());
      // Each thread reports in and then waits for the other, so that the range calls overlap
      // instead of running one after the other.
      ++ready;
      while (ready.load() < static_cast<int>(arguments.size())) std::this_thread::yield();
      for (int round = 0; round < 200; ++round) {
        XLOPER12* result = call_registered(implied->address, implied->type, operands);
        if (result == nullptr || type_of(result) != (0x0040u | 0x4000u) ||
            take<std::int32_t>(result, 8) != static_cast<std::int32_t>(expected[t].size())) {
          // The cells are not read when the shape is wrong, because expected[t] could then reach
          // past the block.
          ++failures;
          continue;
        }
        const unsigned char* cells = take<const unsigned char*>(result, 0);
        for (std::size_t row = 0; row < expected[t].size(); ++row) {
          const unsigned char* cell = cells + row * value_size;
          // The inputs are all finite numbers in full-length columns, so #NUM! is the only error
          // that can be expected here.
          const bool same = expected[t][row] == ~std::uint64_t{0}
                                ? type_of(cell) == 0x0010 && code_of(cell) == 36
                                : type_of(cell) == 0x0001 && bits_of(number_of(cell)) == expected[t][row];
          if (!same) ++failures;
        }
        addin_function<free_function>("xlAutoFree12")(result);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(failures.load(), 0);
}

// Black's arguments for the same chain: columns of forwards, strikes and
// volatilities, the expiry and kind single.
std::vector<range_argument> black_columns(std::size_t n) {
  // Reuses the columns and the two single values of price_columns, and overwrites the cells in
  // place. Black takes the expiry and kind in the same last two positions, so those need no
  // change.
  std::vector<range_argument> arguments = price_columns(n, 1.0);
  for (std::size_t k = 0; k < n; ++k) {
    arguments[0].cells[k] = number_cell(100.0);
    arguments[1].cells[k] = number_cell(50.0 + static_cast<double>(k % 101));
    // Volatilities run from 0.1 to 0.484 and repeat after 97 rows.
    arguments[2].cells[k] = number_cell(0.1 + 0.004 * static_cast<double>(k % 97));
  }
  return arguments;
}

// Not a test: the time of one call over a column of 10^5 cells against 10^5
// calls of one cell each, through the worksheet functions ImpliedBlackVolatility
// and Black. Run (after scripts/test_windows.sh), on one line, with
//   wine build-windows/bin/excel_host_test.exe build-windows/bin/Tavrix.xll
//     --gtest_also_run_disabled_tests --gtest_filter='*TimeOf*'
TEST_F(ExcelHost, DISABLED_TimeOfOneRangeCallAgainstSingleCellCalls) {
  const std::vector<registered_function> functions = registered_functions();
  constexpr std::size_t n = 100000;
  const std::vector<std::pair<std::string, std::vector<range_argument>>> calls = {
      {"ImpliedBlackVolatility", price_columns(n, 1.0)}, {"Black", black_columns(n)}};
  const auto free_value = addin_function<free_function>("xlAutoFree12");
  // Every result goes into this sum and the sum is printed at the end, so the compiler cannot drop
  // the timed calls as unused.
  double sum = 0;
  for (const auto& [name, arguments] : calls) {
    const registered_function* function = registered_named(functions, name);
    ASSERT_NE(function, nullptr);
    // Both operations are called below through fixed five-argument pointer types, so another count
    // must stop the test first.
    ASSERT_EQ(function->type.arguments.size(), 5u);
    using five_values = XLOPER12* (*)(XLOPER12*, XLOPER12*, XLOPER12*, XLOPER12*, XLOPER12*);
    const auto worksheet_function = reinterpret_cast<five_values>(reinterpret_cast<void (*)(void)>(function->address));
    using five_reals = double (*)(double, double, double, double, double);
    const auto c_export = addin_function<five_reals>(name.c_str());
    std::vector<value_bytes> values;
    for (const range_argument& argument : arguments) values.push_back(argument.value());
    // The single cells of the columns, each call's own copy as Excel makes them.
    std::vector<value_bytes> cells[3];
    // Copies, because arguments is const here and get() needs values it can hand out as non-const
    // pointers.
    for (std::size_t i = 0; i < 3; ++i) cells[i] = arguments[i].cells;
    for (int repetition = 0; repetition < 5; ++repetition) {
      LARGE_INTEGER frequency, start, middle, end, library_end;
      QueryPerformanceFrequency(&frequency);
      QueryPerformanceCounter(&start);
      XLOPER12* result =
          worksheet_function(values[0].get(), values[1].get(), values[2].get(), values[3].get(), values[4].get());
      if (type_of(result) == (0x0040u | 0x4000u)) {
        sum += number_of(take<const unsigned char*>(result, 0));
        // Giving the array back falls inside the timed interval, so the range call is charged for
        // its memory as well.
        free_value(result);
      } else {
        std::printf("(the range call gives %s)\n", describe(result).c_str());
      }
      QueryPerformanceCounter(&middle);
      for (std::size_t k = 0; k < n; ++k) {
        sum += number_of(worksheet_function(cells[0][k].get(), cells[1][k].get(), cells[2][k].get(), values[3].get(),
                                            values[4].get()));
      }
      QueryPerformanceCounter(&end);
      for (std::size_t k = 0; k < n; ++k) {
        // The same numbers go straight to the library, so the two timings above can be read
        // against the cost of the mathematics alone.
        sum += c_export(number_of(cells[0][k].bytes), number_of(cells[1][k].bytes), number_of(cells[2][k].bytes),
                        arguments[3].number, arguments[4].number);
      }
      QueryPerformanceCounter(&library_end);
      const auto seconds = [&](const LARGE_INTEGER& from, const LARGE_INTEGER& to) {
        // Counter ticks become seconds by dividing by the ticks per second.
        return static_cast<double>(to.QuadPart - from.QuadPart) / static_cast<double>(frequency.QuadPart);
      };
      // The printed ratio is the single-cell time over the range time, so a value above 1 means
      // the range call is faster.
      const double range_seconds = seconds(start, middle), single_seconds = seconds(middle, end);
      std::printf(
          "%s, %zu cells: one range call %.6f s, %zu single-cell calls %.6f s, ratio %.3f; "
          "the C export alone %.6f s\n",
          name.c_str(), n, range_seconds, n, single_seconds, single_seconds / range_seconds, seconds(end, library_end));
    }
  }
  std::printf("(sum %g)\n", sum);
}

TEST_F(ExcelHost, AddInManagerInfoNamesTheAddIn) {
  const auto info = addin_function<info_function>("xlAddInManagerInfo12");
  ASSERT_NE(info, nullptr);
  // The revision number is read from the add-in's own Revision export, so this checks that the two
  // agree; the version text is the part that comes from outside the add-in.
  const std::wstring expected = L"Tavrix " + widen_ascii(TAVRIX_EXPECTED_VERSION) + L" (revision " +
                                std::to_wstring(addin_function<int (*)(void)>("Revision")()) + L")";
  outcome name;
  name.what = outcome::text;
  name.characters = expected;
  value_bytes number_one = number_cell(1.0), integer_one = integer_cell(1);
  check_result(info(number_one.get()), name, "xlAddInManagerInfo12(1)");
  // The action may arrive as a double or as an integer, and both must count as 1.
  check_result(info(integer_one.get()), name, "xlAddInManagerInfo12(integer 1)");
  // The text "1" and TRUE are among the refused values: the action must be numeric and is not
  // converted.
  static const wchar_t counted_one[] = {1, L'1'};
  std::vector<std::pair<const char*, value_bytes>> others = {{"0", number_cell(0)},
                                                             {"2", number_cell(2)},
                                                             {"NaN", number_cell(std::nan(""))},
                                                             {"integer 2", integer_cell(2)},
                                                             {"text", pointer_cell(0x0002, counted_one)},
                                                             {"TRUE", code_cell(0x0004, 1)},
                                                             {"Missing", cell_of_type(0x0080)},
                                                             {"Nil", cell_of_type(0x0100)},
                                                             {"#N/A", code_cell(0x0010, 42)}};
  for (auto& other : others) {
    // check_result expects a single #VALUE! here, the same answer as for a worksheet argument of
    // the wrong kind.
    check_result(info(other.second.get()), error_outcome(15), std::string("xlAddInManagerInfo12(") + other.first + ")");
  }
  check_result(info(nullptr), error_outcome(15), "xlAddInManagerInfo12(null)");
}

TEST_F(ExcelHost, OneCallOfEach) {
  for (const registered_function& function : registered_functions()) {
    const table_operation& operation = *function.operation;
    const registration_record* registration = registration_of(operation.name);
    std::printf("registered %s as %s, type text %s, arguments \"%s\", category %s\n", operation.name.c_str(),
                narrow(registration->text(1)).c_str(), narrow(registration->text(2)).c_str(),
                narrow(registration->text(4)).c_str(), narrow(registration->text(6)).c_str());
    const std::vector<double> numbers = sample_numbers(operation);
    std::vector<value_bytes> cells;
    for (double number : numbers) cells.push_back(number_cell(number));
    std::vector<XLOPER12*> operands;
    for (value_bytes& cell : cells) operands.push_back(cell.get());
    std::string call = "=" + operation.name + "(";
    for (std::size_t i = 0; i < numbers.size(); ++i) {
      char text[40];
      std::snprintf(text, sizeof text, "%s%g", i > 0 ? ", " : "", numbers[i]);
      call += text;
    }
    XLOPER12* result = call_registered(function.address, function.type, operands);
    // Printed before check_result, which may give the value back to the add-in and leave its
    // characters invalid.
    std::printf("  %s) = %s\n", call.c_str(), describe(result).c_str());
    check_result(result, operation.expect(addin_export(operation.name), numbers), call);
  }
  value_bytes action = number_cell(1.0);
  XLOPER12* name = addin_function<info_function>("xlAddInManagerInfo12")(action.get());
  std::printf("xlAddInManagerInfo12(1) = %s\n", describe(name).c_str());
  // This result does not pass through check_result, so it is given back here.
  if (name != nullptr && (type_of(name) & 0x4000) != 0) addin_function<free_function>("xlAutoFree12")(name);
}

TEST_F(ExcelHost, CloseUnregistersEverything) {
  ASSERT_EQ(addin_function<entry_point>("xlAutoClose")(), 1);
  for (const registration_record& registration : host.registrations) {
    // Exactly one: 0 would mean a function was left registered, and 2 that an id was used again.
    EXPECT_EQ(registration.unregistered, 1)
        << narrow(registration.text(3)) << " unregistered " << registration.unregistered << " times";
  }
  // Opened and closed again, as when a user removes and adds the add-in.
  const std::size_t first = host.registrations.size();
  ASSERT_EQ(addin_function<entry_point>("xlAutoOpen")(), 1);
  ASSERT_EQ(host.registrations.size(), 2 * first);
  ASSERT_EQ(addin_function<entry_point>("xlAutoClose")(), 1);
  // The second close must still answer 1, and the final loop shows that it did not unregister
  // anything twice.
  ASSERT_EQ(addin_function<entry_point>("xlAutoClose")(), 1);  // nothing left to unregister
  // Opened twice: the first registrations are replaced, not left behind.
  ASSERT_EQ(addin_function<entry_point>("xlAutoOpen")(), 1);
  ASSERT_EQ(addin_function<entry_point>("xlAutoOpen")(), 1);
  // Four openings in all: the suite's own, the reopening, and two in a row. Records 2N to 3N - 1
  // belong to the third opening and 3N to 4N - 1 to the fourth.
  ASSERT_EQ(host.registrations.size(), 4 * first);
  for (std::size_t i = 2 * first; i < 3 * first; ++i) {
    // Opening again without closing must first remove what the earlier opening registered.
    EXPECT_EQ(host.registrations[i].unregistered, 1) << "reopened: " << narrow(host.registrations[i].text(3));
  }
  for (std::size_t i = 3 * first; i < 4 * first; ++i) EXPECT_EQ(host.registrations[i].unregistered, 0);
  ASSERT_EQ(addin_function<entry_point>("xlAutoClose")(), 1);
  // After the last close, each record of all four openings must have been removed once and only
  // once.
  for (const registration_record& registration : host.registrations) {
    EXPECT_EQ(registration.unregistered, 1) << narrow(registration.text(3));
  }
  EXPECT_TRUE(host.strings_handed_out.empty());
  EXPECT_TRUE(host.unexpected_functions.empty());
  for (const std::string& problem : host.problems) ADD_FAILURE() << problem;
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // InitGoogleTest has by now taken its own options out of argv, so argv[1] is the add-in's path
  // wherever those options stood.
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s PATH_OF_Tavrix.xll [gtest options]\n", argv[0]);
    // The value 2 keeps a start that failed apart from failing tests, for which googletest returns
    // 1.
    return 2;
  }
  // Loading comes before RUN_ALL_TESTS because the tests look up their functions through
  // host.addin. The library is not freed, so those addresses hold until the process ends.
  host.addin = LoadLibraryA(argv[1]);
  if (host.addin == nullptr) {
    std::fprintf(stderr, "cannot load %s (error %lu)\n", argv[1], GetLastError());
    return 2;
  }
  wchar_t path[32768];
  // Asks the loader for the path instead of using argv[1], which may be relative. This is the
  // string that xlGetName hands out and that each registration must repeat as its first argument.
  const DWORD length = GetModuleFileNameW(host.addin, path, 32768);
  host.module_path.assign(path, length);
  return RUN_ALL_TESTS();
}
