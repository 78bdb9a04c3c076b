// SPDX-License-Identifier: MIT
// tavrix_greeks_bench: nanoseconds per call of each Greek of Black's formula beside
// Black itself, and of ImpliedNormalVolatility and BachelierVega beside Bachelier,
// all in one run.
//
//   tavrix_greeks_bench [--points=N] [Google Benchmark flags]
//
// One benchmark, "paired": every iteration runs one pass of each operation over its
// points in turn, each pass timed on its own (CPU time), so that every operation sees
// the same state of the machine and their ratios drift far less than those of
// benchmarks run seconds apart. Afterwards: the time per call of each operation and
// its ratio to its reference (Black for the Greeks, Bachelier for the normal model),
// beside the targets (a Greek at most 1.5 Black, ImpliedNormalVolatility at most 2.0
// Bachelier). The ...Array rows are the array forms over the same points, one call a
// pass, beside the scalar loop of their operation (the ratio below 1 where the array form
// is faster), on the target ArrayTarget() names (TAVRIX_TARGET=baseline|avx2|avx512
// forces one).
//
// Points (fixed seed, default 65536): Black's at F = 1, T = 1, total volatility
// s log-uniform in [0.05, 2] and ln(F/K) = s (d - s/2), d uniform in [-4, 4] (two thirds),
// or s in [1e-3, 10] and |ln(F/K)| up to 50 (one third, the tails); the normal
// model's at strikes in [-0.01, 0.05], s_n log-uniform in [1e-4, 0.1] and
// F - K = d s_n, d uniform in [-5, 5], the prices inverted being Bachelier's; the
// Black-Scholes-Merton operations' at S = 100, K = 100 e^u with u uniform in [-0.3, 0.3],
// sigma uniform in [0.05, 1], T log-uniform in [0.02, 5], r and d uniform in [0, 0.1]
// (BlackScholesMerton's ratio beside Black's, on the others' points, is that of two sets).
#include "tavrix.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <random>
#include <string>
#include <vector>

