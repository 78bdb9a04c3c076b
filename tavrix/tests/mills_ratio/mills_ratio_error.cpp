// SPDX-License-Identifier: MIT
// mills_ratio_error: the worst error, in ulps, of tavrix::mills_ratio and
// tavrix::mills_ratio_slope over a dense sample, region by region, with the SSE
// flush-to-zero/denormals-are-zero modes off and on, and the mean time per call.
//
//   mills_ratio_error [points_per_region]      (default 1000000)
//
// The reference is quadruple precision (libquadmath, 113 bits):
// sqrt(pi/2) * exp(z^2/2) * erfc(z/sqrt(2)) below z = 30 and the asymptotic series
// beyond (its terms fall below 2^-190 before the 45th), S = 1 - z R below 30. The
// committed mpmath table of the test checks the kernels, not this tool.
// Errors are |computed - exact| / ulp(exact), with ulp(x) = 2^(floor(log2 x) - 52)
// and never below 2^-1074; under flush-to-zero a result whose exact value is below
// DBL_MIN counts as exact when it is zero.
#include <quadmath.h>

#include <cfloat>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "float_mode.h"
#include "mills_ratio.h"

namespace {

using quad = __float128;

struct Exact {
  quad mills_ratio;
  quad mills_ratio_slope;
};

Exact exact(double z) {
  const quad x = z;
  if (x < 30) {
    const quad r = sqrtq(acosq(quad(-1)) / 2) * expq(x * x / 2) * erfcq(x / sqrtq(quad(2)));
    return {r, 1 - x * r};
  }
  // R = (1/z) sum (-1)^k (2k-1)!! u^k, S = sum_{k>=1} (-1)^(k+1) (2k-1)!! u^k, u = 1/z^2.
  const quad u = 1 / (x * x);
  quad term = 1, tail = 0;
  for (int k = 1; k < 45; ++k) {
    term *= -(2 * k - 1) * u;
    tail += term;
  }
  return {(1 + tail) / x, -tail};
}

double ulps(double computed, quad expected, bool flush) {
  if (std::isnan(computed)) return INFINITY;
  if (flush && expected < DBL_MIN && computed == 0) return 0;
  const quad magnitude = fabsq(expected);
  quad ulp = ldexpq(quad(1), -1074);
  if (magnitude >= quad(DBL_MIN)) ulp = ldexpq(quad(1), ilogbq(magnitude) - 52);
  return static_cast<double>(fabsq(static_cast<quad>(computed) - expected) / ulp);
}

struct Region {
  const char* name;
  double low, high;
  bool logarithmic;
};

struct Worst {
  double error = 0;
  double at = 0;
};

void record(Worst& w, double error, double z) {
  if (error > w.error) w = {error, z};
}

}  // namespace

int main(int argc, char** argv) {
  const long points = argc > 1 ? std::atol(argv[1]) : 1000000;
  if (points <= 0) {
    std::fprintf(stderr, "usage: %s [points_per_region]\n", argv[0]);
    return 2;
  }
  const Region regions[] = {
      {"[0, 2)", 0, 2, false},          {"[2, 28)", 2, 28, false},
      {"[28, 64)", 28, 64, false},      {"[64, 2^270)", 64, 0x1p270, true},
      {"[2^270, max]", 0x1p270, DBL_MAX, true},
  };
  std::mt19937_64 generator(20240601);
  std::printf("%-14s %-6s %10s %26s %10s %26s\n", "region", "FTZ", "R ulps", "at z", "S ulps", "at z");
  for (const Region& region : regions) {
    std::vector<double> z(static_cast<size_t>(points));
    std::uniform_real_distribution<double> uniform(0, 1);
    for (double& v : z) {
      const double w = uniform(generator);
      v = region.logarithmic ? std::exp(std::log(region.low) + w * (std::log(region.high) - std::log(region.low)))
                             : region.low + w * (region.high - region.low);
      v = std::fmin(std::fmax(v, region.low), region.high);
    }
    // Segment edges y = k/128 of the table, with their neighbours.
    if (region.high <= 28) {
      for (int k = 28; k <= 128; ++k) {
        double edge = 8.0 * 128 / k - 8;
        for (int step = 0; step < 8; ++step) edge = std::nextafter(edge, 0.0);
        for (int step = 0; step < 16; ++step, edge = std::nextafter(edge, 1e300))
          if (edge >= region.low && edge < region.high) z.push_back(edge);
      }
    }
    std::vector<Exact> expected(z.size());
    for (size_t i = 0; i < z.size(); ++i) expected[i] = exact(z[i]);
    for (bool flush : {false, true}) {
      std::vector<double> r(z.size()), s(z.size());
      {
        const test_support::float_mode_scope mode(flush);
        for (size_t i = 0; i < z.size(); ++i) {
          r[i] = tavrix::mills_ratio(z[i]);
          s[i] = tavrix::mills_ratio_slope(z[i]);
        }
      }
      Worst wr, ws;
      for (size_t i = 0; i < z.size(); ++i) {
        record(wr, ulps(r[i], expected[i].mills_ratio, flush), z[i]);
        record(ws, ulps(s[i], expected[i].mills_ratio_slope, flush), z[i]);
      }
      std::printf("%-14s %-6s %10.4f %26a %10.4f %26a\n", region.name, flush ? "on" : "off", wr.error, wr.at,
                  ws.error, ws.at);
    }
  }

  // Mean time per call over [0, 40], the range the normalised Black formula needs.
  std::vector<double> z(4096);
  std::uniform_real_distribution<double> uniform(0, 40);
  for (double& v : z) v = uniform(generator);
  for (int which = 0; which < 2; ++which) {
    double sink = 0;
    const int repeats = 2000;
    const auto start = std::chrono::steady_clock::now();
    for (int rep = 0; rep < repeats; ++rep)
      for (double v : z) sink += which == 0 ? tavrix::mills_ratio(v) : tavrix::mills_ratio_slope(v);
    const std::chrono::duration<double, std::nano> elapsed = std::chrono::steady_clock::now() - start;
    std::printf("%s: %.2f ns per call (independent calls on [0, 40]; checksum %g)\n",
                which == 0 ? "mills_ratio" : "mills_ratio_slope", elapsed.count() / (repeats * double(z.size())), sink);
  }
  return 0;
}
