// SPDX-License-Identifier: MIT
// The array forms NameArray of tavrix.h against the scalar exports, for every
// operation of the table with arguments (found in the library by name, as a user
// finds them): the same bits, element by element, on the rows of the reference
// tables and on random inputs over the whole range of doubles and its special
// values, with flush-to-zero and denormals-are-zero off and on; and no invalid,
// divide-by-zero or overflow flag raised by an array call that the scalar calls
// over the same elements do not raise, for every n up to beyond a few vectors.
//
// The target is chosen once per process: CTest runs this program once per target
// with TAVRIX_TARGET set, and a target the processor lacks is skipped (without
// TAVRIX_TARGET the program checks the processor's own target). TAVRIX_ARRAY_RANDOM_INPUTS sets the random inputs
// per operation and floating-point mode (the CTest runs share 10^7 between them).
#include <gtest/gtest.h>
#include <xmmintrin.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <limits>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "float_mode.h"
#include "library_loader.h"
#include "reference_text.h"
#include "tavrix.h"
#include "tavrix_operations.h"

namespace {

using test_support::float_mode;
using test_support::float_mode_scope;
using test_support::format;
using namespace tavrix_operations;

// Named inputs: one point, a value for some of the argument names of the table.
constexpr const char* point_names[] = {"F", "K", "sigma", "sigma_n", "T", "q", "x",
                                       "s", "N", "beta",  "price",   "S", "r", "d"};
constexpr int point_size = sizeof point_names / sizeof point_names[0];
struct point {
  double value[point_size];
  unsigned int given = 0;  // bit i: value[i] is given
  void set(const std::string& name, double v) {
    for (int i = 0; i < point_size; ++i)
      if (name == point_names[i]) value[i] = v, given |= 1u << i;
  }
};
// The place of an argument name among point_names, or -1.
int place_of(const std::string& name) {
  for (int i = 0; i < point_size; ++i)
    if (name == point_names[i]) return i;
  return -1;
}

std::uint64_t bits_of(double value) {
  std::uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

// An operation with arguments, its scalar export and its array form, over columns of reals
// (an integer argument's column is converted as the Python face converts: clamped).
struct operation_under_test {
  const char* name;
  std::vector<std::string> argument_names;
  // result[i] = Name(columns[0][i], ...), one scalar call per element.
  void (*scalar)(std::size_t n, const std::vector<const double*>& columns, double* result);
  // The array form on the same columns; false where the library exports none.
  bool (*array)(void* library, std::size_t n, const std::vector<const double*>& columns, double* result);
};

template <typename T>
struct column_of;
template <>
struct column_of<double> {
  static const double* of(const double* reals, std::size_t, std::vector<int>&) { return reals; }
};
template <>
struct column_of<int> {
  static const int* of(const double* reals, std::size_t n, std::vector<int>& integers) {
    integers.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
      const double value = reals[i];
      integers[i] = !(value == value) ? 0 : value > 1e9 ? 1000000000 : value < -1e9 ? -1000000000 : static_cast<int>(value);
    }
    return integers.data();
  }
};

template <typename R, typename... A, std::size_t... I>
void scalar_loop(R (*function)(A...), std::size_t n, const std::vector<const double*>& columns, double* result,
                 std::index_sequence<I...>) {
  std::vector<int> integers[sizeof...(A) + 1];
  const auto typed = std::make_tuple(column_of<A>::of(columns[I], n, integers[I])...);
  for (std::size_t i = 0; i < n; ++i) result[i] = function(std::get<I>(typed)[i]...);
}

template <typename R, typename... A, std::size_t... I>
bool array_call(R (*)(A...), const char* name, void* library, std::size_t n, const std::vector<const double*>& columns,
                double* result, std::index_sequence<I...>) {
  using array_form = void (*)(std::size_t, const A*..., R*);
  const auto function = test_support::find_function<array_form>(library, (std::string(name) + "Array").c_str());
  if (function == nullptr) return false;
  std::vector<int> integers[sizeof...(A) + 1];
  function(n, column_of<A>::of(columns[I], n, integers[I])..., result);
  return true;
}

#define TAVRIX_OPERATION(name, snake_name, result_kind, help)                                                          \
  {#name, {},                                                                                                         \
   [](std::size_t n, const std::vector<const double*>& columns, double* result) {                                     \
     if constexpr (signature<decltype(&::name)>::argument_count > 0)                                                  \
       scalar_loop(&::name, n, columns, result,                                                                       \
                   std::make_index_sequence<signature<decltype(&::name)>::argument_count>{});                         \
   },                                                                                                                 \
   [](void* library, std::size_t n, const std::vector<const double*>& columns, double* result) {                      \
     if constexpr (signature<decltype(&::name)>::argument_count > 0 && signature<decltype(&::name)>::result == TAVRIX_REAL) \
       return array_call(&::name, #name, library, n, columns, result,                                                  \
                         std::make_index_sequence<signature<decltype(&::name)>::argument_count>{});                   \
     return false;                                                                                                    \
   }},
std::vector<operation_under_test> all_operations() {
  std::vector<operation_under_test> table = {
#include "tavrix_operations.def"
  };
  std::vector<operation_under_test> with_arguments;
  for (operation_under_test& operation : table) {
    for (int i = 0; i < argument_count(operation.name); ++i)
      operation.argument_names.push_back(argument(operation.name, i).name);
    if (!operation.argument_names.empty()) with_arguments.push_back(operation);
  }
  return with_arguments;
}

void* library() { return test_support::loaded_library("Tavrix.xll"); }

// Doubles over the whole range: special values, random bit patterns, and magnitudes spread
// evenly in their logarithm, each with either sign; integers of the table are small.
double any_double(std::mt19937_64& random) {
  static const double special[] = {0.0, -0.0, 0x1p-1074, -0x1p-1074, 0x1.8p-1030, DBL_MIN, -DBL_MIN, DBL_MAX, -DBL_MAX,
                                   HUGE_VAL, -HUGE_VAL, NAN, -NAN, 1.0, -1.0, 0.5, 2.0, DBL_EPSILON, 0x1p-26, 1e300,
                                   // signalling: a vector form that compares it raises invalid where the
                                   // scalar call may return at an earlier argument without looking at it
                                   std::numeric_limits<double>::signaling_NaN()};
  switch (random() % 4) {
    case 0: return special[random() % (sizeof special / sizeof special[0])];
    case 1: {
      const std::uint64_t bits = random();
      double value;
      std::memcpy(&value, &bits, sizeof value);
      return value;
    }
    default: {
      const double magnitude = std::exp2(std::uniform_real_distribution<double>(-1074, 1024)(random));
      return random() % 4 == 0 ? -magnitude : magnitude;
    }
  }
}

// A point of the kind users price: a forward and strike near each other, volatilities and
// expiries of practice (now and then extreme), and the prices of those options.
point realistic_point(std::mt19937_64& random) {
  std::uniform_real_distribution<double> unit(0, 1);
  const double F = std::exp(unit(random) * 8 - 4);
  // Now and then exactly at the money, where the normal model takes its own steps.
  double K = random() % 16 == 0 ? F : F * std::exp((unit(random) - 0.5) * (random() % 8 == 0 ? 40 : 2));
  double sigma = random() % 16 == 0 ? std::exp2(unit(random) * 80 - 60) : 0.01 + unit(random) * 1.5;
  double T = random() % 16 == 0 ? std::exp2(unit(random) * 60 - 40) : 0.01 + unit(random) * 10;
  if (random() % 8 == 0) {
    // Far from the money, where z + t = |x|/s + s/2 reaches the edges of the vector forms'
    // paths (28, 37.6) and prices fall to the bottom of the normal range and below it.
    T = 1;
    sigma = std::exp2(unit(random) * 17 - 10);  // s in [2^-10, 2^7]
    const double z = 20 + unit(random) * 20 - sigma / 2;
    K = z > 0 ? F * std::exp((random() % 2 == 0 ? 1 : -1) * z * sigma) : F;
  }
  const double q = random() % 2 == 0 ? 1.0 : -1.0;
  const double x = std::log(F / K), s = sigma * std::sqrt(T);
  const double beta = NormalisedBlack(x, s, 1.0) * (random() % 8 == 0 ? 1 + (unit(random) - 0.5) * 1e-3 : 1);
  // Now and then the normal model with |F - K| up to 40 s_n sqrt(T), beyond where its vector
  // forms hand the elements over to the scalar exports.
  const double sigma_n = random() % 8 == 0 && F != K ? std::fabs(F - K) / (std::sqrt(T) * (1e-3 + 40 * unit(random))) : sigma * F;
  const double price = random() % 2 == 0 ? Black(F, K, sigma, T, q) : Bachelier(F, K, sigma_n, T, q);
  const double N = static_cast<double>(random() % 6);
  // The Black-Scholes-Merton operations at the same forward: rates and dividend yields of
  // practice (now and then 0, negative or large), S = F e^((d-r)T).
  const auto rate = [&]() {
    const unsigned kind = random() % 8;
    return kind == 0   ? 0.0
           : kind == 1 ? -0.02 * unit(random)
           : kind == 2 ? 20 * (unit(random) - 0.5)
                       : 0.1 * unit(random);
  };
  const double r = rate(), d = rate();
  const double S = F * std::exp((d - r) * T);
  point p{{F, K, sigma, sigma_n, T, q, x, s, N, beta, price, S, r, d}, (1u << point_size) - 1};
  return p;
}

// The reference tables' rows as points (their column names are the table's argument names,
// P the Black price, b the normalised price).
std::vector<point> reference_points() {
  std::vector<point> points;
  const std::string reference = TAVRIX_REFERENCE_DIR;
  struct table_file {
    std::string path;
    std::vector<std::string> columns;
  };
  const table_file files[] = {
      {reference + "/reference/black_reference.txt", {"region", "q", "F", "K", "sigma", "T", "price"}},
      {reference + "/reference/normalised_black_reference.txt", {"region", "q", "x", "s", "beta"}},
      {reference + "/greeks/greeks_reference.txt", {"region", "greek", "q", "F", "K", "sigma", "T"}},
      {reference + "/greeks/normal_reference.txt", {"region", "q", "F", "K", "sigma_n", "T"}},
      {reference + "/black_scholes_merton/bsm_reference.txt",
       {"region", "greek", "q", "S", "K", "sigma", "T", "r", "d"}},
  };
  for (const table_file& file : files) {
    for (const test_support::table_row& row : test_support::read_table(file.path)) {
      point p{};
      for (std::size_t i = 0; i < file.columns.size() && i < row.fields.size(); ++i) {
        if (file.columns[i] == "region" || file.columns[i] == "greek") continue;
        p.set(file.columns[i], test_support::number(row.fields[i]));
      }
      if ((p.given & (1u << place_of("sigma_n"))) != 0 && row.fields.size() == 11)
        p.set("price", test_support::number(row.fields[10]));
      // The inversion's rows hold the premium in the sigma column.
      if (row.fields.size() > 5 && row.fields[1] == "ImpliedBlackScholesMertonVolatility")
        p.set("price", test_support::number(row.fields[5]));
      p.set("N", 3);
      points.push_back(p);
    }
  }
  return points;
}

// Columns of an operation's arguments from points that give them all.
std::vector<std::vector<double>> columns_of(const operation_under_test& operation, const std::vector<point>& points) {
  std::vector<std::vector<double>> columns(operation.argument_names.size());
  for (const point& p : points) {
    bool complete = true;
    for (const std::string& name : operation.argument_names)
      complete = complete && place_of(name) >= 0 && (p.given & (1u << place_of(name))) != 0;
    if (!complete) continue;
    for (std::size_t a = 0; a < columns.size(); ++a) columns[a].push_back(p.value[place_of(operation.argument_names[a])]);
  }
  return columns;
}

std::vector<const double*> pointers(const std::vector<std::vector<double>>& columns, std::size_t offset = 0) {
  std::vector<const double*> result;
  for (const std::vector<double>& column : columns) result.push_back(column.data() + offset);
  return result;
}

std::string inputs_of(const std::vector<std::vector<double>>& columns, std::size_t i) {
  std::string text;
  for (const std::vector<double>& column : columns) text += format("%s%a", text.empty() ? "" : ", ", column[i]);
  return text;
}

// The array form against the scalar calls on these columns; the first mismatches are reported.
void expect_same_bits(const operation_under_test& operation, const std::vector<std::vector<double>>& columns,
                      float_mode mode, const char* inputs) {
  const std::size_t n = columns.empty() ? 0 : columns[0].size();
  ASSERT_GT(n, 0u) << operation.name << ": no " << inputs;
  std::vector<double> expected(n), got(n, -1.0);
  const float_mode_scope scope(mode);
  operation.scalar(n, pointers(columns), expected.data());
  ASSERT_TRUE(operation.array(library(), n, pointers(columns), got.data())) << operation.name << "Array is not exported";
  int reported = 0;
  for (std::size_t i = 0; i < n && reported < 5; ++i) {
    if (bits_of(expected[i]) == bits_of(got[i])) continue;
    ++reported;
    ADD_FAILURE() << format("%sArray(%s) = %a, %s(...) = %a (%s, %s, target %s)", operation.name,
                            inputs_of(columns, i).c_str(), got[i], operation.name, expected[i],
                            test_support::float_mode_name(mode), inputs, ArrayTarget());
  }
}

// count inputs of an operation: of every `any_in` points one of any doubles argument by
// argument, the others points of practice, now and then with one argument any double.
std::vector<std::vector<double>> random_columns(const operation_under_test& operation, std::size_t count,
                                                unsigned int any_in, std::mt19937_64& random) {
  std::vector<int> places;
  for (const std::string& name : operation.argument_names) places.push_back(place_of(name));
  std::vector<std::vector<double>> columns(places.size());
  for (std::vector<double>& column : columns) column.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    const bool realistic = random() % any_in != 0;
    const point p = realistic ? realistic_point(random) : point{};
    for (std::size_t a = 0; a < columns.size(); ++a) {
      const bool mixed = random() % 16 == 0;
      columns[a].push_back(realistic && !mixed && places[a] >= 0 ? p.value[places[a]] : any_double(random));
    }
  }
  return columns;
}

