# SPDX-License-Identifier: MIT
"""Tables and coefficients of tavrix/elementary_functions.h, computed with mpmath, in
tavrix/generated/elementary_tables.h.

exp and expm1 reduce x = (64 m + j) * ln2/64 + r, |r| <= ln2/128, and use
    2^(j/64) = exp_table[j][0] + exp_table[j][1]       (106 bits; hi the double nearest)
    ln2/64   = ln2_64_hi + ln2_64_lo                   (hi with 34 bits, so that n * hi is exact
                                                        for every |n| < 2^19)
    64/ln2   = inverse_ln2_64                          (the double nearest)
and the Taylor coefficients 1/k! of e^r - 1 (k = 2...6) and of expm1 near 0 (k = 3...15).

log and log1p reduce the mantissa m in [sqrt(1/2), sqrt(2)) to F = 1 + k/128 (k = -38...53)
and use
    ln F = log_table[k + 38][0] + log_table[k + 38][1] (hi a multiple of 2^-42, so that
                                                        e ln2_hi + hi is exact), 1/F ~ log_table[k + 38][2]
    ln 2 = ln2_hi + ln2_lo                             (hi with 42 bits: e * hi exact for |e| < 2^11)
and the coefficients (-1)^(k+1)/k of ln(1 + u) (k = 2...8).

Every value is the double nearest the exact one (the hi parts as stated, each lo part the
double nearest the rest), worked out at 200 bits.

The file also states how far each table's values lie from the exact ones.

Usage (tavrix/generators/generate.py writes and checks the file):
    python3 tavrix/generators/generate.py --write elementary_tables
    python3 tavrix/generators/generate.py --check elementary_tables
"""
OUTPUT = "tavrix/generated/elementary_tables.h"


def make():
    import mpmath
    from generated_file import include_guard, opening
    mpmath.mp.prec = 200

    def nearest(value):
        return float(mpmath.mpf(value))

    def truncated(value, bits):
        # value rounded to a double with at most `bits` significant bits
        exponent = int(mpmath.floor(mpmath.log(abs(value), 2)))
        scale = mpmath.mpf(2) ** (bits - 1 - exponent)
        return float(mpmath.nint(value * scale) / scale)

    def pair(value):
        hi = nearest(value)
        return hi, nearest(value - hi)

    def h(value):
        return float(value).hex() if value != 0 else "0x0p+0"

    worst = {}

    def track(name, exact, *parts):
        # the relative error of the sum of the parts
        error = abs(sum(mpmath.mpf(part) for part in parts) - exact) / abs(exact)
        worst[name] = max(worst.get(name, 0), error)

    lines = []
    ln2 = mpmath.log(2)
    ln2_64 = ln2 / 64
    hi = truncated(ln2_64, 34)
    lines.append(f"constexpr double inverse_ln2_64 = {h(nearest(64 / ln2))};")
    lines.append(f"constexpr double ln2_64_hi = {h(hi)};")
    lines.append(f"constexpr double ln2_64_lo = {h(nearest(ln2_64 - hi))};")
    track("ln2_64_hi + ln2_64_lo", ln2_64, hi, nearest(ln2_64 - hi))
    hi = truncated(ln2, 42)
    lines.append(f"constexpr double ln2_hi = {h(hi)};")
    lines.append(f"constexpr double ln2_lo = {h(nearest(ln2 - hi))};")
    track("ln2_hi + ln2_lo", ln2, hi, nearest(ln2 - hi))
    lines.append("// 1/k!, k = 2...6: e^r - 1 = r + r^2 (c2 + r (c3 + ...)).")
    lines.append("constexpr double exp_coefficients[5] = {" +
                 ", ".join(h(nearest(1 / mpmath.factorial(k))) for k in range(2, 7)) + "};")
    lines.append("// 1/k!, k = 3...15: expm1(x) = x + x^2/2 + x^3 (c3 + x (c4 + ...)).")
    lines.append("constexpr double expm1_coefficients[13] = {" +
                 ", ".join(h(nearest(1 / mpmath.factorial(k))) for k in range(3, 16)) + "};")
    lines.append("// (-1)^(k+1)/k, k = 2...8: ln(1 + u) = u + u^2 (c2 + u (c3 + ...)).")
    lines.append("constexpr double log_coefficients[7] = {" +
                 ", ".join(h(nearest(mpmath.mpf((-1) ** (k + 1)) / k)) for k in range(2, 9)) + "};")
    lines.append("// 2^(j/64), j = 0...63, as hi + lo.")
    lines.append("constexpr double exp_table[64][2] = {")
    for j in range(64):
        a, b = pair(mpmath.mpf(2) ** (mpmath.mpf(j) / 64))
        track("exp_table (hi + lo)", mpmath.mpf(2) ** (mpmath.mpf(j) / 64), a, b)
        lines.append(f"    {{{h(a)}, {h(b)}}},")
    lines.append("};")
    lines.append("// ln(1 + k/128), k = -38...53, as hi (a multiple of 2^-42) + lo, and the double nearest 1/(1 + k/128).")
    lines.append("constexpr double log_table[92][3] = {")
    for k in range(-38, 54):
        F = 1 + mpmath.mpf(k) / 128
        a = float(mpmath.nint(mpmath.log(F) * 2 ** 42) / 2 ** 42)
        b = nearest(mpmath.log(F) - a)
        if k != 0:
            track("log_table (hi + lo)", mpmath.log(F), a, b)
        lines.append(f"    {{{h(a)}, {h(b)}, {h(nearest(1 / F))}}},")
    lines.append("};")
    guard = include_guard("elementary_tables")
    opening_lines = opening("elementary_tables", "elementary_tables.py", [
        "Tables and coefficients of exp, expm1, log and log1p in tavrix/elementary_functions.h,",
        "each value the double nearest the exact one (the hi parts with the bits stated, each lo",
        "part the double nearest the rest), worked out at 200 bits.",
        "",
        "Measured error of the values, the worst relative error of each:",
    ] + [f"  {name}: 2^{float(mpmath.log(error, 2)):.1f}" for name, error in worst.items()])
    return "\n".join(opening_lines + [f"#ifndef {guard}", f"#define {guard}", "", "namespace tavrix {",
                                      "namespace elementary {", ""] + lines +
                     ["", "}  // namespace elementary", "}  // namespace tavrix", "", "#endif", ""])


