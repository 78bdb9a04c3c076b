# SPDX-License-Identifier: MIT
"""Initial guess of ImpliedNormalVolatility, tavrix/generated/normal_guess_tables.h.

The inversion solves g(z) = phi(z) S(z)/z = nu for z = |F - K|/s, S(z) = 1 - z R(z)
(nu the time value over |F - K|). The guess is a piecewise polynomial of degree 5:
  nu >= 1: z = u P_k(t) with u = 1/(nu + 1/2) in (0, 2/3], in 8 pieces of equal width;
  nu < 1:  z = P_k(t) with y = sqrt(4 - 2 ln nu) in [2, 56), in pieces of width 1/4;
t in [-1, 1] the position within the piece. Each P_k interpolates the exact z at the
six Chebyshev points of its piece (mpmath, 50 digits); the file states the largest
relative error of the guess, measured at 64 points per piece.
"""
OUTPUT = "tavrix/generated/normal_guess_tables.h"

DEGREE = 5
SMALL_PIECES = 8          # u in (0, 2/3]
SMALL_U_MAX = 2.0 / 3.0
LARGE_Y_MIN, LARGE_Y_MAX = 2, 56
LARGE_PER_UNIT = 4  # pieces per unit of y


def _solve(m, log_nu):
    """z with ln g(z) = log_nu."""
    def log_g(z):
        return m.log(m.npdf(z) / z - m.ncdf(-z))

    nu = m.exp(log_nu)
    if nu > 1:
        z = 1 / (m.sqrt(2 * m.pi) * (nu + m.mpf(1) / 2))
    else:
        c = -log_nu - m.log(m.sqrt(2 * m.pi))
        z = m.sqrt(2 * max(c, m.mpf(1) / 2))
    for _ in range(200):
        slope = -1 / (z * (1 - z * m.ncdf(-z) / m.npdf(z)))  # d ln g/dz = -1/(z S)
        step = (log_g(z) - log_nu) / slope
        following = z - step
        if following <= 0:
            following = z / 2
        if abs(following - z) < z * m.mpf(10) ** -40:
            return following
        z = following
    raise RuntimeError("no root at ln nu = %s" % log_nu)


def _monomials(m, values):
    """Coefficients of the polynomial of degree len(values)-1 in t that takes values at the
    Chebyshev points t_j = cos(pi (j + 1/2)/n), lowest first."""
    n = len(values)
    nodes = [m.cos(m.pi * (j + m.mpf(1) / 2) / n) for j in range(n)]
    # Solve the Vandermonde system exactly enough at this precision.
    matrix = m.matrix([[t ** i for i in range(n)] for t in nodes])
    return list(m.lu_solve(matrix, m.matrix(values)))


def _pieces(m):
    small, large = [], []
    n = DEGREE + 1
    nodes = [m.cos(m.pi * (j + m.mpf(1) / 2) / n) for j in range(n)]
    width = m.mpf(SMALL_U_MAX) / SMALL_PIECES
    for k in range(SMALL_PIECES):
        values = []
        for t in nodes:
            u = width * (k + (t + 1) / 2)
            nu = 1 / u - m.mpf(1) / 2
            values.append(_solve(m, m.log(nu)) / u)
        small.append([float(c) for c in _monomials(m, values)])
    for k in range((LARGE_Y_MAX - LARGE_Y_MIN) * LARGE_PER_UNIT):
        values = []
        for t in nodes:
            y = LARGE_Y_MIN + (k + (t + 1) / 2) / LARGE_PER_UNIT
            values.append(_solve(m, (4 - y * y) / 2))
        large.append([float(c) for c in _monomials(m, values)])
    return small, large


def _horner(coefficients, t):
    value = 0.0
    for c in reversed(coefficients):
        value = value * t + c
    return value


def _measured_error(m, small, large):
    worst_small = worst_large = 0
    width = SMALL_U_MAX / SMALL_PIECES
    for k, coefficients in enumerate(small):
        for i in range(64):
            t = -1 + 2 * (i + 0.5) / 64
            u = width * (k + (t + 1) / 2)
            exact = _solve(m, m.log(1 / m.mpf(u) - m.mpf(1) / 2))
            worst_small = max(worst_small, abs(u * _horner(coefficients, t) / exact - 1))
    for k, coefficients in enumerate(large):
        for i in range(64):
            t = -1 + 2 * (i + 0.5) / 64
            y = LARGE_Y_MIN + (k + (t + 1) / 2) / LARGE_PER_UNIT
            exact = _solve(m, (4 - m.mpf(y) ** 2) / 2)
            worst_large = max(worst_large, abs(_horner(coefficients, t) / exact - 1))
    return worst_small, worst_large


def make():
    import mpmath
    from generated_file import include_guard, opening
    mpmath.mp.dps = 50
    small, large = _pieces(mpmath)
    worst_small, worst_large = _measured_error(mpmath, small, large)
    guard = include_guard("normal_guess_tables")
    lines = opening("normal_guess_tables", "normal_guess_tables.py", [
        "Initial guess of ImpliedNormalVolatility: z with phi(z) S(z)/z = nu, piecewise polynomials",
        f"of degree {DEGREE} in t in [-1, 1] (lowest coefficient first), interpolating the exact z",
        "at the Chebyshev points of each piece:",
        f"  nu >= 1: z = u P(t), u = 1/(nu + 1/2) in (0, 2/3], {SMALL_PIECES} pieces of width 1/12;",
        f"  nu < 1:  z = P(t), y = sqrt(4 - 2 ln nu) in [{LARGE_Y_MIN}, {LARGE_Y_MAX}), pieces of width 1/{LARGE_PER_UNIT}.",
        "Largest relative error of z, measured at 64 points per piece: "
        f"{mpmath.nstr(worst_small, 2)} (nu >= 1), {mpmath.nstr(worst_large, 2)} (nu < 1).",
    ])
    lines += [f"#ifndef {guard}", f"#define {guard}", "", "namespace tavrix {", "namespace normal_guess {", ""]
    lines.append(f"constexpr int degree = {DEGREE};")
    lines.append(f"constexpr int small_pieces = {SMALL_PIECES};")
    lines.append(f"constexpr double small_piece_scale = {float(SMALL_PIECES / SMALL_U_MAX).hex()};  // pieces per unit of u")
    lines.append(f"constexpr int large_y_min = {LARGE_Y_MIN};")
    lines.append(f"constexpr int large_pieces_per_unit = {LARGE_PER_UNIT};")
    lines.append(f"constexpr int large_pieces = {(LARGE_Y_MAX - LARGE_Y_MIN) * LARGE_PER_UNIT};")
    for name, table in (("small", small), ("large", large)):
        lines.append(f"constexpr double {name}_coefficients[{len(table)}][{DEGREE + 1}] = {{")
        for row in table:
            lines.append("    {" + ", ".join(c.hex() for c in row) + "},")
        lines.append("};")
    lines += ["", "}  // namespace normal_guess", "}  // namespace tavrix", "", "#endif", ""]
    return "\n".join(lines)
