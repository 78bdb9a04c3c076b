#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Reference tables for the accuracy tests of the Tavrix pricing library.

Command (deterministic, run from anywhere):
    python3 tavrix/tests/reference/generate_reference.py

Writes beside this script:
    normalised_black_reference.txt  points (q, x, s) of the normalised Black function
    black_reference.txt             Black cases (F, K, sigma, T, q) made from those points
    bounds_reference.txt            intrinsic values and maxima for the behaviour tests

Definitions (x log-moneyness, s total volatility, h = x/s, t = s/2, Phi normal cdf):
    call  b(x,s) = e^(x/2) Phi(h+t) - e^(-x/2) Phi(h-t)
    put   b_put(x,s) = b(-x,s)
    vega  db/ds = exp(-(h^2+t^2)/2)/sqrt(2 pi)
    f     = s (db/ds) / b,  the accuracy factor d ln b / d ln s
An option of kind q at x is the call at y = x (q > 0) or y = -x (put). Every
quantity is computed at a working precision of at least 60 digits, raised by the
number of digits that the difference in b cancels, and then computed again at
40 more digits: the two must agree to 35 digits, else the script stops.

Besides b itself each row carries the distance d of b from the nearer end of its
range (the intrinsic value below, kind L, or the maximum e^(y/2) above, kind U)
and f_d = d ln d / d ln s. The tests find the exact inverse s* of the library's
price from the series of ln s in L = ln(d_p/d) (d_p the distance of that price,
see inverse_log_change); the script checks that the series is exact to 1% of
the inversion tolerance for every price within the pricing tolerance, by
solving for s* itself, and marks the points where it is not (kind -).
"""

import math
import multiprocessing
import os
import random
import sys

import mpmath as mp
from mpmath import mpf

EPS = 2.0 ** -52
DBL_MIN = 2.0 ** -1022
BETA_MIN = 2.0 ** -1021
BASE_DPS = 60
CHECK_EXTRA_DPS = 40
AGREEMENT = mpf(10) ** -35
HERE = os.path.dirname(os.path.abspath(__file__))
COMMAND = "python3 tavrix/tests/reference/generate_reference.py"


# ---------------------------------------------------------------------------
# High-precision values of the call at (y, s).

def _call_parts(y, s):
    """Quantities of the normalised call at the current precision; y, s mpf, s > 0.

    Returns (values, cancelled): cancelled is the size of the terms whose
    difference gives the time value tau (for the digit count lost to it)."""
    t = s / 2
    a = -abs(y)
    if a == 0:
        tau = mp.erf(t / mp.sqrt(2))
        cancelled = tau
    else:
        ha = a / s
        upper_term = mp.exp(a / 2) * mp.ncdf(ha + t)
        lower_term = mp.exp(-a / 2) * mp.ncdf(ha - t)
        tau = upper_term - lower_term
        cancelled = lower_term
    intrinsic = 2 * mp.sinh(y / 2) if y > 0 else mpf(0)
    h = y / s
    maximum = mp.exp(y / 2)
    complement = mp.exp(y / 2) * mp.ncdf(-(h + t)) + mp.exp(-y / 2) * mp.ncdf(h - t)
    vega = mp.exp(-(h * h + t * t) / 2) / mp.sqrt(2 * mp.pi)
    slope_in_y = (mp.exp(y / 2) * mp.ncdf(h + t) + mp.exp(-y / 2) * mp.ncdf(h - t)) / 2
    values = {
        "tau": tau, "intrinsic": intrinsic, "b": intrinsic + tau, "c": complement,
        "maximum": maximum, "vega": vega, "db_dy": slope_in_y, "h": h, "t": t,
    }
    return values, cancelled


def _lost_digits(tau, cancelled):
    if tau <= 0:
        return 400
    return max(0, int(mp.ceil(mp.log10(cancelled / tau))))


def call_values(y_of, s_of, checked=True, base=BASE_DPS):
    """The call quantities at y = y_of(), s = s_of() (callables evaluated at the
    working precision, so that inputs like ln(F/K) are exact to it)."""
    dps = base
    for _ in range(8):
        with mp.workdps(dps):
            values, cancelled = _call_parts(y_of(), s_of())
            need = base + _lost_digits(values["tau"], cancelled) + 10
        if dps >= need:
            break
        dps = need
    else:
        raise RuntimeError("precision did not settle")
    if checked:
        with mp.workdps(dps + CHECK_EXTRA_DPS):
            again, _ = _call_parts(y_of(), s_of())
            for name in ("tau", "b", "c", "vega", "db_dy"):
                v, w = values[name], again[name]
                if abs(v - w) > AGREEMENT * abs(w):
                    raise RuntimeError("no agreement for %s at y=%s s=%s" % (name, y_of(), s_of()))
    values["dps"] = dps
    return values


# ---------------------------------------------------------------------------
# Solving for s, in u = ln s, with a bracketed Newton iteration.

def solve_log_s(objective, target, u_lo, u_hi, tolerance=1e-12, iterations=200):
    """u = ln s in [u_lo, u_hi] with objective(u) = (G, dG/du) and G(u) = target;
    G monotone on the bracket (either direction)."""
    g_lo = objective(u_lo)[0] - target
    g_hi = objective(u_hi)[0] - target
    if g_lo * g_hi > 0:
        return None
    if g_lo > 0:  # make G - target increasing from lo to hi
        sign = -1
    else:
        sign = 1
    lo, hi = mpf(u_lo), mpf(u_hi)
    u = (lo + hi) / 2
    for _ in range(iterations):
        value, slope = objective(u)
        r = sign * (value - target)
        if r < 0:
            lo = u
        else:
            hi = u
        step = None
        if slope != 0:
            step = -(value - target) / slope
        candidate = u + step if step is not None else None
        if candidate is None or not (lo < candidate < hi):
            candidate = (lo + hi) / 2
        if abs(candidate - u) < tolerance:
            return candidate
        u = candidate
        if hi - lo < tolerance:
            return u
    return u


def _log_price(y, q_dps=30):
    def objective(u):
        v = call_values(lambda: mpf(y), lambda: mp.exp(u), checked=False, base=q_dps)
        return mp.log(v["b"]), mp.exp(u) * v["vega"] / v["b"]
    return objective


def _log_complement(y, q_dps=30):
    def objective(u):
        v = call_values(lambda: mpf(y), lambda: mp.exp(u), checked=False, base=q_dps)
        return mp.log(v["c"]), -mp.exp(u) * v["vega"] / v["c"]
    return objective


def _log_time_value(y, q_dps=30):
    def objective(u):
        v = call_values(lambda: mpf(y), lambda: mp.exp(u), checked=False, base=q_dps)
        if v["tau"] <= 0:
            return mpf(-10 ** 6), mpf(1)
        return mp.log(v["tau"]), mp.exp(u) * v["vega"] / v["tau"]
    return objective


def bracket(y):
    """ln s bracket holding every target: tiny s (price far below 2^-1021) to s = 200
    (price within e^-1000 of the maximum for every |y| <= 700)."""
    if y == 0:
        return mp.log(mpf("1e-320")), mp.log(mpf(200))
    return mp.log(abs(mpf(y)) / 80), mp.log(mpf(200))


def s_for(objective, target, y):
    lo, hi = bracket(y)
    with mp.workdps(30):
        u = solve_log_s(objective, mpf(target), lo, hi)
        if u is None:
            return None
        return float(mp.exp(u))


# ---------------------------------------------------------------------------
# Rows.

def to_double(v):
    return float(v)


def relative_correction(v, v_hi):
    if v_hi == 0:
        return 0.0
    return float((v - mpf(v_hi)) / mpf(v_hi))


def hexf(v):
    """Shortest exact hex form of a double (trailing zero digits stripped)."""
    text = float(v).hex()
    if "." in text:
        mantissa, exponent = text.split("p")
        mantissa = mantissa.rstrip("0").rstrip(".")
        text = mantissa + "p" + exponent
    return text


def decf(v):
    return "%.9e" % v


def region_of(y, s, values):
    """The region of a point, in this order of precedence."""
    b, c, maximum = values["b"], values["c"], values["maximum"]
    if b < BETA_MIN:
        return "underflow"
    # near the maximum: c small against the range of the time value, e^(-|y|/2)
    # (the maximum less the intrinsic value; c is the same at y and -y).
    if c <= mpf("1e-3") * mp.exp(-abs(y) / 2):
        return "near_max"
    if abs(y) <= s and s <= 1e-2:
        return "money"
    if b <= mpf("1e-250"):
        return "deep_tail"
    if y > 0:
        return "in_the_money"
    return "middle"


def distance(values, s):
    """(kind, bound, d, f_d): the distance of b from the nearer end of its range."""
    s = mpf(s)
    if values["tau"] <= values["c"]:
        d = values["tau"]
        return "L", values["intrinsic"], d, s * values["vega"] / d
    d = values["c"]
    return "U", values["maximum"], d, -s * values["vega"] / d


def inverse_log_change(rho, f_d, h, t):
    """ln s* - ln s, where d(s*) = d(s) (1 + rho), to third order in L = ln(1 + rho).

    With l = ln s and L(l) = ln d the derivatives in l are L1 = f_d, L2 = f_d m,
    L3 = f_d (m^2 - 2h^2 - 2t^2 - f_d m), m = 1 + h^2 - t^2 - f_d (since
    d ln(vega)/d ln s = h^2 - t^2); inverting the series, with u = L/f_d,
    l* - l = u - m u^2/2 + (2m^2 + 2h^2 + 2t^2 + f_d m) u^3/6."""
    L = mp.log1p(rho)
    m = 1 + h * h - t * t - f_d
    u = L / f_d
    return u - m * u * u / 2 + (2 * m * m + 2 * h * h + 2 * t * t + f_d * m) * u * u * u / 6


def linearisation_check(y_of, s_of, values, f, kind, d, f_d, price_tolerance, inversion_slack=0.0):
    """How well the tests' second-order inverse does for prices off by up to
    price_tolerance (relative): (worst error in % of the inversion tolerance,
    valid). Not valid where such a price moves so far from b, relative to its
    distance d, that the expansion fails: the price then carries no usable
    information on s (in-the-money calls whose time value is below an ulp of
    the intrinsic value), and the tests do not invert it."""
    with mp.workdps(50):
        b = values["b"]
        if to_double(f) == 0:
            return None, False
        tolerance = 2 * (1 + 1 / abs(f)) * EPS + inversion_slack
        worst = mpf(0)
        sigma = 1 if kind == "L" else -1
        bound = values["intrinsic"] if kind == "L" else values["maximum"]
        s0 = s_of()
        for k in (-1, 1):
            d_p = d + sigma * k * price_tolerance * b
            if d_p <= EPS * bound or d_p <= 0:
                continue  # at or beyond the end of the range: the tests expect the sentinel
            rho = d_p / d - 1
            if abs(rho) > 1e3:
                return None, False
            estimate = inverse_log_change(rho, f_d, values["h"], values["t"])

            def objective(u):
                v = call_values(y_of, lambda: s0 * mp.exp(u), checked=False, base=50)
                dist = v["tau"] if kind == "L" else v["c"]
                return mp.log(dist), mp.exp(u) * s0 * v["vega"] / dist * sigma
            width = max(mpf(4) * abs(estimate), mpf(1e-6))
            exact = solve_log_s(objective, mp.log(d_p), -width, width, tolerance=mpf(10) ** -30)
            if exact is None:
                return None, False
            error = abs(estimate - exact) / (tolerance / 100)
            if error > 1:
                return error, False
            worst = max(worst, error)
        return worst, True


def black_tolerances(F, K, f, g, x, T):
    """The Black pricing tolerance and the ImpliedBlackVolatility tolerance of the
    tests, relative (derived in accuracy_checks.cpp)."""
    f, g, x = abs(float(f)), abs(float(g)), abs(float(x))
    log_moneyness_error = 0.0 if F == K else (1 + x) * EPS
    scaled = 0.0 if T in (1.0, 4.0, 0.25) else EPS
    # At the money g may exceed the doubles (b below the normal range) where it counts nothing.
    moneyness_term = g * log_moneyness_error if log_moneyness_error else 0.0
    price = (4 + 2 * f + 1.5) * EPS + moneyness_term + f * scaled
    inversion = 2 * (1 + 1 / f) * EPS + (moneyness_term + 1.5 * EPS) / f + scaled
    return price, inversion


class Collector:
    def __init__(self):
        self.normalised = []
        self.black = []
        self.worst_linearisation = 0.0
        self.worst_point = None
        self.seen = set()
        self.first_index = 0

    def note_linearisation(self, worst, where):
        if worst is not None and worst > self.worst_linearisation:
            self.worst_linearisation = float(worst)
            self.worst_point = where


def add_point(collector, q, x, s, index):
    """One normalised point and the Black case made from it."""
    key = (q, x, s)
    if key in collector.seen or not (s > 0) or math.isinf(s):
        return
    collector.seen.add(key)
    y = x if q > 0 else -x
    values = call_values(lambda: mpf(y), lambda: mpf(s))
    region = region_of(y, s, values)
    b = values["b"]
    f = mpf(s) * values["vega"] / b
    if region == "underflow":
        collector.normalised.append([region, q, x, s, to_double(b), 0.0, to_double(f),
                                     "L", 0.0, 0.0, 0.0, 0.0, 0.0])
        return
    kind, bound, d, f_d = distance(values, s)
    bound_hi = to_double(bound)
    bound_lo = to_double(bound - mpf(bound_hi))
    b_hi = to_double(b)
    d_hi = to_double(d)
    worst, valid = linearisation_check(lambda: mpf(y), lambda: mpf(s), values, f, kind, d, f_d,
                                       (4 + 2 * abs(f)) * EPS)
    if valid:
        collector.note_linearisation(worst, ("tav_rix", q, x, s))
    row = [region, q, x, s, b_hi, relative_correction(b, b_hi), to_double(f),
           kind if valid else "-", bound_hi, bound_lo, d_hi, relative_correction(d, d_hi),
           to_double(f_d)]
    collector.normalised.append(row)
    add_black_case(collector, q, x, s, index)


def layouts(x, index):
    """(F, K) pairs with ln(F/K) near x, the preferred one first."""
    forward_one = (1.0, float(mp.exp(-mpf(x))))
    symmetric = (float(mp.exp(mpf(x) / 2)), float(mp.exp(-mpf(x) / 2)))
    strike_one = (float(mp.exp(mpf(x))), 1.0)
    choices = [forward_one, symmetric, strike_one]
    first = choices[index % 3]
    return [first] + [c for c in choices if c != first]


EXPIRIES = (1.0, 4.0, 0.25, 0.5)


def add_black_case(collector, q, x, s, index):
    T = EXPIRIES[index % len(EXPIRIES)]
    sigma = float(mpf(s) / mp.sqrt(mpf(T)))
    for F, K in layouts(x, index):
        if not (0 < F < math.inf and 0 < K < math.inf):
            continue
        if add_black_case_at(collector, q, F, K, sigma, T):
            return


def add_black_case_at(collector, q, F, K, sigma, T, scaled=False):
    """The Black case (F, K, sigma, T, q) if its price is a normal double (True then).
    scaled: b lies below 2^-1021 (the case is inverted like any other)."""
    y_of = lambda: q * mp.log(mpf(F) / mpf(K))
    s_of = lambda: mpf(sigma) * mp.sqrt(mpf(T))
    values = call_values(y_of, s_of)
    with mp.workdps(values["dps"]):
        root = mp.sqrt(mpf(F) * mpf(K))
        price = root * values["b"]
    if not (BETA_MIN <= price < 2.0 ** 1023):
        return False
    with mp.workdps(values["dps"]):
        y = y_of()
        s_exact = s_of()
        region = region_of(y, s_exact, values)
        if region == "underflow":  # only where scaled
            region = "money" if abs(y) <= s_exact and s_exact <= 1e-2 else "deep_tail"
        f = s_exact * values["vega"] / values["b"]
        g = q * values["db_dy"] / values["b"]
        kind, bound, d, f_d = distance(values, s_exact)
        distance_price = root * d
    p_hi = to_double(price)
    d_hi = to_double(distance_price)
    if to_double(f) == 0:  # f underflows: no usable inversion tolerance
        worst, valid = None, False
    else:
        price_tolerance, inversion_tolerance = black_tolerances(F, K, f, g, y, T)
        worst, valid = linearisation_check(y_of, s_of, values, f, kind, d, f_d, price_tolerance,
                                           inversion_tolerance - 2 * (1 + 1 / abs(float(f))) * EPS)
    if valid:
        collector.note_linearisation(worst, ("Black", q, F, K, sigma, T))
    collector.black.append([region, q, F, K, sigma, T, p_hi, relative_correction(price, p_hi),
                            to_double(f), to_double(g), kind if valid else "-", d_hi,
                            relative_correction(distance_price, d_hi), to_double(f_d)])
    return True


# ---------------------------------------------------------------------------
# The point set.

X_MAGNITUDES = [0.0, 1e-300, 1e-100, 1e-14, 1e-8, 1e-4, 0.01, 0.1, 0.5, 1.0, 2.5, 4.0,
                8.0, 16.0, 32.0, 64.0, 128.0, 256.0, 512.0, 700.0]
LOG_BETA_MIN = math.log(BETA_MIN)
LOG_1E250 = math.log(1e-250)


def points_for(collector, rng, q, x):
    y = x if q > 0 else -x
    index = collector.first_index
    targets = []  # (objective, target)
    if y <= 0:
        # Deep tail: b from just above 2^-1021 to 1e-250.
        targets.append((_log_price(y), LOG_BETA_MIN + 1e-6))
        targets.append((_log_price(y), LOG_BETA_MIN + 0.5))
        for _ in range(3):
            targets.append((_log_price(y), rng.uniform(LOG_BETA_MIN + 1, LOG_1E250)))
        # Middle: b from 1e-250 to 90% of the maximum, spread in ln b.
        top = math.log(0.9) + y / 2
        for lo, hi in ((LOG_1E250, -300.0), (-300.0, -50.0), (-50.0, -5.0), (-5.0, top)):
            if hi > lo and lo < top:
                targets.append((_log_price(y), rng.uniform(lo, min(hi, top))))
        targets.append((_log_price(y), top))
    else:
        # In the money: the time value tau = b - intrinsic, from the tails of the
        # put-equivalent (b equals its intrinsic value to the last bit) up to
        # most of its range, and tau a small multiple of an ulp of the intrinsic value.
        intrinsic = 2 * math.sinh(y / 2)
        tau_max = math.exp(-y / 2)
        for log_tau in (LOG_BETA_MIN + 1e-6, math.log(1e-300)):
            targets.append((_log_time_value(y), log_tau))
        for ratio in (1e-12, 1e-6, 1e-2, 0.3, 0.9):
            targets.append((_log_time_value(y), math.log(ratio * tau_max)))
        for ulps in (40.0, 1e3, 1e6):
            tau = ulps * EPS * intrinsic
            if tau < 0.5 * tau_max and tau > BETA_MIN:
                targets.append((_log_time_value(y), math.log(tau)))
    # Near the maximum: c = e^(y/2) - b down to a few ulp of the maximum.
    for k in (2.0, 3.0, 5.0, 17.0, 1e3, 1e-12 / EPS, 1e-8 / EPS, 1e-4 / EPS):
        targets.append((_log_complement(y), math.log(k * EPS) + y / 2))
    for objective, target in targets:
        s = s_for(objective, target, y)
        if s is None:
            continue
        add_point(collector, q, x, s, index)
        index += 1


def money_points(collector, q):
    """x = 0 or |x| tiny, s down to 1e-300 (and at x = 0 down to where b is 2^-1021)."""
    index = collector.first_index
    for x in (0.0,):
        for s in (1.2e-307, 1e-306, 1e-300, 1e-250, 1e-200, 1e-150, 1e-100, 1e-50, 1e-20,
                  1e-14, 1e-8, 1e-4, 1e-2):
            add_point(collector, q, x, s, index)
            index += 1
    for magnitude in (1e-300, 1e-200, 1e-100, 1e-30, 1e-14, 1e-8, 1e-4):
        for sign in (1.0, -1.0):
            for factor in (1.0, 2.0, 10.0, 1e3, 1e6):
                s = magnitude * factor
                if 1e-300 <= s <= 1e-2:
                    add_point(collector, q, sign * magnitude, s, index)
                    index += 1


def underflow_points(collector, q):
    """b below 2^-1021: only the accuracy factor is checked there."""
    index = collector.first_index
    for y, s in ((-700.0, 1.0), (-700.0, 10.0), (-100.0, 1.0), (-10.0, 0.1), (-1.0, 0.02),
                 (-1e-8, 1e-10), (-1e-300, 1e-303), (-2.0, 0.05),
                 # above s_c where e^(y/2) itself is subnormal or underflows with the vega
                 (-1420.0, 60.0), (-1500.0, 60.0), (-1893.0, 72.0)):
        add_point(collector, q, y if q > 0 else -y, s, index)
        index += 1


def inflection_points(collector, q):
    """Where the vega lies below the normal range above the inflection point (t > z) while
    f is a normal double (f = s phi(w) e^(-c)/(...), w = t - z), and below it where z is
    large and z - t or z + t lose digits to their rounding. Given as (y, s), y the call's
    log-moneyness."""
    index = collector.first_index
    for y, s in (
            # out of the money, t < 40, b normal: f from 1e-294 to 0.4
            (-434.45060129890805, 84.108670971736032), (-299.43667335273807, 77.231343737832972),
            (-387.78655270289215, 76.487159147197318), (-443.58868640912408, 80.02601427375923),
            (-1380.0, 62.3), (-1.0, 75.3), (-1e-3, 75.35),
            # out of the money, t >= 40 or e^(y/2) below the normal range (b underflows)
            (-5000.0, 101.0), (-19818.84146054232, 219.43038417708632),
            (-267749.0297449852, 743.3048269856719), (-1.0299789278896649e+35, 4.5386758595204064e+17),
            (-7.393652552339635e+35, 1.216030637141979e+18),
            # in the money: the vega subnormal, f = s vega/b a normal double
            (0.042698507689164375, 75.44970574196142), (0.17677075846592544, 75.35992386508508),
            (1.1083537658991442, 75.37543250228308), (1.0, 75.3),
            # in the money below the inflection point: s vega below the normal range, f normal
            (3.559466989464144e-11, 9.597568997794059e-13),
            # out of the money below the inflection point, large z: t << z, t near z
            (-7.0, 7e-6), (-100.0, 0.01), (-34.54756124937337, 0.0013595204155878561), (-1e20, 1e9),
            (-4.093787294195927e+21, 19665337683.749172), (-9.700745742023747e+26, 1804935284960.8262),
            (-1.1052867124295172e+27, 47016735582727.305)):
        add_point(collector, q, y if q > 0 else -y, s, index)
        index += 1


# Black cases whose normalised price b lies below 2^-1021 (subnormal, or below the
# doubles altogether) while the price sqrt(F K) b is a normal double: sqrt(F K) large.
# (q, F, K, T, targets of log2 b).
SCALED_CASES = [
    (1, 1.0, float(mp.exp(512)), 1.0, (-1030, -1060, -1077, -1200, -1370)),
    (1, 2.0 ** 1000, 2.0 ** 1000 * (1 + 2.0 ** -52), 4.0, (-1100, -1250)),
    (1, 2.0 ** 1000, 2.0 ** 1000 * (1 + 2.0 ** -30), 1.0, (-1030, -1100, -1300)),
    (1, 2.0 ** 700, 2.0 ** 703, 4.0, (-1030, -1100, -1500, -1700)),
    (-1, float(mp.exp(512)), 1.0, 1.0, (-1040, -1080, -1300)),
    (-1, 2.0 ** 1000 * (1 + 2.0 ** -52), 2.0 ** 1000, 1.0, (-1100, -1250)),
    (-1, 2.0 ** 703, 2.0 ** 700, 4.0, (-1060, -1600)),
]


# More such cases, given by sigma: sqrt(F K) from 1e10 to 1e300 deep in the tail, and the
# cases of a report on their inversion. (q, F, K, T, sigmas).
SCALED_VOLATILITY_CASES = [
    (1, 1e100, 1.1e100, 1.0, (0.0024, 0.0025, 0.00235)),
    (-1, 1.1e100, 1e100, 1.0, (0.0024, 0.0026)),
    (1, 1e10, 1e10 * float(mp.exp(30)), 4.0, (0.4, 0.45)),
    (-1, 1e20 * float(mp.exp(60)), 1e20, 0.25, (3.0, 3.3)),
    (1, 1e300, 1e300 * float(mp.exp(1e-3)), 1e-6, (2.5e-2,)),
    (1, 2.0 ** 900, 2.0 ** 910, 1e10, (1.9e-6, 2.1e-6)),
    (-1, 1e-250 * float(mp.exp(40)), 1e-250 * 1e300, 1e20, (1e-10,)),
    # at the money with sigma sqrt(T) below DBL_MIN, both normal: b = s phi(0), subnormal
    (1, 1e300, 1e300, 1e-230, (1e-200, 3e-201)),
    (-1, 1e10, 1e10, 1e-20, (1e-300,)),
    (1, 2.0 ** 1000, 2.0 ** 1000, 2.0 ** -200, (2.0 ** -930,)),
]


def scaled_points(collector, q):
    """Black cases where b is below 2^-1021 but the price is a normal double."""
    for case_q, F, K, T, sigmas in SCALED_VOLATILITY_CASES:
        if case_q != q:
            continue
        for sigma in sigmas:
            add_black_case_at(collector, q, F, K, sigma, T, scaled=True)
    for case_q, F, K, T, targets in SCALED_CASES:
        if case_q != q:
            continue
        with mp.workdps(BASE_DPS):
            y = float(q * mp.log(mpf(F) / mpf(K)))
        for log2_b in targets:
            s = s_for(_log_price(y), log2_b * math.log(2.0), y)
            if s is None:
                continue
            add_black_case_at(collector, q, F, K, float(mpf(s) / mp.sqrt(mpf(T))), T, scaled=True)


def series_points(collector, q):
    """Where the kernel sums its Taylor series in t: near the money up to its edge
    s + |x| = 2 (the most terms), about s + |x| = 3/2 (where the other formulas cancel
    most), for |x| <= 6 where t = s/2 <= 0.3 |x|/s (up to t |x|/s = 3, where rounding
    errors grow most in the recurrence), and just past the edges. Given as (y, s), y the
    call's log-moneyness."""
    index = collector.first_index
    pairs = []
    for y in (-1e-3, -0.05, -0.25, -0.5, -1.0, -1.4):
        for s in (1.5 + y - 1e-9, 0.9 * (1.5 + y), 1.004 * (1.5 + y), 2 + y - 1e-9, 0.999 * (2 + y),
                  0.5 * (2 + y), 1.004 * (2 + y)):
            pairs.append((y, s))
    for y in (-1.5, -2.0, -4.0, -6.0):
        edge = math.sqrt(0.6 * -y)  # t = 0.3 |y|/s
        for s in (0.999999 * edge, 0.9 * edge, 0.5 * edge, 0.1 * edge, 1.001 * edge):
            pairs.append((y, s))
    # the worst points of a dense scan of the region against mpmath (scan_series_region.py)
    pairs += [
        (float.fromhex("-0x1.ce64debdbee5ap-5"), float.fromhex("0x1.55b53438d0ffdp+0")),
        (float.fromhex("-0x1.81e3f9d6754b8p-4"), float.fromhex("0x1.4cdfb54dec912p+0")),
        (float.fromhex("-0x1.302f726eb65d8p-3"), float.fromhex("0x1.f70fbc9004976p-3")),
        (float.fromhex("-0x1.3640f0d671f40p-4"), float.fromhex("0x1.303d36633e82cp-3")),
        (float.fromhex("-0x1.fbfd67e2ba018p-2"), float.fromhex("0x1.02ca2c87c2a16p+0"))]
    for y, s in pairs:
        add_point(collector, q, y if q > 0 else -y, s, index)
        index += 1


