#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Reference tables for the Greeks of Black's formula and the normal (Bachelier) model.

Command (deterministic, run from anywhere; needs mpmath):
    python3 tavrix/tests/greeks/generate_greeks_reference.py
    python3 tavrix/tests/greeks/generate_greeks_reference.py --check   (the tables are current)

Writes beside this script:
    greeks_reference.txt   BlackDelta ... BlackTheta at (F, K, sigma, T, q)
    normal_reference.txt   Bachelier, BachelierVega and ImpliedNormalVolatility

Every value is the exact one of the double inputs, computed with mpmath at 80
significant digits and again at 120: the two must agree to 50 digits, else the
script stops. Each row carries the value as a double v and its relative correction
v_rel (exact = v (1 + v_rel)), and the condition number
    kappa = sum over the real inputs y of |d ln|G| / d ln y|
(F, K, sigma, T for a Greek or a price; for ImpliedNormalVolatility the factor
|d ln sigma_n / d ln price| = price/(s phi(d)) of the attainable accuracy).

Definitions (undiscounted, forward terms; x = ln(F/K), s = sigma sqrt(T),
d1 = x/s + s/2, d2 = d1 - s; normal model d = (F - K)/s_n, s_n = sigma_n sqrt(T)):
    Delta = Phi(d1) (call), -Phi(-d1) (put); Gamma = phi(d1)/(F s);
    Vega = F phi(d1) sqrt(T); Vanna = -phi(d1) d2/sigma;
    Volga = F phi(d1) sqrt(T) d1 d2/sigma; Theta = -F phi(d1) sigma/(2 sqrt(T));
    Bachelier call = (F-K) Phi(d) + s_n phi(d), put = (K-F) Phi(-d) + s_n phi(d);
    BachelierVega = sqrt(T) phi(d).
ImpliedNormalVolatility rows: price = the Bachelier price of the row rounded to a
double, sigma_star = the exact normal volatility of that price.

Regions: money, tails (far from the money, in and out of it), near_max (large s,
where the price nears its maximum), tiny_s and huge_s, wide (forwards and strikes
near 2^+-1000 or T far from 1), underflow (exact value below 2^-1022, checked only
for 0 <= |result| <= 2^-1021), small_forward (F down to 1e-300 deep in the tail, T far
from 1) and subnormal_s (F = K with sigma sqrt(T) below DBL_MIN, T subnormal too); the
normal model adds huge_difference (|F - K| up to 1e300), negative (forwards and strikes
below zero) and tiny (F, K and s all below 2^-900).
"""

import math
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
COMMAND = "python3 tavrix/tests/greeks/generate_greeks_reference.py"
GREEKS = ["BlackDelta", "BlackGamma", "BlackVega", "BlackVanna", "BlackVolga", "BlackTheta"]
DBL_MIN = 2.0 ** -1022


def ncdf(x):
    """Phi(x); mpmath's erfc fails for arguments near 0 and beyond 1e10, where these series are exact."""
    if abs(x) > mpf(10) ** 10:
        tail = mp.npdf(x) / abs(x) * (1 - 1 / x ** 2 + 3 / x ** 4)
        return tail if x < 0 else 1 - tail
    if abs(x) < mpf(10) ** -40:
        return mpf(1) / 2 + (x - x ** 3 / 6) / mp.sqrt(2 * mp.pi)
    return mp.ncdf(x)


def greek(name, F, K, sigma, T, q):
    F, K, sigma, T = mpf(F), mpf(K), mpf(sigma), mpf(T)
    rT = mp.sqrt(T)
    s = sigma * rT
    d1 = mp.log(F / K) / s + s / 2
    d2 = d1 - s
    pdf = mp.npdf(d1)
    if name == "BlackDelta":
        return ncdf(d1) if q > 0 else -ncdf(-d1)
    if name == "BlackGamma":
        return pdf / (F * s)
    if name == "BlackVega":
        return F * pdf * rT
    if name == "BlackVanna":
        return -pdf * d2 / sigma
    if name == "BlackVolga":
        return F * pdf * rT * d1 * d2 / sigma
    if name == "BlackTheta":
        return -F * pdf * sigma / (2 * rT)
    raise ValueError(name)


