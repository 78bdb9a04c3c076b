#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Tables of the implied volatility's initial guess, tavrix/generated/guess_tables.h, with mpmath.

For the out-of-the-money call at x <= 0 with s_c = sqrt(2|x|), t = s/2, z = |x|/s,
w = t - z and p = t + z = sqrt(w^2 + s_c^2), the normalised price b and its
distance below the maximum e^(x/2) are

    (e^(x/2) - b) e^(-x/2) = Phibar(w) + e^(s_c^2/2) Phibar(p),
    b e^(-x/2)             = Phibar(-w) - e^(s_c^2/2) Phibar(p),

functions of w and s_c alone, and s = w + sqrt(w^2 + s_c^2) (= s_c^2/(p - w) for
w < 0). Each table holds the root of one of these equations on an even grid of
a row coordinate, a function of the price, and a column coordinate, a function
of s_c. Each name says the side of half the maximum (upper, lower), the part of that
side (near half the maximum, deep in the tail) and the range of s_c it serves:

    table                          rows                                  columns                  value
    upper                          v = sqrt(-ln((e^(x/2) - b) e^(-x/2))),  A = s_c/(s_c + 2),     s (1 - A)
                                   0.8 ... 6.2                           0 ... 1 (s_c -> inf)
    lower_near_s_c_from_half       v = sqrt(mu), mu = -ln(2 b e^(-x/2)),   A, 0.2 ... 1           A s_c/s
                                   0 ... 4                               (s_c >= 1/2)
    lower_deep_s_c_from_half       v = sqrt(mu), 4 ... 27.4              A, 0.2 ... 1            A s_c/s
    lower_near_s_c_milli_to_half   r = sqrt(mu + 1), 1 ... sqrt(37)      ln s_c, ln 1e-3 ...      ln s
                                                                         ln 1/2
    lower_deep_s_c_milli_to_half   n = sqrt(mu + 2 ln s_c + 30),         ln s_c, as above         s_c^2/s
                                   7.2 ... 27.9

Above half the maximum v = sqrt(ln 2) = 0.83 is half the maximum, and 6.2 is 2e-17
below it, closer than a double price can be. Below half the maximum mu = 0 is half
the maximum and v = 27.4 a price of 1e-326 e^(x/2). For s_c below 1/2 the
price's shape changes over a scale of s_c near the money (b ~ s/sqrt(2 pi) there,
the tail's law below s ~ s_c^2, where s/s_c^2 is nearly a function of
mu + 2 ln s_c alone): those tables work in ln s_c and hold ln s or s_c^2/s (which,
like A s_c/s, grows smoothly in the tail and gives s by one division).
The root itself is a smooth function of w and s_c, but the library would need a square
root and, for w < 0, a division to form s from w. The tables over A hold instead what
gives s at once and still interpolates about as well: above half the maximum
s (1 - A) = 2s/(s_c + 2), which tends to 2 as s_c -> inf and to s as s_c -> 0 (s = that
times 1 + s_c/2: a product); below it A s_c/s = s_c^2/((s_c + 2) s), which tends to 1 as
s_c -> inf and grows like -w in the tail, where s shrinks like 1/v (s = A s_c over it:
one division).

Below s_c = 1e-3 two limits of the price serve instead, one-dimensional (s_c^2 = 2|x|):

  - b(x, s) = s psi(z) (1 + O(s^2)), z = |x|/s, psi(z) = phi(z) - z Phibar(z), the price at
    the smallest scales (t -> 0 at fixed h = x/s). With u = s/s_c^2 the root solves
    u psi(1/(2u)) = beta/s_c^2 = e^rho, a function of rho = ln(beta/(2|x|)) alone, held as
    s/beta over rho (table lower_near_s_c_below_milli, rho from -4 to 20; beyond 20
    s = sqrt(2 pi) (beta + |x|/2) to 1e-17) and as u q over q = sqrt(-rho) (lower_deep_s_c_below_milli,
    q from 2 to 27.1, rho down to -734, a price of 2^-1074 at |x| = 5e-7). The price is
    used there below beta = 2^-9 (s < 0.005, where the O(s^2) is below 1e-6).
  - b(x, s) = b(0, s) - |x|/2 + O(x^2/s), b(0, s) = 2 Phi(s/2) - 1, where s >> s_c: the root
    is S0(beta + |x|/2), S0 the inverse of b(0, .), held as S0(y)/y over y (lower_body_s_c_below_milli,
    0 ... 0.5078), for beta >= 2^-9.