std::size_t random_inputs_per_run() {
  const char* text = std::getenv("TAVRIX_ARRAY_RANDOM_INPUTS");
  return text != nullptr ? std::strtoull(text, nullptr, 10) : 100000;
}

class ArrayForms : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* expected = std::getenv("TAVRIX_TARGET");
    if (expected == nullptr) return;  // the processor's own target
    if (std::strcmp(ArrayTarget(), expected) != 0)
      GTEST_SKIP() << "TAVRIX_TARGET=" << expected << " not available here; ArrayTarget() is " << ArrayTarget();
  }
};

TEST_F(ArrayForms, TargetIsOneOfThree) {
  const std::string target = ArrayTarget();
  EXPECT_TRUE(target == "baseline" || target == "avx2" || target == "avx512") << target;
  EXPECT_EQ(ArrayTarget(), ArrayTarget());  // the same string, fixed for the process
}

TEST_F(ArrayForms, ReferenceTablesGiveTheScalarBits) {
  const std::vector<point> points = reference_points();
  for (const operation_under_test& operation : all_operations()) {
    const std::vector<std::vector<double>> columns = columns_of(operation, points);
    if (columns[0].empty()) continue;  // no table has all its arguments: the random inputs cover it
    for (float_mode mode : test_support::float_modes) expect_same_bits(operation, columns, mode, "reference rows");
  }
}

