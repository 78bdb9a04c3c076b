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
    upper        v = sqrt(-ln((e^(x/2) - b) e^(-x/2))),  A = s_c/(s_c + 2),     w
                 0.8 ... 6.2                           0 ... 1 (s_c -> inf)
    lower_near   v = sqrt(mu), mu = -ln(2 b e^(-x/2)),   A, 0.2 ... 1           w
                 0 ... 4                               (s_c >= 1/2)
    lower_deep   v = sqrt(mu), 4 ... 27.4              A, 0.2 ... 1            w
    small_near   r = sqrt(mu + 1), 1 ... sqrt(37)      ln s_c, ln 1e-3 ...      ln s
                                                       ln 1/2
    small_deep   n = sqrt(mu + 2 ln s_c + 30),         ln s_c, as small_near    ln(s/s_c^2)
                 7.2 ... 27.9

Above half the maximum v = sqrt(ln 2) = 0.83 is half the maximum, and 6.2 is 2e-17
below it, closer than a double price can be. Below half the maximum mu = 0 is half
the maximum and v = 27.4 a price of 1e-326 e^(x/2). For s_c below 1/2 the
price's shape changes over a scale of s_c near the money (b ~ s/sqrt(2 pi) there,
the tail's law below s ~ s_c^2, where ln(s/s_c^2) is nearly a function of
mu + 2 ln s_c alone): those tables work in ln s_c and hold ln s or ln(s/s_c^2).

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
"""
import math
import re
import sys

MEASURED = """\
(--measure, 400 random points a table, relative error of s)
upper       median 2.0e-9, 90% 1.1e-7, worst 8.6e-6 (1.3e-5 over 2000 points)
lower_near  median 1.6e-8, 90% 1.5e-6, worst 5.6e-6
lower_deep  median 3.2e-9, 90% 4.9e-8, worst 1.1e-6
small_near  median 9.9e-8, 90% 1.2e-6, worst 1.0e-5
small_deep  median 2.4e-8, 90% 4.1e-6, worst 1.1e-4 (in its first rows, s_c ~ 2e-3)"""

SCALE = 2.0                      # A = s_c/(s_c + SCALE)
LOWER_S_C_MIN = 0.5              # the lower tables from here on, the small ones below
SMALL_S_C_MIN = 1e-3
SMALL_NEAR_MU_MAX = 36.0
DEEP_V_MAX = 27.4
SMALL_DEEP_SHIFT = 30.0          # small_deep rows: sqrt(mu + 2 ln s_c + SMALL_DEEP_SHIFT)

# name, equation, value, rows, row coordinate (first, last), columns, column coordinate (first, last)
TABLES = [
    ("upper", "upper", "w", 64, (0.8, 6.2), 64, ("A", 0.0, 1.0)),
    ("lower_near", "lower", "w", 64, (0.0, 4.0), 64, ("A", LOWER_S_C_MIN / (LOWER_S_C_MIN + SCALE), 1.0)),
    ("lower_deep", "lower", "w", 64, (4.0, DEEP_V_MAX), 64, ("A", LOWER_S_C_MIN / (LOWER_S_C_MIN + SCALE), 1.0)),
    ("small_near", "lower_r", "ln_s", 128, (1.0, math.sqrt(SMALL_NEAR_MU_MAX + 1)), 72,
     ("ln", math.log(SMALL_S_C_MIN), math.log(LOWER_S_C_MIN))),
    ("small_deep", "lower_shifted", "ln_s_over_s_c2", 64,
     (math.sqrt(SMALL_NEAR_MU_MAX + 2 * math.log(SMALL_S_C_MIN) + SMALL_DEEP_SHIFT),
      math.sqrt(DEEP_V_MAX ** 2 + 2 * math.log(LOWER_S_C_MIN) + SMALL_DEEP_SHIFT)), 72,
     ("ln", math.log(SMALL_S_C_MIN), math.log(LOWER_S_C_MIN))),
]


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
    if value == "w":
        def f(w):  # increasing in w
            difference = price_coordinate(m, equation, w, s_c) - goal
            return difference if equation == "upper" else -difference
        lo, hi = m.mpf(-1), m.mpf(1)
        while f(lo) > 0:
            lo *= 2
        while f(hi) < 0:
            hi *= 2
        return float(m.findroot(f, (lo, hi), solver="illinois", tol=m.mpf(10) ** -36, maxsteps=400, verify=False))

    def g(log_s):  # decreasing in ln s
        s = m.exp(log_s)
        return price_coordinate(m, equation, s / 2 - s_c * s_c / (2 * s), s_c) - goal
    lo, hi = m.mpf(-5), m.mpf(1)
    while g(lo) < 0:
        lo -= 5
    while g(hi) > 0:
        hi += 1
    log_s = m.findroot(g, (lo, hi), solver="illinois", tol=m.mpf(10) ** -36, maxsteps=400, verify=False)
    return float(log_s - 2 * m.log(s_c) if value == "ln_s_over_s_c2" else log_s)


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


ROW_NAMES = {"upper": "v", "lower": "v", "lower_r": "sqrt(mu + 1)", "lower_shifted": "sqrt(mu + 2 ln s_c + shift)"}


def header(tables):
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
    return found


def interpolate(table, table_values, row_coordinate, column_coordinate):
    """The library's interpolation, in Python: cubic in both directions."""
    _, _, _, rows, (row_first, row_last), columns, (_, column_first, column_last) = table

    def weights(f):
        return [-(f - 1) * (f - 2) * (f - 3) / 6, f * (f - 2) * (f - 3) / 2,
                -f * (f - 1) * (f - 3) / 2, f * (f - 1) * (f - 2) / 6]
    row = (row_coordinate - row_first) * ((rows - 1) / (row_last - row_first))
    column = (column_coordinate - column_first) * ((columns - 1) / (column_last - column_first))
    i = min(max(int(row) - 1, 0), rows - 4)
    j = min(max(int(column) - 1, 0), columns - 4)
    wr, wc = weights(row - i), weights(column - j)
    return sum(wr[p] * sum(wc[q] * table_values[i + p][j + q] for q in range(4)) for p in range(4))


def total_volatility(w, s_c):
    p = math.sqrt(w * w + s_c * s_c)
    return w + p if w >= 0 else s_c * s_c / (p - w)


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
            if value == "w":
                error = abs(total_volatility(guess, s_c) / total_volatility(exact, s_c) - 1)
            else:
                error = abs(math.expm1(guess - exact))
            errors.append((error, row_coordinate, s_c))
        errors.sort()
        print(f"{name}: relative error of s over {points} random points: median {errors[points // 2][0]:.2e}, "
              f"90% {errors[points * 9 // 10][0]:.2e}, worst {errors[-1][0]:.2e} at row coordinate "
              f"{errors[-1][1]:.6g}, s_c = {errors[-1][2]:.6g}")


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
        # The text around the entries must be what this script writes for them...
        if header(tables) != text:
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
        return 0
    tables = [(table, values(table)) for table in TABLES]
    if len(argv) == 1:
        sys.stdout.write(header(tables))
        return 0
    if argv[1] == "--measure":
        measure(tables)
        return 0
    if len(argv) == 3 and argv[1] == "--write":
        with open(argv[2], "w") as f:
            f.write(header(tables))
        return 0
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
