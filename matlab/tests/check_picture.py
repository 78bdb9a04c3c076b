#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Checks the Octave example's pictures as the gallery checks its own
(examples/tests/gallery_test.py): each a valid PNG of 900 x 550 pixels that is
not blank.

    check_picture.py PICTURE...
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, os.pardir,
                                "examples", "tests"))
from gallery_test import png_problems  # noqa: E402

SIZE = (900, 550)  # examples/octave_option_chain_smile.m: 9 x 5.5 inches at 100 dpi


def main(paths):
    if not paths:
        sys.exit(__doc__)
    problems = [f"{path}: {problem}" for path in paths for problem in png_problems(path, SIZE)]
    print("\n".join(problems) if problems else f"{len(paths)} pictures of {SIZE[0]}x{SIZE[1]}, not blank")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