// MXCSR's invalid, divide-by-zero and overflow flags.
constexpr unsigned int watched_flags = 0x1u | 0x4u | 0x8u;
unsigned int take_flags() {
  const unsigned int control = _mm_getcsr();
  _mm_setcsr(control & ~0x3fu);
  return control & watched_flags;
}

// Every operation whose arguments the points give: the array form's bits against the scalar
// calls', and, point by point (a call that overflows would hide another's flag), no flag
// that the scalar call does not raise, in every floating-point mode.
void expect_same_bits_and_no_new_flags(const std::vector<point>& points, const char* inputs) {
  for (const operation_under_test& operation : all_operations()) {
    const std::vector<std::vector<double>> columns = columns_of(operation, points);
    if (columns.empty() || columns[0].empty()) continue;  // not an operation of these arguments
    for (float_mode mode : test_support::float_modes) {
      expect_same_bits(operation, columns, mode, inputs);
      const float_mode_scope scope(mode);
      for (std::size_t i = 0; i < columns[0].size(); ++i) {
        double result = 0;
        take_flags();
        operation.scalar(1, pointers(columns, i), &result);
        const unsigned int scalar_flags = take_flags();
        operation.array(library(), 1, pointers(columns, i), &result);
        const unsigned int array_flags = take_flags();
        EXPECT_EQ(array_flags & ~scalar_flags, 0u)
            << format("%sArray(%s) on the %s raised flags %#x, the scalar call %#x (%s, target %s)", operation.name,
                      inputs_of(columns, i).c_str(), inputs, array_flags, scalar_flags,
                      test_support::float_mode_name(mode), ArrayTarget());
      }
    }
  }
}

