// SPDX-License-Identifier: MIT
// tavrix_mex: the pricing library's operations as MATLAB and Octave functions.
//
// One MEX gateway for every operation of pricing/tavrix_operations.def. The
// function files that matlab/make_functions.py writes from the same table call
// it as tavrix_mex('Name', arguments...), and each call goes through four steps,
// as the gnuplot plug-in's do:
//   check   the operation's name; the argument count of its table entry
//           (tavrix:argumentCount); each argument a real, full numeric or
//           logical array (tavrix:argumentType: not complex, sparse, char,
//           cell, struct, string, function handle or object); their sizes
//           compatible under implicit expansion (tavrix:sizeMismatch: in every
//           dimension the sizes agree or are 1). Each message names the
//           function, the argument and, for sizes, both sizes.
//   convert double arrays are read in place; single, integer and logical
//           arrays are converted to double as double() does. An integer
//           argument of the C export (tav_rix's N) is the double truncated
//           toward zero, as C converts it; beyond the int range it saturates,
//           and NaN counts as 0.
//   call    the operation's array form NameArray (the scalar export's bits)
//           over the combined shape, run by run (evaluate_run): the leading
//           dimensions along which every argument either steps or is held form
//           one contiguous run of the result.
//   pack    a double array of the combined shape (empty when any dimension is
//           0, with no call); an integer result becomes a double, a string
//           result a char row.
// NaN and the inversions' sentinels are values, returned as the C export
// returns them. No numerics here and no state; the checks come before any
// buffer is allocated, and buffers come from mxMalloc, which MATLAB and Octave
// free when an error leaves the function.
//
// Built for Octave with mkoctfile --mex (matlab/CMakeLists.txt), for MATLAB with
// its mex command (docs/matlab-octave.md). Only the documented MEX interface is
// used: mxGetData for the values, which both the separate-complex and the
// interleaved-complex interfaces offer for real arrays.
#include "mex.h"
#include "tavrix.h"
#include "tavrix_operations.h"

#include <cassert>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <algorithm>
#include <array>
#include <tuple>
#include <type_traits>
#include <utility>

