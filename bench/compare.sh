#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Our prices and implied volatilities beside QuantLib's (Debian's libquantlib0-dev,
# installed here when missing), timed in interleaved rounds in one run: the table
# of ratios that docs/speed.md shows. The array forms' rows come once for each
# target the processor has (TAVRIX_TARGET=avx512, avx2, baseline: one run each,
# every ratio within its run); TAVRIX_COMPARE_TARGETS="avx2" picks some.
#
#   bash bench/compare.sh [build folder] [more tavrix_bench flags, e.g. --rounds=9]
#   (default: the build folder beside this script's folder; 65536 points per x,
#    the 20 x of tavrix_timing's invocation example, 5 rounds)
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
source "$here/../scripts/require_packages.sh"
require_packages "/usr/include/ql/pricingengines/blackformula.hpp libquantlib0-dev" \
                 "/usr/include/benchmark/benchmark.h libbenchmark-dev"
build=${1:-$here/../build}
shift $(($# < 1 ? $# : 1))
cmake -S "$here/.." -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j 6 --target tavrix_bench >/dev/null
for target in ${TAVRIX_COMPARE_TARGETS:-avx512 avx2 baseline}; do
  if [[ $(TAVRIX_TARGET=$target python3 -c 'import ctypes, sys; l = ctypes.CDLL(sys.argv[1]); l.ArrayTarget.restype = ctypes.c_char_p; print(l.ArrayTarget().decode())' "$build/bin/Tavrix.xll") != "$target" ]]; then
    echo "== TAVRIX_TARGET=$target: not available on this processor"
    continue
  fi
  echo "== TAVRIX_TARGET=$target"
  TAVRIX_TARGET=$target "$build/bin/tavrix_bench" --compare "$@" 2>/dev/null
done