// Points (F, K, sigma, T) at the edges of the vector paths of Black's formula and its
// Greeks, on either side, each as a call and as a put: where random inputs seldom fall.
constexpr double black_edges[][4] = {
    // F, K, sigma and T at 2^500 and 2^-500, and the next double beyond
    {0x1p+500, 0x1p+500, 0x1p-250, 0x1p+500},
    {0x1.0000000000001p+500, 0x1p+500, 0x1p-250, 0x1p+500},
    {0x1p+500, 0x1.0000000000001p+500, 0x1p-250, 0x1p+500},
    {0x1p-500, 0x1p-500, 0x1p+100, 0x1p-500},
    {0x1.fffffffffffffp-501, 0x1p-500, 0x1p+100, 0x1p-500},
    {0x1p-500, 0x1.fffffffffffffp-501, 0x1p+100, 0x1p-500},
    {0x1p+0, 0x1.8p+0, 0x1p-500, 0x1p+500},
    {0x1p+0, 0x1.8p+0, 0x1.fffffffffffffp-501, 0x1p+500},
    {0x1p+0, 0x1.8p+0, 0x1p-240, 0x1.0000000000001p+500},
    {0x1p+500, 0x1p-500, 0x1p+240, 0x1p+0},
    {0x1p-500, 0x1p+500, 0x1p+240, 0x1p+0},
    // s at 2^-240 and 2^240, and beyond
    {0x1p+0, 0x1p+0, 0x1p-240, 0x1p+0},
    {0x1p+0, 0x1p+0, 0x1.fffffffffffffp-241, 0x1p+0},
    {0x1p+0, 0x1p+0, 0x1p+240, 0x1p+0},
    {0x1p+0, 0x1p+0, 0x1.0000000000001p+240, 0x1p+0},
    {0x1p+0, 0x1.0000000000001p+0, 0x1p-240, 0x1p+0},
    // |d1| about 27.5 (the Mills ratio's table), 37.4 (d1^2/2 = 700), 39, 109.5 (6000) and 111,
    // at the money (s = 2 d1) and away from it (s = 1)
    {0x1p+0, 0x1p+0, 0x1.38p+6, 0x1p+0},
    {0x1p+0, 0x1p+0, 0x1.37fffffffffffp+6, 0x1p+0},
    {0x1p+0, 0x1.842926dbbacacp-56, 0x1p+0, 0x1p+0},
    {0x1p+0, 0x1.3dcc949a34c72p-56, 0x1p+0, 0x1p+0},
    {0x1p+0, 0x1.18479c9cdc83fp+57, 0x1p+0, 0x1p+0},
    {0x1p+0, 0x1p+0, 0x1.b8p+5, 0x1p+0},
    {0x1p+0, 0x1p+0, 0x1.b7fffffffffffp+5, 0x1p+0},
    {0x1p+0, 0x1p+0, 0x1.b800000000001p+5, 0x1p+0},
    {0x1p+0, 0x1.0885298767e9ap-39, 0x1p+0, 0x1p+0},
    {0x1p+0, 0x1.ef822f7f6731dp+38, 0x1p+0, 0x1p+0},
    {0x1p+0, 0x1p+0, 0x1.2b51eb851eb85p+6, 0x1p+0},
    {0x1p+0, 0x1p+0, 0x1.2b5c28f5c28f6p+6, 0x1p+0},
    {0x1p+0, 0x1.b2e7690e7502bp-54, 0x1p+0, 0x1p+0},
    {0x1p+0, 0x1p+0, 0x1.b628f5c28f5c3p+7, 0x1p+0},
    {0x1p+0, 0x1p+0, 0x1.b633333333333p+7, 0x1p+0},
    {0x1p+0, 0x1.ad6b22f55db42p-158, 0x1p+0, 0x1p+0},
    {0x1p+0, 0x1.9eda3a31e587ep+158, 0x1p+0, 0x1p+0},
    {0x1p+0, 0x1p+0, 0x1.bcp+7, 0x1p+0},
    {0x1p+0, 0x1p+0, 0x1.bbfffffffffffp+7, 0x1p+0},
    {0x1p+0, 0x1.7f43cef4a6e74p-160, 0x1p+0, 0x1p+0},
    {0x1p+0, 0x1.55fcef82f9f2ap+159, 0x1p+0, 0x1p+0},
    // Greeks near the top of the doubles (Volga beyond it) and in the subnormals
    {0x1p+500, 0x1.ffffffffffff8p+499, 0x1p-300, 0x1p+500},
    {0x1p+500, 0x1.ff8p+499, 0x1p-260, 0x1p+500},
    {0x1p-500, 0x1p-500, 0x1p-400, 0x1p+340},
    {0x1p-500, 0x1.00001p-500, 0x1p-400, 0x1p+340},
    {0x1p-300, 0x1p-300, 0x1p-240, 0x1p+0},
    {0x1p-240, 0x1p-240, 0x1p-240, 0x1p+0},
    {0x1p-240, 0x1.4p-240, 0x1p-60, 0x1p+120},
};