def bachelier(F, K, sigma, T, q):
    F, K, sigma, T = mpf(F), mpf(K), mpf(sigma), mpf(T)
    s = sigma * mp.sqrt(T)
    u = F - K if q > 0 else K - F
    d = u / s
    return u * ncdf(d) + s * mp.npdf(d)


def bachelier_vega(F, K, sigma, T, q):
    F, K, sigma, T = mpf(F), mpf(K), mpf(sigma), mpf(T)
    s = sigma * mp.sqrt(T)
    return mp.sqrt(T) * mp.npdf((F - K) / s)


def condition(function, args):
    """Sum of |d ln|G| / d ln|y|| over the real inputs (the first four of args; a zero
    input contributes nothing), by mpmath's numerical differentiation at the working
    precision."""
    total = mpf(0)
    for i in range(4):
        if mpf(args[i]) == 0:
            continue

        def g(e, i=i):
            a = list(args)
            a[i] = mpf(args[i]) * mp.exp(e)
            return mp.log(abs(function(*a)))
        total += abs(mp.diff(g, 0))
    return total


def greek_condition(name, F, K, sigma, T, q):
    """The condition number of a Greek in closed form, from the derivatives of d1 and d2
    (d d1/d ln F = 1/s, d d1/d ln K = -1/s, d d1/d ln sigma = -d2, d d1/d ln T = -d2/2, and the
    same for d2 with d1 for d2): for F = K with s far below mpmath's differentiation step,
    where the numerical derivative of condition() would step over the whole density."""
    F, K, sigma, T = mpf(F), mpf(K), mpf(sigma), mpf(T)
    s = sigma * mp.sqrt(T)
    d1 = mp.log(F / K) / s + s / 2
    d2 = d1 - s
    a, b = d1 / s, d1 * d2
    if name == "BlackDelta":
        r = mp.npdf(d1) / (ncdf(d1) if q > 0 else ncdf(-d1))
        parts = [r / s, r / s, r * d2, r * d2 / 2]
    elif name == "BlackGamma":
        parts = [-1 - a, a, -1 + b, -mpf(1) / 2 + b / 2]
    elif name == "BlackVega":
        parts = [1 - a, a, b, mpf(1) / 2 + b / 2]
    elif name == "BlackTheta":
        parts = [1 - a, a, 1 + b, -mpf(1) / 2 + b / 2]
    elif name == "BlackVanna":
        parts = [-a + 1 / (s * d2), a - 1 / (s * d2), b - d1 / d2 - 1, b / 2 - d1 / (2 * d2)]
    else:
        parts = [1 - a + 1 / (s * d1) + 1 / (s * d2), a - 1 / (s * d1) - 1 / (s * d2),
                 b - d2 / d1 - d1 / d2 - 1, mpf(1) / 2 + b / 2 - d2 / (2 * d1) - d1 / (2 * d2)]
    return sum(abs(p) for p in parts)


def double_and_rel(v):
    d = float(v)
    if d == 0 or not mp.isfinite(mpf(d)):
        return d, mpf(0)
    return d, (v - mpf(d)) / mpf(d)


def exact(function, args, check_digits=50):
    with mp.workdps(80):
        a = function(*args)
    with mp.workdps(120):
        b = function(*args)
    if abs(b) < mpf(2) ** -1100:
        return mpf(0)  # far below every double: no row
    if abs(a / b - 1) > mpf(10) ** -check_digits:
        raise SystemExit("no agreement at %r" % (args,))
    return b


def hexf(v):
    return float(v).hex() if isinstance(v, float) else v.hex()


# ---------------------------------------------------------------------------
# Black Greek cases.

