#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Reference table for the Black-Scholes-Merton operations (spot, rate, dividend yield).

Command (deterministic, run from anywhere; needs mpmath):
    python3 tavrix/tests/black_scholes_merton/generate_bsm_reference.py
    python3 tavrix/tests/black_scholes_merton/generate_bsm_reference.py --check   (the table is current)

Writes bsm_reference.txt beside this script. Every value is the exact one of the double
inputs, computed with mpmath at 80 significant digits and again at 120: the two must
agree to 50 digits, else the script stops. Each row carries the value as a double v and
its relative correction v_rel (exact = v (1 + v_rel)), the condition number
    kappa = sum over the real inputs y of |d ln|G| / d ln|y||
(y = S, K, sigma, T, r, d; for ImpliedBlackScholesMertonVolatility y = price, S, K, T, r, d
and G the volatility), and the row's bound in units of eps = 2^-52, as the library states it
(pricing/tavrix.h; bsm_bound below).

Definitions (F = S e^(-dT), K_D = K e^(-rT), s = sigma sqrt(T), x = ln(F/K_D),
d1 = x/s + s/2, d2 = d1 - s; Delta_F = Phi(d1) (call), -Phi(-d1) (put); Delta_K = -Phi(d2)
(call), Phi(-d2) (put)):
    BlackScholesMerton = F Phi(d1) - K_D Phi(d2) (call), K_D Phi(-d2) - F Phi(-d1) (put);
    Delta = e^(-dT) Delta_F; Gamma = e^(-dT) phi(d1)/(S s); Vega = F phi(d1) sqrt(T);
    Theta = -dV/dT = d F Delta_F + r K_D Delta_K - F phi(d1) sigma/(2 sqrt(T));
    Rho = -T K_D Delta_K; DividendRho = -T F Delta_F.
BlackScholesMerton rows come in pairs, call and put at the same point, for put-call parity.
ImpliedBlackScholesMertonVolatility rows: price = the premium of the row's sigma rounded to
a double (in the sigma column), v the exact volatility of that price.