def bounds_rows():
    rows = []
    for magnitude in (0.0, 1e-300, 1e-8, 0.5, 1.0, 3.0, 40.0, 700.0):
        for x in ((magnitude, -magnitude) if magnitude else (0.0,)):
            with mp.workdps(BASE_DPS):
                xm = mpf(x)
                rows.append([x, to_double(mp.exp(xm / 2)), to_double(mp.exp(-xm / 2)),
                             to_double(max(2 * mp.sinh(xm / 2), mpf(0))),
                             to_double(max(-2 * mp.sinh(xm / 2), mpf(0)))])
    return rows


# ---------------------------------------------------------------------------
# Output.

def header(name, lines):
    out = ["# %s: generated by %s -- do not edit." % (name, COMMAND)]
    out += ["# " + line for line in lines]
    return out


def write_table(name, comment, columns, rows, formats):
    path = os.path.join(HERE, name)
    lines = header(name, comment + ["columns: " + " ".join(columns)])
    for row in rows:
        lines.append(" ".join(fmt(v) for fmt, v in zip(formats, row)))
    with open(path, "w") as handle:
        handle.write("\n".join(lines) + "\n")
    return path


def run_task(task):
    """One independent share of the point set, with its own random stream (so the
    tables do not depend on how the work is spread over processes)."""
    number, what, q, x = task
    mp.mp.dps = BASE_DPS
    rng = random.Random(20261221 + number)
    collector = Collector()
    collector.first_index = number
    if what == "grid":
        points_for(collector, rng, q, x)
    elif what == "money":
        money_points(collector, q)
    elif what == "inflection":
        inflection_points(collector, q)
    elif what == "scaled":
        scaled_points(collector, q)
    elif what == "series":
        series_points(collector, q)
    else:
        underflow_points(collector, q)
    return collector.normalised, collector.black, collector.worst_linearisation, collector.worst_point


