/* SPDX-License-Identifier: MIT */
/* The table of operations (tavrix_operations.def) seen from C++ (17 or later):
 * the kind of every result and argument at compile time, a generic call of an
 * operation on reals (one set of arguments, or blocks of them), and the check
 * that tavrix.h declares every operation of the table with the argument count
 * and kinds, and the result kind, that its entry gives. Any file that includes
 * this header makes that check; the library's build includes it
 * (tavrix/operations_agree.cpp). The other direction, every TAVRIX_API
 * declaration having an entry, is checked by
 * tavrix/tests/operations/check_header.py.
 *
 * The array forms: array_form<&::Name> is NameArray for an operation with arguments
 * (void(size_t n, const A1* a1, ..., R* result) for Name's R(A1, ...)), checked here to
 * be declared with that type. To find them for every operation of the table, this
 * header declares beside each NameArray a template of the same name that nothing
 * defines: a call NameArray(n, ...) with the declared argument types still calls the
 * export, but the address of one is to be taken through array_form. */
#ifndef TAVRIX_PRICING_TAVRIX_OPERATIONS_H
#define TAVRIX_PRICING_TAVRIX_OPERATIONS_H

#include "tavrix.h"

#include <cstddef>
#include <type_traits>
#include <utility>

namespace tavrix_operations {
/* What array_form gives for an operation without arguments. */
struct no_array_form {};
}  // namespace tavrix_operations

/* The stand-ins that let array_form name NameArray for every operation of the table. */
#define TAVRIX_OPERATION(name, snake_name, result, help) \
  template <typename... Arguments>                       \
  tavrix_operations::no_array_form name##Array(Arguments...);
#include "tavrix_operations.def"

