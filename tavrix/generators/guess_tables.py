#!/usr/bin/env python3
"""Tables of the implied volatility's initial guess, tavrix/guess_tables.h, with mpmath.

For the out-of-the-money call at x <= 0 with s_c = sqrt(2|x|), t = s/2, z = |x|/s,
w = t - z and p = t + z = sqrt(w^2 + s_c^2), the normalised price b and its
distance below the maximum e^(x/2) are

    (e^(x/2) - b) e^(-x/2) = Phibar(w) + e^(s_c^2/2) Phibar(p),
    b e^(-x/2)             = Phibar(-w) - e^(s_c^2/2) Phibar(p),

functions of w and s_c alone, and s = w + sqrt(w^2 + s_c^2) (= s_c^2/(p - w) for
w < 0). Each table holds the root of one of these equations on an even grid of
a row coordinate, a function of the price, and a column coordinate, a function
of s_c:

    table        rows                                  columns                  value
    upper        v = sqrt(-ln((e^(x/2) - b) e^(-x/2))),  A = s_c/(s_c + 2),     s (1 - A)
                 0.8 ... 6.2                           0 ... 1 (s_c -> inf)
    lower_near   v = sqrt(mu), mu = -ln(2 b e^(-x/2)),   A, 0.2 ... 1           A s_c/s
                 0 ... 4                               (s_c >= 1/2)
    lower_deep   v = sqrt(mu), 4 ... 27.4              A, 0.2 ... 1            A s_c/s
    small_near   r = sqrt(mu + 1), 1 ... sqrt(37)      ln s_c, ln 1e-3 ...      ln s
                                                       ln 1/2
    small_deep   n = sqrt(mu + 2 ln s_c + 30),         ln s_c, as small_near    s_c^2/s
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
    s/beta over rho (table small_s_c_near, rho from -4 to 20; beyond 20
    s = sqrt(2 pi) (beta + |x|/2) to 1e-17) and as u q over q = sqrt(-rho) (small_s_c_deep,
    q from 2 to 27.1, rho down to -734, a price of 2^-1074 at |x| = 5e-7). The price is
    used there below beta = 2^-9 (s < 0.005, where the O(s^2) is below 1e-6).
  - b(x, s) = b(0, s) - |x|/2 + O(x^2/s), b(0, s) = 2 Phi(s/2) - 1, where s >> s_c: the root
    is S0(beta + |x|/2), S0 the inverse of b(0, .), held as S0(y)/y over y (small_s_c_body,
    0 ... 0.5078), for beta >= 2^-9.

The library interpolates cubically in both directions, on the 4 x 4 nodes
around a point (shifted inwards at the edges). Measured with --measure (random
points, relative error of s): see MEASURED below.

Every entry is the double nearest the root, solved at 40 digits (80 for the
small tables, whose price cancels to a few parts in 1e20 far below s_c).

Usage:
    python3 tavrix/generators/guess_tables.py                # print the header
    python3 tavrix/generators/guess_tables.py --write FILE   # write it to FILE (a minute on 15 cores)
    python3 tavrix/generators/guess_tables.py --check FILE   # exit 1 if FILE's text or a sample
                                                             # of 1 in 16 of its entries differs
                                                             # (77 without mpmath)
    python3 tavrix/generators/guess_tables.py --measure      # interpolation errors at random points
    python3 tavrix/generators/guess_tables.py --measure-1d   # those of the one-dimensional tables alone
"""
import math
import re
import sys