namespace {

struct points {
  std::vector<double> F, K, sigma, T, q, price, result, r, d;  // F the spot on the Black-Scholes-Merton points
};

typedef double (*five_argument_operation)(double, double, double, double, double);
typedef void (*five_argument_array)(std::size_t, const double*, const double*, const double*, const double*,
                                    const double*, double*);
typedef double (*seven_argument_operation)(double, double, double, double, double, double, double);
typedef void (*seven_argument_array)(std::size_t, const double*, const double*, const double*, const double*,
                                     const double*, const double*, const double*, double*);

struct operation {
  const char* name;
  five_argument_operation call;
  bool inversion;  // takes (price, F, K, T, q)
  bool normal;     // on the normal model's points
  const char* reference;
  double target;  // at most this many times the reference (0: none)
  five_argument_array array = nullptr;  // the array form instead of call, one call over all points
  // The Black-Scholes-Merton operations (S, K, sigma, T, r, d, q) on their own points, instead of call and array.
  seven_argument_operation spot_call = nullptr;
  seven_argument_array spot_array = nullptr;
  double seconds = 0;
  long long calls = 0;
};

operation operations[] = {
    {"Black", Black, false, false, "Black", 0},
    {"BlackDelta", BlackDelta, false, false, "Black", 1.5},
    {"BlackGamma", BlackGamma, false, false, "Black", 1.5},
    {"BlackVega", BlackVega, false, false, "Black", 1.5},
    {"BlackVanna", BlackVanna, false, false, "Black", 1.5},
    {"BlackVolga", BlackVolga, false, false, "Black", 1.5},
    {"BlackTheta", BlackTheta, false, false, "Black", 1.5},
    {"Bachelier", Bachelier, false, true, "Bachelier", 0},
    {"BachelierVega", BachelierVega, false, true, "Bachelier", 0},
    {"ImpliedNormalVolatility", ImpliedNormalVolatility, true, true, "Bachelier", 2.0},
    {"BlackDeltaArray", nullptr, false, false, "BlackDelta", 0, BlackDeltaArray},
    {"BlackGammaArray", nullptr, false, false, "BlackGamma", 0, BlackGammaArray},
    {"BlackVegaArray", nullptr, false, false, "BlackVega", 0, BlackVegaArray},
    {"BlackVannaArray", nullptr, false, false, "BlackVanna", 0, BlackVannaArray},
    {"BlackVolgaArray", nullptr, false, false, "BlackVolga", 0, BlackVolgaArray},
    {"BlackThetaArray", nullptr, false, false, "BlackTheta", 0, BlackThetaArray},
    {"BachelierArray", nullptr, false, true, "Bachelier", 0, BachelierArray},
    {"BachelierVegaArray", nullptr, false, true, "BachelierVega", 0, BachelierVegaArray},
    {"ImpliedNormalVolatilityArray", nullptr, true, true, "ImpliedNormalVolatility", 0, ImpliedNormalVolatilityArray},
    {"BlackScholesMerton", nullptr, false, false, "Black", 0, nullptr, BlackScholesMerton},
    {"BlackScholesMertonArray", nullptr, false, false, "BlackScholesMerton", 0, nullptr, nullptr,
     BlackScholesMertonArray},
    {"BlackScholesMertonVega", nullptr, false, false, "BlackScholesMerton", 0, nullptr, BlackScholesMertonVega},
    {"BlackScholesMertonVegaArray", nullptr, false, false, "BlackScholesMertonVega", 0, nullptr, nullptr,
     BlackScholesMertonVegaArray},
    {"BlackScholesMertonGamma", nullptr, false, false, "BlackScholesMerton", 0, nullptr, BlackScholesMertonGamma},
    {"BlackScholesMertonGammaArray", nullptr, false, false, "BlackScholesMertonGamma", 0, nullptr, nullptr,
     BlackScholesMertonGammaArray},
    {"BlackScholesMertonDelta", nullptr, false, false, "BlackScholesMerton", 0, nullptr, BlackScholesMertonDelta},
    {"BlackScholesMertonDeltaArray", nullptr, false, false, "BlackScholesMertonDelta", 0, nullptr, nullptr,
     BlackScholesMertonDeltaArray},
    {"BlackScholesMertonRho", nullptr, false, false, "BlackScholesMerton", 0, nullptr, BlackScholesMertonRho},
    {"BlackScholesMertonRhoArray", nullptr, false, false, "BlackScholesMertonRho", 0, nullptr, nullptr,
     BlackScholesMertonRhoArray},
    {"BlackScholesMertonDividendRho", nullptr, false, false, "BlackScholesMerton", 0, nullptr,
     BlackScholesMertonDividendRho},
    {"BlackScholesMertonDividendRhoArray", nullptr, false, false, "BlackScholesMertonDividendRho", 0, nullptr, nullptr,
     BlackScholesMertonDividendRhoArray},
};

points black_points, normal_points, spot_points;

void make_points(std::size_t n) {
  std::mt19937_64 generator(20261221);
  std::uniform_real_distribution<double> unit(0, 1);
  for (points* p : {&black_points, &normal_points, &spot_points}) {
    for (auto* v : {&p->F, &p->K, &p->sigma, &p->T, &p->q, &p->price, &p->result, &p->r, &p->d}) v->resize(n);
  }
  for (std::size_t i = 0; i < n; ++i) {
    const bool tail = i % 3 == 2;
    const double s = tail ? std::exp(std::log(1e-3) + unit(generator) * std::log(1e4))
                          : std::exp(std::log(0.05) + unit(generator) * std::log(40.0));
    const double x = tail ? 100 * (unit(generator) - 0.5) : s * ((8 * unit(generator) - 4) - s / 2);
    black_points.F[i] = 1;
    black_points.K[i] = std::exp(-x);
    black_points.sigma[i] = s;
    black_points.T[i] = 1;
    black_points.q[i] = unit(generator) < 0.5 ? 1 : -1;
    const double strike = -0.01 + 0.06 * unit(generator);
    const double s_n = std::exp(std::log(1e-4) + unit(generator) * std::log(1e3));
    normal_points.K[i] = strike;
    normal_points.F[i] = strike + (10 * unit(generator) - 5) * s_n;
    normal_points.sigma[i] = s_n;
    normal_points.T[i] = 1;
    normal_points.q[i] = unit(generator) < 0.5 ? 1 : -1;
    normal_points.price[i] = Bachelier(normal_points.F[i], normal_points.K[i], s_n, 1, normal_points.q[i]);
    spot_points.F[i] = 100;
    spot_points.K[i] = 100 * std::exp(0.6 * (unit(generator) - 0.5));
    spot_points.sigma[i] = 0.05 + 0.95 * unit(generator);
    spot_points.T[i] = std::exp(std::log(0.02) + unit(generator) * std::log(250.0));
    spot_points.r[i] = 0.1 * unit(generator);
    spot_points.d[i] = 0.1 * unit(generator);
    spot_points.q[i] = unit(generator) < 0.5 ? 1 : -1;
  }
}

// One pass of the operation over its points.
void sweep(const operation& op) {
  points& p =
      op.normal ? normal_points : (op.spot_call != nullptr || op.spot_array != nullptr ? spot_points : black_points);
  const std::size_t n = p.F.size();
  if (op.spot_array != nullptr) {
    op.spot_array(n, p.F.data(), p.K.data(), p.sigma.data(), p.T.data(), p.r.data(), p.d.data(), p.q.data(),
                  p.result.data());
  } else if (op.spot_call != nullptr) {
    for (std::size_t i = 0; i < n; ++i)
      p.result[i] = op.spot_call(p.F[i], p.K[i], p.sigma[i], p.T[i], p.r[i], p.d[i], p.q[i]);
  } else if (op.array != nullptr && op.inversion) {
    op.array(n, p.price.data(), p.F.data(), p.K.data(), p.T.data(), p.q.data(), p.result.data());
  } else if (op.array != nullptr) {
    op.array(n, p.F.data(), p.K.data(), p.sigma.data(), p.T.data(), p.q.data(), p.result.data());
  } else if (op.inversion) {
    for (std::size_t i = 0; i < n; ++i) p.result[i] = op.call(p.price[i], p.F[i], p.K[i], p.T[i], p.q[i]);
  } else {
    for (std::size_t i = 0; i < n; ++i) p.result[i] = op.call(p.F[i], p.K[i], p.sigma[i], p.T[i], p.q[i]);
  }
}

double cpu_seconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

void paired(benchmark::State& state) {
  for (auto _ : state) {
    for (operation& op : operations) {
      const double start = cpu_seconds();
      sweep(op);
      benchmark::ClobberMemory();
      op.seconds += cpu_seconds() - start;
      op.calls += static_cast<long long>(black_points.F.size());
    }
  }
}

double nanoseconds(const operation& op) { return op.calls > 0 ? op.seconds / static_cast<double>(op.calls) * 1e9 : 0; }

const operation& by_name(const char* name) {
  for (const operation& op : operations)
    if (std::strcmp(op.name, name) == 0) return op;
  std::abort();
}

}  // namespace

