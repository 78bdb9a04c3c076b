#!/usr/bin/env bash
# Builds the project in Release and runs the benchmark's invocation example:
# 2097152 test points for each of 20 log-moneyness values. The report goes to
# standard output. Installs what the build needs when it is missing.
set -euo pipefail
cd "$(dirname "$0")/.."

# Debian packages the configure step needs, as "command-or-file package" pairs
# (the tests are configured too, as scripts/test.sh does).
required=(
  "cmake cmake"
  "g++ g++"
  "/usr/include/gtest/gtest.h libgtest-dev"
)
missing=()
for pair in "${required[@]}"; do
  probe=${pair% *} package=${pair#* }
  if [[ $probe == /* ]]; then [[ -e $probe ]] || missing+=("$package")
  else command -v "$probe" >/dev/null 2>&1 || missing+=("$package"); fi
done
if ((${#missing[@]})); then
  echo "installing: ${missing[*]}" >&2
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" >/dev/null
fi

build_dir=${TAVRIX_BUILD_DIR:-build}
cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=Release >&2
cmake --build "$build_dir" -j "$(nproc)" --target tavrix_timing >&2
exec "$build_dir/bin/tavrix_timing" 2097152 0 1E-14 1E-8 1E-4 0.001 0.01 0.05 0.1 0.25 0.5 1 2 4 8 16 32 64 128 256 512
