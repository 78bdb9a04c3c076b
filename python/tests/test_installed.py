# SPDX-License-Identifier: MIT
"""The package as installed: from a virtual environment created with
--system-site-packages (scripts/test_python.sh makes a fresh one and says so in
TAVRIX_EXPECT_VENV), carrying the very Tavrix.xll of the CMake build beside its
extension, found through the run path $ORIGIN."""
import filecmp
import glob
import importlib.metadata
import os
import subprocess
import sys

import pytest

import tavrix
import tavrix._tavrix
from conftest import OPERATIONS

PACKAGE = os.path.dirname(os.path.abspath(tavrix.__file__))


def test_imported_from_the_installation_not_the_checkout():
    assert os.path.join("python", "src") not in PACKAGE
    assert PACKAGE.startswith(os.path.realpath(sys.prefix)) or PACKAGE.startswith(sys.prefix)
    if os.environ.get("TAVRIX_EXPECT_VENV"):
        assert sys.prefix != sys.base_prefix and sys.prefix == os.path.abspath(os.environ["TAVRIX_EXPECT_VENV"])
        with open(os.path.join(sys.prefix, "pyvenv.cfg")) as configuration:
            assert "include-system-site-packages = true" in configuration.read()


def test_the_library_beside_the_extension_is_the_one_loaded():
    assert tavrix.dll_directory() == PACKAGE and tavrix.dll_name() == "Tavrix.xll"
    with open("/proc/self/maps") as maps:
        mapped = {line.split()[-1] for line in maps if line.rstrip().endswith("Tavrix.xll")}
    assert mapped == {os.path.join(PACKAGE, "Tavrix.xll")}
    build = os.environ.get("TAVRIX_BUILD_DIR")
    if build:
        assert filecmp.cmp(os.path.join(build, "bin", "Tavrix.xll"), tavrix.library_path(), shallow=False)


def test_run_path_and_dependency():
    dynamic = subprocess.run(["readelf", "-d", tavrix._tavrix.__file__], capture_output=True, text=True,
                             check=True).stdout
    assert "(NEEDED)             Shared library: [Tavrix.xll]" in dynamic
    assert "Library runpath: [$ORIGIN]" in dynamic


def test_metadata_names_the_licence_and_every_group_of_operations():
    """pip show tavrix: "License: MIT", and a summary made from the table of operations."""
    metadata = importlib.metadata.metadata("tavrix")
    assert metadata["License"] == "MIT"
    assert "License :: OSI Approved :: MIT License" in metadata.get_all("Classifier")
    for group in {operation.group for operation in OPERATIONS}:
        assert group in metadata["Summary"], (group, metadata["Summary"])


def test_stubs_and_marker_are_installed():
    for name in ("py.typed", "__init__.pyi", "parallel.pyi"):
        assert os.path.exists(os.path.join(PACKAGE, name)), name
    assert len(glob.glob(os.path.join(PACKAGE, "_tavrix*.so"))) == 1


def test_imports_in_a_fresh_interpreter_from_another_folder(tmp_path):
    code = "import tavrix, tavrix.parallel; print(tavrix.implied_black_volatility(tavrix.black(1, 1, 0.2, 1, 1), 1, 1, 1, 1))"
    result = subprocess.run([sys.executable, "-c", code], cwd=tmp_path, capture_output=True, text=True,
                            env={k: v for k, v in os.environ.items() if k not in ("PYTHONPATH", "LD_LIBRARY_PATH")})
    assert result.returncode == 0, result.stderr
    assert float(result.stdout) == pytest.approx(0.2, rel=1e-15)


ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
EXAMPLES = sorted(name for name in os.listdir(os.path.join(ROOT, "examples")) if name.endswith(".py"))
# The examples that draw a picture: the height and width of the PNG each writes.
PICTURES = {"python_option_chain_smile.py": (550, 900), "python_delta_gamma_and_normal_smile.py": (500, 1200)}


@pytest.mark.parametrize("example", sorted(PICTURES))
def test_the_example_draws_its_picture(tmp_path, example):
    """A PNG of the size the example sets, not blank; the committed picture in docs/img/ is one too."""
    picture = tmp_path / "picture.png"
    run = subprocess.run([sys.executable, os.path.join(ROOT, "examples", example), str(picture)],
                         capture_output=True, text=True, cwd=tmp_path)
    assert run.returncode == 0 and run.stderr == "", run.stderr
    assert "quotes" in run.stdout
    matplotlib_image = pytest.importorskip("matplotlib.image")
    for path in (picture, os.path.join(ROOT, "docs", "img", example.replace(".py", ".png"))):
        with open(path, "rb") as png:
            assert png.read(8) == b"\x89PNG\r\n\x1a\n"
        pixels = matplotlib_image.imread(str(path))
        assert pixels.shape[:2] == PICTURES[example]
        assert len({tuple(p) for p in pixels.reshape(-1, pixels.shape[-1])[::97]}) > 20


@pytest.mark.parametrize("example", EXAMPLES)
def test_every_example_takes_help(tmp_path, example):
    """--help prints the usage and does nothing else: no picture named "--help.png", no run."""
    run = subprocess.run([sys.executable, os.path.join(ROOT, "examples", example), "--help"],
                         capture_output=True, text=True, cwd=tmp_path, timeout=120)
    assert run.returncode == 0, run.stderr
    assert run.stdout.startswith("usage: ") and run.stderr == ""
    assert os.listdir(tmp_path) == []
