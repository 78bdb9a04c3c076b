# SPDX-License-Identifier: MIT
"""Coefficients of the Mills ratio kernels of tavrix/mills_ratio.cpp, computed with mpmath, in
tavrix/generated/mills_ratio_coefficients.h.

    R(z) = (1 - Phi(z)) / phi(z) = sqrt(pi/2) * erfcx(z / sqrt(2))
    S(z) = -R'(z) = 1 - z * R(z)

Table region, 0 <= z < 28. The map y = 8/(8+z) takes [0, 28) onto (2/9, 1]; that range
is cut into segments of width 1/128 in y, segment k covering y in [k/128, (k+1)/128]
(k = 28 ... 127, the first one clipped at y = 2/9). Within a segment the variable is

    t = (z - centre) * (y * scale),   scale a power of two,

which is y minus the centre's y, scaled to |t| <= ~1, written so that the double
evaluation needs no exact y: z - centre is exact (Sterbenz; in the last segment, near
z = 0, within half an ulp of t), y * scale is exact, and the rounding of y only perturbs t
relatively. The centre is the double nearest the segment's
middle in y. For both functions

    f(z) = value_hi + (value_lo + t * q(t)),   q of degree 6,

where value_hi + value_lo is f(centre) to 106 bits and q interpolates (f - f(centre))/t at
the Chebyshev points of the segment's t-range (widened by 2^-30 to cover the
misclassification of a z near a segment edge).

Tail, z >= 28, u = 1/z^2 in [0, 1/784]:
    R(z) = (1/z) * (1 + u * A(u)),   S(z) = u * (1 + u * B(u)),
A and B of degree 6 interpolating at the Chebyshev points of [0, 1/784]
(A(0) = -1, B(0) = -3: the asymptotic series 1 - u + 3u^2 - ... and 1 - 3u + 15u^2 - ...).

Usage (tavrix/generators/generate.py writes and checks the file):
    python3 tavrix/generators/generate.py --write mills_ratio_coefficients
    python3 tavrix/generators/generate.py --check mills_ratio_coefficients
The approximation error of every segment and of the tails (with the coefficients as
rounded to double, evaluated exactly) is measured on 65 (129) points each; the file states
the worst of each table in units of 2^-53 relative.
"""

import mpmath as mp

mp.mp.dps = 60

MAP = 8                     # y = MAP / (MAP + z)
SEGMENTS_PER_UNIT = 128     # segments per unit of y
TABLE_END = 28              # z where the tail takes over
FIRST_SEGMENT = int(mp.floor(mp.mpf(MAP) / (MAP + TABLE_END) * SEGMENTS_PER_UNIT))
LAST_SEGMENT = SEGMENTS_PER_UNIT - 1
DEGREE = 6                  # degree of q, A and B
MARGIN = mp.mpf(2) ** -30   # widening of each segment's t-range
ULP = mp.mpf(2) ** -53

OUTPUT = "tavrix/generated/mills_ratio_coefficients.h"


def mills_ratio(z):
    z = mp.mpf(z)
    return mp.sqrt(mp.pi / 2) * mp.erfc(z / mp.sqrt(2)) * mp.exp(z * z / 2)


def mills_ratio_slope(z):
    return 1 - mp.mpf(z) * mills_ratio(z)


def to_double(x):
    return float(mp.mpf(x))


def split(x):
    """x as hi + lo, two doubles (106 bits)."""
    hi = to_double(x)
    lo = to_double(x - hi)
    return hi, lo


def hexf(x):
    return float(x).hex()


def chebyshev_points(a, b, n):
    return [(a + b) / 2 + (b - a) / 2 * mp.cos(mp.pi * (j + mp.mpf(1) / 2) / n) for j in range(n)]


def interpolate(g, a, b, n):
    """Monomial coefficients of the degree n-1 interpolant of g at n Chebyshev points of [a, b]."""
    xs = chebyshev_points(a, b, n)
    matrix = mp.matrix([[x ** i for i in range(n)] for x in xs])
    values = mp.matrix([g(x) for x in xs])
    c = mp.lu_solve(matrix, values)
    return [c[i] for i in range(n)]


def horner(coefficients, x):
    acc = mp.mpf(0)
    for c in reversed(coefficients):
        acc = acc * x + c
    return acc


def segment_geometry(k):
    """Centre (a double), scale (a double) and t-range of segment k."""
    y_lo = max(mp.mpf(k) / SEGMENTS_PER_UNIT, mp.mpf(MAP) / (MAP + TABLE_END))
    y_hi = mp.mpf(k + 1) / SEGMENTS_PER_UNIT
    z_lo, z_hi = MAP / y_hi - MAP, MAP / y_lo - MAP     # z falls as y rises
    centre = to_double(MAP / ((y_lo + y_hi) / 2) - MAP)
    c = mp.mpf(centre)

    def t_unscaled(z):
        return (z - c) * MAP / (MAP + z)

    reach = max(abs(t_unscaled(z_lo)), abs(t_unscaled(z_hi)))
    # A power of two, so that y * scale is exact; t rises as z falls, like y.
    scale = -float(mp.mpf(2) ** mp.nint(mp.log(1 / reach, 2)))
    s = mp.mpf(scale)
    t_a = s * t_unscaled(z_hi)
    t_b = s * t_unscaled(z_lo)
    return centre, scale, t_a - MARGIN, t_b + MARGIN


