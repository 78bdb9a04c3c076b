// SPDX-License-Identifier: MIT
// Every operation of the table of operations (pricing/tavrix_operations.def),
// called from many threads at once on the same inputs, must give bit for bit
// what one thread gets: the library keeps no mutable state and every function
// is reentrant. Run as a plain test, under Wine in the Windows build, and under
// ThreadSanitizer (scripts/test_sanitizers.sh), which also reports any data race.
//
// The inputs are shared by all operations, in families that make each kind of
// operation do real work (Black's arguments, prices with their forwards, log-
// moneyness with total volatility, normalised prices with step counts, spot terms
// with rates and dividend yields and their premiums) and one
// of special values (zeros, subnormals, infinities, NaN, huge and negative numbers).
//
// usage: tavrix_thread_test [threads] [passes]
#include <atomic>
#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tavrix.h"

namespace {

// The largest number of arguments an operation of the table takes.
template <class R, class... A>
constexpr std::size_t arity(R (*)(A...)) {
  return sizeof...(A);
}
constexpr std::size_t arities[] = {
#define TAVRIX_OPERATION(name, snake_name, result, help) arity(&name),
#include "tavrix_operations.def"
};
constexpr std::size_t largest_arity() {
  std::size_t largest = 0;
  for (const std::size_t n : arities) largest = n > largest ? n : largest;
  return largest;
}
constexpr std::size_t max_arguments = largest_arity();

// One tuple of arguments: an operation reads its reals and integers by position.
struct Arguments {
  double real[max_arguments];
  int integer[max_arguments];
};

// A result as compared: the bits of a real or an integer, or a string's text.
struct Result {
  std::uint64_t bits = 0;
  std::string text;
  bool operator==(const Result& other) const { return bits == other.bits && text == other.text; }
};

Result record(double value) {
  Result result;
  std::memcpy(&result.bits, &value, sizeof value);
  return result;
}
Result record(int value) {
  Result result;
  result.bits = static_cast<std::uint32_t>(value);
  return result;
}
Result record(const char* value) {
  Result result;
  result.text = value == nullptr ? "(null)" : value;
  return result;
}

template <class T>
T argument(const Arguments& arguments, std::size_t position);
template <>
double argument<double>(const Arguments& arguments, std::size_t position) {
  return arguments.real[position];
}
template <>
int argument<int>(const Arguments& arguments, std::size_t position) {
  return arguments.integer[position];
}

// Calls an operation with the arguments its C signature takes.
template <class R, class... A, std::size_t... I>
R call(R (*operation)(A...), const Arguments& arguments, std::index_sequence<I...>) {
  static_assert(sizeof...(A) <= max_arguments, "more arguments than a tuple holds");
  return operation(argument<A>(arguments, I)...);
}
template <class R, class... A>
Result call(R (*operation)(A...), const Arguments& arguments) {
  return record(call(operation, arguments, std::index_sequence_for<A...>{}));
}

struct Operation {
  const char* name;
  Result (*evaluate)(const Arguments&);
};

const Operation operations[] = {
#define TAVRIX_OPERATION(name, snake_name, result, help) \
  {#name, [](const Arguments& arguments) { return call(&name, arguments); }},
#include "tavrix_operations.def"
};
constexpr std::size_t operation_count = sizeof operations / sizeof operations[0];

// A reproducible stream of uniform numbers in [0, 1) (SplitMix64).
struct Random {
  std::uint64_t state;
  double uniform() {
    std::uint64_t z = (state += 0x9e3779b97f4a7c15u);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9u;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebu;
    return static_cast<double>((z ^ (z >> 31)) >> 11) * 0x1p-53;
  }
  double between(double low, double high) { return low + (high - low) * uniform(); }
  double log_between(double low, double high) { return std::exp(between(std::log(low), std::log(high))); }
  int integer_between(int low, int high) { return low + static_cast<int>(uniform() * (high - low + 1)); }
};

std::vector<Arguments> make_inputs(std::size_t per_family) {
  const double infinity = std::numeric_limits<double>::infinity();
  const double specials[] = {0.0, -0.0, 1.0, -1.0, 0.5, 2.0, 0x1p-1074, 0x1p-1022, 1e-300, 1e300,
                             std::numeric_limits<double>::max(), -std::numeric_limits<double>::max(), infinity,
                             -infinity, std::numeric_limits<double>::quiet_NaN(), 1e-8, 37.0, -37.0, 700.0, -1400.0};
  const int special_counts[] = {0, 1, 2, 3, -1, 64, 65, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()};
  Random random{20261221};
  std::vector<Arguments> inputs;
  for (std::size_t i = 0; i < per_family; ++i) {
    const double forward = random.log_between(1e-3, 1e3), strike = forward * random.log_between(0.2, 5.0);
    const double volatility = random.log_between(1e-3, 3.0), expiry = random.log_between(1e-2, 30.0);
    const double kind = random.uniform() < 0.5 ? 1.0 : -1.0;
    const double x = random.between(-60.0, 60.0), s = random.log_between(1e-3, 20.0);
    const int steps = random.integer_between(0, 4);
    Arguments black{{forward, strike, volatility, expiry, kind}, {steps, steps, steps, steps, steps}};
    Arguments price{{Black(forward, strike, volatility, expiry, kind), forward, strike, expiry, kind}, {steps, steps, steps, steps, steps}};
    Arguments normalised{{x, s, kind, expiry, kind}, {steps, steps, steps, steps, steps}};
    Arguments inversion{{NormalisedBlack(x, s, 1.0), x, s, expiry, kind}, {steps, steps, steps, steps, steps}};
    const double rate = random.between(-0.1, 0.2), dividend_yield = random.between(-0.05, 0.1);
    Arguments spot{{forward, strike, volatility, expiry, rate, dividend_yield, kind}, {steps, steps, steps, steps, steps}};
    Arguments premium{{BlackScholesMerton(forward, strike, volatility, expiry, rate, dividend_yield, kind), forward, strike,
                       expiry, rate, dividend_yield, kind},
                      {steps, steps, steps, steps, steps}};
    Arguments special{};
    for (std::size_t k = 0; k < max_arguments; ++k) {
      special.real[k] = specials[static_cast<std::size_t>(random.uniform() * (sizeof specials / sizeof specials[0]))];
      special.integer[k] =
          special_counts[static_cast<std::size_t>(random.uniform() * (sizeof special_counts / sizeof special_counts[0]))];
    }
    inputs.insert(inputs.end(), {black, price, normalised, inversion, spot, premium, special});
  }
  return inputs;
}

// results[i * operation_count + j]: operation j on input i.
std::vector<Result> evaluate_all(const std::vector<Arguments>& inputs, std::size_t first_input) {
  std::vector<Result> results(inputs.size() * operation_count);
  for (std::size_t n = 0; n < inputs.size(); ++n) {
    const std::size_t i = (first_input + n) % inputs.size();
    for (std::size_t j = 0; j < operation_count; ++j) {
      results[i * operation_count + j] = operations[j].evaluate(inputs[i]);
    }
  }
  return results;
}

std::size_t count_from(const char* text, std::size_t fallback) {
  if (text == nullptr) return fallback;
  const long value = std::strtol(text, nullptr, 10);
  return value > 0 ? static_cast<std::size_t>(value) : fallback;
}

}  // namespace

int main(int argc, char** argv) {
  const std::size_t thread_count = count_from(argc > 1 ? argv[1] : nullptr, 16);
  const std::size_t passes = count_from(argc > 2 ? argv[2] : nullptr, 8);
  const std::vector<Arguments> inputs = make_inputs(128);
  const std::vector<Result> one_thread = evaluate_all(inputs, 0);

  // Every thread waits until all have started, then makes its passes, each from
  // another first input, so that different operations overlap in time.
  std::atomic<std::size_t> ready{0};
  std::vector<std::vector<std::vector<Result>>> per_thread(thread_count);
  std::vector<std::thread> threads;
  for (std::size_t t = 0; t < thread_count; ++t) {
    threads.emplace_back([&, t] {
      ready.fetch_add(1);
      while (ready.load() < thread_count) std::this_thread::yield();
      for (std::size_t pass = 0; pass < passes; ++pass) {
        per_thread[t].push_back(evaluate_all(inputs, (t * 7919 + pass * 104729) % inputs.size()));
      }
    });
  }
  for (std::thread& thread : threads) thread.join();

  std::size_t mismatches = 0;
  for (std::size_t t = 0; t < thread_count; ++t) {
    for (const std::vector<Result>& results : per_thread[t]) {
      for (std::size_t k = 0; k < results.size(); ++k) {
        if (results[k] == one_thread[k]) continue;
        if (++mismatches > 20) continue;
        const Arguments& a = inputs[k / operation_count];
        std::printf("thread %zu: %s(%a, %a, %a, %a, %a | %d, %d, %d) = %016" PRIx64 " \"%s\", one thread %016" PRIx64
                    " \"%s\"\n",
                    t, operations[k % operation_count].name, a.real[0], a.real[1], a.real[2], a.real[3], a.real[4],
                    a.integer[0], a.integer[1], a.integer[2], results[k].bits, results[k].text.c_str(),
                    one_thread[k].bits, one_thread[k].text.c_str());
      }
    }
  }
  std::printf("%zu operations of the table on %zu inputs, %zu threads x %zu passes: %zu results differ from one thread's\n",
              operation_count, inputs.size(), thread_count, passes, mismatches);
  return mismatches == 0 ? 0 : 1;
}