TEST_F(ArrayForms, EdgesOfTheVectorPathsGiveTheScalarBits) {
  std::vector<point> points;
  for (const auto& edge : black_edges)
    for (double q : {1.0, -1.0}) {
      point p{};
      p.set("F", edge[0]), p.set("K", edge[1]), p.set("sigma", edge[2]), p.set("T", edge[3]), p.set("q", q);
      points.push_back(p);
    }
  expect_same_bits_and_no_new_flags(points, "edges of the vector paths");
}

// Points (S, K, sigma, T, r, d) at the edges of the vector path of the Black-Scholes-Merton
// premium's reduction to Black's formula, on either side, each as a call and as a put.
constexpr double black_scholes_merton_edges[][6] = {
    // S and K at 2^400 and 2^-400, and the next double beyond
    {0x1p+400, 0x1p+400, 0.2, 1, 0.05, 0.02},
    {0x1.0000000000001p+400, 0x1p+400, 0.2, 1, 0.05, 0.02},
    {0x1p+400, 0x1.0000000000001p+400, 0.2, 1, 0.05, 0.02},
    {0x1p-400, 0x1p-400, 0.2, 1, 0.05, 0.02},
    {0x1.fffffffffffffp-401, 0x1p-400, 0.2, 1, 0.05, 0.02},
    {0x1p-400, 0x1.fffffffffffffp-401, 0.2, 1, 0.05, 0.02},
    // |d T| and |r T| at 400 and beyond, either sign; the pair then leaves Black's path or not
    {1, 1, 0.2, 4, 100, 0},
    {1, 1, 0.2, 4, 0x1.9000000000001p+6, 0},
    {1, 1, 0.2, 4, 0, -100},
    {1, 1, 0.2, 4, 0, -0x1.9000000000001p+6},
    {0x1p-100, 0x1p-100, 0.2, 4, 100, 100},
    {0x1p+100, 0x1p+100, 0.2, 4, -100, -100},
    {0x1p+100, 0x1p+100, 0.2, 4, -100, -99},
    // a pair beyond the doubles where S or K is large and the factor too (the put on the larger
    // side: a small premium that the scalar export forms at a common power of two)
    {0x1p+400, 1, 0.2, 4, 0, -150},
    {1, 0x1p+400, 0.2, 4, -150, 0},
    {0x1p+600, 1, 0.2, 4, 0, -100},
    {1, 0x1p+600, 0.2, 4, -100, 0},
    {1, 1, 0.2, 4, 0, -176.25},
    {1, 1, 0.2, 4, 176.25, 176.25},
    // |r| and |d| at 2^500 and beyond, with T small enough that r T stays moderate
    {1, 1, 0.2, 0x1p-500, 0x1p+500, 0x1p+500},
    {1, 1, 0.2, 0x1p-500, 0x1.0000000000001p+500, 0},
    {1, 1, 0.2, 0x1p-500, 0, -0x1.0000000000001p+500},
    // x = ln(S/K) + (r - d) T near 2^-60 and 750, where the Greeks' vector path ends
    {1, 1, 0.2, 1, 0x1p-59, 0},
    {1, 1, 0.2, 1, 0x1p-61, 0},
    {1, 1, 0.2, 1, 0x1p-1001, 0},
    {0x1p+400, 0x1p-400, 0.2, 4, -49, 0},
    {0x1p+400, 0x1p-400, 0.2, 4, -50, 0},
    // no discount at all: r, d zero of either sign, subnormal, or with a product that underflows
    {100, 90, 0.2, 1, 0, 0},
    {100, 90, 0.2, 1, -0.0, -0.0},
    {100, 90, 0.2, 1, 0x1p-1074, -0x1p-1074},
    {100, 90, 0.2, 0x1p-600, 0x1p-600, 0x1p-700},
    {100, 100, 0.2, 1, 0x1p-60, 0x1p-60},
    // the discounted pair equal, and apart by one rounding
    {100, 100, 0.2, 2, 0.03, 0.03},
    {100, 0x1.9000000000001p+6, 0.2, 2, 0.03, 0.03},
    // T at the bottom of Black's path and below it
    {100, 100, 0.2, 0x1p-1074, 0.05, 0.02},
    {100, 100, 0x1p+100, 0x1p-1074, 0.05, 0.02},
};