def main():
    mp.mp.dps = BASE_DPS
    signed = []
    for m in X_MAGNITUDES:
        signed += [m, -m] if m else [0.0]
    tasks = []
    for q in (1, -1):
        tasks += [("grid", q, x) for x in signed]
        tasks += [("money", q, 0.0), ("underflow", q, 0.0)]
    tasks += [("inflection", q, 0.0) for q in (1, -1)]
    tasks += [("scaled", q, 0.0) for q in (1, -1)]  # after the others: they keep their random streams
    tasks += [("series", q, 0.0) for q in (1, -1)]
    tasks = [(number,) + task for number, task in enumerate(tasks)]
    collector = Collector()
    with multiprocessing.Pool() as pool:
        for normalised, black, worst, where in pool.imap(run_task, tasks):
            collector.normalised += normalised
            collector.black += black
            collector.note_linearisation(worst, where)
            sys.stderr.write("%d normalised points\n" % len(collector.normalised))
    sys.stderr.write("worst error of the series inverse: %.3g%% of the inversion tolerance at %s\n"
                     % (collector.worst_linearisation, collector.worst_point))
    if collector.worst_linearisation > 1:
        raise SystemExit("the series inverse is not good enough")

    text = lambda v: str(v)
    qf = lambda v: "%+d" % v
    write_table(
        "normalised_black_reference.txt",
        ["Normalised Black reference points, exact to the last bit: b_exact = b (1 + b_rel).",
         "region: deep_tail money middle near_max in_the_money underflow (b < 2^-1021: f only).",
         "kind L: d = b - bound, bound the intrinsic value (0 out of the money); kind U: d = bound - b,",
         "bound = e^(y/2) the maximum; bound_exact = bound + bound_lo; d_exact = d (1 + d_rel);",
         "kind -: the price is within its own tolerance of an end of its range, not inverted.",
         "f = d ln b / d ln s, f_d = d ln d / d ln s. Values in C hex-float notation."],
        ["region", "q", "x", "s", "b", "b_rel", "f", "kind", "bound", "bound_lo", "d", "d_rel", "f_d"],
        collector.normalised,
        [text, qf, hexf, hexf, hexf, decf, hexf, text, hexf, hexf, hexf, decf, hexf])
    write_table(
        "black_reference.txt",
        ["Black reference cases: price P = sqrt(F K) b(ln(F/K), sigma sqrt(T), q) exact for these",
         "double inputs, P_exact = P (1 + P_rel); f = d ln P / d ln sigma; g = d ln P / d ln(F/K) at",
         "fixed sqrt(F K) and s; kind L: D = P - intrinsic (max(F-K,0) call, max(K-F,0) put),",
         "kind U: D = maximum - P (F call, K put); D_exact = D (1 + D_rel); f_d = d ln D / d ln sigma;",
         "kind -: not inverted (as in normalised_black_reference.txt)."],
        ["region", "q", "F", "K", "sigma", "T", "P", "P_rel", "f", "g", "kind", "D", "D_rel", "f_d"],
        collector.black,
        [text, qf, hexf, hexf, hexf, hexf, hexf, decf, hexf, hexf, text, hexf, decf, hexf])
    write_table(
        "bounds_reference.txt",
        ["Correctly rounded ends of the normalised price range at log-moneyness x."],
        ["x", "exp_half_x", "exp_minus_half_x", "call_intrinsic", "put_intrinsic"],
        bounds_rows(),
        [hexf] * 5)
    sys.stderr.write("%d normalised points, %d Black cases\n"
                     % (len(collector.normalised), len(collector.black)))


if __name__ == "__main__":
    main()