def black_case(rng, region):
    """(F, K, sigma, T, q) for the region."""
    q = rng.choice([1.0, -1.0])
    T = rng.choice([0.25, 1.0, 2.0, 0.0833, 10.0])
    F = rng.choice([1.0, 100.0, 0.03, rng.uniform(0.5, 2)])
    if region == "money":
        s = rng.uniform(0.02, 2.5)
        x = rng.uniform(-0.5, 0.5) * s
    elif region == "tails":
        s = 10 ** rng.uniform(-1.5, 0.7)
        z = rng.uniform(3, 37) * rng.choice([1, -1])
        x = z * s - s * s / 2 * rng.choice([1, 0, -1])
    elif region == "near_max":
        s = rng.uniform(5, 38)
        x = rng.uniform(-3, 3)
    elif region == "tiny_s":
        s = 10 ** rng.uniform(-300, -5)
        x = rng.choice([0.0, s * rng.uniform(-5, 5), s * rng.uniform(-0.5, 0.5)])
        if rng.random() < 0.3:
            s = 10 ** rng.uniform(-15, -10)
            x = 2 ** -52 * rng.randint(-6, 6)
    elif region == "huge_s":
        s = rng.uniform(38, 1e3)
        x = rng.uniform(-30, 30)
    elif region == "wide":
        F = 2.0 ** rng.uniform(-1000, 1000)
        T = rng.choice([1e-300, 1e-30, 1e30, 1e300, 1.0])
        s = rng.uniform(0.05, 3)
        x = rng.uniform(-3, 3) * s
    elif region == "underflow":
        s = 10 ** rng.uniform(-1, 0.5)
        z = rng.uniform(37.7, 39.5) * rng.choice([1, -1])
        x = z * s
    else:
        raise ValueError(region)
    F = float(F)
    K = float(mpf(F) * mp.exp(-mpf(x)))
    sigma = float(mpf(s) / mp.sqrt(mpf(T)))
    if not (K > 0 and sigma > 0 and K < 1e308):
        return None
    return (F, K, sigma, T, q)


def greek_row(job):
    try:
        return greek_row_of(job)
    except (ArithmeticError, ValueError, SystemExit) as error:
        return "ERROR %r at %r" % (error, job)


def greek_row_of(job):
    region, name, case = job
    F, K, sigma, T, q = case
    mp.mp.dps = 80
    value = exact(lambda *a: greek(name, *a), case)
    if value == 0:
        return None
    underflow = abs(value) < DBL_MIN
    if (region == "underflow") != underflow:
        return None
    with mp.workdps(60):
        if region == "subnormal_s":
            kappa = greek_condition(name, *case)
        else:
            kappa = condition(lambda *a: greek(name, *a), case)
    v, rel = double_and_rel(value)
    return "%s %s %+d %s %s %s %s %s %s %s" % (
        region, name, int(q), hexf(F), hexf(K), hexf(sigma), hexf(T), hexf(v), mp.nstr(rel, 10, min_fixed=1, max_fixed=0),
        mp.nstr(kappa, 8, min_fixed=1, max_fixed=0))


GREEK_REGIONS = {"money": 16, "tails": 24, "near_max": 12, "tiny_s": 12, "huge_s": 10, "wide": 14, "underflow": 12}

# Regions drawn from a random stream of their own, after the others (which keep theirs):
#   small_forward  F from 1e-300 deep in the tail (d1^2/2 near 700), sqrt(T) large or small:
#                  the density times F lies below the normal range where the Greek does not
#   subnormal_s    F = K with s = sigma sqrt(T) below DBL_MIN: sigma subnormal (then with
#                  denormals-are-zero the input reads as 0 and the row is not checked), or
#                  sigma normal with T tiny, or T itself subnormal
# and the cases of a report on these regions.
EXTRA_GREEK_REGIONS = {"small_forward": 24, "subnormal_s": 14}
EXTRA_GREEK_CASES = [
    ("small_forward", (float.fromhex("0x1.4484bfeebc2ap-100"), float.fromhex("0x1.d5d75ee458325p-46"),
                       float.fromhex("0x1.dee7a4ad4b81fp-167"), float.fromhex("0x1.249ad2594c37dp+332"), 1.0)),
    ("small_forward", (1e-10, 2608143.099750247, 1e-6, 1e12, 1.0)),
    ("subnormal_s", (1e10, 1e10, float.fromhex("0x0.00000000007e8p-1022"), 1e10, 1.0)),
    ("subnormal_s", (1e308, 1e308, 1e161, float.fromhex("0x1p-1074"), 1.0)),
    ("subnormal_s", (1e5, 1e5, 1e-200, 1e-220, 1.0)),
]


