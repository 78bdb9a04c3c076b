#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds everything and runs every test. Installs what the tests need when it is missing.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/require_packages.sh

# Debian packages the build and the tests need, as "command-or-file package" pairs.
required=(
  "cmake cmake"
  "g++ g++"
  "/usr/include/gtest/gtest.h libgtest-dev"
  "/usr/include/benchmark/benchmark.h libbenchmark-dev"
  "gnuplot gnuplot-nox"
  "clang clang"
  "pkg-config pkgconf"
  "dpkg-shlibdeps dpkg-dev"
  # The check that the generated sources are current (tavrix/generators/generate.py).
  "/usr/lib/python3/dist-packages/mpmath/__init__.py python3-mpmath"
  # The Excel add-in's example workbook (excel_addin/make_example_workbook.py).
  "/usr/lib/python3/dist-packages/openpyxl/__init__.py python3-openpyxl"
)
require_packages "${required[@]}"

build_dir=${TAVRIX_BUILD_DIR:-build}
cmake --preset release -B "$build_dir"
cmake --build "$build_dir" -j "$(nproc)"
ctest --test-dir "$build_dir" --output-on-failure -j "$(nproc)"

# The Debian package (scripts/dist_debian.sh), unpacked with dpkg -x, and
# programs of one's own built against it and run.
bash scripts/dist_debian.sh >/dev/null
python3 packaging/tests/consumer_test.py debian-package --package "$(ls dist/tavrix_*_amd64.deb)" \
  --reference "$build_dir/bin/Tavrix.xll"

# The Python package, installed from python/ into a fresh virtual environment, and its tests.
TAVRIX_BUILD_DIR=$build_dir bash scripts/test_python.sh

# The MATLAB/Octave functions and the Octave package (pkg install), with Octave's test blocks.
TAVRIX_BUILD_DIR=$build_dir bash scripts/test_octave.sh

# The same sources cross-built for 64-bit Windows, tested under Wine.
bash scripts/test_windows.sh

# The whole suite again under AddressSanitizer and UndefinedBehaviorSanitizer, the
# benchmark under valgrind, and each fuzz target for a minute.
bash scripts/test_sanitizers.sh
bash scripts/fuzz.sh
