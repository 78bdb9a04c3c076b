#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the libFuzzer targets (fuzz/) with clang 14, -fsanitize=fuzzer,address,undefined,
# and runs each for a bounded time from its committed seed corpus. Exits non-zero
# when a target finds a crash, a hang, a leak or a result outside its documented set;
# the input that did it is kept in <build>/fuzz_artifacts/<target>/.
#
#   scripts/fuzz.sh [seconds per target] [target ...]
#
# Defaults: 60 seconds each, all three targets (library plugin timing). Environment:
# TAVRIX_FUZZ_BUILD_DIR (default build-fuzz). Reproduce a finding with
#   <build>/bin/fuzz_<target> <build>/fuzz_artifacts/<target>/crash-...
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-60}
shift || true
targets=("$@")
((${#targets[@]})) || targets=(library plugin timing)

missing=()
command -v clang++-14 >/dev/null 2>&1 || missing+=(clang-14)
[[ -e /usr/lib/llvm-14/lib/clang/14.0.6/lib/linux/libclang_rt.fuzzer-x86_64.a ]] ||
  ls /usr/lib/llvm-14/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a >/dev/null 2>&1 || missing+=(libclang-rt-14-dev)
if ((${#missing[@]})); then
  echo "installing: ${missing[*]}"
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" >/dev/null
fi

build_dir=${TAVRIX_FUZZ_BUILD_DIR:-build-fuzz}
# A fixed seed makes a run repeatable (the same mutations from the same corpus);
# TAVRIX_FUZZ_SEED=0 lets libFuzzer pick one, for longer hunts.
seed=${TAVRIX_FUZZ_SEED:-1}
# The fuzz preset (CMakePresets.json): clang 14, Debug, the fuzz targets, no tests.
cmake --preset fuzz -B "$build_dir"
cmake --build "$build_dir" -j "$(nproc)" --target fuzzers

# Per input: a 2 s limit (a hang), 2 GB of memory; inputs up to 4 kB. Each target
# grows a working corpus in the build folder from the committed seeds, which it
# never writes to.
status=0
for target in "${targets[@]}"; do
  seeds="fuzz/corpus/$target"
  corpus="$build_dir/fuzz_corpus/$target"
  artifacts="$build_dir/fuzz_artifacts/$target"
  mkdir -p "$corpus" "$artifacts"
  echo "== fuzz_$target: $seconds s"
  if ! "$build_dir/bin/fuzz_$target" -seed="$seed" -max_total_time="$seconds" -timeout=2 -rss_limit_mb=2048 -max_len=4096 \
      -print_final_stats=1 -artifact_prefix="$artifacts/" "$corpus" "$seeds" \
      2>"$build_dir/fuzz_$target.log"; then
    status=1
    echo "fuzz_$target FAILED; the input is in $artifacts/, the log in $build_dir/fuzz_$target.log:"
    grep -a -E "fuzz failure|Assertion|runtime error|ERROR|SUMMARY|Test unit written" "$build_dir/fuzz_$target.log" | head -20 || true
  fi
  grep -E "^stat::number_of_executed_units|^stat::peak_rss_mb|^#[0-9]+.*DONE" "$build_dir/fuzz_$target.log" || true
done
exit "$status"