The library interpolates cubically in both directions, on the 4 x 4 nodes
around a point (shifted inwards at the edges). The header states how close that comes
to the root: the relative error of s at random points of each table (seeded, so the
same on every run), and of the limits the one-dimensional tables stand for.

Every entry is the double nearest the root, solved at 40 digits (80 for the
small tables, whose price cancels to a few parts in 1e20 far below s_c).

Usage (tavrix/generators/generate.py writes and checks the header):
    python3 tavrix/generators/generate.py --write guess_tables   # a minute or two on 15 cores
    python3 tavrix/generators/generate.py --check guess_tables   # the text, every measured error
                                                                 # and a sample of 1 in 16 entries
    python3 tavrix/generators/guess_tables.py --measure          # the measured errors of the
                                                                 # header's tables, printed
"""
import math
import re
import sys

SCALE = 2.0                      # A = s_c/(s_c + SCALE)
S_C_HALF = 0.5                   # the lower tables over A from here on, over ln s_c below
S_C_MILLI = 1e-3                 # below, the one-dimensional tables
MILLI_TO_HALF_NEAR_MU_MAX = 36.0
DEEP_V_MAX = 27.4
MILLI_TO_HALF_DEEP_SHIFT = 30.0  # lower_deep_s_c_milli_to_half rows: sqrt(mu + 2 ln s_c + this)

# name, equation, value, rows, row coordinate (first, last), columns, column coordinate (first, last)
TABLES = [
    ("upper", "upper", "s (1 - A)", 64, (0.8, 6.2), 64, ("A", 0.0, 1.0)),
    ("lower_near_s_c_from_half", "lower", "A s_c/s", 64, (0.0, 4.0), 64, ("A", S_C_HALF / (S_C_HALF + SCALE), 1.0)),
    ("lower_deep_s_c_from_half", "lower", "A s_c/s", 64, (4.0, DEEP_V_MAX), 64, ("A", S_C_HALF / (S_C_HALF + SCALE), 1.0)),
    ("lower_near_s_c_milli_to_half", "lower_r", "ln_s", 128, (1.0, math.sqrt(MILLI_TO_HALF_NEAR_MU_MAX + 1)), 72,
     ("ln", math.log(S_C_MILLI), math.log(S_C_HALF))),
    ("lower_deep_s_c_milli_to_half", "lower_shifted", "s_c^2/s", 64,
     (math.sqrt(MILLI_TO_HALF_NEAR_MU_MAX + 2 * math.log(S_C_MILLI) + MILLI_TO_HALF_DEEP_SHIFT),
      math.sqrt(DEEP_V_MAX ** 2 + 2 * math.log(S_C_HALF) + MILLI_TO_HALF_DEEP_SHIFT)), 72,
     ("ln", math.log(S_C_MILLI), math.log(S_C_HALF))),
]

# The one-dimensional tables for s_c < S_C_MILLI: name, kind, nodes, coordinate (first, last).
BELOW_MILLI_BODY_MIN = 2.0 ** -9     # below this price the scale-free limit, above it the x = 0 limit
BELOW_MILLI_RHO_MAX = 20.0
TABLES_1D = [
    ("lower_body_s_c_below_milli", "body", 131, (0.0, 130 / 256)),
    ("lower_near_s_c_below_milli", "scale_free", 385, (-4.0, BELOW_MILLI_RHO_MAX)),
    ("lower_deep_s_c_below_milli", "scale_free_deep", 801, (2.0, 27.1)),
]


def entry_1d(table, i):
    """The value of a one-dimensional table at node i."""
    name, kind, nodes, (first, last) = table
    m = mp(False)
    coordinate = m.mpf(first) + (m.mpf(last) - m.mpf(first)) * i / (nodes - 1)
    return float(value_1d(m, kind, coordinate))


def value_1d(m, kind, coordinate):
    if kind == "body":
        y = coordinate
        if y == 0:
            return m.sqrt(2 * m.pi)
        return 2 * m.sqrt(2) * m.erfinv(y) / y  # 2 Phi(s/2) - 1 = erf(s/(2 sqrt 2)) = y
    rho = coordinate if kind == "scale_free" else -coordinate * coordinate

    def g(log_u):  # ln(u psi(1/(2u))) - rho, increasing in ln u
        u = m.exp(log_u)
        z = 1 / (2 * u)
        psi = m.npdf(z) - z * m.ncdf(-z)
        return m.log(u * psi) - rho
    lo, hi = m.mpf(-1), m.mpf(1)
    while g(lo) > 0:
        lo -= 1
    while g(hi) < 0:
        hi += 5
    u = m.exp(m.findroot(g, (lo, hi), solver="illinois", tol=m.mpf(10) ** -36, maxsteps=400, verify=False))
    return u * m.exp(-rho) if kind == "scale_free" else u * coordinate


def values_1d(table):
    import generated_file
    with generated_file.pool() as pool:
        return pool.starmap(entry_1d, [(table, i) for i in range(table[2])])


def mp(small):
    import mpmath
    mpmath.mp.dps = 80 if small else 40
    return mpmath


def target(m, equation, coordinate, s_c):
    """The right-hand side of the table's equation at a row coordinate and s_c."""
    if equation == "lower_r":
        return coordinate * coordinate - 1
    if equation == "lower_shifted":
        return coordinate * coordinate - MILLI_TO_HALF_DEEP_SHIFT - 2 * m.log(s_c)
    return coordinate * coordinate


