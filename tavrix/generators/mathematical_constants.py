# SPDX-License-Identifier: MIT
"""Mathematical constants of the pricing library, tavrix/generated/mathematical_constants.h.

Each is the double nearest the exact value, worked out with mpmath at 300 bits; the file
states how far that is from the exact value, in units of the last place.
"""
OUTPUT = "tavrix/generated/mathematical_constants.h"

# name, what it is, its value in mpmath (a function of the module)
CONSTANTS = [
    ("one_over_sqrt_two_pi", "1/sqrt(2 pi), the standard normal density at 0", lambda m: 1 / m.sqrt(2 * m.pi)),
    ("log_one_over_sqrt_two_pi", "ln(1/sqrt(2 pi)) = -ln sqrt(2 pi)", lambda m: -m.log(m.sqrt(2 * m.pi))),
    ("sqrt_two_pi", "sqrt(2 pi)", lambda m: m.sqrt(2 * m.pi)),
    ("sqrt_half_pi", "sqrt(pi/2), the Mills ratio at 0", lambda m: m.sqrt(m.pi / 2)),
    ("eight_over_pi", "8/pi", lambda m: 8 / m.pi),
    ("one_sixth", "1/6", lambda m: m.mpf(1) / 6),
    # Second parts of double-doubles (the double nearest what the first leaves):
    ("sqrt_two_pi_lo", "sqrt(2 pi) - sqrt_two_pi", lambda m: m.sqrt(2 * m.pi) - m.mpf(float(m.sqrt(2 * m.pi)))),
    ("log_one_over_sqrt_two_pi_lo", "ln(1/sqrt(2 pi)) - log_one_over_sqrt_two_pi",
     lambda m: -m.log(m.sqrt(2 * m.pi)) - m.mpf(float(-m.log(m.sqrt(2 * m.pi))))),
    ("ln_two", "ln 2", lambda m: m.log(2)),
    ("ln_two_lo", "ln 2 - ln_two", lambda m: m.log(2) - m.mpf(float(m.log(2)))),
]


def make():
    import mpmath
    from generated_file import include_guard, opening
    mpmath.mp.prec = 300
    guard = include_guard("mathematical_constants")
    lines = opening("mathematical_constants", "mathematical_constants.py", [
        "Mathematical constants of the pricing library, each the double nearest its exact value",
        "(the error after it in units of the last place, measured at 300 bits).",
    ])
    lines += [f"#ifndef {guard}", f"#define {guard}", "", "namespace tavrix {", ""]
    for name, meaning, value in CONSTANTS:
        exact = value(mpmath)
        nearest = float(exact)
        ulp = mpmath.mpf(2) ** (mpmath.floor(mpmath.log(abs(nearest), 2)) - 52)
        error = (mpmath.mpf(nearest) - exact) / ulp
        lines.append(f"// {meaning}; error {mpmath.nstr(error, 2, min_fixed=-10, max_fixed=10)} ulp")
        lines.append(f"constexpr double {name} = {nearest.hex()};")
    lines += ["", "}  // namespace tavrix", "", "#endif", ""]
    return "\n".join(lines)