MEASURED = """\
(--measure, 400 random points a table, relative error of s)
upper       median 1.1e-8, 90% 4.9e-7, worst 8.6e-6 (1.1e-5 in the property test)
lower_near  median 3.6e-8, 90% 1.5e-6, worst 3.7e-6
lower_deep  median 1.3e-8, 90% 3.4e-6, worst 2.4e-5 (at s_c = 43)
small_near  median 9.9e-8, 90% 1.2e-6, worst 1.0e-5
small_deep  median 2.9e-9, 90% 8.3e-7, worst 2.3e-5 (in its first rows, s_c ~ 2e-3)
(--measure-1d, 2000 random points a table; the limits on 200 prices from 2^-1074 to 2^-8)
small_s_c_body  interpolation worst 2.6e-10
small_s_c_near  interpolation worst 1.8e-7
small_s_c_deep  interpolation worst 2.6e-8
limits at s_c = 1e-3 and 1e-4: scale-free worst 2.4e-9 (1e-6 at beta = 2^-9, its end),
body 1.3e-9 (s_c = 1e-4: 1.3e-13)"""

SCALE = 2.0                      # A = s_c/(s_c + SCALE)
LOWER_S_C_MIN = 0.5              # the lower tables from here on, the small ones below
SMALL_S_C_MIN = 1e-3
SMALL_NEAR_MU_MAX = 36.0
DEEP_V_MAX = 27.4
SMALL_DEEP_SHIFT = 30.0          # small_deep rows: sqrt(mu + 2 ln s_c + SMALL_DEEP_SHIFT)

# name, equation, value, rows, row coordinate (first, last), columns, column coordinate (first, last)
TABLES = [
    ("upper", "upper", "s (1 - A)", 64, (0.8, 6.2), 64, ("A", 0.0, 1.0)),
    ("lower_near", "lower", "A s_c/s", 64, (0.0, 4.0), 64, ("A", LOWER_S_C_MIN / (LOWER_S_C_MIN + SCALE), 1.0)),
    ("lower_deep", "lower", "A s_c/s", 64, (4.0, DEEP_V_MAX), 64, ("A", LOWER_S_C_MIN / (LOWER_S_C_MIN + SCALE), 1.0)),
    ("small_near", "lower_r", "ln_s", 128, (1.0, math.sqrt(SMALL_NEAR_MU_MAX + 1)), 72,
     ("ln", math.log(SMALL_S_C_MIN), math.log(LOWER_S_C_MIN))),
    ("small_deep", "lower_shifted", "s_c^2/s", 64,
     (math.sqrt(SMALL_NEAR_MU_MAX + 2 * math.log(SMALL_S_C_MIN) + SMALL_DEEP_SHIFT),
      math.sqrt(DEEP_V_MAX ** 2 + 2 * math.log(LOWER_S_C_MIN) + SMALL_DEEP_SHIFT)), 72,
     ("ln", math.log(SMALL_S_C_MIN), math.log(LOWER_S_C_MIN))),
]

