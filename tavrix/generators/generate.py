#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Writes or checks every generated source of tavrix/generated/, each made by one
script of this folder with mpmath.

    python3 tavrix/generators/generate.py --write [NAME ...]   # remake the files (all by default)
    python3 tavrix/generators/generate.py --check [NAME ...]   # exit 1 where one is not current
    python3 tavrix/generators/generate.py --list               # the names, their scripts and files

NAME is a generated file's name without its folder and ending, e.g. guess_tables. Run
from anywhere; paths are the repository's. --check compares each file with what its
script makes now, or, where remaking a file takes minutes (guess_tables), checks its
text, its measured errors and a deterministic sample of its entries. It also fails on a
file in tavrix/generated/ that no script makes.

Without mpmath (Debian: python3-mpmath) --check exits 77, which CTest reports as a skipped
test; where the environment variable CI is "true" it fails instead.
"""
import importlib
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
GENERATED = os.path.join(ROOT, "tavrix", "generated")

# The scripts, each the module of one generated file tavrix/generated/<name>.h.
GENERATORS = ["mathematical_constants", "elementary_tables", "mills_ratio_coefficients", "guess_tables",
              "test_grid_constants", "normal_guess_tables"]


def load(name):
    module = importlib.import_module(name)
    assert module.OUTPUT == f"tavrix/generated/{name}.h", module.OUTPUT
    return module


def problems_of(name):
    """What is wrong with the committed file of generator `name`: an empty list if it is current."""
    module = load(name)
    path = os.path.join(ROOT, module.OUTPUT)
    if not os.path.exists(path):
        return [f"{module.OUTPUT} is missing"]
    with open(path) as file:
        text = file.read()
    if hasattr(module, "check"):
        return [f"{module.OUTPUT}: {problem}" for problem in module.check(text)]
    return [] if module.make() == text else [f"{module.OUTPUT} differs from what {name}.py makes"]


def main(argv):
    if len(argv) < 2 or argv[1] not in ("--write", "--check", "--list"):
        print(__doc__, file=sys.stderr)
        return 2
    names = argv[2:] or GENERATORS
    unknown = [name for name in names if name not in GENERATORS]
    if unknown:
        print(f"generate.py: no generator makes {', '.join(unknown)}; known: {', '.join(GENERATORS)}", file=sys.stderr)
        return 2
    if argv[1] == "--list":
        for name in names:
            print(f"{name}: tavrix/generators/{name}.py -> {load(name).OUTPUT}")
        return 0
    try:
        import mpmath  # noqa: F401
    except ImportError:
        in_ci = os.environ.get("CI") == "true"
        print("generate.py: mpmath is not installed (Debian: apt-get install python3-mpmath)"
              + ("; CI=true, so that fails the check" if in_ci else ""), file=sys.stderr)
        return 1 if in_ci or argv[1] == "--write" else 77
    if argv[1] == "--write":
        os.makedirs(GENERATED, exist_ok=True)
        for name in names:
            module = load(name)
            text = module.make()
            with open(os.path.join(ROOT, module.OUTPUT), "w") as file:
                file.write(text)
            print(f"wrote {module.OUTPUT}", file=sys.stderr)
        return 0
    problems = []
    for name in names:
        problems += problems_of(name)
    if not argv[2:]:
        expected = {f"{name}.h" for name in GENERATORS}
        problems += [f"tavrix/generated/{file}: no generator makes it"
                     for file in sorted(os.listdir(GENERATED)) if file not in expected]
    for problem in problems:
        print(problem, file=sys.stderr)
    if problems:
        print("generate.py: remake with python3 tavrix/generators/generate.py --write NAME", file=sys.stderr)
        return 1
    print(f"current: {', '.join(names)}", file=sys.stderr)
    return 0


if __name__ == "__main__":
    sys.path.insert(0, HERE)
    os.chdir(ROOT)
    sys.exit(main(sys.argv))
