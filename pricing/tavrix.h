/* SPDX-License-Identifier: MIT */
/* Tavrix pricing library: the operations exported by Tavrix.xll.
 *
 * Conventions for every operation below:
 *   F forward, K strike, sigma volatility, T expiry, q option kind;
 *   x = ln(F/K) log-moneyness, s = sigma*sqrt(T) total volatility,
 *   beta = price/sqrt(F*K) normalised price.
 *   q > 0 is a call (the usual value is +1); any other q (-1, 0) is a put; q = NaN gives NaN.
 *   Intrinsic value: call max(F-K,0), put max(K-F,0); normalised call
 *   max(e^(x/2)-e^(-x/2),0), put max(e^(-x/2)-e^(x/2),0).
 *   Maximum price: call F, put K; normalised call e^(x/2), put e^(-x/2).
 *
 * Sentinels of the inversions (ImpliedBlackVolatility, tav_rix):
 *   price equal to the intrinsic value -> 0; below it -> -DBL_MAX;
 *   at or above the maximum -> DBL_MAX; invalid or NaN input -> NaN.
 *
 * With flush-to-zero on, a price whose distance from its maximum, divided by sqrt(F*K),
 * or for tav_rix a normalised price whose distance from its intrinsic value or its
 * maximum, lies below the normal range (only where |ln(F/K)| exceeds about 1400) counts
 * as at that end and gets its sentinel. ImpliedBlackVolatility carries the distance from
 * the intrinsic value at scale: a price whose normalised time value lies below the
 * normal range or underflows (sqrt(F*K) from about 1e10 on, deep in the tail), as Black
 * forms it, is inverted in both modes.
 *
 * Prices are undiscounted: the value at expiry of an option on the forward F.
 * A premium paid today is D * Black(...) with D the discount factor; divide a
 * premium by D before ImpliedBlackVolatility.
 *
 * Floating-point exceptions: for every input in an operation's domain whose result
 * is finite (the sentinels -DBL_MAX, 0 and DBL_MAX included), no operation raises
 * invalid, divide-by-zero or overflow, with flush-to-zero and denormals-are-zero off
 * or both on (as in the gnuplot plug-in); a program may trap these three. Underflow
 * and inexact are raised freely: they are the normal life of these functions.
 * NaN inputs, inputs outside the domain (F<=0, K<=0, sigma<0, T<0, s<0, F = K = +inf:
 * the results NaN) and results that are infinite (a price or accuracy figure beyond
 * DBL_MAX, e.g. BlackAccuracyFactor = +inf far out of the money) may raise any of them.
 * With flush-to-zero on but denormals-are-zero off, subnormal inputs may raise overflow.
 * With denormals-are-zero on, the processor reads a subnormal input as 0: the result is
 * that of 0 (BlackGamma at F = K with a subnormal sigma gives +inf, the limit at sigma = 0).
 * The bounds stated below hold wherever the result is a normal double, in both modes:
 * also where an intermediate quantity (the density times a small F, sigma*sqrt(T) at
 * F = K, F - K or s of the normal model, a normalised price) lies below the normal range.
 * With flush-to-zero on, the inversions (ImpliedBlackVolatility, tav_rix) may also
 * raise invalid or divide-by-zero where |ln(F/K)| exceeds 1400, where the ends of the
 * normalised price range e^(-|x|/2) come within a few powers of two of DBL_MIN and the
 * vega at the guess can flush to zero.
 *
 * Strings are NUL-terminated, owned by the library, valid for the life of the
 * process; callers never free them. Nothing here allocates, prints or keeps state:
 * every function is reentrant and may be called from any number of threads at once. */
#ifndef TAVRIX_PRICING_TAVRIX_H
#define TAVRIX_PRICING_TAVRIX_H