namespace {

using tavrix_operations::signature;

// Precondition: none. The C int of a double for an integer argument.
int integer_argument(double value) {
  if (std::isnan(value)) return 0;
  if (!(value > -2147483649.0)) return INT_MIN;
  if (!(value < 2147483648.0)) return INT_MAX;
  return static_cast<int>(value);
}

// The value of a double element for a parameter of type T.
template <typename T>
T argument_value(double value) = delete;
template <>
double argument_value<double>(double value) {
  return value;
}
template <>
int argument_value<int>(double value) {
  return integer_argument(value);
}

// The length of a block of gathered arguments.
constexpr std::size_t block_length = 256;

// Precondition: every step is 0 or 1, and each arguments[j] holds
// 1 + (n - 1) * steps[j] values. result[i] = Operation(arguments[0][i * steps[0]], ...)
// for i < n, through the operation's array form NameArray(n, a1, ..., result),
// which gives the scalar export's bits: one call over the whole run where every
// argument is a double that steps; otherwise in blocks, the arguments that are
// held (step 0, their value repeated) or that the export takes as int (converted
// by argument_value) gathered into a block, the stepping doubles read in place.
template <auto Operation, typename Result, typename... Arguments, std::size_t... Index>
void evaluate_run(Result (*)(Arguments...), std::size_t n, const double* const* arguments, const std::size_t* steps,
                  double* result, std::index_sequence<Index...>) {
  static_assert(std::is_same_v<Result, double>, "the array forms of the table's operations give doubles");
  constexpr auto array_form = tavrix_operations::array_form<Operation>;
  if constexpr ((std::is_same_v<Arguments, double> && ...)) {
    if (((steps[Index] == 1) && ...)) {
      array_form(n, arguments[Index]..., result);
      return;
    }
  }
  std::tuple<std::array<Arguments, block_length>...> blocks;
  // A held argument's block is the same for every block of the run: filled once.
  const auto hold = [&](auto index) {
    constexpr std::size_t j = decltype(index)::value;
    using argument_type = std::tuple_element_t<j, std::tuple<Arguments...>>;
    if (steps[j] == 0)
      std::fill_n(std::get<j>(blocks).begin(), n < block_length ? n : block_length,
                  argument_value<argument_type>(arguments[j][0]));
  };
  (hold(std::integral_constant<std::size_t, Index>{}), ...);
  // Precondition: start < n, m = min(n - start, block_length). Argument j's
  // values for elements start to start + m - 1: in place, or its block.
  const auto block_of = [&](auto index, std::size_t start, std::size_t m) {
    constexpr std::size_t j = decltype(index)::value;
    using argument_type = std::tuple_element_t<j, std::tuple<Arguments...>>;
    auto& block = std::get<j>(blocks);
    if (steps[j] == 1) {
      if constexpr (std::is_same_v<argument_type, double>) {
        return static_cast<const double*>(arguments[j] + start);
      } else {
        for (std::size_t i = 0; i < m; ++i) block[i] = argument_value<argument_type>(arguments[j][start + i]);
      }
    }
    return static_cast<const argument_type*>(block.data());
  };
  for (std::size_t start = 0; start < n; start += block_length) {
    const std::size_t m = n - start < block_length ? n - start : block_length;
    array_form(m, block_of(std::integral_constant<std::size_t, Index>{}, start, m)..., result + start);
  }
}
template <auto Operation>
void evaluate_run(std::size_t n, const double* const* arguments, const std::size_t* steps, double* result) {
  constexpr std::size_t arity = static_cast<std::size_t>(signature<decltype(Operation)>::argument_count);
  evaluate_run<Operation>(Operation, n, arguments, steps, result, std::make_index_sequence<arity>{});
}

// Precondition: array is not null and capacity > 0. MATLAB's size text of an array: 2x3x4.
void size_text(const mxArray* array, char* text, std::size_t capacity) {
  const mwSize* dimensions = mxGetDimensions(array);
  const std::size_t count = static_cast<std::size_t>(mxGetNumberOfDimensions(array));
  std::size_t used = 0;
  text[0] = '\0';
  for (std::size_t k = 0; k < count && used < capacity; ++k) {
    const int written = std::snprintf(text + used, capacity - used, k == 0 ? "%llu" : "x%llu",
                                      static_cast<unsigned long long>(dimensions[k]));
    if (written < 0) return;
    used += static_cast<std::size_t>(written);
  }
}

// Precondition: array is not null. What the array is, for a message, when it
// is not a real full numeric or logical array; nullptr when it is one.
const char* unacceptable_kind(const mxArray* array) {
  if (mxIsChar(array)) return "a char array";
  if (mxIsCell(array)) return "a cell array";
  if (mxIsStruct(array)) return "a struct";
  if (!mxIsNumeric(array) && !mxIsLogical(array)) return "not a numeric array";
  if (mxIsSparse(array)) return "sparse";
  if (mxIsComplex(array)) return "complex";
  return nullptr;
}

// Precondition: operation names a table entry with more than index arguments.
// Raises tavrix:argumentType when its argument number index (from 0), array,
// is not a real full numeric or logical array.
void check_argument_type(const char* operation, int index, const mxArray* array) {
  const char* kind = unacceptable_kind(array);
  if (kind == nullptr) return;
  mexErrMsgIdAndTxt("tavrix:argumentType",
                    "%s: argument %d (%s) is %s (class %s); the arguments must be real arrays: "
                    "double, single, integer or logical",
                    operation, index + 1, tavrix_operations::argument(operation, index).name, kind,
                    mxGetClassName(array));
}

// Precondition: 0 <= k. Size of the array along dimension k (1 beyond its last).
std::size_t extent(const mxArray* array, std::size_t k) {
  return k < static_cast<std::size_t>(mxGetNumberOfDimensions(array))
             ? static_cast<std::size_t>(mxGetDimensions(array)[k])
             : 1;
}

// Precondition: the count arrays are not null and count > 0. The number of
// dimensions of their combination; raises tavrix:sizeMismatch, naming two
// arguments and their sizes, when in some dimension two sizes differ and
// neither is 1.
std::size_t combined_dimension_count(const char* operation, const mxArray* const* arrays, int count) {
  std::size_t dimension_count = 0;
  for (int j = 0; j < count; ++j) {
    const std::size_t n = static_cast<std::size_t>(mxGetNumberOfDimensions(arrays[j]));
    if (n > dimension_count) dimension_count = n;
  }
  for (std::size_t k = 0; k < dimension_count; ++k) {
    int setter = -1;  // the first argument whose size along k is not 1
    for (int j = 0; j < count; ++j) {
      const std::size_t size = extent(arrays[j], k);
      if (size == 1) continue;
      if (setter < 0) {
        setter = j;
      } else if (size != extent(arrays[setter], k)) {
        char first[128], second[128];
        size_text(arrays[setter], first, sizeof first);
        size_text(arrays[j], second, sizeof second);
        mexErrMsgIdAndTxt("tavrix:sizeMismatch",
                          "%s: the sizes of %s (%s) and %s (%s) differ in dimension %llu; implicit expansion "
                          "needs the sizes of every dimension to agree or be 1",
                          operation, tavrix_operations::argument(operation, setter).name, first,
                          tavrix_operations::argument(operation, j).name, second,
                          static_cast<unsigned long long>(k + 1));
      }
    }
  }
  return dimension_count;
}

// Precondition: array is a real full numeric or logical array. Its values as
// doubles: in place for a double array, else converted into an mxMalloc buffer.
template <typename T>
const double* converted(const mxArray* array) {
  const std::size_t n = mxGetNumberOfElements(array);
  const T* values = static_cast<const T*>(mxGetData(array));
  double* doubles = static_cast<double*>(mxMalloc(n * sizeof(double) + 1));
  for (std::size_t i = 0; i < n; ++i) doubles[i] = static_cast<double>(values[i]);
  return doubles;
}
const double* values_as_double(const mxArray* array) {
  switch (mxGetClassID(array)) {
    case mxDOUBLE_CLASS:
      return static_cast<const double*>(mxGetData(array));
    case mxSINGLE_CLASS:
      return converted<float>(array);
    case mxINT8_CLASS:
      return converted<signed char>(array);
    case mxUINT8_CLASS:
      return converted<unsigned char>(array);
    case mxINT16_CLASS:
      return converted<short>(array);
    case mxUINT16_CLASS:
      return converted<unsigned short>(array);
    case mxINT32_CLASS:
      return converted<int>(array);
    case mxUINT32_CLASS:
      return converted<unsigned int>(array);
    case mxINT64_CLASS:
      return converted<long long>(array);
    case mxUINT64_CLASS:
      return converted<unsigned long long>(array);
    case mxLOGICAL_CLASS:
      return converted<mxLogical>(array);
    default:
      break;
  }
  assert(false && "values_as_double: an unchecked class");
  return nullptr;
}

// The result of an operation without arguments.
mxArray* packed(double value) { return mxCreateDoubleScalar(value); }
mxArray* packed(int value) { return mxCreateDoubleScalar(static_cast<double>(value)); }
mxArray* packed(const char* text) { return mxCreateString(text != nullptr ? text : ""); }

// A run of one operation: evaluate_run<Operation>.
using run_function = void (*)(std::size_t n, const double* const* arguments, const std::size_t* steps, double* result);

// Precondition: arrays holds arity > 0 arguments, each a real full numeric or
// logical array, their sizes compatible, dimension_count the number of
// dimensions of their combination (combined_dimension_count). The result array
// of their combined shape, filled by `run` called run by run.
mxArray* evaluate_expanded(const mxArray* const* arrays, int arity, std::size_t dimension_count, run_function run) {
  const std::size_t argument_count = static_cast<std::size_t>(arity);
  // The combined shape.
  mwSize* shape = static_cast<mwSize*>(mxMalloc(dimension_count * sizeof(mwSize)));
  std::size_t total = 1;
  for (std::size_t k = 0; k < dimension_count; ++k) {
    std::size_t size = 1;
    for (std::size_t j = 0; j < argument_count; ++j)
      if (extent(arrays[j], k) != 1) size = extent(arrays[j], k);
    shape[k] = static_cast<mwSize>(size);
    total *= size;
  }
  mxArray* result_array =
      mxCreateUninitNumericArray(static_cast<mwSize>(dimension_count), shape, mxDOUBLE_CLASS, mxREAL);
  if (total == 0) return result_array;
  double* result = static_cast<double*>(mxGetData(result_array));

  // Each argument's values as doubles, and its stride per dimension (0 where it
  // is held: its size there is 1).
  const double** values = static_cast<const double**>(mxMalloc(argument_count * sizeof(double*)));
  std::size_t* strides = static_cast<std::size_t*>(mxMalloc(argument_count * dimension_count * sizeof(std::size_t)));
  for (std::size_t j = 0; j < argument_count; ++j) {
    values[j] = values_as_double(arrays[j]);
    std::size_t stride = 1;
    for (std::size_t k = 0; k < dimension_count; ++k) {
      const std::size_t size = extent(arrays[j], k);
      strides[j * dimension_count + k] = size == 1 ? 0 : stride;
      stride *= size;
    }
  }

  // The run: the leading dimensions along which each argument keeps to one
  // manner, stepping through contiguous values (step 1) or held (step 0);
  // dimensions of size 1 fit either. Its length is the product of their sizes.
  std::size_t* steps = static_cast<std::size_t*>(mxMalloc(argument_count * sizeof(std::size_t)));
  bool* settled = static_cast<bool*>(mxMalloc(argument_count * sizeof(bool)));
  for (std::size_t j = 0; j < argument_count; ++j) steps[j] = 0, settled[j] = false;
  std::size_t run_dimensions = 0, run_length = 1;
  for (; run_dimensions < dimension_count; ++run_dimensions) {
    const std::size_t k = run_dimensions;
    if (shape[k] == 1) continue;
    bool fits = true;
    for (std::size_t j = 0; j < argument_count; ++j)
      if (settled[j] && steps[j] != (extent(arrays[j], k) == 1 ? 0u : 1u)) fits = false;
    if (!fits) break;
    for (std::size_t j = 0; j < argument_count; ++j) {
      if (!settled[j]) steps[j] = extent(arrays[j], k) == 1 ? 0 : 1;
      settled[j] = true;
    }
    run_length *= static_cast<std::size_t>(shape[k]);
  }

  // The runs in the order of the result, the outer dimensions counted like an
  // odometer; offsets[j] is where argument j's run starts.
  std::size_t* counter = static_cast<std::size_t*>(mxMalloc(dimension_count * sizeof(std::size_t)));
  std::size_t* offsets = static_cast<std::size_t*>(mxMalloc(argument_count * sizeof(std::size_t)));
  const double** starts = static_cast<const double**>(mxMalloc(argument_count * sizeof(double*)));
  for (std::size_t k = 0; k < dimension_count; ++k) counter[k] = 0;
  for (std::size_t j = 0; j < argument_count; ++j) offsets[j] = 0;
  for (std::size_t done = 0; done < total; done += run_length) {
    for (std::size_t j = 0; j < argument_count; ++j) starts[j] = values[j] + offsets[j];
    run(run_length, starts, steps, result + done);
    for (std::size_t k = run_dimensions; k < dimension_count; ++k) {
      const std::size_t size = static_cast<std::size_t>(shape[k]);
      for (std::size_t j = 0; j < argument_count; ++j) offsets[j] += strides[j * dimension_count + k];
      if (++counter[k] < size) break;
      for (std::size_t j = 0; j < argument_count; ++j) offsets[j] -= size * strides[j * dimension_count + k];
      counter[k] = 0;
    }
  }
  return result_array;
}

// Precondition: operation names the table entry of Operation; arrays holds
// count arguments. The gateway of one operation: checks, converts, calls, packs.
template <auto Operation>
mxArray* gateway(const char* operation, const mxArray* const* arrays, int count) {
  using operation_signature = signature<decltype(Operation)>;
  constexpr int arity = operation_signature::argument_count;
  if (count != arity) {
    char names[512] = "";
    for (int j = 0; j < arity; ++j) {
      std::strncat(names, j == 0 ? "" : ", ", sizeof names - std::strlen(names) - 1);
      std::strncat(names, tavrix_operations::argument(operation, j).name, sizeof names - std::strlen(names) - 1);
    }
    mexErrMsgIdAndTxt("tavrix:argumentCount", "%s: called with %d argument%s; %s(%s) takes %d", operation, count,
                      count == 1 ? "" : "s", operation, names, arity);
  }
  if constexpr (arity == 0) {
    (void)arrays;
    return packed(Operation());
  } else {
    static_assert(operation_signature::result != tavrix_operations::value_kind::string,
                  "an operation with arguments returns a number in MATLAB and Octave");
    for (int j = 0; j < arity; ++j) check_argument_type(operation, j, arrays[j]);
    const std::size_t dimension_count = combined_dimension_count(operation, arrays, arity);
    return evaluate_expanded(arrays, arity, dimension_count, &evaluate_run<Operation>);
  }
}

using gateway_function = mxArray* (*)(const char*, const mxArray* const*, int);
struct gateway_entry {
  const char* name;
  gateway_function function;
};

// Every operation of the table, under its C name.
constexpr gateway_entry gateways[] = {
#define TAVRIX_OPERATION(name, snake_name, result, help) {#name, &gateway<&::name>},
#include "tavrix_operations.def"
};

}  // namespace

// tavrix_mex('Name', arguments...): the operation Name of the table on the arguments.
extern "C" void mexFunction(int output_count, mxArray* outputs[], int input_count, const mxArray* inputs[]) {
  if (input_count < 1 || !mxIsChar(inputs[0]))
    mexErrMsgIdAndTxt("tavrix:argumentType",
                      "tavrix_mex: the first argument must be the name of an operation, as in "
                      "tavrix_mex('Black', F, K, sigma, T, q); call the functions Black, ImpliedBlackVolatility, "
                      "... instead");
  char* name = mxArrayToString(inputs[0]);
  const gateway_entry* entry = nullptr;
  for (const gateway_entry& candidate : gateways)
    if (name != nullptr && std::strcmp(candidate.name, name) == 0) entry = &candidate;
  if (entry == nullptr)
    mexErrMsgIdAndTxt("tavrix:unknownOperation", "tavrix_mex: %s is not an operation of Tavrix",
                      name != nullptr ? name : "the first argument");
  mxFree(name);
  if (output_count > 1)
    mexErrMsgIdAndTxt("tavrix:argumentCount", "%s: called with %d outputs; it returns one", entry->name, output_count);
  outputs[0] = entry->function(entry->name, inputs + 1, input_count - 1);
}