def z_of_t(t, centre, scale):
    # t = scale * (z - centre) * MAP / (MAP + z), solved for z
    c, s = mp.mpf(centre), mp.mpf(scale)
    return MAP * (t + s * c) / (MAP * s - t)


def fit_segment(f, k):
    centre, scale, t_a, t_b = segment_geometry(k)
    f0 = f(centre)
    hi, lo = split(f0)

    def g(t):
        if abs(t) < mp.mpf(10) ** -20:     # removable point: the derivative in t
            return mp.diff(lambda s: f(z_of_t(s, centre, scale)), 0)
        return (f(z_of_t(t, centre, scale)) - f0) / t

    q = [to_double(c) for c in interpolate(g, t_a, t_b, DEGREE + 1)]
    worst = mp.mpf(0)
    for j in range(65):
        t = t_a + (t_b - t_a) * j / 64
        exact = f(z_of_t(t, centre, scale))
        approx = mp.mpf(hi) + (mp.mpf(lo) + t * horner([mp.mpf(c) for c in q], t))
        worst = max(worst, abs(approx - exact) / exact)
    return (hi, lo, q), worst / ULP


def fit_tail(f_reduced):
    """Degree DEGREE interpolant of f_reduced on u in [0, 1/TABLE_END^2]."""
    u_max = mp.mpf(1) / TABLE_END ** 2 * (1 + MARGIN)
    c = [to_double(x) for x in interpolate(f_reduced, mp.mpf(0), u_max, DEGREE + 1)]
    worst = mp.mpf(0)
    for j in range(1, 129):
        u = u_max * j / 128
        worst = max(worst, u * abs(horner([mp.mpf(x) for x in c], u) - f_reduced(u)) / (1 + u * f_reduced(u)))
    return c, worst / ULP


def tail_a(u):
    z = 1 / mp.sqrt(u)
    return (z * mills_ratio(z) - 1) / u


def tail_b(u):
    z = 1 / mp.sqrt(u)
    return (z * z * mills_ratio_slope(z) - 1) / u


def make():
    from generated_file import include_guard, opening
    lines = ["constexpr double kMap = %d;" % MAP,
             "constexpr int kSegmentsPerUnit = %d;" % SEGMENTS_PER_UNIT,
             "constexpr int kFirstSegment = %d;" % FIRST_SEGMENT,
             "constexpr double kTableEnd = %d;" % TABLE_END, ""]
    segments = []
    tables = {"kMillsRatioTable": [], "kMillsRatioSlopeTable": []}
    worst = {"kMillsRatioTable": 0, "kMillsRatioSlopeTable": 0}
    for k in range(FIRST_SEGMENT, SEGMENTS_PER_UNIT):
        centre, scale, _, _ = segment_geometry(k)
        segments.append("    {%s, %s},  // %d" % (hexf(centre), hexf(scale), k))
        for name, f in (("kMillsRatioTable", mills_ratio), ("kMillsRatioSlopeTable", mills_ratio_slope)):
            (hi, lo, q), err = fit_segment(f, k)
            worst[name] = max(worst[name], err)
            tables[name].append("    {%s, %s, {%s}},  // %d" % (hexf(hi), hexf(lo), ", ".join(hexf(c) for c in q), k))
    count = SEGMENTS_PER_UNIT - FIRST_SEGMENT
    lines.append("constexpr MillsRatioSegment kSegments[%d] = {" % count)
    lines += segments
    lines.append("};")
    for name in tables:
        lines.append("")
        lines.append("constexpr MillsRatioSegmentPolynomial %s[%d] = {" % (name, count))
        lines += tables[name]
        lines.append("};")
    for name, f in (("kMillsRatioTail", tail_a), ("kMillsRatioSlopeTail", tail_b)):
        c, err = fit_tail(f)
        worst[name] = err
        lines.append("")
        lines.append("constexpr double %s[%d] = {%s};" % (name, len(c), ", ".join(hexf(x) for x in c)))
    guard = include_guard("mills_ratio_coefficients")
    opening_lines = opening("mills_ratio_coefficients", "mills_ratio_coefficients.py", [
        "Coefficients of the Mills ratio R and its slope S in tavrix/mills_ratio.cpp: per segment of",
        "y = 8/(8 + z) the centre, scale and polynomial of 0 <= z < 28, and the tails' polynomials",
        "in u = 1/z^2 (the script says how they are made).",
        "",
        "Measured approximation error, the coefficients as rounded to double evaluated exactly,",
        "worst over each table, in units of 2^-53 relative:",
    ] + ["  %s: %.1e" % (name, float(err)) for name, err in worst.items()])
    return "\n".join(opening_lines + [
        "#ifndef " + guard, "#define " + guard, "", "namespace tavrix {", "",
        "// The map's centre and (power of two) scale of one segment: t = (z - centre) * (y * scale).",
        "struct MillsRatioSegment {", "  double centre;", "  double scale;", "};", "",
        "// f(centre) as value_hi + value_lo, and f = value_hi + (value_lo + t * q(t)) in the segment.",
        "struct MillsRatioSegmentPolynomial {", "  double value_hi;", "  double value_lo;", "  double q[7];", "};", "",
        "// clang-format off"] + lines + ["// clang-format on", "", "}  // namespace tavrix", "", "#endif", ""])
