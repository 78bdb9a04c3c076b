// SPDX-License-Identifier: MIT
// tavrix_bound_scan: a random scan of the Greeks, the normal model and the two inversions
// over the whole double range, against values in binary128 (__float128, libquadmath: 113
// bits), with FTZ/DAZ off and on. Not a test: a screen for changes near the edges of the
// range, whose worst points are confirmed with mpmath by confirm_with_mpmath.py beside it
// and then kept in the reference tables.
//
//   tavrix_bound_scan [--points=N] [--seed=N] [--threads=N] [--worst=N] [--class=NAME]
//
// For each class, N points (default 10^6) are drawn and every operation of the class is
// evaluated in both modes; the error of a result is measured in units of its stated bound
// (tavrix.h; the constants of greeks_checks.cpp and accuracy_checks.cpp):
//   greeks   BlackDelta (6 + kappa) eps, BlackGamma ... BlackTheta (4 + kappa) eps, kappa the
//            condition number (the sum of |d ln G/d ln y| over F, K, sigma, T, in closed form);
//            F, K log-uniform in [1e-300, 1e300], d1 uniform in [-40, 40] or ln(F/K) free,
//            s = sigma sqrt(T) log-uniform in [1e-20, 1e3], T log-uniform in [1e-300, 1e300]
//   gamma    BlackGamma, BlackVega, BlackVanna, BlackVolga, BlackTheta at F = K with s below
//            DBL_MIN (sigma or T tiny), F log-uniform
//   volga    BlackVolga (and the others) at F = K with T log-uniform in [2^-1074, 2^-900]
//   inverse  ImpliedBlackVolatility of Black's own price, 2 (1 + 1/f) eps + (|g| dx + 1.5 eps)/f
//            + ds against the exact inverse (dx = (1 + |x|) eps, ds = eps), where that price is
//            a normal double strictly inside its range; F log-uniform, K = F e^-x, sqrt(F K) up
//            to 1e300, deep tails included
//   normal   Bachelier (2 + kappa) eps, BachelierVega (4 + kappa) eps, ImpliedNormalVolatility
//            of Bachelier's own price 4 (1 + kappa) eps, kappa = price/(s phi(d)); F, K and s of
//            magnitudes log-uniform in [1e-300, 1e300] (half of them below 2^-900), signs free
// Only results whose exact value is a normal double are held to a bound. Each class prints
// its points, the worst error per operation and mode in units of the bound, and the worst
// points (--worst=N, default 12) as lines for confirm_with_mpmath.py:
//   CANDIDATE class operation mode q F K sigma_or_price T result units
// Values of the inversions in binary128 need the price without cancellation beyond what
// 113 bits carry: points where the out-of-the-money price cancels by more than 10^-16 are
// counted as skipped.
#include <quadmath.h>
#include <xmmintrin.h>

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "black_greeks_reference.h"
#include "tavrix.h"

