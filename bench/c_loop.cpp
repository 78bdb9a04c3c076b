// SPDX-License-Identifier: MIT
// tavrix_c_loop: a plain C loop of ImpliedBlackVolatility over points read from a
// file, the reference the Python benchmark (bench/python_bench.py) times its ufunc
// against. Reads n (an int64) and then n doubles of each of price, F, K, T, q; calls
// the library on every point, `repeats` times, and prints the least time of a pass
// in nanoseconds per point; writes the results of the last pass to the output file
// (n doubles), so that the caller can check them against its own. With "array" after
// REPEATS it makes one call of ImpliedBlackVolatilityArray a pass instead.
//
//     tavrix_c_loop INPUT OUTPUT REPEATS [array]
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tavrix.h"

int main(int argc, char** argv) {
  const bool array = argc == 5 && std::string(argv[4]) == "array";
  if (argc != 4 && !array) {
    std::fprintf(stderr, "usage: tavrix_c_loop INPUT OUTPUT REPEATS [array]\n");
    return 2;
  }
  std::FILE* input = std::fopen(argv[1], "rb");
  std::int64_t n = 0;
  if (input == nullptr || std::fread(&n, sizeof n, 1, input) != 1 || n <= 0) {
    std::fprintf(stderr, "tavrix_c_loop: cannot read %s\n", argv[1]);
    return 1;
  }
  const std::size_t count = static_cast<std::size_t>(n);
  std::vector<double> price(count), forward(count), strike(count), expiry(count), kind(count), volatility(count);
  for (std::vector<double>* column : {&price, &forward, &strike, &expiry, &kind}) {
    if (std::fread(column->data(), sizeof(double), count, input) != count) {
      std::fprintf(stderr, "tavrix_c_loop: %s is short\n", argv[1]);
      return 1;
    }
  }
  std::fclose(input);
  const long repeats = std::strtol(argv[3], nullptr, 10);
  double best = 1e300;
  for (long pass = 0; pass < repeats; ++pass) {
    const auto start = std::chrono::steady_clock::now();
    if (array) {
      ImpliedBlackVolatilityArray(count, price.data(), forward.data(), strike.data(), expiry.data(), kind.data(),
                                  volatility.data());
    } else {
      for (std::size_t i = 0; i < count; ++i)
        volatility[i] = ImpliedBlackVolatility(price[i], forward[i], strike[i], expiry[i], kind[i]);
    }
    const std::chrono::duration<double, std::nano> elapsed = std::chrono::steady_clock::now() - start;
    if (elapsed.count() < best) best = elapsed.count();
  }
  std::FILE* output = std::fopen(argv[2], "wb");
  if (output == nullptr || std::fwrite(volatility.data(), sizeof(double), count, output) != count ||
      std::fclose(output) != 0) {
    std::fprintf(stderr, "tavrix_c_loop: cannot write %s\n", argv[2]);
    return 1;
  }
  std::printf("%.3f\n", best / static_cast<double>(count));
  return 0;
}