# The one-dimensional tables for s_c < SMALL_S_C_MIN: name, kind, nodes, coordinate (first, last).
SMALL_S_C_SWITCH = 2.0 ** -9     # below this price the scale-free limit, above it the x = 0 limit
SMALL_S_C_RHO_MAX = 20.0
TABLES_1D = [
    ("small_s_c_body", "body", 131, (0.0, 130 / 256)),
    ("small_s_c_near", "scale_free", 385, (-4.0, SMALL_S_C_RHO_MAX)),
    ("small_s_c_deep", "scale_free_deep", 801, (2.0, 27.1)),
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
    import multiprocessing
    with multiprocessing.Pool() as pool:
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
        return coordinate * coordinate - SMALL_DEEP_SHIFT - 2 * m.log(s_c)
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
    import multiprocessing
    with multiprocessing.Pool() as pool:
        return pool.map(row_values, [(table, i) for i in range(table[3])])


def hex_literal(value):
    return float(value).hex()


ONE_D_NAMES = {"body": "S0(y)/y over y = beta + |x|/2",
               "scale_free": "s/beta over rho = ln(beta/(2|x|))",
               "scale_free_deep": "s q/(2|x|) over q = sqrt(-ln(beta/(2|x|)))"}
ROW_NAMES = {"upper": "v", "lower": "v", "lower_r": "sqrt(mu + 1)", "lower_shifted": "sqrt(mu + 2 ln s_c + shift)"}


def header(tables, tables_1d):
    lines = [
        "// Tables of the implied volatility's initial guess: at row i and column j of table",
        "// <name>, the root of the price's equation at row coordinate <name>_row_first +",
        "// i/<name>_rows_per_unit and column coordinate <name>_column_first + j/<name>_columns_per_unit",
        "// (see the script for the coordinates and the value held).",
        "// Generated by tavrix/generators/guess_tables.py:",
        "//   python3 tavrix/generators/guess_tables.py --write tavrix/guess_tables.h",
        "// Do not edit; change the script and run it.",
        "#ifndef TAVRIX_GUESS_TABLES_H",
        "#define TAVRIX_GUESS_TABLES_H",
        "",
        "namespace tavrix {",
        "",
        f"constexpr double guess_table_scale = {hex_literal(SCALE)};  // A = s_c/(s_c + {SCALE:g})",
        f"constexpr double guess_lower_s_c_min = {hex_literal(LOWER_S_C_MIN)};  // {LOWER_S_C_MIN:g}",
        f"constexpr double guess_small_s_c_min = {hex_literal(SMALL_S_C_MIN)};  // {SMALL_S_C_MIN:g}",
        f"constexpr double guess_small_near_mu_max = {hex_literal(SMALL_NEAR_MU_MAX)};  // {SMALL_NEAR_MU_MAX:g}",
        f"constexpr double guess_small_deep_shift = {hex_literal(SMALL_DEEP_SHIFT)};  // {SMALL_DEEP_SHIFT:g}",
        f"constexpr double guess_small_s_c_switch = {hex_literal(SMALL_S_C_SWITCH)};  // {SMALL_S_C_SWITCH:g}",
        f"constexpr double guess_small_s_c_ratio_max = {hex_literal(math.exp(SMALL_S_C_RHO_MAX))};"
        f"  // e^{SMALL_S_C_RHO_MAX:g}: beta/(2|x|) beyond it, s = sqrt(2 pi) (beta + |x|/2)",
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


def measure(tables, points=400):
    import random
    random.seed(1)
    for table, table_values in tables:
        name, equation, value, rows, (row_first, row_last), columns, (kind, column_first, column_last) = table
        errors = []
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
            # The exact root at this point: a one-point table.
            point = (name, equation, value, 2, (row_coordinate, row_coordinate + 1), 2,
                     ("ln", math.log(s_c), math.log(s_c) + 1))
            exact = entry(point, 0, 0)
            guess = interpolate(table, table_values, row_coordinate, column_coordinate)
            if kind == "A":
                error = abs(total_volatility(value, guess, s_c) / total_volatility(value, exact, s_c) - 1)
            elif value == "s_c^2/s":
                error = abs(exact / guess - 1)
            else:
                error = abs(math.expm1(guess - exact))
            errors.append((error, row_coordinate, s_c))
        errors.sort()
        print(f"{name}: relative error of s over {points} random points: median {errors[points // 2][0]:.2e}, "
              f"90% {errors[points * 9 // 10][0]:.2e}, worst {errors[-1][0]:.2e} at row coordinate "
              f"{errors[-1][1]:.6g}, s_c = {errors[-1][2]:.6g}")


def interpolate_1d(table, table_values, coordinate):
    """The library's one-dimensional interpolation, in Python."""
    _, _, nodes, (first, last) = table
    position = (coordinate - first) * ((nodes - 1) / (last - first))
    i = min(max(int(position) - 1, 0), nodes - 4)
    w = weights(position - i)
    return sum(w[p] * table_values[i + p] for p in range(4))


def measure_1d(tables_1d, points=2000):
    """Relative errors of the guess s from the one-dimensional tables: of the
    interpolation alone, and of the limit it stands for at s_c = 1e-3, the largest
    s_c it serves, against the exact root of b(x, s) = beta."""
    import random
    import mpmath
    random.seed(1)
    m = mp(True)
    for table, table_values in tables_1d:
        name, kind, nodes, (first, last) = table
        worst = (0, 0)
        for _ in range(points):
            coordinate = random.uniform(first, last)
            exact = value_1d(m, kind, m.mpf(coordinate))
            error = abs(interpolate_1d(table, table_values, coordinate) / exact - 1)
            worst = max(worst, (float(error), coordinate))
        print(f"{name}: interpolation, worst relative error over {points} points {worst[0]:.2e} at {worst[1]:.6g}")
    # The limits themselves at s_c = 1e-3 (|x| = 5e-7) and 1e-4, on prices across the switch.
    for s_c in (1e-3, 1e-4):
        x = -s_c * s_c / 2
        worst = {"scale_free": (0, 0), "body": (0, 0)}
        for k in range(200):
            beta = mpmath.mpf(2) ** (-1074 + 1066 * k / 199)
            if beta < SMALL_S_C_SWITCH:
                rho = mpmath.log(beta / (2 * abs(x)))
                if rho > SMALL_S_C_RHO_MAX:
                    guess = mpmath.sqrt(2 * mpmath.pi) * (beta + abs(x) / 2)
                elif rho >= -4:
                    guess = value_1d(m, "scale_free", rho) * beta
                else:
                    guess = value_1d(m, "scale_free_deep", mpmath.sqrt(-rho)) * 2 * abs(x) / mpmath.sqrt(-rho)
                kind = "scale_free"
            else:
                y = beta + abs(x) / 2
                guess = value_1d(m, "body", y) * y
                kind = "body"
            exact = exact_root(m, x, beta)
            worst[kind] = max(worst[kind], (float(abs(guess / exact - 1)), float(beta)))
        for kind, (error, beta) in worst.items():
            print(f"s_c = {s_c:g}: {kind} limit, worst relative error of s {error:.2e} at beta = {beta:.3g}")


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


def main(argv):
    try:
        import mpmath  # noqa: F401
    except ImportError:
        print("guess_tables.py: mpmath is not installed", file=sys.stderr)
        return 77
    if len(argv) == 3 and argv[1] == "--check":
        with open(argv[2]) as f:
            text = f.read()
        stored = read_tables(text)
        tables = [(table, stored[table[0]]) for table in TABLES]
        tables_1d = [(table, stored[table[0]]) for table in TABLES_1D]
        # The text around the entries must be what this script writes for them...
        if header(tables, tables_1d) != text:
            print(f"{argv[2]}: its text differs from what guess_tables.py writes", file=sys.stderr)
            return 1
        # ... and a sample of the entries what it computes.
        for table, table_values in tables:
            for i in range(table[3]):
                for j in range((5 * i) % 16, table[5], 16):
                    computed = entry(table, i, j)
                    if computed != table_values[i][j]:
                        print(f"{argv[2]}: {table[0]}_table[{i}][{j}] = {table_values[i][j].hex()}, "
                              f"guess_tables.py computes {computed.hex()}", file=sys.stderr)
                        return 1
        for table, table_values in tables_1d:
            for i in range(0, table[2], 16):
                computed = entry_1d(table, i)
                if computed != table_values[i]:
                    print(f"{argv[2]}: {table[0]}_table[{i}] = {table_values[i].hex()}, "
                          f"guess_tables.py computes {computed.hex()}", file=sys.stderr)
                    return 1
        return 0
    if len(argv) == 2 and argv[1] == "--measure-1d":
        measure_1d([(table, values_1d(table)) for table in TABLES_1D])
        return 0
    tables = [(table, values(table)) for table in TABLES]
    tables_1d = [(table, values_1d(table)) for table in TABLES_1D]
    if len(argv) == 1:
        sys.stdout.write(header(tables, tables_1d))
        return 0
    if argv[1] == "--measure":
        measure(tables)
        measure_1d(tables_1d)
        return 0
    if len(argv) == 3 and argv[1] == "--write":
        with open(argv[2], "w") as f:
            f.write(header(tables, tables_1d))
        return 0
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