def price_coordinate(m, equation, w, s_c):
    """-ln of the distance below the maximum (upper) or mu (lower) at w and s_c (None: s_c -> inf)."""
    sqrt2 = m.sqrt(2)

    def phibar(y):
        return m.erfc(y / sqrt2) / 2

    far = 0 if s_c is None else phibar(m.sqrt(w * w + s_c * s_c)) * m.exp(s_c * s_c / 2)
    if equation == "upper":
        return -m.log(phibar(w) + far)
    return -m.log(2 * (phibar(-w) - far))


def node_s_c(m, column, j, columns):
    kind, first, last = column
    c = m.mpf(first) + (m.mpf(last) - m.mpf(first)) * j / (columns - 1)
    if kind == "ln":
        return m.exp(c)
    return None if j == columns - 1 else SCALE * c / (1 - c)


def entry(table, i, j):
    name, equation, value, rows, (row_first, row_last), columns, column = table
    m = mp(value == "ln_s")
    coordinate = m.mpf(row_first) + (m.mpf(row_last) - m.mpf(row_first)) * i / (rows - 1)
    s_c = node_s_c(m, column, j, columns)
    goal = target(m, equation, coordinate, s_c)
    if value in ("w", "s (1 - A)", "A s_c/s"):
        def f(w):  # increasing in w
            difference = price_coordinate(m, equation, w, s_c) - goal
            return difference if equation == "upper" else -difference
        lo, hi = m.mpf(-1), m.mpf(1)
        while f(lo) > 0:
            lo *= 2
        while f(hi) < 0:
            hi *= 2
        w = m.findroot(f, (lo, hi), solver="illinois", tol=m.mpf(10) ** -36, maxsteps=400, verify=False)
        return float(value_of_w(m, value, w, s_c))

    def g(log_s):  # decreasing in ln s
        s = m.exp(log_s)
        return price_coordinate(m, equation, s / 2 - s_c * s_c / (2 * s), s_c) - goal
    lo, hi = m.mpf(-5), m.mpf(1)
    while g(lo) < 0:
        lo -= 5
    while g(hi) > 0:
        hi += 1
    log_s = m.findroot(g, (lo, hi), solver="illinois", tol=m.mpf(10) ** -36, maxsteps=400, verify=False)
    return float(m.exp(2 * m.log(s_c) - log_s) if value == "s_c^2/s" else log_s)


def value_of_w(m, value, w, s_c):
    """A table's value at the root w (s_c None: the limit s_c -> inf)."""
    if value == "w":
        return w
    if s_c is None:
        return m.mpf(2) if value == "s (1 - A)" else m.mpf(1)
    p = m.sqrt(w * w + s_c * s_c)
    s = w + p if w >= 0 else s_c * s_c / (p - w)
    return 2 * s / (s_c + SCALE) if value == "s (1 - A)" else s_c * s_c / ((s_c + SCALE) * s)