int main(int argc, char** argv) {
  std::size_t n = 65536;
  std::vector<char*> passed;
  for (int i = 0; i < argc; ++i) {
    if (std::strncmp(argv[i], "--points=", 9) == 0) {
      n = static_cast<std::size_t>(std::strtoull(argv[i] + 9, nullptr, 10));
    } else {
      passed.push_back(argv[i]);
    }
  }
  if (n == 0) n = 1;
  make_points(n);
  int count = static_cast<int>(passed.size());
  benchmark::Initialize(&count, passed.data());
  benchmark::RegisterBenchmark("paired", paired)->Unit(benchmark::kMillisecond);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::printf("\n%-26s %12s %-10s %8s %8s\n", "operation", "ns per call", "beside", "ratio", "target");
  for (const operation& op : operations) {
    const double reference = nanoseconds(by_name(op.reference));
    const double ratio = reference > 0 ? nanoseconds(op) / reference : 0;
    char target[16] = "";
    if (op.target > 0) std::snprintf(target, sizeof target, "<= %.1f", op.target);
    std::printf("%-26s %12.2f %-10s %8.3f %8s\n", op.name, nanoseconds(op), op.reference, ratio, target);
  }
  std::printf("(%zu points each, CPU time summed over every pass of the run; the ...Array rows on the target %s)\n", n,
              ArrayTarget());
  return 0;
}