def extra_black_case(rng, region):
    q = rng.choice([1.0, -1.0])
    if region == "small_forward":
        F = 10 ** rng.uniform(-300, -5)
        s = 10 ** rng.uniform(-1, 0.5)
        z = rng.uniform(25, 37.5) * rng.choice([1, -1])
        x = z * s - s * s / 2 * rng.choice([1, 0, -1])
        # F sqrt(T) from 1e5 to 1e300 (the density near 1e-300 brings Vega into the normal range),
        # or sqrt(T) small (Theta's sigma/sqrt(T) large).
        low = max(0.0, 5 - math.log10(F))
        if rng.random() < 0.7 and low < 150:
            T = 10 ** (2 * rng.uniform(low, 150))
        else:
            T = 10 ** rng.uniform(-300, -100)
        K = float(mpf(F) * mp.exp(-mpf(x)))
        sigma = float(mpf(s) / mp.sqrt(mpf(T)))
    else:
        F = 10 ** rng.uniform(-300, 300)
        K = F
        kind = rng.choice(["sigma", "T", "both_normal"])
        log2_s = rng.uniform(-1600, -1023)
        if kind == "sigma":
            log2_root_T = rng.uniform(0, 40)
        elif kind == "T":
            log2_root_T = rng.uniform(-537, -512)
        else:
            log2_root_T = rng.uniform(-511, -100)
        T = float(mpf(2) ** (2 * mpf(log2_root_T)))
        sigma = float(mpf(2) ** mpf(log2_s) / mp.sqrt(mpf(T)))
    if not (K > 0 and sigma > 0 and T > 0 and K < 1e308 and sigma < 1e308):
        return None
    return (F, K, sigma, T, q)

# ---------------------------------------------------------------------------
# Normal model cases.

NORMAL_REGIONS = {"money": 20, "tails": 30, "huge_difference": 20, "negative": 20, "tiny_s": 12, "wide": 12,
                  "underflow": 10}


def normal_case(rng, region):
    q = rng.choice([1.0, -1.0])
    T = rng.choice([0.25, 1.0, 2.0, 0.0833, 10.0])
    K = rng.choice([0.0, 0.01, 100.0, rng.uniform(-1, 1)])
    if region == "money":
        s = 10 ** rng.uniform(-3, 1)
        u = rng.uniform(-1, 1) * s * rng.choice([0, 0.001, 1])
    elif region == "tails":
        s = 10 ** rng.uniform(-3, 1)
        u = rng.uniform(2, 37.5) * s * rng.choice([1, -1])
    elif region == "huge_difference":
        a = 10 ** rng.uniform(10, 300)
        K = rng.choice([0.0, a * rng.uniform(-1, 1)])
        s = a * 10 ** rng.uniform(-1.5, 1)
        u = a * rng.choice([1, -1])
    elif region == "negative":
        K = -10 ** rng.uniform(-4, 3)
        s = abs(K) * 10 ** rng.uniform(-2, 0.5)
        u = rng.uniform(-8, 8) * s
    elif region == "tiny_s":
        s = 10 ** rng.uniform(-300, -20)
        K = rng.choice([0.0, 1e-300, -3e-280])
        u = rng.uniform(-6, 6) * s
    elif region == "wide":
        scale = 2.0 ** rng.uniform(-900, 900)
        T = rng.choice([1e-300, 1e-30, 1e30, 1e300, 1.0])
        K = rng.uniform(-1, 1) * scale
        s = scale * 10 ** rng.uniform(-1, 1)
        u = rng.uniform(-6, 6) * s
    elif region == "underflow":
        s = 10 ** rng.uniform(-3, 0)
        K = 0.0
        u = -rng.uniform(38.6, 42) * s if q > 0 else rng.uniform(38.6, 42) * s
    else:
        raise ValueError(region)
    K = float(K)
    F = float(mpf(K) + mpf(u))
    sigma = float(mpf(s) / mp.sqrt(mpf(T)))
    if not (sigma > 0 and abs(F) < 1e308):
        return None
    return (F, K, sigma, T, q)


# Drawn from a stream of its own after the others: tiny, F, K and s all below 2^-900 (F - K,
# its low part or s below the normal range where the price and the vega are not), with the
# case of a report on it and a worst case of a scan (tavrix_bound_scan).
EXTRA_NORMAL_REGIONS = {"tiny": 24}
EXTRA_NORMAL_CASES = [
    ("tiny", (float.fromhex("-0x1.0322c8cadbd62p-994"), float.fromhex("-0x1.0322c8cadbd71p-994"),
              float.fromhex("0x1.1634b03b47d1ap-1008"), float.fromhex("0x1.380228d461d9ap-33"), 1.0)),
    # tau/|F - K| near 2^-994: the split of that quotient in Dekker's product flushed to zero
    ("huge_difference", (float.fromhex("0x1.f61103d9d985p+486"), float.fromhex("-0x1.90fc31847854ap+494"),
                         float.fromhex("0x1.4334106c0a337p+3"), float.fromhex("0x1.2d185e2c9e44ap+972"), -1.0)),
]


