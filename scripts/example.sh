#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the project in Release and runs the benchmark's invocation example:
# 2097152 test points for each of 20 log-moneyness values. The report goes to
# standard output. Installs what the build needs when it is missing.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/require_packages.sh

# Debian packages the configure step needs, as "command-or-file package" pairs
# (the tests are configured too, as scripts/test.sh does).
required=(
  "cmake cmake"
  "g++ g++"
  "/usr/include/gtest/gtest.h libgtest-dev"
)
require_packages "${required[@]}"

build_dir=${TAVRIX_BUILD_DIR:-build}
cmake --preset release -B "$build_dir" >&2
cmake --build "$build_dir" -j "$(nproc)" --target tavrix_timing >&2
exec "$build_dir/bin/tavrix_timing" 2097152 0 1E-14 1E-8 1E-4 0.001 0.01 0.05 0.1 0.25 0.5 1 2 4 8 16 32 64 128 256 512