Regions: money, tails (far from the money), near_max (large s), tiny_s, wide (spots and
strikes near 2^+-1000, T far from 1), rates (r and d up to 60 per year of either sign, rT
and dT up to 600), scaled (S e^(-dT) or K e^(-rT) beyond 2^+-1000 while the price is a
double: the forward S e^((r-d)T) overflows or underflows).
"""

import importlib.util
import multiprocessing
import os
import random
import sys

try:
    import mpmath as mp
    from mpmath import mpf
except ImportError:  # the check is skipped where mpmath is missing
    print("mpmath is not installed")
    sys.exit(77)

HERE = os.path.dirname(os.path.abspath(__file__))
# Phi, the exact value at two precisions and the row's number formats: the Greeks' generator's.
_greeks_spec = importlib.util.spec_from_file_location(
    "generate_greeks_reference", os.path.join(HERE, "..", "greeks", "generate_greeks_reference.py"))
_greeks = importlib.util.module_from_spec(_greeks_spec)
_greeks_spec.loader.exec_module(_greeks)
ncdf, exact, hexf, double_and_rel = _greeks.ncdf, _greeks.exact, _greeks.hexf, _greeks.double_and_rel
COMMAND = "python3 tavrix/tests/black_scholes_merton/generate_bsm_reference.py"
GREEKS = ["BlackScholesMertonDelta", "BlackScholesMertonGamma", "BlackScholesMertonVega", "BlackScholesMertonTheta",
          "BlackScholesMertonRho", "BlackScholesMertonDividendRho"]
OPERATIONS = ["BlackScholesMerton", "ImpliedBlackScholesMertonVolatility"] + GREEKS
DBL_MIN = 2.0 ** -1022


def parts(S, K, sigma, T, r, d, q):
    S, K, sigma, T, r, d = (mpf(v) for v in (S, K, sigma, T, r, d))
    F = S * mp.exp(-d * T)
    KD = K * mp.exp(-r * T)
    s = sigma * mp.sqrt(T)
    x = mp.log(S / K) + (r - d) * T
    d1 = x / s + s / 2
    d2 = d1 - s
    call = q > 0
    delta_F = ncdf(d1) if call else -ncdf(-d1)
    delta_K = -ncdf(d2) if call else ncdf(-d2)
    return S, K, sigma, T, r, d, F, KD, s, x, d1, d2, delta_F, delta_K


def price(S, K, sigma, T, r, d, q):
    """F Delta_F + K_D Delta_K (Euler's relation); where the two terms cancel by more digits
    than the working precision spares, again with as many more digits as they cancel."""
    args = (S, K, sigma, T, r, d, q)
    S, K, sigma, T, r, d, F, KD, s, x, d1, d2, delta_F, delta_K = parts(*args)
    value = F * delta_F + KD * delta_K
    scale = max(abs(F * delta_F), abs(KD * delta_K))
    lost = int(mp.log10(scale / abs(value))) if value != 0 else mp.mp.dps
    if lost > mp.mp.dps // 3:
        with mp.workdps(mp.mp.dps + 2 * lost + 20):
            S, K, sigma, T, r, d, F, KD, s, x, d1, d2, delta_F, delta_K = parts(*args)
            value = F * delta_F + KD * delta_K
    return +value


def close_rates(r, d):
    """r and d of one sign within a factor 2 of each other: the library's Theta sums r V + (d - r) F Delta_F."""
    return r * d > 0 and abs(d - r) <= min(abs(r), abs(d))


def theta_terms(S, K, sigma, T, r, d, q):
    """The three terms the library sums (its choice by the signs of r and d)."""
    S, K, sigma, T, r, d, F, KD, s, x, d1, d2, delta_F, delta_K = parts(S, K, sigma, T, r, d, q)
    volatility_term = -F * mp.npdf(d1) * sigma / (2 * mp.sqrt(T))
    if close_rates(r, d):
        return [r * price(S, K, sigma, T, r, d, q), (d - r) * F * delta_F, volatility_term]
    return [d * F * delta_F, r * KD * delta_K, volatility_term]


def theta_term(i):
    return lambda *a: theta_terms(*a)[i]


def greek(name, S, K, sigma, T, r, d, q):
    if name == "BlackScholesMerton":
        return price(S, K, sigma, T, r, d, q)
    if name == "BlackScholesMertonTheta":
        return mp.fsum(theta_terms(S, K, sigma, T, r, d, q))
    S, K, sigma, T, r, d, F, KD, s, x, d1, d2, delta_F, delta_K = parts(S, K, sigma, T, r, d, q)
    if name == "BlackScholesMertonDelta":
        return mp.exp(-d * T) * delta_F
    if name == "BlackScholesMertonGamma":
        return mp.exp(-d * T) * mp.npdf(d1) / (S * s)
    if name == "BlackScholesMertonVega":
        return F * mp.npdf(d1) * mp.sqrt(T)
    if name == "BlackScholesMertonRho":
        return -T * KD * delta_K
    if name == "BlackScholesMertonDividendRho":
        return -T * F * delta_F
    raise ValueError(name)


def log_derivatives(function, args, count):
    """d ln|G| / d ln|y| for the first count inputs (0 for a zero input), by mpmath's
    numerical differentiation at the working precision."""
    result = []
    for i in range(count):
        if mpf(args[i]) == 0:
            result.append(mpf(0))
            continue

        def g(e, i=i):
            a = list(args)
            a[i] = mpf(args[i]) * mp.exp(e)
            return mp.log(abs(function(*a)))
        result.append(mp.diff(g, 0))
    return result


def bsm_bound(name, case, kappa, derivatives):
    """The bound in eps the library states (pricing/tavrix.h) for the row."""
    S, K, sigma, T, r, d, q = case
    x = abs(mp.log(mpf(S) / mpf(K)) + (mpf(r) - mpf(d)) * mpf(T))
    if name == "BlackScholesMerton":
        g = abs(derivatives[0] - mpf(1) / 2)  # d ln V/d x at fixed sqrt(F K_D): e_F - 1/2
        return 7 + 3 * kappa + g * (1 + x)
    if name == "ImpliedBlackScholesMertonVolatility":
        kappa_price, kappa_S = abs(derivatives[0]), abs(derivatives[1])
        return 2 + 3 * kappa + (kappa_S + kappa_price) * (1 + x)
    # The Greeks take ln(F/K_D) exact from the spot terms and the factors e^(-dT), F and K_D
    # rounded: the roundings of d T and r T move them by |dT|/2 and |rT|/2 eps apart from x.
    forming = (abs(mpf(r) * mpf(T)) + abs(mpf(d) * mpf(T))) / 2
    if name in ("BlackScholesMertonDelta", "BlackScholesMertonGamma"):
        return 8 + 3 * kappa + forming
    if name == "BlackScholesMertonTheta":
        raise ValueError("theta's bound comes from its terms")
    return 6 + 3 * kappa + forming


def theta_bound(case):
    """sum_i |t_i| (c_i + 3 kappa_i) / |Theta| + 2, with c_i = 8 + (|rT| + |dT|)/2 (+ the price's
    |g|(1 + |x|) for r V)."""
    S, K, sigma, T, r, d, q = case
    terms = theta_terms(*case)
    total = mp.fsum(terms)
    x = abs(mp.log(mpf(S) / mpf(K)) + (mpf(r) - mpf(d)) * mpf(T))
    weighted = mpf(0)
    for i, t in enumerate(terms):
        if t == 0:
            continue
        derivatives = log_derivatives(theta_term(i), case, 6)
        kappa_i = mp.fsum(abs(v) for v in derivatives)
        c = 8 + (abs(mpf(r) * mpf(T)) + abs(mpf(d) * mpf(T))) / 2
        if i == 0 and close_rates(mpf(r), mpf(d)):  # r V: the price's own bound
            g = abs(log_derivatives(price, case, 1)[0] - mpf(1) / 2)
            c += g * (1 + x)
        weighted += abs(t) * (c + 3 * kappa_i)
    return weighted / abs(total) + 2


# ---------------------------------------------------------------------------
# Cases: (S, K, sigma, T, r, d, q) chosen through x = ln(F/K_D) and s.

def bsm_case(rng, region):
    q = rng.choice([1.0, -1.0])
    T = rng.choice([0.25, 1.0, 2.0, 0.0833, 10.0])
    S = rng.choice([1.0, 100.0, 0.03, rng.uniform(20, 200)])
    r = rng.choice([0.0, 0.05, -0.01, rng.uniform(-0.05, 0.15)])
    d = rng.choice([0.0, 0.02, r, rng.uniform(-0.03, 0.1)])
    if region == "money":
        s = rng.uniform(0.02, 2.5)
        x = rng.uniform(-0.5, 0.5) * s
    elif region == "tails":
        s = 10 ** rng.uniform(-1.5, 0.7)
        z = rng.uniform(3, 30) * rng.choice([1, -1])
        x = z * s - s * s / 2 * rng.choice([1, 0, -1])
    elif region == "near_max":
        s = rng.uniform(5, 30)
        x = rng.uniform(-3, 3)
    elif region == "tiny_s":
        s = 10 ** rng.uniform(-200, -5)
        x = rng.choice([s * rng.uniform(-5, 5), s * rng.uniform(-0.5, 0.5)])
    elif region == "wide":
        S = 2.0 ** rng.uniform(-990, 990)
        T = rng.choice([1e-300, 1e-30, 1e30, 1.0])
        if T > 1e10:
            r, d = rng.choice([(0.0, 0.0), (1e-29, 0.0), (0.0, -1e-29), (1e-29, 2e-29)])
        s = rng.uniform(0.05, 3)
        x = rng.uniform(-3, 3) * s
    elif region == "rates":
        T = rng.choice([0.25, 1.0, 10.0])
        r = rng.choice([1, -1]) * 10 ** rng.uniform(-0.5, 1.78)
        d = rng.choice([r, -r, rng.choice([1, -1]) * 10 ** rng.uniform(-0.5, 1.78), r * rng.uniform(0.9, 1.1)])
        s = 10 ** rng.uniform(-1, 0.5)
        x = rng.uniform(-4, 4) * s
    elif region == "scaled":
        T = 1.0
        s = rng.uniform(0.1, 1.5)
        x = rng.uniform(-3, 3) * s
        which = rng.choice(["forward_overflows", "big_rate", "tiny_spot", "big_dividend"])
        if which == "forward_overflows":  # S e^((r-d)T) beyond DBL_MAX, the premium a double
            S = 2.0 ** rng.uniform(1000, 1020)
            r, d = rng.uniform(5, 60), 0.0
        elif which == "big_rate":  # e^(-rT) below 2^-1000 times a strike near 1
            S = 2.0 ** rng.uniform(-1020, -1000)
            r, d = rng.uniform(-5, 5), rng.uniform(-5, 5)
        elif which == "tiny_spot":
            S = 2.0 ** rng.uniform(-1060, -1010) * 2 ** 40
            r, d = 0.01, rng.uniform(-30, -1)
        else:  # e^(-dT) overflows on its own, S e^(-dT) does not
            S = 2.0 ** rng.uniform(-1020, -1010)
            d = -rng.uniform(710, 720)
            r = d + rng.uniform(-2, 2)
    else:
        raise ValueError(region)
    S, T, r, d = float(S), float(T), float(r), float(d)
    # K = S e^((r-d)T - x), so that ln(F/K_D) = x
    K = float(mpf(S) * mp.exp((mpf(r) - mpf(d)) * mpf(T) - mpf(x)))
    sigma = float(mpf(s) / mp.sqrt(mpf(T)))
    if not (K >= DBL_MIN and sigma > 0 and K < 1e308 and S >= DBL_MIN):
        return None
    return (S, K, sigma, T, r, d, q)


def row_text(region, name, case, first, v_and_rel, kappa, bound):
    S, K, sigma, T, r, d, q = case
    v, rel = v_and_rel
    return "%s %s %+d %s %s %s %s %s %s %s %s %s %s" % (
        region, name, int(q), hexf(S), hexf(K), hexf(first), hexf(T), hexf(r), hexf(d), hexf(v),
        mp.nstr(rel, 10, min_fixed=1, max_fixed=0), mp.nstr(kappa, 8, min_fixed=1, max_fixed=0),
        mp.nstr(bound, 8, min_fixed=1, max_fixed=0))


def job_row(job):
    try:
        return job_row_of(job)
    except (ArithmeticError, ValueError, SystemExit, ZeroDivisionError) as error:
        return "ERROR %r at %r" % (error, job)


def implied_exact(premium, S, K, T, r, d, q, start):
    """The exact volatility of the premium (Newton from start at 120 digits) and the bound
    the library states for it, with its condition number."""
    case = (S, K, start, T, r, d, q)
    with mp.workdps(120):
        target = mpf(premium)
        star = mpf(start)
        for _ in range(200):
            value = price(S, K, star, T, r, d, q) - target
            vega = greek("BlackScholesMertonVega", S, K, star, T, r, d, q)
            following = star - value / vega
            if following <= 0:
                following = star / 2
            if abs(following - star) < star * mpf(10) ** -100:
                star = following
                break
            star = following
        else:
            raise SystemExit("no inverse at %r" % (case,))
    with mp.workdps(60):
        # d ln sigma/d ln y = -(y dV/dy)/(sigma Vega) at fixed premium; y = price gives price/(sigma Vega)
        at_star = (S, K, star, T, r, d, q)
        vega = greek("BlackScholesMertonVega", *at_star)
        derivatives = [target / (star * vega)]
        for i in (0, 1, 3, 4, 5):  # S, K, T, r, d
            if mpf(at_star[i]) == 0:
                derivatives.append(mpf(0))
                continue

            def g(e, i=i):
                a = list(at_star)
                a[i] = mpf(at_star[i]) * mp.exp(e)
                return price(*a)
            derivatives.append(-mp.diff(g, 0) / (star * vega))
        kappa = mp.fsum(abs(v) for v in derivatives)
        bound = bsm_bound("ImpliedBlackScholesMertonVolatility", case, kappa, derivatives)
    return star, kappa, bound


def implied_row(region, case):
    S, K, sigma, T, r, d, q = case
    mp.mp.dps = 80
    premium = float(exact(price, case))
    if not (premium >= DBL_MIN):
        return None
    with mp.workdps(120):
        Sm, Km, Tm, rm, dm = (mpf(v) for v in (S, K, T, r, d))
        F = Sm * mp.exp(-dm * Tm)
        KD = Km * mp.exp(-rm * Tm)
        intrinsic = max(F - KD, 0) if q > 0 else max(KD - F, 0)
        maximum = F if q > 0 else KD
        # prices within 1e-12 of an end of the range are left to the table test
        if not (intrinsic + maximum * mpf(10) ** -12 < mpf(premium) < maximum * (1 - mpf(10) ** -12)):
            return None
    star, kappa, bound = implied_exact(premium, S, K, T, r, d, q, sigma)
    return row_text(region, "ImpliedBlackScholesMertonVolatility", case, premium, double_and_rel(star), kappa, bound)


def job_row_of(job):
    region, name, case = job
    if name == "ImpliedBlackScholesMertonVolatility":
        return implied_row(region, case)
    mp.mp.dps = 80
    function = (lambda *a: greek(name, *a))
    value = exact(function, case)
    if value == 0 or abs(value) < DBL_MIN or abs(value) > 2.0 ** 1023:
        return None
    with mp.workdps(60):
        derivatives = log_derivatives(function, case, 6)
        kappa = mp.fsum(abs(v) for v in derivatives)
        bound = theta_bound(case) if name == "BlackScholesMertonTheta" else bsm_bound(name, case, kappa, derivatives)
    return row_text(region, name, case, case[2], double_and_rel(value), kappa, bound)


REGIONS = {"money": 12, "tails": 14, "near_max": 8, "tiny_s": 8, "wide": 10, "rates": 14, "scaled": 12}


def main():
    check = "--check" in sys.argv[1:]
    rng = random.Random(20270103)
    jobs = []
    for region, count in REGIONS.items():
        for name in OPERATIONS:
            made = 0
            while made < count:
                case = bsm_case(rng, region)
                if case is None:
                    continue
                jobs.append((region, name, case))
                if name == "BlackScholesMerton":  # the other kind too, for put-call parity
                    jobs.append((region, name, case[:6] + (-case[6],)))
                made += 1
    with multiprocessing.Pool(int(os.environ.get("JOBS", "6"))) as pool:
        lines = [r for r in pool.map(job_row, jobs, chunksize=2) if r]
    errors = [r for r in lines if r.startswith("ERROR")]
    if errors:
        raise SystemExit("\n".join(errors))
    text = ["# bsm_reference.txt: generated by %s -- do not edit.\n" % COMMAND,
            "# Black-Scholes-Merton operation G at the double inputs: exact G = v (1 + v_rel); kappa its condition\n",
            "# number (the sum of |d ln|G|/d ln y| over its real inputs) and bound the library's bound in eps.\n",
            "# For ImpliedBlackScholesMertonVolatility the sigma column holds the premium inverted.\n",
            "# columns: region operation q S K sigma T r d v v_rel kappa bound\n"] + [line + "\n" for line in lines]
    path = os.path.join(HERE, "bsm_reference.txt")
    if check:
        with open(path) as current:
            if current.read() != "".join(text):
                print("not what %s makes: bsm_reference.txt" % COMMAND)
                sys.exit(1)
    else:
        with open(path, "w") as out:
            out.write("".join(text))
    print("%d rows%s" % (len(lines), " (current)" if check else ""))


if __name__ == "__main__":
    main()
