// SPDX-License-Identifier: MIT
// The screen of scan_black_scholes_merton.py: the Black-Scholes-Merton operations on
// random points over their whole range, each against a reference in x87 extended
// precision (64-bit significands: about 2^-63 relative, 2^-11 of an eps, where the
// condition number does not amplify it, and the bounds grow with it where it does),
// with the bound pricing/tavrix.h states, its condition numbers by finite differences of
// the extended-precision reference. Prints per operation the worst error in units of
// the bound over all points, and the points of the largest ratios, for mpmath to check.
// Not a test; Linux x86-64 only (long double is the x87 format there).
//
// usage: bsm_screen POINTS SEED CANDIDATES
//   stdout: "worst OPERATION RATIO POINTS" per operation, then
//           "candidate OPERATION RATIO q S K sigma_or_price T r d" lines (%a).
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tavrix.h"

namespace {

typedef long double real;

constexpr double eps = DBL_EPSILON;

enum op { price, implied, delta, gamma, vega, theta, rho, dividend_rho, operation_count };
const char* const names[operation_count] = {"BlackScholesMerton",          "ImpliedBlackScholesMertonVolatility",
                                            "BlackScholesMertonDelta",     "BlackScholesMertonGamma",
                                            "BlackScholesMertonVega",      "BlackScholesMertonTheta",
                                            "BlackScholesMertonRho",       "BlackScholesMertonDividendRho"};

struct point {
  real S, K, sigma, T, r, d;
  bool call;
};

real cdf(real x) { return 0.5L * std::erfc(-x / std::sqrt(2.0L)); }
real pdf(real x) { return std::exp(-0.5L * x * x) / std::sqrt(2.0L * 3.14159265358979323846264338327950288L); }

struct parts {
  real F, KD, s, x, d1, d2, delta_F, delta_K;
};
parts parts_of(const point& p) {
  parts a;
  a.F = p.S * std::exp(-p.d * p.T);
  a.KD = p.K * std::exp(-p.r * p.T);
  a.s = p.sigma * std::sqrt(p.T);
  a.x = std::log(p.S / p.K) + (p.r - p.d) * p.T;
  a.d1 = a.x / a.s + a.s / 2;
  a.d2 = a.d1 - a.s;
  a.delta_F = p.call ? cdf(a.d1) : -cdf(-a.d1);
  a.delta_K = p.call ? -cdf(a.d2) : cdf(-a.d2);
  return a;
}

real value(op o, const point& p) {
  const parts a = parts_of(p);
  switch (o) {
    case price: return a.F * a.delta_F + a.KD * a.delta_K;
    case delta: return std::exp(-p.d * p.T) * a.delta_F;
    case gamma: return std::exp(-p.d * p.T) * pdf(a.d1) / (p.S * a.s);
    case vega: return a.F * pdf(a.d1) * std::sqrt(p.T);
    case theta: return p.d * a.F * a.delta_F + p.r * a.KD * a.delta_K - a.F * pdf(a.d1) * p.sigma / (2 * std::sqrt(p.T));
    case rho: return -p.T * a.KD * a.delta_K;
    case dividend_rho: return -p.T * a.F * a.delta_F;
    default: return NAN;
  }
}

// The three terms the library sums for Theta.
bool close_rates(real r, real d) { return r * d > 0 && std::fabs(d - r) <= std::fmin(std::fabs(r), std::fabs(d)); }

void theta_terms(const point& p, real (&t)[3]) {
  const parts a = parts_of(p);
  if (close_rates(p.r, p.d)) {
    t[0] = p.r * (a.F * a.delta_F + a.KD * a.delta_K);
    t[1] = (p.d - p.r) * a.F * a.delta_F;
  } else {
    t[0] = p.d * a.F * a.delta_F;
    t[1] = p.r * a.KD * a.delta_K;
  }
  t[2] = -a.F * pdf(a.d1) * p.sigma / (2 * std::sqrt(p.T));
}

real* field(point& p, int i) {
  real* fields[6] = {&p.S, &p.K, &p.sigma, &p.T, &p.r, &p.d};
  return fields[i];
}

// d ln|f|/d ln|y| for the six inputs, central differences of step 1e-6 in ln y.
template <class F>
void log_derivatives(F f, const point& p, real (&out)[6]) {
  const real h = 1e-6L;
  const real centre = f(p);
  for (int i = 0; i < 6; ++i) {
    point up = p, down = p;
    if (*field(up, i) == 0) {
      out[i] = 0;
      continue;
    }
    *field(up, i) *= std::exp(h);
    *field(down, i) *= std::exp(-h);
    out[i] = (f(up) - f(down)) / (2 * h * centre);
  }
}

real sum_abs(const real (&v)[6]) {
  real total = 0;
  for (real x : v) total += std::fabs(x);
  return total;
}

real bound_of(op o, const point& p) {
  real derivatives[6];
  log_derivatives([o](const point& y) { return value(o, y); }, p, derivatives);
  const real kappa = sum_abs(derivatives);
  const real x = std::fabs(std::log(p.S / p.K) + (p.r - p.d) * p.T);
  const real forming = (std::fabs(p.r * p.T) + std::fabs(p.d * p.T)) / 2;
  switch (o) {
    case price: return 7 + 3 * kappa + std::fabs(derivatives[0] - 0.5L) * (1 + x);
    case delta:
    case gamma: return 8 + 3 * kappa + forming;
    case theta: {
      real t[3];
      theta_terms(p, t);
      real weighted = 0;
      for (int i = 0; i < 3; ++i) {
        if (t[i] == 0) continue;
        real term_derivatives[6];
        log_derivatives(
            [i](const point& y) {
              real u[3];
              theta_terms(y, u);
              return u[i];
            },
            p, term_derivatives);
        real c = 8 + forming;
        if (i == 0 && close_rates(p.r, p.d)) {
          real price_derivatives[6];
          log_derivatives([](const point& y) { return value(price, y); }, p, price_derivatives);
          c += std::fabs(price_derivatives[0] - 0.5L) * (1 + x);
        }
        weighted += std::fabs(t[i]) * (c + 3 * sum_abs(term_derivatives));
      }
      return weighted / std::fabs(t[0] + t[1] + t[2]) + 2;
    }
    default: return 6 + 3 * kappa + forming;
  }
}

// SplitMix64.
struct random_source {
  std::uint64_t state;
  double uniform() {
    std::uint64_t z = (state += 0x9e3779b97f4a7c15u);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9u;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebu;
    return static_cast<double>((z ^ (z >> 31)) >> 11) * 0x1p-53;
  }
  double between(double a, double b) { return a + (b - a) * uniform(); }
};

// A point of the whole range, in doubles: spots and strikes from 2^-1000 to 2^1000 (mostly
// near 1 to 1e4), s from 1e-4 to 30 with |x|/s up to 38, T from 1e-3 to 30 years, r and d
// of either sign up to 0.5 per year, a sixth of them up to 60 (|rT|, |dT| up to 600).
bool make_point(random_source& random, point& p, double& S, double& K, double& sigma, double& T, double& r,
                double& d) {
  p.call = random.uniform() < 0.5;
  T = std::exp(random.between(std::log(1e-3), std::log(30.0)));
  const double band = random.uniform();
  S = band < 0.9 ? std::exp(random.between(std::log(1e-3), std::log(1e4))) : std::ldexp(1.0, static_cast<int>(random.between(-1000, 1000)));
  const bool large_rates = random.uniform() < 1.0 / 6;
  const double rate_scale = large_rates ? 60.0 / T * std::fmin(T, 10.0) : 0.5;
  r = random.between(-rate_scale, rate_scale);
  d = random.uniform() < 0.2 ? r : random.between(-rate_scale, rate_scale);
  if (random.uniform() < 0.1) d = 0;
  const double s = std::exp(random.between(std::log(1e-4), std::log(30.0)));
  const double z = random.between(-1, 1) * (random.uniform() < 0.5 ? 3 : 38);
  const double x = z * s;
  const double Kd = static_cast<double>(static_cast<real>(S) * std::exp(static_cast<real>(r - d) * T - x));
  K = Kd;
  sigma = s / std::sqrt(T);
  if (!(K >= DBL_MIN && K <= DBL_MAX && S >= DBL_MIN && S <= DBL_MAX && sigma > 0)) return false;
  p.S = S, p.K = K, p.sigma = sigma, p.T = T, p.r = r, p.d = d;
  return true;
}

double library(op o, double S, double K, double sigma, double T, double r, double d, double q) {
  switch (o) {
    case price: return BlackScholesMerton(S, K, sigma, T, r, d, q);
    case delta: return BlackScholesMertonDelta(S, K, sigma, T, r, d, q);
    case gamma: return BlackScholesMertonGamma(S, K, sigma, T, r, d, q);
    case vega: return BlackScholesMertonVega(S, K, sigma, T, r, d, q);
    case theta: return BlackScholesMertonTheta(S, K, sigma, T, r, d, q);
    case rho: return BlackScholesMertonRho(S, K, sigma, T, r, d, q);
    case dividend_rho: return BlackScholesMertonDividendRho(S, K, sigma, T, r, d, q);
    default: return NAN;
  }
}

struct candidate {
  double ratio;
  double q, S, K, first, T, r, d;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: bsm_screen POINTS SEED CANDIDATES\n");
    return 2;
  }
  const long points = std::atol(argv[1]);
  random_source random{std::strtoull(argv[2], nullptr, 10)};
  const std::size_t keep = static_cast<std::size_t>(std::atol(argv[3]));
  std::vector<candidate> worst[operation_count];
  long measured[operation_count] = {};
  for (long n = 0; n < points;) {
    point p;
    double S, K, sigma, T, r, d;
    if (!make_point(random, p, S, K, sigma, T, r, d)) continue;
    ++n;
    const double q = p.call ? 1.0 : -1.0;
    for (int o = 0; o < operation_count; ++o) {
      const op which = static_cast<op>(o);
      double out, first = sigma;
      real exact, bound;
      if (which == implied) {
        const double premium = BlackScholesMerton(S, K, sigma, T, r, d, q);
        const parts a = parts_of(p);
        const real intrinsic = std::fmax(p.call ? a.F - a.KD : a.KD - a.F, 0.0L);
        const real maximum = p.call ? a.F : a.KD;
        if (!(premium >= DBL_MIN && premium > intrinsic + 1e-12L * maximum && premium < maximum * (1 - 1e-12L))) continue;
        // The exact volatility of the rounded premium: Newton in extended precision from sigma.
        point star = p;
        for (int step = 0; step < 60; ++step) {
          const real change = (value(price, star) - premium) / value(vega, star);
          star.sigma -= change;
          if (!(star.sigma > 0)) star.sigma = p.sigma / 2;
          if (std::fabs(change) < 1e-22L * star.sigma) break;
        }
        out = ImpliedBlackScholesMertonVolatility(premium, S, K, T, r, d, q);
        exact = star.sigma;
        first = premium;
        const real v = value(vega, star) * star.sigma;
        real sensitivities[6];
        log_derivatives([](const point& y) { return value(price, y); }, star, sensitivities);
        // d ln sigma/d ln y = -(y dV/dy)/(sigma Vega); y = price: price/(sigma Vega)
        const real kappa_price = premium / v;
        real kappa = kappa_price;
        const real V = value(price, star);
        for (int i = 0; i < 6; ++i)
          if (i != 2) kappa += std::fabs(sensitivities[i] * V / v);
        const real kappa_S = std::fabs(sensitivities[0] * V / v);
        const real x = std::fabs(std::log(p.S / p.K) + (p.r - p.d) * p.T);
        bound = 2 + 3 * kappa + (kappa_S + kappa_price) * (1 + x);
      } else {
        exact = value(which, p);
        if (!(std::fabs(exact) >= DBL_MIN && std::fabs(exact) <= DBL_MAX)) continue;
        out = library(which, S, K, sigma, T, r, d, q);
        bound = bound_of(which, p);
      }
      if (!std::isfinite(static_cast<double>(bound))) continue;
      const real error = std::fabs((out - exact) / exact) / eps;
      const double ratio = static_cast<double>(error / bound);
      ++measured[o];
      std::vector<candidate>& list = worst[o];
      if (list.size() < keep || ratio > list.back().ratio || ratio != ratio) {
        list.push_back({ratio != ratio ? HUGE_VAL : ratio, q, S, K, first, T, r, d});
        std::sort(list.begin(), list.end(), [](const candidate& a, const candidate& b) { return a.ratio > b.ratio; });
        if (list.size() > keep) list.pop_back();
      }
    }
  }
  for (int o = 0; o < operation_count; ++o)
    std::printf("worst %s %.6g %ld\n", names[o], worst[o].empty() ? 0.0 : worst[o].front().ratio, measured[o]);
  for (int o = 0; o < operation_count; ++o)
    for (const candidate& c : worst[o])
      std::printf("candidate %s %.6g %+g %a %a %a %a %a %a\n", names[o], c.ratio, c.q, c.S, c.K, c.first, c.T, c.r, c.d);
  return 0;
}
