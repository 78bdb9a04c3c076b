#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Renders the gallery: every gnuplot script examples/NAME.gp into docs/img/NAME.png
# (or into the folder given), drawn with the plug-in built in build/ (or
# $TAVRIX_BUILD_DIR). Configures and builds the project there when needed and
# installs what is missing with apt-get, as scripts/test.sh does.
#
#   bash scripts/render_gallery.sh [--new-report] [output folder]
#
# --new-report first reruns the benchmark and replaces the saved report
# examples/data/tavrix_timing_report.txt that the benchmark picture draws. It
# configures the build folder again (Release), so that the library reports the
# revision of the current source tree: the revision is fixed when configuring.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/require_packages.sh

new_report=0
if [[ ${1:-} == --new-report ]]; then new_report=1; shift; fi
output_dir=${1:-docs/img}

# Debian packages the build and gnuplot need, as "command-or-file package" pairs.
required=(
  "cmake cmake"
  "g++ g++"
  "/usr/include/gtest/gtest.h libgtest-dev"
  "gnuplot gnuplot-nox"
)
require_packages "${required[@]}"

build_dir=${TAVRIX_BUILD_DIR:-build}
if [[ ! -f $build_dir/CMakeCache.txt ]] || ((new_report)); then
  cmake --preset release -B "$build_dir" >&2
fi
cmake --build "$build_dir" -j "$(nproc)" --target tavrix_in_gnuplot tavrix_timing >&2
bin=$(cd "$build_dir/bin" && pwd)

if ((new_report)); then
  # The folder of the Loaded line is this machine's: masked in the committed report.
  "$bin/tavrix_timing" 65536 0 1E-14 1E-8 1E-4 0.001 0.01 0.05 0.1 0.25 0.5 1 2 4 8 16 32 64 128 256 512 |
    sed -E 's/^(Loaded .*) from .* \.$/\1 from <folder of Tavrix.xll> ./' > examples/data/tavrix_timing_report.txt
fi

mkdir -p "$output_dir"
output_dir=$(cd "$output_dir" && pwd)
for script in examples/*.gp; do
  name=$(basename "$script" .gp)
  # gnuplot appends .so to the plug-in's name.
  gnuplot -e "plugin=\"$bin/tavrix_in_gnuplot\"; output=\"$output_dir/$name.png\"" "$script"
  echo "$output_dir/$name.png"
done