#if defined(_WIN32)
#  if defined(TAVRIX_BUILDING_LIBRARY)
#    define TAVRIX_API __declspec(dllexport)
#  else
#    define TAVRIX_API __declspec(dllimport)
#  endif
#else
#  define TAVRIX_API __attribute__((visibility("default")))
#endif

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Black(F,K,sigma,T,q) = sqrt(F*K) * NormalisedBlack(ln(F/K), sigma*sqrt(T), q); sigma = 0 or T = 0 gives the intrinsic value, sigma = +inf (T > 0) the maximum; F<=0, K<=0, sigma<0, T<0, F = K = +inf or any NaN gives NaN; F or K = +inf gives the limit (+inf for the option on the infinite side, 0 for the other). */
TAVRIX_API double Black(double F, double K, double sigma, double T, double q);
/* ImpliedBlackVolatility(price,F,K,T,q) = the sigma >= 0 with Black(F,K,sigma,T,q) = price, with the sentinels above compared in price terms (intrinsic max(F-K,0) for a call, max(K-F,0) for a put; maximum F for a call, K for a put), iterating until converged, at most 10 steps; F<=0, K<=0, T<=0, F = K = +inf or any NaN gives NaN; with F or K = +inf no finite sigma reaches a price above the intrinsic value: DBL_MAX. */
TAVRIX_API double ImpliedBlackVolatility(double price, double F, double K, double T, double q);
/* NormalisedBlack(x,s,q) = q>0: e^(x/2)*Phi(x/s+s/2) - e^(-x/2)*Phi(x/s-s/2); otherwise the put, the call minus (e^(x/2)-e^(-x/2)); s = 0 intrinsic, s = +inf maximum, s<0 or any NaN gives NaN. */
TAVRIX_API double NormalisedBlack(double x, double s, double q);
/* BlackAccuracyFactor(x,s,q) = d ln(b)/d ln(s) at (x,s), b = NormalisedBlack(x,s,q): a relative price error e gives a relative volatility error e/f; s = 0 gives its limit (+inf out of the money, 1 at the money, 0 in the money), s<0 or NaN gives NaN. */
TAVRIX_API double BlackAccuracyFactor(double x, double s, double q);
/* ImpliedVolatilityAttainableAccuracy(x,s,q) = (1 + |1/f|)*DBL_EPSILON with f = BlackAccuracyFactor(x,s,q), computed as DBL_EPSILON + DBL_EPSILON/|f| (finite for a subnormal f); f = 0 gives +inf. */
TAVRIX_API double ImpliedVolatilityAttainableAccuracy(double x, double s, double q);
/* tav_rix(beta,x,N) = the s with NormalisedBlack(x,s,+1) = beta, after min(N,64) refinement steps of the initial guess (N<=0: the guess itself; 3 reach full accuracy); sentinels as above. */
TAVRIX_API double tav_rix(double beta, double x, int N);
/* BlackDelta(F,K,sigma,T,q) = dBlack/dF: Phi(d1) for a call, Phi(d1) - 1 for a put, d1 = ln(F/K)/s + s/2, s = sigma*sqrt(T); within (6 + kappa)*DBL_EPSILON relative where it is a normal double, kappa the condition number (the sum of |d ln G/d ln y| over y = F, K, sigma, T); sigma = 0 or T = 0 gives the step (+-1/2 at F = K); argument checks and infinities as Black's. */
TAVRIX_API double BlackDelta(double F, double K, double sigma, double T, double q);
/* BlackGamma(F,K,sigma,T,q) = d2Black/dF2 = phi(d1)/(F*s); within (4 + kappa)*DBL_EPSILON; sigma = 0 or T = 0 gives 0 (+inf at F = K); s = +inf or F or K = +inf gives 0. */
TAVRIX_API double BlackGamma(double F, double K, double sigma, double T, double q);
/* BlackVega(F,K,sigma,T,q) = dBlack/dsigma = F*phi(d1)*sqrt(T); within (4 + kappa)*DBL_EPSILON; sigma = 0 < T at F = K gives F*sqrt(T/(2*pi)), other zero s, s = +inf and F or K = +inf give 0. */
TAVRIX_API double BlackVega(double F, double K, double sigma, double T, double q);
/* BlackVanna(F,K,sigma,T,q) = d2Black/dF dsigma = -phi(d1)*d2/sigma, d2 = d1 - s; within (4 + kappa)*DBL_EPSILON; sigma = 0 < T at F = K gives sqrt(T/(2*pi))/2, other zero s, s = +inf and F or K = +inf give 0. */
TAVRIX_API double BlackVanna(double F, double K, double sigma, double T, double q);
/* BlackVolga(F,K,sigma,T,q) = d2Black/dsigma2 = F*phi(d1)*sqrt(T)*d1*d2/sigma; within (4 + kappa)*DBL_EPSILON; zero or infinite s and F or K = +inf give 0. */
TAVRIX_API double BlackVolga(double F, double K, double sigma, double T, double q);
/* BlackTheta(F,K,sigma,T,q) = -dBlack/dT at a fixed forward = -F*phi(d1)*sigma/(2*sqrt(T)); within (4 + kappa)*DBL_EPSILON; sigma = 0 gives 0, T = 0 < sigma gives 0 (-inf at F = K); s = +inf and F or K = +inf give 0. */
TAVRIX_API double BlackTheta(double F, double K, double sigma, double T, double q);
/* Bachelier(F,K,sigma_n,T,q) = undiscounted normal-model price, any real F and K: call (F-K)*Phi(d) + s*phi(d), put (K-F)*Phi(-d) + s*phi(d), d = (F-K)/s, s = sigma_n*sqrt(T); within (2 + kappa)*DBL_EPSILON; sigma_n = 0 or T = 0 gives the intrinsic value, sigma_n or T = +inf (the other > 0) +inf; an infinite F or K the limit at finite s (+inf on the infinite side, else 0); sigma_n < 0, T < 0, F - K = NaN, an infinite F or K with infinite s, or any NaN gives NaN. */
TAVRIX_API double Bachelier(double F, double K, double sigma_n, double T, double q);
/* BachelierVega(F,K,sigma_n,T,q) = dBachelier/dsigma_n = sqrt(T)*phi(d); within (4 + kappa)*DBL_EPSILON; sigma_n = 0 < T at F = K gives sqrt(T/(2*pi)), other zero s and infinite F or K give 0, s = +inf gives sqrt(T/(2*pi)); invalid arguments as Bachelier's. */
TAVRIX_API double BachelierVega(double F, double K, double sigma_n, double T, double q);
/* ImpliedNormalVolatility(price,F,K,T,q) = the sigma_n >= 0 with Bachelier(F,K,sigma_n,T,q) = price, within 4*(1 + kappa)*DBL_EPSILON, kappa = price/(s*phi(d)) = |d ln sigma_n/d ln price|; price equal to the intrinsic value -> 0, below it -> -DBL_MAX; the price has no upper bound, but a sigma_n above the largest double (and price = +inf) gives DBL_MAX; T <= 0 or any NaN gives NaN; with F or K infinite the intrinsic value is 0 or +inf and any other price gives its sentinel. */
TAVRIX_API double ImpliedNormalVolatility(double price, double F, double K, double T, double q);
/* BlackScholesMerton(S,K,sigma,T,r,d,q) = e^(-rT)*Black(S*e^((r-d)T),K,sigma,T,q) = Black(S*e^(-dT),K*e^(-rT),sigma,T,q), the premium paid today on a spot S with continuously compounded rate r and dividend yield d (per year, any sign); within (7 + 3*kappa + |g|*(1 + |x|))*DBL_EPSILON relative where it is a normal double, kappa the condition number (the sum of |d ln V/d ln y| over y = S, K, sigma, T, r, d), x = ln(S/K) + (r-d)T, g = d ln V/d x at fixed sqrt(S*K*e^(-(r+d)T)) and sigma*sqrt(T); the forward is never formed (no overflow where the price is a double); sigma = 0 or T = 0 gives the discounted intrinsic value max(S*e^(-dT) - K*e^(-rT), 0) (call); S<=0, K<=0, sigma<0, T<0, r or d infinite, S = K = +inf or any NaN gives NaN; S or K = +inf Black's limits; where S*e^(-dT) and K*e^(-rT) differ by more than 2^2021 (|x| > 1400) or |rT|, |dT| exceed about 1600, the limit of the step (the larger of the two for the option on its side, else 0). */
TAVRIX_API double BlackScholesMerton(double S, double K, double sigma, double T, double r, double d, double q);
/* ImpliedBlackScholesMertonVolatility(price,S,K,T,r,d,q) = the sigma >= 0 with BlackScholesMerton(S,K,sigma,T,r,d,q) = price (the premium paid today), computed as ImpliedBlackVolatility at the discounted forward S*e^(-dT) and strike K*e^(-rT) (no division by e^(-rT)); within (2 + 3*kappa + (kappa_S + kappa_price)*(1 + |x|))*DBL_EPSILON relative, kappa the sum of |d ln sigma/d ln y| over y = price, S, K, T, r, d; the sentinels of ImpliedBlackVolatility in premium terms: a premium equal to the discounted intrinsic value max(S*e^(-dT) - K*e^(-rT), 0) (call; put max(K*e^(-rT) - S*e^(-dT), 0)) -> 0, below it -> -DBL_MAX, at or above the maximum (S*e^(-dT) call, K*e^(-rT) put) -> DBL_MAX; S<=0, K<=0, T<=0, r or d infinite, S = K = +inf or any NaN gives NaN; where S*e^(-dT) and K*e^(-rT) differ by more than 2^2021 only the sentinels (NaN between them). */
TAVRIX_API double ImpliedBlackScholesMertonVolatility(double price, double S, double K, double T, double r, double d, double q);
/* BlackScholesMertonDelta(S,K,sigma,T,r,d,q) = dV/dS = e^(-dT)*BlackDelta(S*e^(-dT),K*e^(-rT),sigma,T,q): e^(-dT)*Phi(d1) (call), -e^(-dT)*Phi(-d1) (put), d1 = (ln(S/K) + (r-d)T)/s + s/2, s = sigma*sqrt(T); within (8 + 3*kappa + (|rT| + |dT|)/2)*DBL_EPSILON relative where it is a normal double, kappa the condition number (the sum of |d ln|G|/d ln y| over y = S, K, sigma, T, r, d) and (|rT| + |dT|)/2 the rounding of r*T and d*T in the discount factors (the log-moneyness ln(S/K) + (r-d)T is formed exactly); sigma = 0 or T = 0 gives the step (+-e^(-dT)/2 where S*e^(-dT) = K*e^(-rT)); argument checks and limits as BlackScholesMerton's. */
TAVRIX_API double BlackScholesMertonDelta(double S, double K, double sigma, double T, double r, double d, double q);
/* BlackScholesMertonGamma(S,K,sigma,T,r,d,q) = d2V/dS2 = e^(-dT)*phi(d1)/(S*s); within (8 + 3*kappa + (|rT| + |dT|)/2)*DBL_EPSILON; sigma = 0 or T = 0 gives 0 (+inf where S*e^(-dT) = K*e^(-rT)); limits 0. */
TAVRIX_API double BlackScholesMertonGamma(double S, double K, double sigma, double T, double r, double d, double q);
/* BlackScholesMertonVega(S,K,sigma,T,r,d,q) = dV/dsigma = S*e^(-dT)*phi(d1)*sqrt(T); within (6 + 3*kappa + (|rT| + |dT|)/2)*DBL_EPSILON; sigma = 0 < T where S*e^(-dT) = K*e^(-rT) gives S*e^(-dT)*sqrt(T/(2*pi)), other zero s and the limits 0. */
TAVRIX_API double BlackScholesMertonVega(double S, double K, double sigma, double T, double r, double d, double q);
/* BlackScholesMertonTheta(S,K,sigma,T,r,d,q) = -dV/dT per year = d*S*e^(-dT)*Delta_F + r*K*e^(-rT)*Delta_K - S*e^(-dT)*phi(d1)*sigma/(2*sqrt(T)), Delta_F = Phi(d1) and Delta_K = -Phi(d2) for a call (-Phi(-d1) and Phi(-d2) for a put), the first two formed as r*V + (d-r)*S*e^(-dT)*Delta_F where r and d have the same sign and lie within a factor 2 of each other; within sum_i |t_i|*(c_i + 3*kappa_i)*DBL_EPSILON/|Theta| + 2*DBL_EPSILON for its three terms t_i of condition numbers kappa_i, c_i = 8 + (|rT| + |dT|)/2 (and the price's |g|*(1 + |x|) for r*V); sigma = 0 or T = 0 the theta of the discounted intrinsic value (-inf at T = 0 < sigma where S = K); limits those of the step; where two of its terms overflow with opposite signs (rates times a discounted forward or strike beyond DBL_MAX), NaN. */
TAVRIX_API double BlackScholesMertonTheta(double S, double K, double sigma, double T, double r, double d, double q);
/* BlackScholesMertonRho(S,K,sigma,T,r,d,q) = dV/dr = T*K*e^(-rT)*Phi(d2) (call), -T*K*e^(-rT)*Phi(-d2) (put), d2 = d1 - s; within (6 + 3*kappa + (|rT| + |dT|)/2)*DBL_EPSILON; sigma = 0 or T = 0 gives that of the step (T*K*e^(-rT) or 0, half of it where S*e^(-dT) = K*e^(-rT)). */
TAVRIX_API double BlackScholesMertonRho(double S, double K, double sigma, double T, double r, double d, double q);
/* BlackScholesMertonDividendRho(S,K,sigma,T,r,d,q) = dV/dd = -T*S*e^(-dT)*Phi(d1) (call), T*S*e^(-dT)*Phi(-d1) (put); within (6 + 3*kappa + (|rT| + |dT|)/2)*DBL_EPSILON; sigma = 0 or T = 0 gives that of the step. */
TAVRIX_API double BlackScholesMertonDividendRho(double S, double K, double sigma, double T, double r, double d, double q);
/* DblEpsilon() = 2^-52, DblMin() = 2^-1022, DblMax() = (2-2^-52)*2^1023. */
TAVRIX_API double DblEpsilon(void);
TAVRIX_API double DblMin(void);
TAVRIX_API double DblMax(void);
/* Revision() = number of commits of the source tree at configure time (0 outside a checkout). */
TAVRIX_API int Revision(void);
/* Bitness() = width of a pointer in bits (64 on x86-64). */
TAVRIX_API int Bitness(void);
/* DLLName() = file name of the library as loaded, e.g. "Tavrix.xll". */
TAVRIX_API const char* DLLName(void);
/* DLLDirectory() = directory the library was loaded from, without a trailing separator. */
TAVRIX_API const char* DLLDirectory(void);
/* BuildDate() = date of the build, "YYYY-MM-DD". */
TAVRIX_API const char* BuildDate(void);
/* CompilerVersion() = name and version of the compiler that built the library, e.g. "GCC 12.2.0". */
TAVRIX_API const char* CompilerVersion(void);
/* CPUName() = brand string of the processor running the library. */
TAVRIX_API const char* CPUName(void);
/* BuildConfiguration() = build type: "Release", "Debug", "RelWithDebInfo", ... */
TAVRIX_API const char* BuildConfiguration(void);
/* ArrayTarget() = instruction set the array forms below run on in this process: "avx512", "avx2" or "baseline" (plain x86-64); chosen once, from the processor, or from the environment variable TAVRIX_TARGET where it names one the processor has. */
TAVRIX_API const char* ArrayTarget(void);

