#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The whole test suite on a build with AddressSanitizer and UndefinedBehaviorSanitizer
# (any report ends the process with an error), the thread test under
# ThreadSanitizer, then the benchmark on a small run under valgrind's memcheck,
# which must find no error and no leak.
#
#   scripts/test_sanitizers.sh
#
# Environment: TAVRIX_SANITIZE_BUILD_DIR (default build-sanitize) for the
# sanitized build, TAVRIX_VALGRIND_BUILD_DIR (default build-sanitize-valgrind)
# for the plain build that valgrind runs (valgrind and AddressSanitizer do not mix).
set -euo pipefail
cd "$(dirname "$0")/.."

source scripts/require_packages.sh
require_packages "valgrind valgrind" "clang++ clang"

jobs=$(nproc)
sanitize_dir=${TAVRIX_SANITIZE_BUILD_DIR:-build-sanitize}
valgrind_dir=${TAVRIX_VALGRIND_BUILD_DIR:-build-sanitize-valgrind}

# The debug-sanitizers preset (CMakePresets.json): GCC, Debug (the helpers'
# precondition asserts switched on), -fsanitize=address,undefined at -O1. GCC
# links its sanitizer runtimes into every instrumented executable and shared
# library, so the library's and the plug-in's "no undefined symbols" links hold.
cmake --preset debug-sanitizers -B "$sanitize_dir"
cmake --build "$sanitize_dir" -j "$jobs"

# Processes that are not instrumented themselves load instrumented code: python
# (ctypes loads Tavrix.xll) and gnuplot (loads the plug-in). The runtimes must be
# in such a process before anything else, so every test process gets them
# preloaded. Leaks are looked for everywhere except in allocations of programs
# that are not ours (lsan_suppressions.txt, written into the build folder).
asan_runtime=$(gcc -print-file-name=libasan.so)
ubsan_runtime=$(gcc -print-file-name=libubsan.so)
suppressions="$PWD/$sanitize_dir/lsan_suppressions.txt"
cat >"$suppressions" <<'EOF_SUPPRESSIONS'
# Programs that are not ours, run by the tests with the runtimes preloaded: the
# Python interpreter, bash (the tests' shell scripts), gnuplot with its libraries,
# and the XML libraries under openpyxl (lxml).
leak:python
leak:libpython
leak:bash
leak:gnuplot
leak:libedit
leak:libfontconfig
leak:libxml2
leak:libxslt
EOF_SUPPRESSIONS
export LD_PRELOAD="$asan_runtime $ubsan_runtime"
export ASAN_OPTIONS="halt_on_error=1:detect_leaks=1:verify_asan_link_order=0:strict_string_checks=1:detect_stack_use_after_return=1:check_initialization_order=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
export LSAN_OPTIONS="suppressions=$suppressions:print_suppressions=0"
# Every test but one, with leak checks: timing_out_of_memory limits the address
# space (ulimit -v), and AddressSanitizer cannot reserve its shadow memory under
# such a limit; it runs in the plain build of scripts/test.sh. Nor the packaging
# tests, which run the system's compilers and CMake (not ours, and not leak-free)
# on the installed tree; the plain build runs them.
ctest --test-dir "$sanitize_dir" --output-on-failure -j "$jobs" -E '^(timing_out_of_memory|packaging\..*)$'
unset LD_PRELOAD ASAN_OPTIONS UBSAN_OPTIONS LSAN_OPTIONS

# ThreadSanitizer (clang): many threads calling every operation at once, the
# library instrumented too; any data race ends the run. clang links its runtime
# into executables only (its shared runtime crashes at start on this kernel), so
# the instrumented library leaves the runtime's symbols to the program that
# loads it: -z undefs, at the end of the link, lifts the library's
# no-undefined-symbols check for this build alone.
# The thread-sanitizer preset (CMakePresets.json) has these settings.
thread_dir=${TAVRIX_THREAD_SANITIZER_BUILD_DIR:-build-sanitize-thread}
cmake --preset thread-sanitizer -B "$thread_dir"
cmake --build "$thread_dir" -j "$jobs" --target tavrix_thread_test
TSAN_OPTIONS="halt_on_error=1:report_signal_unsafe=1" "$thread_dir/bin/tavrix_thread_test" 32 8

# valgrind on a plain build of the benchmark: 64 points for three log-moneyness
# values, an invalid number among them; any error or lost block (definitely,
# indirectly or possibly) fails the run. Blocks still reachable at exit are no leak.
cmake --preset valgrind -B "$valgrind_dir"
cmake --build "$valgrind_dir" -j "$jobs" --target tavrix_timing
valgrind --tool=memcheck --error-exitcode=99 --leak-check=full --show-leak-kinds=definite,indirect,possible \
  --errors-for-leak-kinds=definite,indirect,possible --track-origins=yes --quiet \
  "$valgrind_dir/bin/tavrix_timing" 64 0 1 -16 nonsense >"$valgrind_dir/valgrind_report.txt"
grep -q "times more accurate" "$valgrind_dir/valgrind_report.txt"
echo "sanitizers and valgrind: no error, no leak, no data race"