def row_values(table_and_row):
    table, i = table_and_row
    return [entry(table, i, j) for j in range(table[5])]


def values(table):
    """Every entry, the rows computed in parallel."""
    import generated_file
    with generated_file.pool() as pool:
        return pool.map(row_values, [(table, i) for i in range(table[3])])


def hex_literal(value):
    return float(value).hex()


ONE_D_NAMES = {"body": "S0(y)/y over y = beta + |x|/2",
               "scale_free": "s/beta over rho = ln(beta/(2|x|))",
               "scale_free_deep": "s q/(2|x|) over q = sqrt(-ln(beta/(2|x|)))"}
ROW_NAMES = {"upper": "v", "lower": "v", "lower_r": "sqrt(mu + 1)", "lower_shifted": "sqrt(mu + 2 ln s_c + shift)"}


def header(tables, tables_1d, measured):
    """The text of tavrix/generated/guess_tables.h: the tables, their values and the
    lines of their measured errors."""
    from generated_file import include_guard, opening
    guard = include_guard("guess_tables")
    lines = opening("guess_tables", "guess_tables.py", [
        "Tables of the implied volatility's initial guess: at row i and column j of table",
        "<name>, the root of the price's equation at row coordinate <name>_row_first +",
        "i/<name>_rows_per_unit and column coordinate <name>_column_first + j/<name>_columns_per_unit",
        "(see the script for the coordinates and the value held).",
    ])
    lines += ["//", "// Measured error of the initial guess interpolated in these tables as the library does:"]
    lines += ["//   " + line for line in measured]
    lines += [
        f"#ifndef {guard}",
        f"#define {guard}",
        "",
        "namespace tavrix {",
        "",
        f"constexpr double guess_table_scale = {hex_literal(SCALE)};  // A = s_c/(s_c + {SCALE:g})",
        f"constexpr double guess_s_c_half = {hex_literal(S_C_HALF)};  // {S_C_HALF:g}",
        f"constexpr double guess_s_c_milli = {hex_literal(S_C_MILLI)};  // {S_C_MILLI:g}",
        f"constexpr double guess_milli_to_half_near_mu_max = {hex_literal(MILLI_TO_HALF_NEAR_MU_MAX)};  // {MILLI_TO_HALF_NEAR_MU_MAX:g}",
        f"constexpr double guess_milli_to_half_deep_shift = {hex_literal(MILLI_TO_HALF_DEEP_SHIFT)};  // {MILLI_TO_HALF_DEEP_SHIFT:g}",
        f"constexpr double guess_below_milli_body_min = {hex_literal(BELOW_MILLI_BODY_MIN)};  // {BELOW_MILLI_BODY_MIN:g}",
        f"constexpr double guess_below_milli_ratio_max = {hex_literal(math.exp(BELOW_MILLI_RHO_MAX))};"
        f"  // e^{BELOW_MILLI_RHO_MAX:g}: beta/(2|x|) beyond it, s = sqrt(2 pi) (beta + |x|/2)",
    ]
    for table, table_values in tables:
        name, equation, value, rows, (row_first, row_last), columns, (kind, column_first, column_last) = table
        lines += [
            "",
            f"// {name}: rows {ROW_NAMES[equation]} from {row_first:.6g} to {row_last:.6g},"
            f" columns {'ln s_c' if kind == 'ln' else 'A'} from {column_first:.6g} to {column_last:.6g}, value {value}",
            f"constexpr int {name}_rows = {rows};",
            f"constexpr int {name}_columns = {columns};",
            f"constexpr double {name}_row_first = {hex_literal(row_first)};",
            f"constexpr double {name}_row_last = {hex_literal(row_last)};",
            f"constexpr double {name}_rows_per_unit = {hex_literal((rows - 1) / (row_last - row_first))};",
            f"constexpr double {name}_column_first = {hex_literal(column_first)};",
            f"constexpr double {name}_columns_per_unit = {hex_literal((columns - 1) / (column_last - column_first))};",
            "// clang-format off",
            f"constexpr double {name}_table[{name}_rows][{name}_columns] = {{",
        ]
        for row in table_values:
            entries = [hex_literal(v) for v in row]
            lines.append("  {")
            for k in range(0, len(entries), 4):
                lines.append("    " + ", ".join(entries[k:k + 4]) + ",")
            lines.append("  },")
        lines += ["};", "// clang-format on"]
    for table, table_values in tables_1d:
        name, kind, nodes, (first, last) = table
        lines += [
            "",
            f"// {name}: {ONE_D_NAMES[kind]} from {first:.6g} to {last:.6g}",
            f"constexpr int {name}_nodes = {nodes};",
            f"constexpr double {name}_first = {hex_literal(first)};",
            f"constexpr double {name}_last = {hex_literal(last)};",
            f"constexpr double {name}_nodes_per_unit = {hex_literal((nodes - 1) / (last - first))};",
            "// clang-format off",
            f"constexpr double {name}_table[{name}_nodes] = {{",
        ]
        entries = [hex_literal(v) for v in table_values]
        for k in range(0, len(entries), 4):
            lines.append("  " + ", ".join(entries[k:k + 4]) + ",")
        lines += ["};", "// clang-format on"]
    lines += ["", "}  // namespace tavrix", "", "#endif", ""]
    return "\n".join(lines)


