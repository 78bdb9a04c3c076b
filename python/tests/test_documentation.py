# SPDX-License-Identifier: MIT
"""Every function documented (definition, arguments, special values, an example
that runs) and seen by mypy through the installed stubs."""
import doctest
import importlib.util
import os
import subprocess
import sys

import numpy as np
import pytest

import tavrix
import tavrix.parallel
from conftest import OPERATIONS

DEFINITION = "Definition (C export "


@pytest.mark.parametrize("operation", OPERATIONS, ids=lambda operation: operation.snake_name)
def test_docstring_of_every_operation(operation):
    member = getattr(tavrix, operation.snake_name)
    text = member.__doc__
    assert operation.help in text and DEFINITION + operation.name in text
    definition = text.split(DEFINITION + operation.name + " of Tavrix.xll)\n", 1)[1].split("\n", 1)[0]
    assert definition.startswith(operation.name + "(") or "(" in definition, definition
    assert "Examples\n--------\n>>> " in text
    for argument in operation.arguments:
        assert f"\n{argument.name} : array_like" in text and argument.help in text
    if operation.snake_name in ("implied_black_volatility", "tav_rix"):
        assert "-DBL_MAX" in text and "sentinels_to_nan" in text


def run_doctests(name, text, globs):
    test = doctest.DocTestParser().get_doctest(text, globs, name, None, 0)
    runner = doctest.DocTestRunner(optionflags=doctest.NORMALIZE_WHITESPACE)
    runner.run(test)
    return runner.summarize(verbose=False)


def test_examples_in_the_docstrings_run():
    documented = [(ufunc.__name__, ufunc.__doc__) for ufunc in tavrix.ufuncs]
    documented += [(function.__name__, function.__doc__) for function in tavrix.functions]
    for module in (tavrix, tavrix.parallel):
        documented.append((module.__name__, module.__doc__))
        documented += [(f"{module.__name__}.{name}", getattr(module, name).__doc__)
                       for name in dir(module) if callable(getattr(module, name)) and
                       getattr(getattr(module, name), "__module__", "") == module.__name__]
    tried = 0
    for name, text in documented:
        result = run_doctests(name, text or "", {"np": np})
        assert result.failed == 0, name
        tried += result.attempted
    assert tried >= len(OPERATIONS) + 10


def test_mypy_sees_the_signatures(tmp_path):
    # `python3 -m mypy` (Debian's python3-mypy has no mypy command); in CI a missing mypy fails.
    if importlib.util.find_spec("mypy") is None:
        if os.environ.get("CI", "").lower() in ("1", "true", "yes"):
            pytest.fail("mypy is not installed for this interpreter (Debian: python3-mypy)")
        pytest.skip("no mypy (Debian: python3-mypy)")
    good = tmp_path / "good.py"
    good.write_text(
        "import numpy as np\nimport tavrix\nimport tavrix.parallel\n"
        "a: np.float64 = tavrix.black(100.0, 110.0, 0.2, 1.0, 1.0)\n"
        "v = tavrix.implied_black_volatility(np.ones(3), 1.0, 1.0, 1.0, 1.0, out=np.empty(3))\n"
        "s: str = tavrix.dll_name()\nn: int = tavrix.revision()\n"
        "u: np.ufunc = tavrix.tav_rix\n"
        "p = tavrix.parallel.black(np.ones(3), 1.0, 1.0, 1.0, 1.0, workers=2)\n"
        "w = tavrix.sentinels_to_nan(v)\n")
    bad = tmp_path / "bad.py"
    bad.write_text("import tavrix\nn: int = tavrix.dll_name()\ntavrix.black(1.0, 2.0)\ntavrix.no_such_thing()\n")
    command = [sys.executable, "-m", "mypy", "--no-incremental", "--cache-dir", str(tmp_path / "cache")]
    checked = subprocess.run(command + [str(good)], capture_output=True, text=True, cwd=tmp_path)
    assert checked.returncode == 0, checked.stdout + checked.stderr
    refused = subprocess.run(command + [str(bad)], capture_output=True, text=True, cwd=tmp_path)
    assert refused.returncode == 1
    assert refused.stdout.count("error:") == 3, refused.stdout