TEST_F(ArrayForms, EdgesOfTheSpotReductionGiveTheScalarBits) {
  std::vector<point> points;
  for (const auto& edge : black_scholes_merton_edges)
    for (double q : {1.0, -1.0}) {
      point p{};
      p.set("S", edge[0]), p.set("K", edge[1]), p.set("sigma", edge[2]), p.set("T", edge[3]);
      p.set("r", edge[4]), p.set("d", edge[5]), p.set("q", q);
      points.push_back(p);
    }
  expect_same_bits_and_no_new_flags(points, "edges of the spot reduction");
}

TEST_F(ArrayForms, RandomInputsGiveTheScalarBits) {
  // A seed of its own per target, so that the runs of the targets share out the inputs.
  std::mt19937_64 random(0x7a5 + std::strlen(ArrayTarget()));
  const std::size_t count = random_inputs_per_run();
  for (const operation_under_test& operation : all_operations()) {
    std::vector<std::vector<double>> columns = random_columns(operation, count, 2, random);
    for (float_mode mode : test_support::float_modes) {
      expect_same_bits(operation, columns, mode, "random inputs");
      // The same inputs through a result array that is also the first input.
      std::vector<std::vector<double>> aliased = columns;
      std::vector<double> expected(count);
      {
        const float_mode_scope scope(mode);
        operation.scalar(count, pointers(columns), expected.data());
        ASSERT_TRUE(operation.array(library(), count, pointers(aliased), aliased[0].data()));
      }
      if (operation.argument_names.size() > 0 && columns[0].size() == count && std::string(operation.name) != "tav_rix")
        for (std::size_t i = 0; i < count; ++i)
          if (bits_of(aliased[0][i]) != bits_of(expected[i])) {
            ADD_FAILURE() << format("%sArray in place at %s: %a, expected %a", operation.name,
                                    inputs_of(columns, i).c_str(), aliased[0][i], expected[i]);
            break;
          }
      if (HasFailure()) return;
    }
  }
}