def read_tables(text):
    """The entries of each table in a header this script wrote, row by row."""
    found = {}
    for table in TABLES:
        name, rows, columns = table[0], table[3], table[5]
        start = text.index(f"constexpr double {name}_table[")
        end = text.index("};", start)
        numbers = [float.fromhex(n) for n in re.findall(r"-?0x[0-9a-f.]+p[-+]\d+", text[start:end])]
        found[name] = [numbers[i * columns:(i + 1) * columns] for i in range(rows)]
    for table in TABLES_1D:
        name = table[0]
        start = text.index(f"constexpr double {name}_table[")
        end = text.index("};", start)
        found[name] = [float.fromhex(n) for n in re.findall(r"-?0x[0-9a-f.]+p[-+]\d+", text[start:end])]
    return found


def weights(f):
    """The weights of the cubic through the nodes 0, 1, 2, 3 at position f."""
    return [-(f - 1) * (f - 2) * (f - 3) / 6, f * (f - 2) * (f - 3) / 2,
            -f * (f - 1) * (f - 3) / 2, f * (f - 1) * (f - 2) / 6]


def interpolate(table, table_values, row_coordinate, column_coordinate):
    """The library's interpolation, in Python: cubic in both directions."""
    _, _, _, rows, (row_first, row_last), columns, (_, column_first, column_last) = table
    row = (row_coordinate - row_first) * ((rows - 1) / (row_last - row_first))
    column = (column_coordinate - column_first) * ((columns - 1) / (column_last - column_first))
    i = min(max(int(row) - 1, 0), rows - 4)
    j = min(max(int(column) - 1, 0), columns - 4)
    wr, wc = weights(row - i), weights(column - j)
    return sum(wr[p] * sum(wc[q] * table_values[i + p][j + q] for q in range(4)) for p in range(4))


def total_volatility(value, v, s_c):
    """s from a table's value, as the library forms it."""
    A = s_c / (s_c + SCALE)
    if value == "s (1 - A)":
        return v * (1 + 0.5 * s_c)
    if value == "A s_c/s":
        return A * s_c / v
    p = math.sqrt(v * v + s_c * s_c)
    return v + p if v >= 0 else s_c * s_c / (p - v)


def exact_entry(point):
    """The exact value of a table at one point: a one-point table."""
    return entry(point, 0, 0)