namespace tavrix_operations {

enum class value_kind { real, integer, string };

/* The kinds as the table spells them. */
constexpr value_kind TAVRIX_REAL = value_kind::real;
constexpr value_kind TAVRIX_INTEGER = value_kind::integer;
constexpr value_kind TAVRIX_STRING = value_kind::string;

/* The C type of each kind; any other type in a declaration fails to compile. */
template <typename T>
struct kind_of;
template <>
struct kind_of<double> {
  static constexpr value_kind value = value_kind::real;
};
template <>
struct kind_of<int> {
  static constexpr value_kind value = value_kind::integer;
};
template <>
struct kind_of<const char*> {
  static constexpr value_kind value = value_kind::string;
};

/* The result and argument kinds of a declared operation, from its type. */
template <typename Function>
struct signature;
template <typename Result, typename... Arguments>
struct signature<Result (*)(Arguments...)> {
  static constexpr value_kind result = kind_of<Result>::value;
  static constexpr int argument_count = static_cast<int>(sizeof...(Arguments));
  /* The argument kinds in C order, then one unused entry (no array is empty). */
  static constexpr value_kind arguments[sizeof...(Arguments) + 1] = {kind_of<Arguments>::value..., value_kind::real};
};

/* One entry of the table, and one argument of an operation. */
struct operation_entry {
  const char* name;
  const char* snake_name;
  value_kind result;
  const char* help;
};
struct argument_entry {
  const char* operation;
  value_kind kind;
  const char* name;
  const char* help;
};
struct gnuplot_entry {
  const char* operation;
  const char* gnuplot_name;
};

constexpr operation_entry operations[] = {
#define TAVRIX_OPERATION(name, snake_name, result, help) {#name, #snake_name, result, help},
#include "tavrix_operations.def"
};
constexpr std::size_t operation_count = sizeof operations / sizeof operations[0];

/* The arguments of all operations, in table order; a last entry with no operation. */
constexpr argument_entry argument_entries[] = {
#define TAVRIX_ARGUMENT(name, kind, argument, help) {#name, kind, #argument, help},
#include "tavrix_operations.def"
    {nullptr, value_kind::real, nullptr, nullptr}};

/* The plug-in's functions, in the order of the TAVRIX_GNUPLOT lines; a last entry with none. */
constexpr gnuplot_entry gnuplot_entries[] = {
#define TAVRIX_GNUPLOT(name, gnuplot_name) {#name, #gnuplot_name},
#include "tavrix_operations.def"
    {nullptr, nullptr}};

/* Precondition: a and b are NUL-terminated. */
constexpr bool same_name(const char* a, const char* b) {
  while (*a != '\0' && *a == *b) ++a, ++b;
  return *a == *b;
}

/* Precondition: operation is NUL-terminated. The number of its TAVRIX_ARGUMENT lines. */
constexpr int argument_count(const char* operation) {
  int count = 0;
  for (const argument_entry& a : argument_entries)
    if (a.operation != nullptr && same_name(a.operation, operation)) ++count;
  return count;
}

/* Precondition: 0 <= index < argument_count(operation). Its argument number index. */
constexpr const argument_entry& argument(const char* operation, int index) {
  for (const argument_entry& a : argument_entries)
    if (a.operation != nullptr && same_name(a.operation, operation) && index-- == 0) return a;
  return argument_entries[sizeof argument_entries / sizeof argument_entries[0] - 1];
}

/* Whether the declared type Function has the argument kinds of the table's entry. */
template <typename Function>
constexpr bool arguments_agree(const char* operation) {
  if (signature<Function>::argument_count != argument_count(operation)) return false;
  for (int i = 0; i < signature<Function>::argument_count; ++i)
    if (signature<Function>::arguments[i] != argument(operation, i).kind) return false;
  return true;
}

#define TAVRIX_OPERATION(name, snake_name, result_kind, help)                                    \
  static_assert(signature<decltype(&::name)>::result == result_kind,                             \
                "tavrix.h declares " #name " with another result kind than its table entry");    \
  static_assert(signature<decltype(&::name)>::argument_count == argument_count(#name),           \
                "tavrix.h declares " #name " with another argument count than its table entry"); \
  static_assert(arguments_agree<decltype(&::name)>(#name),                                       \
                "tavrix.h declares " #name " with other argument kinds than its table entry");
#include "tavrix_operations.def"

/* The type of the array form of an operation of type Function. */
template <typename Function>
struct array_form_type;
template <typename Result, typename... Arguments>
struct array_form_type<Result (*)(Arguments...)> {
  using type = void (*)(std::size_t, const Arguments*..., Result*);
};
template <typename Result>
struct array_form_type<Result (*)()> {
  using type = no_array_form (*)();
};

/* array_form<&::Name>: NameArray, or for an operation without arguments a function
 * that nothing defines. */
template <auto Operation>
struct array_form_of;
#define TAVRIX_OPERATION(name, snake_name, result_kind, help)                     \
  template <>                                                                    \
  struct array_form_of<&::name> {                                                \
    static constexpr typename array_form_type<decltype(&::name)>::type function = &::name##Array; \
  };
#include "tavrix_operations.def"
template <auto Operation>
constexpr typename array_form_type<decltype(Operation)>::type array_form = array_form_of<Operation>::function;

/* An argument of type T made from a real: a real as it is, an integer as
 * to_integer makes it. */
template <typename T>
struct from_real;
template <>
struct from_real<double> {
  static double convert(double value, int (*)(double)) { return value; }
};
template <>
struct from_real<int> {
  static int convert(double value, int (*to_integer)(double)) { return to_integer(value); }
};

/* Precondition: a holds as many reals as operation takes arguments. The call
 * of operation on a[0], a[1], ... in C order. */
template <typename Result, typename... Arguments, std::size_t... Index>
Result call_on_reals(Result (*operation)(Arguments...), const double* a, int (*to_integer)(double),
                     std::index_sequence<Index...>) {
  (void)a, (void)to_integer;
  return operation(from_real<Arguments>::convert(a[Index], to_integer)...);
}
template <typename Result, typename... Arguments>
Result call_on_reals(Result (*operation)(Arguments...), const double* a, int (*to_integer)(double)) {
  return call_on_reals(operation, a, to_integer, std::index_sequence_for<Arguments...>{});
}

/* The array form of operation, a function of the table found by its address, or
 * nullptr for any other function of its type. */
template <typename Result, typename... Arguments>
typename array_form_type<Result (*)(Arguments...)>::type array_form_of_function(Result (*operation)(Arguments...)) {
  (void)operation;
  if constexpr (sizeof...(Arguments) > 0) {
#define TAVRIX_OPERATION(name, snake_name, result_kind, help)                      \
  if constexpr (std::is_same<decltype(&::name), Result (*)(Arguments...)>::value) { \
    if (operation == &::name) return array_form<&::name>;                          \
  }
#include "tavrix_operations.def"
  }
  return nullptr;
}

/* A block of an argument of type T as the array form reads it: reals as they are,
 * integers as to_integer makes them, into storage. assumes count <= array_block. */
constexpr std::size_t array_block = 256;
template <typename T>
struct array_argument;
template <>
struct array_argument<double> {
  static const double* of(const double* block, std::size_t, int (*)(double), int*) { return block; }
};
template <>
struct array_argument<int> {
  static const int* of(const double* block, std::size_t count, int (*to_integer)(double), int* storage) {
    for (std::size_t k = 0; k < count; ++k) storage[k] = to_integer(block[k]);
    return storage;
  }
};
template <typename Result, typename... Arguments, std::size_t... Index>
void call_array_form_on_real_blocks(typename array_form_type<Result (*)(Arguments...)>::type array, std::size_t count,
                                    const double* const* blocks, int (*to_integer)(double), Result* results,
                                    std::index_sequence<Index...>) {
  int integers[sizeof...(Arguments)][array_block];
  for (std::size_t start = 0; start < count; start += array_block) {
    const std::size_t n = count - start < array_block ? count - start : array_block;
    array(n, array_argument<Arguments>::of(blocks[Index] + start, n, to_integer, integers[Index])..., results + start);
  }
}

/* Precondition: blocks holds one block of count reals per argument of
 * operation, in C order, and results room for count results. The call of
 * operation on the elements k of the blocks, into results[k], for every k
 * below count: the one call a face makes for a whole array of operands it has
 * gathered (into blocks of reals, integers as to_integer makes them). An
 * operation of the table is called through its array form, on the blocks
 * themselves (the same bits as its calls one element at a time). */
template <typename Result, typename... Arguments>
void call_on_real_blocks(Result (*operation)(Arguments...), std::size_t count, const double* const* blocks,
                         int (*to_integer)(double), Result* results) {
  constexpr std::size_t arity = sizeof...(Arguments);
  if constexpr (arity > 0) {
    const auto array = array_form_of_function(operation);
    if (array != nullptr) {
      call_array_form_on_real_blocks<Result, Arguments...>(array, count, blocks, to_integer, results,
                                                            std::index_sequence_for<Arguments...>{});
      return;
    }
  }
  for (std::size_t k = 0; k < count; ++k) {
    double a[arity + 1] = {};
    for (std::size_t i = 0; i < arity; ++i) a[i] = blocks[i][k];
    results[k] = call_on_reals(operation, a, to_integer);
  }
}

}  // namespace tavrix_operations

#endif