namespace {

__extension__ typedef __float128 quad;
constexpr double eps = DBL_EPSILON;
const quad quad_pi = acosq(quad(-1));

quad npdf(quad d) { return expq(-d * d / 2) / sqrtq(2 * quad_pi); }
quad ncdf(quad d) { return erfcq(-d / sqrtq(quad(2))) / 2; }

void set_mode(bool flush) {
  const unsigned int bits = (1u << 15) | (1u << 6);
  _mm_setcsr(flush ? (_mm_getcsr() | bits) : (_mm_getcsr() & ~bits));
}

struct outcome {
  double units;  // error in units of the bound (+inf: a wrong sentinel, NaN or zero)
  double result;
};

struct candidate {
  double units;
  std::string line;
};

struct tally {
  std::mutex lock;
  std::map<std::string, double> worst;          // operation/mode -> units
  std::map<std::string, long long> checked;     // operation/mode -> points held to a bound
  std::vector<candidate> candidates;
  long long skipped = 0;
  void note(const std::string& cls, const std::string& op, bool flush, double q, double F, double K, double third,
            double T, const outcome& o, std::size_t keep) {
    const std::string key = op + (flush ? " ftz" : " ieee");
    std::lock_guard<std::mutex> guard(lock);
    ++checked[key];
    double& w = worst[key];
    const double u = std::isnan(o.units) ? HUGE_VAL : o.units;
    if (u > w) w = u;
    if (keep > 0 && (candidates.size() < keep || u > candidates.back().units)) {
      char text[400];
      std::snprintf(text, sizeof text, "CANDIDATE %s %s %s %+g %a %a %a %a %a %.4g", cls.c_str(), op.c_str(),
                    flush ? "ftz" : "ieee", q, F, K, third, T, o.result, u);
      candidates.push_back({u, text});
      std::sort(candidates.begin(), candidates.end(), [](const candidate& a, const candidate& b) { return a.units > b.units; });
      if (candidates.size() > keep) candidates.resize(keep);
    }
  }
};

// With denormals-are-zero a subnormal input reads as 0: no bound of these inputs applies.
bool subnormal(double v) { return v != 0 && std::fabs(v) < DBL_MIN; }
bool any_subnormal(double a, double b, double c, double d) {
  return subnormal(a) || subnormal(b) || subnormal(c) || subnormal(d);
}

double units_of(double result, quad exact, double bound_in_eps) {
  if (exact == 0) return 0;
  const quad error = fabsq((quad(result) - exact) / exact);
  return static_cast<double>(error / (quad(bound_in_eps) * eps));
}

bool normal_value(quad v) { return fabsq(v) >= quad(DBL_MIN) && fabsq(v) <= quad(DBL_MAX); }

double log_uniform(std::mt19937_64& rng, double low_exponent, double high_exponent) {
  std::uniform_real_distribution<double> u(low_exponent, high_exponent);
  return std::pow(10.0, u(rng));
}

// ---------------------------------------------------------------------------
// Black's Greeks in binary128, with the closed-form condition numbers.

struct quad_arithmetic {
  static quad exp(quad v) { return expq(v); }
  static quad log(quad v) { return logq(v); }
  static quad erfc(quad v) { return erfcq(v); }
  static quad sqrt(quad v) { return sqrtq(v); }
  static quad fabs(quad v) { return fabsq(v); }
  static quad pi() { return quad_pi; }
};
using greek_values = test_support::black_greek_values<quad>;
greek_values black_greeks(double F, double K, double sigma, double T, double q) {
  return test_support::black_greeks_of<quad, quad_arithmetic>(F, K, sigma, T, q > 0);
}

const char* const greek_names[6] = {"BlackDelta", "BlackGamma", "BlackVega", "BlackVanna", "BlackVolga", "BlackTheta"};
double (*const greek_functions[6])(double, double, double, double, double) = {BlackDelta, BlackGamma, BlackVega,
                                                                              BlackVanna, BlackVolga, BlackTheta};

void check_greeks(tally& t, const char* cls, double F, double K, double sigma, double T, double q, std::size_t keep) {
  const greek_values g = black_greeks(F, K, sigma, T, q);
  for (int i = 0; i < 6; ++i) {
    if (!normal_value(g.value[i]) || !(fabsq(g.kappa[i]) < quad(1e15))) continue;
    const double bound = (i == 0 ? 6 : 4) + static_cast<double>(g.kappa[i]);
    for (const bool flush : {false, true}) {
      if (flush && any_subnormal(F, K, sigma, T)) continue;
      set_mode(flush);
      const double result = greek_functions[i](F, K, sigma, T, q);
      set_mode(false);
      t.note(cls, greek_names[i], flush, q, F, K, sigma, T, {units_of(result, g.value[i], bound), result}, keep);
    }
  }
}

// ---------------------------------------------------------------------------
// Black's price and its inverse in binary128.

struct black_value {
  quad price, vega, f, g;
  bool clean;  // the out-of-the-money price cancels by less than 10^-16
};

black_value black(quad F, quad K, quad sigma, quad T, double q) {
  const quad s = sigma * sqrtq(T), x = logq(F / K);
  const quad d1 = x / s + s / 2, d2 = d1 - s;
  // The out-of-the-money option, and the intrinsic value by parity.
  const bool call_otm = F <= K;
  quad otm, larger;
  if (call_otm) {
    const quad a = F * ncdf(d1), b = K * ncdf(d2);
    otm = a - b;
    larger = a;
  } else {
    const quad a = K * ncdf(-d2), b = F * ncdf(-d1);
    otm = a - b;
    larger = a;
  }
  const bool call = q > 0;
  const quad intrinsic = call ? (F > K ? F - K : 0) : (K > F ? K - F : 0);
  const quad price = (call == call_otm) ? otm : intrinsic + otm;
  black_value v;
  v.price = price;
  v.vega = F * npdf(d1) * sqrtq(T);
  v.f = sigma * v.vega / price;
  v.g = (call ? (F * ncdf(d1) + K * ncdf(d2)) : (F * ncdf(-d1) + K * ncdf(-d2))) / (2 * price);
  v.clean = otm > 0 && larger / otm < quad(1e16);
  return v;
}

void check_inverse(tally& t, double F, double K, double sigma, double T, double q, std::size_t keep) {
  for (const bool flush : {false, true}) {
    if (flush && any_subnormal(F, K, sigma, T)) continue;
    set_mode(flush);
    const double price = Black(F, K, sigma, T, q);
    set_mode(false);
    if (!(price >= DBL_MIN && price < DBL_MAX)) continue;
    const double maximum = q > 0 ? F : K, other = q > 0 ? K : F;
    const quad intrinsic = maximum > other ? quad(maximum) - quad(other) : 0;
    if (!(quad(price) > intrinsic && price < maximum)) continue;
    // The exact inverse of the price, by Newton on ln P from the given sigma.
    quad star = sigma;
    black_value v{};
    bool clean = true;
    for (int i = 0; i < 40; ++i) {
      v = black(F, K, star, T, q);
      if (!v.clean || !(v.price > 0)) {
        clean = false;
        break;
      }
      const quad step = (logq(v.price) - logq(quad(price))) / v.f;
      star *= expq(-step);
      if (fabsq(step) < quad(1e-30)) break;
    }
    if (!clean) {
      std::lock_guard<std::mutex> guard(t.lock);
      ++t.skipped;
      continue;
    }
    v = black(F, K, star, T, q);
    if (!normal_value(star) || !(v.f > 0) || !(sigma / star > quad(0.5) && sigma / star < 2)) continue;
    const double f = static_cast<double>(v.f), g = static_cast<double>(fabsq(v.g));
    const double x = std::fabs(std::log(F) - std::log(K));
    const double dx = F == K ? 0 : (1 + x) * eps;
    const double ds = T == 1 ? 0 : 1;  // sigma sqrt(T) rounded once but where sqrt(T) is exact
    const double bound_in_eps = 2 * (1 + 1 / f) + (g * dx + 1.5 * eps) / f / eps + ds;
    set_mode(flush);
    const double result = ImpliedBlackVolatility(price, F, K, T, q);
    set_mode(false);
    t.note("inverse", "ImpliedBlackVolatility", flush, q, F, K, price, T, {units_of(result, star, bound_in_eps), result},
           keep);
  }
}

// ---------------------------------------------------------------------------
// The normal model in binary128.

struct normal_value_set {
  quad price, vega, kappa_price, kappa_vega;
};

normal_value_set bachelier(quad F, quad K, quad sigma, quad T, double q) {
  const quad root_T = sqrtq(T), s = sigma * root_T;
  const quad u = q > 0 ? F - K : K - F;
  const quad d = u / s;
  const quad pdf = npdf(d);
  // The time value s (phi(|d|) - |d| Phi(-|d|)) plus the intrinsic value.
  const quad z = fabsq(d);
  const quad time_value = s * (pdf - z * ncdf(-z));
  normal_value_set v;
  v.price = (u > 0 ? u : 0) + time_value;
  v.vega = root_T * pdf;
  const quad Phi = ncdf(d);
  v.kappa_price = (fabsq(F * Phi) + fabsq(K * Phi) + s * pdf * quad(1.5)) / v.price;
  const quad dz = (F - K) / s;
  v.kappa_vega = fabsq(dz * F / s) + fabsq(dz * K / s) + dz * dz + quad(0.5) + dz * dz / 2;
  return v;
}

void check_normal(tally& t, double F, double K, double sigma, double T, double q, std::size_t keep) {
  const normal_value_set v = bachelier(F, K, sigma, T, q);
  for (const bool flush : {false, true}) {
    if (flush && any_subnormal(F, K, sigma, T)) continue;
    // The price within (2 + kappa) eps, the vega within (4 + kappa) eps, where normal doubles.
    const auto check = [&](const char* name, double (*operation)(double, double, double, double, double), quad exact,
                           quad kappa, double constant) {
      if (!normal_value(exact) || !(kappa < quad(1e15))) return;
      set_mode(flush);
      const double result = operation(F, K, sigma, T, q);
      set_mode(false);
      t.note("normal", name, flush, q, F, K, sigma, T,
             {units_of(result, exact, constant + static_cast<double>(kappa)), result}, keep);
    };
    check("Bachelier", Bachelier, v.price, v.kappa_price, 2);
    check("BachelierVega", BachelierVega, v.vega, v.kappa_vega, 4);
    // The inverse of the library's own price.
    set_mode(flush);
    const double price = Bachelier(F, K, sigma, T, q);
    set_mode(false);
    const quad intrinsic = q > 0 ? (quad(F) > quad(K) ? quad(F) - quad(K) : 0) : (quad(K) > quad(F) ? quad(K) - quad(F) : 0);
    if (!(price >= DBL_MIN && price < DBL_MAX && quad(price) > intrinsic)) continue;
    // The exact inverse: Newton on ln(time value) in ln sigma_n (d ln tau/d ln s = s phi(z)/tau),
    // inside a bracket that every step narrows (bisection in ln sigma_n where Newton leaves it).
    const quad target = quad(price) - intrinsic;
    quad low = logq(quad(sigma)) - 50, high = logq(quad(sigma)) + 50, l = logq(quad(sigma));
    for (int i = 0; i < 300; ++i) {
      const quad star_now = expq(l), s = star_now * sqrtq(quad(T));
      const quad z = fabsq((quad(F) - quad(K)) / s);
      const quad tau = s * (npdf(z) - z * ncdf(-z));
      const quad residual = logq(tau) - logq(target);
      if (residual > 0) high = l; else low = l;
      quad next = l - residual * tau / (s * npdf(z));
      if (!(next > low && next < high)) next = (low + high) / 2;
      const bool done = fabsq(next - l) < quad(1e-30);
      l = next;
      if (done) break;
    }
    const quad star = expq(l);
    if (!normal_value(star)) continue;
    const normal_value_set w = bachelier(F, K, star, T, q);
    const quad s = star * sqrtq(quad(T));
    const quad kappa = quad(price) / (s * npdf((quad(F) - quad(K)) / s));
    if (!(kappa < quad(1e15))) continue;
    set_mode(flush);
    const double result = ImpliedNormalVolatility(price, F, K, T, q);
    set_mode(false);
    (void)w;
    t.note("normal", "ImpliedNormalVolatility", flush, q, F, K, price, T,
           {units_of(result, star, 4 * (1 + static_cast<double>(kappa))), result}, keep);
  }
}

// ---------------------------------------------------------------------------
// The point sets.

// sigma = s/sqrt(T) for a T drawn log-uniform, or T = 1 half the time; false where sigma is not
// a positive finite double.
bool volatility_for(std::mt19937_64& rng, double s, double& sigma, double& T) {
  T = (rng() & 1) ? 1.0 : log_uniform(rng, -300, 300);
  sigma = s / std::sqrt(T);
  return sigma > 0 && sigma < HUGE_VAL;
}

void scan_point(const std::string& cls, std::mt19937_64& rng, tally& t, std::size_t keep) {
  std::uniform_real_distribution<double> unit(0, 1);
  const double q = (rng() & 1) ? 1.0 : -1.0;
  if (cls == "greeks") {
    const double F = log_uniform(rng, -300, 300);
    const double s = log_uniform(rng, -20, 3);
    double x;
    if (rng() & 1) {
      const double d1 = 80 * unit(rng) - 40;
      x = (d1 - s / 2) * s;
    } else {
      x = std::log(F / log_uniform(rng, -300, 300));
    }
    const double K = F * std::exp(-x);
    double sigma, T;
    if (!(K > 0 && K < HUGE_VAL) || !volatility_for(rng, s, sigma, T)) return;
    check_greeks(t, "greeks", F, K, sigma, T, q, keep);
  } else if (cls == "gamma") {
    const double F = log_uniform(rng, -300, 300);
    // s from 2^-1600 to 2^-1022: sigma or sqrt(T) tiny, each a double (normal half the time).
    const double log2_s = -1022 - 578 * unit(rng);
    const double log2_root_T = (rng() & 1) ? -537 * unit(rng) : 52 * unit(rng);
    const double sigma = std::ldexp(1.0 + unit(rng), static_cast<int>(log2_s - log2_root_T));
    const double T = std::ldexp(1.0 + unit(rng), static_cast<int>(2 * log2_root_T));
    if (!(sigma > 0) || !(T > 0)) return;
    check_greeks(t, "gamma", F, F, sigma, T, q, keep);
  } else if (cls == "volga") {
    const double F = log_uniform(rng, -300, 308);
    const double T = std::ldexp(1.0 + unit(rng), -900 - static_cast<int>(174 * unit(rng)));
    const double s = log_uniform(rng, -3, 1.5);
    const double sigma = s / std::sqrt(T);
    if (!(T > 0) || !(sigma < HUGE_VAL)) return;
    check_greeks(t, "volga", F, F, sigma, T, q, keep);
  } else if (cls == "inverse") {
    const double F = log_uniform(rng, -300, 300);
    const double s = log_uniform(rng, -6, 1);
    // Half in the tails, to z = |x|/s of 40 (prices below the normal range per sqrt(F K)).
    const double z = (rng() & 1) ? 40 * unit(rng) : 30 + 10 * unit(rng);
    const double x = ((rng() & 1) ? 1 : -1) * (z * s - ((rng() & 1) ? s * s / 2 : 0));
    const double K = F * std::exp(-x);
    double sigma, T;
    if (!(K > 0 && K < HUGE_VAL) || !volatility_for(rng, s, sigma, T)) return;
    check_inverse(t, F, K, sigma, T, q, keep);
  } else if (cls == "normal") {
    const bool tiny = rng() & 1;
    const double magnitude = tiny ? log_uniform(rng, -320, -271) : log_uniform(rng, -300, 300);
    const double F = ((rng() & 1) ? 1 : -1) * magnitude * unit(rng);
    const double s = magnitude * log_uniform(rng, -3, 1);
    const double d = (rng() & 1) ? 12 * unit(rng) - 6 : 80 * unit(rng) - 40;
    const double K = (rng() & 3) == 0 ? F : F - d * s;
    double sigma, T;
    if (!(std::fabs(K) < HUGE_VAL) || !volatility_for(rng, s, sigma, T)) return;
    check_normal(t, F, K, sigma, T, q, keep);
  }
}

}  // namespace

