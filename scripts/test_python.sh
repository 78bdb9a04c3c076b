#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The Python package's tests: installs python/ with pip (no build isolation, Debian's
# setuptools) into a fresh virtual environment created with --system-site-packages,
# so that Debian's numpy, pandas, xarray, Dask, matplotlib and scipy are seen, and runs
# python/tests with pytest from outside the checkout's sources. The package links the
# Tavrix.xll of the CMake build in $TAVRIX_BUILD_DIR (default build/), built here first
# when needed. Installs the Debian packages it needs when they are missing.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/require_packages.sh

required=(
  "cmake cmake"
  "g++ g++"
  "readelf binutils"
  "/usr/bin/python3-config python3-dev"
  "/usr/lib/python3/dist-packages/numpy/__init__.py python3-numpy"
  "/usr/lib/python3/dist-packages/setuptools/__init__.py python3-setuptools"
  "/usr/lib/python3/dist-packages/wheel/__init__.py python3-wheel"
  "/usr/lib/python3/dist-packages/pip/__init__.py python3-pip"
  "/usr/share/doc/python3-venv/copyright python3-venv"
  "/usr/lib/python3/dist-packages/pytest/__init__.py python3-pytest"
  "/usr/lib/python3/dist-packages/hypothesis/__init__.py python3-hypothesis"
  "/usr/lib/python3/dist-packages/pandas/__init__.py python3-pandas"
  "/usr/lib/python3/dist-packages/xarray/__init__.py python3-xarray"
  "/usr/lib/python3/dist-packages/dask/__init__.py python3-dask"
  "/usr/lib/python3/dist-packages/distributed/__init__.py python3-distributed"
  "/usr/lib/python3/dist-packages/matplotlib/__init__.py python3-matplotlib"
  "/usr/lib/python3/dist-packages/scipy/__init__.py python3-scipy"
  "/usr/lib/python3/dist-packages/mypy/__init__.py python3-mypy"
)
require_packages "${required[@]}"

# Debian's own interpreter, which sees Debian's packages (not a python3 earlier on PATH).
python=/usr/bin/python3
build_dir=$(realpath -m "${TAVRIX_BUILD_DIR:-build}")
if [[ ! -f $build_dir/CMakeCache.txt ]]; then
  cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=Release
fi
cmake --build "$build_dir" -j "$(nproc)" --target tavrix

venv=$build_dir/python-venv
rm -rf "$venv"
"$python" -m venv --system-site-packages "$venv"
TAVRIX_BUILD_DIR=$build_dir "$venv/bin/python" -m pip install --quiet --no-build-isolation --no-index ./python

# From a folder outside the sources, so that only the installed package can be imported.
cd "$build_dir"
status=0
TAVRIX_BUILD_DIR=$build_dir TAVRIX_EXPECT_VENV=$venv \
  "$venv/bin/python" -m pytest -p no:cacheprovider -q "$OLDPWD/python/tests" || status=$?
if ((status == 5)); then
  echo "test_python.sh: pytest collected no test" >&2
  exit 1
fi
exit "$status"