/* Array forms, one for every operation with arguments: NameArray(n, a1, ..., result)
 * sets result[i] = Name(a1[i], ...) for 0 <= i < n, bit for bit, in every
 * floating-point mode and on every instruction set ArrayTarget() may name. The arrays
 * are contiguous, n elements each; result may be one of the inputs (the same array,
 * not a shifted one); n = 0 does nothing. An int argument is read from a const int*.
 * The promises above hold for every element: no allocation, reentrant, and no
 * invalid, divide-by-zero or overflow flag that the scalar calls would not raise. */
/* Array forms (written by python3 cmake/tavrix_operations.py --write-header pricing/tavrix.h from the table). */
TAVRIX_API void BlackArray(size_t n, const double* F, const double* K, const double* sigma, const double* T, const double* q, double* result);
TAVRIX_API void ImpliedBlackVolatilityArray(size_t n, const double* price, const double* F, const double* K, const double* T, const double* q, double* result);
TAVRIX_API void NormalisedBlackArray(size_t n, const double* x, const double* s, const double* q, double* result);
TAVRIX_API void BlackAccuracyFactorArray(size_t n, const double* x, const double* s, const double* q, double* result);
TAVRIX_API void ImpliedVolatilityAttainableAccuracyArray(size_t n, const double* x, const double* s, const double* q, double* result);
TAVRIX_API void tav_rixArray(size_t n, const double* beta, const double* x, const int* N, double* result);
TAVRIX_API void BlackDeltaArray(size_t n, const double* F, const double* K, const double* sigma, const double* T, const double* q, double* result);
TAVRIX_API void BlackGammaArray(size_t n, const double* F, const double* K, const double* sigma, const double* T, const double* q, double* result);
TAVRIX_API void BlackVegaArray(size_t n, const double* F, const double* K, const double* sigma, const double* T, const double* q, double* result);
TAVRIX_API void BlackVannaArray(size_t n, const double* F, const double* K, const double* sigma, const double* T, const double* q, double* result);
TAVRIX_API void BlackVolgaArray(size_t n, const double* F, const double* K, const double* sigma, const double* T, const double* q, double* result);
TAVRIX_API void BlackThetaArray(size_t n, const double* F, const double* K, const double* sigma, const double* T, const double* q, double* result);
TAVRIX_API void BachelierArray(size_t n, const double* F, const double* K, const double* sigma_n, const double* T, const double* q, double* result);
TAVRIX_API void BachelierVegaArray(size_t n, const double* F, const double* K, const double* sigma_n, const double* T, const double* q, double* result);
TAVRIX_API void ImpliedNormalVolatilityArray(size_t n, const double* price, const double* F, const double* K, const double* T, const double* q, double* result);
TAVRIX_API void BlackScholesMertonArray(size_t n, const double* S, const double* K, const double* sigma, const double* T, const double* r, const double* d, const double* q, double* result);
TAVRIX_API void ImpliedBlackScholesMertonVolatilityArray(size_t n, const double* price, const double* S, const double* K, const double* T, const double* r, const double* d, const double* q, double* result);
TAVRIX_API void BlackScholesMertonDeltaArray(size_t n, const double* S, const double* K, const double* sigma, const double* T, const double* r, const double* d, const double* q, double* result);
TAVRIX_API void BlackScholesMertonGammaArray(size_t n, const double* S, const double* K, const double* sigma, const double* T, const double* r, const double* d, const double* q, double* result);
TAVRIX_API void BlackScholesMertonVegaArray(size_t n, const double* S, const double* K, const double* sigma, const double* T, const double* r, const double* d, const double* q, double* result);
TAVRIX_API void BlackScholesMertonThetaArray(size_t n, const double* S, const double* K, const double* sigma, const double* T, const double* r, const double* d, const double* q, double* result);
TAVRIX_API void BlackScholesMertonRhoArray(size_t n, const double* S, const double* K, const double* sigma, const double* T, const double* r, const double* d, const double* q, double* result);
TAVRIX_API void BlackScholesMertonDividendRhoArray(size_t n, const double* S, const double* K, const double* sigma, const double* T, const double* r, const double* d, const double* q, double* result);
/* End of the array forms. */

#ifdef __cplusplus
}
#endif

#endif