int main(int argc, char** argv) {
  long long points = 1000000;
  unsigned long long seed = 1;
  int threads = 6;
  std::size_t keep = 12;
  std::vector<std::string> classes = {"greeks", "gamma", "volga", "inverse", "normal"};
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a.rfind("--points=", 0) == 0) points = std::atoll(a.c_str() + 9);
    else if (a.rfind("--seed=", 0) == 0) seed = std::strtoull(a.c_str() + 7, nullptr, 10);
    else if (a.rfind("--threads=", 0) == 0) threads = std::max(1, std::atoi(a.c_str() + 10));
    else if (a.rfind("--worst=", 0) == 0) keep = static_cast<std::size_t>(std::atoi(a.c_str() + 8));
    else if (a.rfind("--class=", 0) == 0) classes = {a.substr(8)};
    else {
      std::fprintf(stderr, "usage: tavrix_bound_scan [--points=N] [--seed=N] [--threads=N] [--worst=N] [--class=NAME]\n");
      return 2;
    }
  }
  for (const std::string& cls : classes) {
    tally t;
    std::atomic<long long> next{0};
    std::vector<std::thread> pool;
    for (int k = 0; k < threads; ++k)
      pool.emplace_back([&, k] {
        for (long long block; (block = next.fetch_add(1000)) < points;) {
          std::mt19937_64 rng(seed * 1000003 + static_cast<unsigned long long>(block) * 7919 + std::hash<std::string>{}(cls));
          for (long long i = block; i < std::min(points, block + 1000); ++i) scan_point(cls, rng, t, keep);
        }
        (void)k;
      });
    for (std::thread& th : pool) th.join();
    std::printf("class %s: %lld points drawn, %lld skipped (price cancels beyond binary128)\n", cls.c_str(), points,
                t.skipped);
    for (const auto& w : t.worst)
      std::printf("  %-30s %9lld results held to the bound, worst %.3g of it\n", w.first.c_str(), t.checked[w.first],
                  w.second);
    for (const candidate& c : t.candidates) std::printf("%s\n", c.line.c_str());
    std::fflush(stdout);
  }
  return 0;
}