def extra_normal_case(rng, region):
    q = rng.choice([1.0, -1.0])
    magnitude = 2.0 ** rng.uniform(-1021, -930)
    F = magnitude * rng.choice([1, -1]) * rng.uniform(0.5, 1)
    # F - K from below the normal range to about F; s near it (z up to 8) or far above (z small).
    u = magnitude * 10 ** rng.uniform(-17, 0) * rng.choice([1, -1])
    s = abs(u) * 10 ** rng.uniform(-0.9, 0.5 if rng.random() < 0.8 else 6)
    K = float(mpf(F) - mpf(u))
    # sigma a normal double, T what makes sigma sqrt(T) = s (both inputs normal, for FTZ/DAZ too).
    sigma = 2.0 ** rng.uniform(-1021, -700)
    T = float((mpf(s) / mpf(sigma)) ** 2)
    if not (T >= DBL_MIN and T < 1e300 and (F == 0 or abs(F) >= DBL_MIN) and (K == 0 or abs(K) >= DBL_MIN)):
        return None
    return (F, K, sigma, T, q)


def normal_rows(job):
    try:
        return normal_rows_of(job)
    except (ArithmeticError, ValueError, SystemExit) as error:
        return "ERROR %r at %r" % (error, job)


def normal_rows_of(job):
    region, case = job
    F, K, sigma, T, q = case
    mp.mp.dps = 80
    rows = []
    price = exact(bachelier, case)
    vega = exact(bachelier_vega, case)
    underflow = price < DBL_MIN
    if region == "tiny" and underflow:
        # the vega alone, where it is a normal double while the price is not
        if not (DBL_MIN <= vega < mpf(2) ** 1024):
            return []
        with mp.workdps(60):
            kappa_vega = condition(bachelier_vega, case)
        v, rel = double_and_rel(vega)
        return ["%s %+d %s %s %s %s BachelierVega %s %s %s" % (
            region, int(q), hexf(F), hexf(K), hexf(sigma), hexf(T), hexf(v),
            mp.nstr(rel, 10, min_fixed=1, max_fixed=0), mp.nstr(kappa_vega, 8, min_fixed=1, max_fixed=0))]
    if (region == "underflow") != underflow:
        return []
    with mp.workdps(60):
        kappa_price = condition(bachelier, case)
        kappa_vega = condition(bachelier_vega, case) if vega != 0 else mpf(0)
    head = "%s %+d %s %s %s %s" % (region, int(q), hexf(F), hexf(K), hexf(sigma), hexf(T))
    v, rel = double_and_rel(price)
    rows.append("%s Bachelier %s %s %s" % (head, hexf(v), mp.nstr(rel, 10, min_fixed=1, max_fixed=0),
                                          mp.nstr(kappa_price, 8, min_fixed=1, max_fixed=0)))
    if vega != 0 and (region == "underflow") == (vega < DBL_MIN):
        v, rel = double_and_rel(vega)
        rows.append("%s BachelierVega %s %s %s" % (head, hexf(v), mp.nstr(rel, 10, min_fixed=1, max_fixed=0),
                                                  mp.nstr(kappa_vega, 8, min_fixed=1, max_fixed=0)))
    if region != "underflow":
        # The exact volatility of the rounded price.
        p = float(price)
        mp.mp.dps = 80
        Fm, Km, Tm = mpf(F), mpf(K), mpf(T)
        intrinsic = max((Fm - Km) if q > 0 else (Km - Fm), 0)
        if mpf(p) > intrinsic:
            target = mpf(p)
            # Newton from the row's sigma_n (whose price is within a rounding of the target),
            # kept inside a bracket of the root that shrinks with every step.
            with mp.workdps(120):
                lo, hi = mpf(0), mpf(sigma)
                while bachelier(Fm, Km, hi, Tm, q) < target:
                    hi *= 2
                star = mpf(sigma)
                for _ in range(3000):
                    value = bachelier(Fm, Km, star, Tm, q) - target
                    if value > 0:
                        hi = star
                    else:
                        lo = star
                    slope = bachelier_vega(Fm, Km, star, Tm, q)
                    following = star - value / slope if slope > 0 else mpf(-1)
                    if not (lo < following < hi):
                        following = mp.sqrt(lo * hi) if lo > 0 else hi / 16
                    if abs(following - star) < abs(star) * mpf(10) ** -100:
                        star = following
                        break
                    star = following
                else:
                    raise SystemExit("no inverse at %r" % (case,))
            s = star * mp.sqrt(Tm)
            kappa = target / (s * mp.npdf((Fm - Km) / s))
            v, rel = double_and_rel(star)
            rows.append("%s ImpliedNormalVolatility %s %s %s %s" % (
                head, hexf(v), mp.nstr(rel, 10, min_fixed=1, max_fixed=0), mp.nstr(kappa, 8, min_fixed=1, max_fixed=0),
                hexf(p)))
    return rows