TEST_F(ArrayForms, EmptyArraysAreLeftAlone) {
  for (const operation_under_test& operation : all_operations()) {
    const std::vector<const double*> none(operation.argument_names.size(), nullptr);
    double untouched = 1.5;
    ASSERT_TRUE(operation.array(library(), 0, none, &untouched)) << operation.name;
    EXPECT_EQ(untouched, 1.5) << operation.name;
  }
}

TEST_F(ArrayForms, RaiseNoFlagTheScalarCallsDoNot) {
  std::mt19937_64 random(0xf1a9);
  for (const operation_under_test& operation : all_operations()) {
    for (float_mode mode : test_support::float_modes) {
      // Inputs mixed as above; each run of n elements from offset on, for every n up to 20
      // and a few longer ones, so that vectors end part-filled at every position.
      constexpr std::size_t count = 4096;
      const std::vector<std::vector<double>> columns = random_columns(operation, count, 4, random);
      const float_mode_scope scope(mode);
      std::vector<double> result(count);
      std::size_t offset = 0;
      for (std::size_t n = 1; offset + n <= count; n = n < 20 ? n + 1 : (n < 200 ? n * 3 : 1)) {
        take_flags();
        operation.scalar(n, pointers(columns, offset), result.data());
        const unsigned int scalar_flags = take_flags();
        operation.array(library(), n, pointers(columns, offset), result.data());
        const unsigned int array_flags = take_flags();
        if ((array_flags & ~scalar_flags) != 0) {
          std::string inputs;
          for (std::size_t i = 0; i < n && i < 24; ++i) inputs += "\n  (" + inputs_of(columns, offset + i) + ")";
          ADD_FAILURE() << operation.name << "Array over " << n << " elements raised flags "
                        << format("%#x, the scalar calls %#x (%s, target %s):", array_flags, scalar_flags,
                                  test_support::float_mode_name(mode), ArrayTarget())
                        << inputs;
          return;
        }
        offset += n;
      }
    }
  }
}

