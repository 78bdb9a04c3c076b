#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The MATLAB/Octave functions' tests: installs Debian's octave and liboctave-dev when
# missing, configures the build in $TAVRIX_BUILD_DIR (default build/) with
# -DTAVRIX_OCTAVE=ON, builds the gateway, the function files and the Octave package,
# and runs the octave.* tests (the functions' and matlab/tests/' test blocks, and
# pkg install of the package with the same tests on the installed functions).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/require_packages.sh

required=(
  "cmake cmake"
  "g++ g++"
  "octave-cli octave"
  "mkoctfile liboctave-dev"
  "gnuplot gnuplot-nox"  # the example's picture (Octave's gnuplot graphics toolkit)
  "valgrind valgrind"  # octave.valgrind: the gateway under memcheck
)
require_packages "${required[@]}"

build_dir=${TAVRIX_BUILD_DIR:-build}
cmake --preset release -B "$build_dir" -DTAVRIX_OCTAVE=ON >/dev/null
cmake --build "$build_dir" -j "$(nproc)" --target tavrix_octave tavrix_octave_c_results tavrix_c_loop
ctest --test-dir "$build_dir" --output-on-failure -R '^octave\.'