def main():
    check = "--check" in sys.argv[1:]
    rng = random.Random(20261221)
    greek_jobs = []
    for region, count in GREEK_REGIONS.items():
        for name in GREEKS:
            made = 0
            while made < count:
                case = black_case(rng, region)
                if case is None:
                    continue
                greek_jobs.append((region, name, case))
                made += 1
    normal_jobs = []
    extra_rng = random.Random(20270103)
    for region, count in EXTRA_GREEK_REGIONS.items():
        for name in GREEKS:
            made = 0
            while made < count:
                case = extra_black_case(extra_rng, region)
                if case is None:
                    continue
                greek_jobs.append((region, name, case))
                made += 1
    for region, case in EXTRA_GREEK_CASES:
        for name in GREEKS:
            greek_jobs.append((region, name, case))
    for region, count in NORMAL_REGIONS.items():
        made = 0
        while made < count:
            case = normal_case(rng, region)
            if case is None:
                continue
            normal_jobs.append((region, case))
            made += 1
    for region, count in EXTRA_NORMAL_REGIONS.items():
        made = 0
        while made < count:
            case = extra_normal_case(extra_rng, region)
            if case is None:
                continue
            normal_jobs.append((region, case))
            made += 1
    normal_jobs += EXTRA_NORMAL_CASES
    with multiprocessing.Pool(int(os.environ.get("JOBS", "6"))) as pool:
        greek_lines = [r for r in pool.map(greek_row, greek_jobs, chunksize=4) if r]
        normal_results = pool.map(normal_rows, normal_jobs, chunksize=2)
    errors = [r for r in greek_lines + normal_results if isinstance(r, str) and r.startswith("ERROR")]
    if errors:
        raise SystemExit("\n".join(errors))
    normal_lines = [line for rows in normal_results for line in rows]
    greek_text = ["# greeks_reference.txt: generated by %s -- do not edit.\n" % COMMAND,
                  "# Greek G of Black's formula at the double inputs: exact G = v (1 + v_rel); kappa its condition\n",
                  "# number, the sum of |d ln|G|/d ln y| over y = F, K, sigma, T.\n",
                  "# columns: region greek q F K sigma T v v_rel kappa\n"] + [line + "\n" for line in greek_lines]
    normal_text = ["# normal_reference.txt: generated by %s -- do not edit.\n" % COMMAND,
                   "# Normal-model operations at the double inputs (F, K, sigma_n, T, q): exact value v (1 + v_rel),\n",
                   "# kappa the condition number (Bachelier, BachelierVega: sum of |d ln V/d ln y| over F, K,\n",
                   "# sigma_n, T; ImpliedNormalVolatility: price/(s phi(d)), the price in the last column, the value\n",
                   "# the exact sigma_n of that price).\n",
                   "# columns: region q F K sigma_n T operation v v_rel kappa [price]\n"] + [line + "\n" for line in normal_lines]
    stale = []
    for name, text in (("greeks_reference.txt", "".join(greek_text)), ("normal_reference.txt", "".join(normal_text))):
        path = os.path.join(HERE, name)
        if check:
            with open(path) as current:
                if current.read() != text:
                    stale.append(name)
        else:
            with open(path, "w") as out:
                out.write(text)
    if stale:
        print("not what %s makes: %s" % (COMMAND, ", ".join(stale)))
        sys.exit(1)
    print("%d Greek rows, %d normal-model rows%s" % (len(greek_lines), len(normal_lines), " (current)" if check else ""))


if __name__ == "__main__":
    main()