// Prices at the edges of the inversions' vector paths, on either side, each as a call and a
// put: (F, K, sigma, T, price), the price Black's at sigma where the row gives 0.
constexpr double inversion_edges[][5] = {
    // F and K at 2^-900, 2^100 (where the scalar export's common path ends) and 2^511 (where
    // F K may overflow), and the next double beyond
    {0x1p-900, 0x1p-900, 0.2, 1, 0},
    {0x1.fffffffffffffp-901, 0x1p-900, 0.2, 1, 0},
    {0x1p-900, 0x1.2p-900, 0.3, 1, 0},
    {0x1p+100, 0x1p+100, 0.2, 1, 0},
    {0x1.fffffffffffffp+99, 0x1p+100, 0.2, 1, 0},
    {0x1p+100, 0x1.2p+100, 0.3, 1, 0},
    {0x1.fffffffffffffp+510, 0x1.fffffffffffffp+510, 0.2, 1, 0},
    {0x1p+511, 0x1.fffffffffffffp+510, 0.2, 1, 0},
    {0x1.8p+510, 0x1.fffffffffffffp+510, 0.3, 1, 0},
    // F K about 2^1023, where sqrt(F K) is formed as sqrt(F) sqrt(K), and F and K near DBL_MAX
    {0x1p+511, 0x1p+512, 0.2, 1, 0},
    {0x1p+511, 0x1.fffffffffffffp+511, 0.2, 1, 0},
    {0x1p+600, 0x1p+400, 3, 1, 0},
    {0x1.fffffffffffffp+1023, 0x1.fffffffffffffp+1023, 0.2, 1, 0},
    {0x1.fffffffffffffp+1023, 0x1.8p+1023, 0.5, 1, 0},
    // F/K at the bottom and the top of the normal range, and beyond (2^1023 K exact or not)
    {0x1p-900, 0x1p+122, 40, 1, 0},
    {0x1p-900, 0x1.0000000000001p+122, 40, 1, 0},
    {0x1p+510, 0x1p-512, 40, 1, 0},
    {0x1p+510, 0x1p-513, 40, 1, 0},
    {0x1p+510, 0x1p-514, 40, 1, 0},
    {0x1p+510, 0x1p-600, 40, 1, 0},
    {0x1p+510, 0x1p+0, 40, 1, 0},
    // |x| = 600 and beyond (K = F e^600, F e^600.5)
    {0x1p-400, 0x1.88a122d234b39p+465, 40, 1, 0},
    {0x1p-400, 0x1.43ab129a8811ap+466, 40, 1, 0},
    // s at the ends of the kernel's vector paths (32 and 75) at x = 1, and beyond
    {1, 0x1.5bf0a8b145769p+1, 31.99, 1, 0},
    {1, 0x1.5bf0a8b145769p+1, 32.01, 1, 0},
    {1, 0x1.5bf0a8b145769p+1, 74.99, 1, 0},
    {1, 0x1.5bf0a8b145769p+1, 75.01, 1, 0},
    // the deep tail at x = 1, z + t near 28 and 37.6, and prices at the bottom of the normal range
    {1, 0x1.5bf0a8b145769p+1, 0x1.27p-5, 1, 0},
    {1, 0x1.5bf0a8b145769p+1, 0x1.b4p-6, 1, 0},
    {1, 0x1.5bf0a8b145769p+1, 0, 1, 0x1p-1000},
    {1, 0x1.5bf0a8b145769p+1, 0, 1, 0x1p-1022},
    // at the money, the time value at DBL_MIN (and a subnormal one), and at 2^-600 and below,
    // where the solver works at 2^400 and 2^800 times the price
    {1, 1, 0, 1, 0x1p-1022},
    {1, 1, 0, 1, 0x1.0000000000001p-1022},
    {1, 1, 0, 1, 0x1.fffffffffffffp-1023},
    {1, 1, 0, 1, 0x1p-600},
    {1, 1, 0, 1, 0x1.fffffffffffffp-601},
    {1, 1, 0, 1, 0x1p-1000},
    {1, 1, 0, 0x1p-1000, 0x1p-1000},
    {1, 1, 0, 0x1p+1000, 0x1p-700},
    // at the intrinsic value and a hair above it, at the maximum and a hair below it
    {2, 1, 0, 1, 1},
    {2, 1, 0, 1, 0x1.0000000000001p+0},
    {2, 1, 0, 1, 2},
    {2, 1, 0, 1, 0x1.fffffffffffffp+0},
    {1, 2, 0, 1, 0x1.fffffffffffffp-1},
};

TEST_F(ArrayForms, InversionEdgesGiveTheScalarBits) {
  std::vector<point> points;
  for (const auto& edge : inversion_edges)
    for (double q : {1.0, -1.0}) {
      point p{};
      p.set("F", edge[0]), p.set("K", edge[1]), p.set("sigma", edge[2]), p.set("T", edge[3]), p.set("q", q);
      p.set("price", edge[4] != 0 ? edge[4] : Black(edge[0], edge[1], edge[2], edge[3], q));
      points.push_back(p);
    }
  for (const operation_under_test& operation : all_operations()) {
    if (std::find(operation.argument_names.begin(), operation.argument_names.end(), "price") ==
        operation.argument_names.end())
      continue;  // not an inversion
    const std::vector<std::vector<double>> columns = columns_of(operation, points);
    if (columns.empty() || columns[0].empty()) continue;  // an inversion of other arguments
    for (float_mode mode : test_support::float_modes) {
      expect_same_bits(operation, columns, mode, "edges of the inversions' vector paths");
      const float_mode_scope scope(mode);
      std::vector<double> result(columns[0].size());
      take_flags();
      operation.scalar(result.size(), pointers(columns), result.data());
      const unsigned int scalar_flags = take_flags();
      operation.array(library(), result.size(), pointers(columns), result.data());
      const unsigned int array_flags = take_flags();
      EXPECT_EQ(array_flags & ~scalar_flags, 0u)
          << format("%sArray on the inversions' edges raised flags %#x, the scalar calls %#x (%s, target %s)",
                    operation.name, array_flags, scalar_flags, test_support::float_mode_name(mode), ArrayTarget());
    }
  }
}

}  // namespace