def measure(tables, points=400):
    """Lines stating the relative error of s at random points of each two-dimensional
    table (the exact roots computed in parallel)."""
    import generated_file
    import random
    random.seed(1)
    draws = []
    for table, table_values in tables:
        name, equation, value, rows, (row_first, row_last), columns, (kind, column_first, column_last) = table
        for _ in range(points):
            row_coordinate = random.uniform(max(row_first, 0.833) if equation == "upper" else row_first, row_last)
            if kind == "ln":
                column_coordinate = random.uniform(column_first, column_last)
                s_c = math.exp(column_coordinate)
            else:
                s_min = SCALE * column_first / (1 - column_first)
                s_c = random.choice([random.uniform(s_min, 2), random.uniform(s_min, 60),
                                     max(s_min, math.exp(random.uniform(-20, 4)))])
                column_coordinate = s_c / (s_c + SCALE)
            draws.append((row_coordinate, column_coordinate, s_c))
    points_of_tables = []
    for k, (table, _) in enumerate(tables):
        name, equation, value = table[0], table[1], table[2]
        for r, _, s_c in draws[k * points:(k + 1) * points]:
            points_of_tables.append((name, equation, value, 2, (r, r + 1), 2, ("ln", math.log(s_c), math.log(s_c) + 1)))
    with generated_file.pool() as pool:
        exact_values = pool.map(exact_entry, points_of_tables, chunksize=8)
    lines = [f"relative error of s at {points} random points a table (median, 90%, worst):"]
    for k, (table, table_values) in enumerate(tables):
        name, equation, value, rows, (row_first, row_last), columns, (kind, column_first, column_last) = table
        errors = []
        for (row_coordinate, column_coordinate, s_c), exact in zip(draws[k * points:(k + 1) * points],
                                                                    exact_values[k * points:(k + 1) * points]):
            guess = interpolate(table, table_values, row_coordinate, column_coordinate)
            if kind == "A":
                error = abs(total_volatility(value, guess, s_c) / total_volatility(value, exact, s_c) - 1)
            elif value == "s_c^2/s":
                error = abs(exact / guess - 1)
            else:
                error = abs(math.expm1(guess - exact))
            errors.append((error, row_coordinate, s_c))
        errors.sort()
        lines.append(f"  {name}: {errors[points // 2][0]:.1e}, {errors[points * 9 // 10][0]:.1e}, "
                     f"{errors[-1][0]:.1e} (at row {errors[-1][1]:.4g}, s_c = {errors[-1][2]:.4g})")
    return lines


def interpolate_1d(table, table_values, coordinate):
    """The library's one-dimensional interpolation, in Python."""
    _, _, nodes, (first, last) = table
    position = (coordinate - first) * ((nodes - 1) / (last - first))
    i = min(max(int(position) - 1, 0), nodes - 4)
    w = weights(position - i)
    return sum(w[p] * table_values[i + p] for p in range(4))


def exact_value_1d(kind_and_coordinate):
    kind, coordinate = kind_and_coordinate
    m = mp(True)
    return value_1d(m, kind, m.mpf(coordinate))


def guess_and_exact_root(x_and_k):
    """The guess of the limits at x for the k-th of 200 prices from 2^-1074 to 2^-8,
    the exact root and the limit used."""
    x, k = x_and_k
    import mpmath
    m = mp(True)
    beta = mpmath.mpf(2) ** (-1074 + 1066 * k / 199)
    if beta < BELOW_MILLI_BODY_MIN:
        rho = mpmath.log(beta / (2 * abs(x)))
        if rho > BELOW_MILLI_RHO_MAX:
            guess = mpmath.sqrt(2 * mpmath.pi) * (beta + abs(x) / 2)
        elif rho >= -4:
            guess = value_1d(m, "scale_free", rho) * beta
        else:
            guess = value_1d(m, "scale_free_deep", mpmath.sqrt(-rho)) * 2 * abs(x) / mpmath.sqrt(-rho)
        kind = "scale-free"
    else:
        y = beta + abs(x) / 2
        guess = value_1d(m, "body", y) * y
        kind = "body"
    exact = exact_root(m, x, beta)
    return kind, float(abs(guess / exact - 1)), float(beta)


def measure_1d(tables_1d, points=2000):
    """Lines stating the relative errors of the guess s from the one-dimensional tables:
    of the interpolation alone, and of the limit it stands for at s_c = 1e-3, the largest
    s_c it serves, and 1e-4, against the exact root of b(x, s) = beta."""
    import generated_file
    import random
    random.seed(1)
    draws = []
    for table, _ in tables_1d:
        first, last = table[3]
        draws.append([random.uniform(first, last) for _ in range(points)])
    limits = [(-s_c * s_c / 2, k) for s_c in (1e-3, 1e-4) for k in range(200)]
    with generated_file.pool() as pool:
        exact_values = pool.map(exact_value_1d, [(table[1], c) for (table, _), d in zip(tables_1d, draws) for c in d],
                                chunksize=16)
        limit_errors = pool.map(guess_and_exact_root, limits, chunksize=4)
    lines = [f"relative error of s at {points} random points a table, of the interpolation alone (worst):"]
    for k, (table, table_values) in enumerate(tables_1d):
        worst = (0, 0)
        for coordinate, exact in zip(draws[k], exact_values[k * points:(k + 1) * points]):
            error = abs(interpolate_1d(table, table_values, coordinate) / exact - 1)
            worst = max(worst, (float(error), coordinate))
        lines.append(f"  {table[0]}: {worst[0]:.1e} (at {worst[1]:.4g})")
    lines.append("relative error of s of the limits themselves, 200 prices from 2^-1074 to 2^-8 (worst):")
    for index, s_c in enumerate((1e-3, 1e-4)):
        worst = {"scale-free": (0, 0), "body": (0, 0)}
        for kind, error, beta in limit_errors[index * 200:(index + 1) * 200]:
            worst[kind] = max(worst[kind], (error, beta))
        lines.append(f"  s_c = {s_c:g}: " + ", ".join(f"{kind} {error:.1e} (at beta = {beta:.3g})"
                                                       for kind, (error, beta) in worst.items()))
    return lines


def exact_root(m, x, beta):
    """s with b(x, s) = beta for x < 0, at the working precision."""
    def b(s):
        h, t = x / s, s / 2
        return m.exp(x / 2) * m.ncdf(h + t) - m.exp(-x / 2) * m.ncdf(h - t)

    def g(log_s):
        return m.log(b(m.exp(log_s))) - m.log(beta)
    lo, hi = m.mpf(-3), m.mpf(1)
    while g(lo) > 0:
        lo -= 3
    while g(hi) < 0:
        hi += 1
    return m.exp(m.findroot(g, (lo, hi), solver="illinois", tol=m.mpf(10) ** -30, maxsteps=400, verify=False))


OUTPUT = "tavrix/generated/guess_tables.h"


def make():
    """The header, every entry computed (a minute or two on 15 cores)."""
    tables = [(table, values(table)) for table in TABLES]
    tables_1d = [(table, values_1d(table)) for table in TABLES_1D]
    return header(tables, tables_1d, measure(tables) + measure_1d(tables_1d))


def stored_tables(text):
    stored = read_tables(text)
    return [(table, stored[table[0]]) for table in TABLES], [(table, stored[table[0]]) for table in TABLES_1D]


def check(text):
    """Problems found in the header's text: it must be what this script writes for the
    entries it holds, with the errors measured on them, and a sample of 1 in 16 of its
    entries what this script computes. An empty list where it is current."""
    tables, tables_1d = stored_tables(text)
    if header(tables, tables_1d, measure(tables) + measure_1d(tables_1d)) != text:
        return ["its text or its measured errors differ from what guess_tables.py writes for its entries"]
    import generated_file
    samples = [(table, i, j) for table, _ in tables for i in range(table[3]) for j in range((5 * i) % 16, table[5], 16)]
    samples_1d = [(table, i) for table, _ in tables_1d for i in range(0, table[2], 16)]
    with generated_file.pool() as pool:
        computed = pool.starmap(entry, samples, chunksize=8)
        computed_1d = pool.starmap(entry_1d, samples_1d, chunksize=4)
    stored = dict((table[0], table_values) for table, table_values in tables + tables_1d)
    problems = []
    for (table, i, j), value in zip(samples, computed):
        if value != stored[table[0]][i][j]:
            problems.append(f"{table[0]}_table[{i}][{j}] = {stored[table[0]][i][j].hex()}, "
                            f"guess_tables.py computes {value.hex()}")
    for (table, i), value in zip(samples_1d, computed_1d):
        if value != stored[table[0]][i]:
            problems.append(f"{table[0]}_table[{i}] = {stored[table[0]][i].hex()}, guess_tables.py computes {value.hex()}")
    return problems


def main(argv):
    if argv[1:] == ["--measure"]:
        with open(OUTPUT) as f:
            tables, tables_1d = stored_tables(f.read())
        print("\n".join(measure(tables) + measure_1d(tables_1d)))
        return 0
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
