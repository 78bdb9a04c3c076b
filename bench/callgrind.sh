#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Instructions per call, counted by callgrind, of NormalisedBlack, Black,
# ImpliedBlackVolatility and the two textbook solvers over tavrix_timing's test
# grid: a noise-free measure beside tavrix_bench's times.
#
#   bash bench/callgrind.sh [build folder] [points per x] [more tavrix_bench flags, e.g. --x=0,1]
#   (defaults: the build folder beside this script's folder, 4096 points)
#
# For each operation, tavrix_bench --sweep=OPERATION builds the grid of every x
# and calls the operation once on each usable point; --sweep=grid builds the
# same grids and nothing else. The difference of their instruction counts,
# divided by the number of calls, is the cost of one call (the call and the
# store of its result included).
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build}
points=${2:-4096}
shift $(($# < 2 ? $# : 2))
program=$build/bin/tavrix_bench
if [[ ! -x $program ]]; then
  echo "callgrind.sh: no $program (build the project with Google Benchmark installed)" >&2
  exit 1
fi
command -v valgrind >/dev/null || { echo "callgrind.sh: valgrind is not installed" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

operations=(NormalisedBlack Black ImpliedBlackVolatility peer_newton_bisection peer_bisection)

# The runs are independent: all at once.
for sweep in grid "${operations[@]}"; do
  valgrind --tool=callgrind --callgrind-out-file="$work/$sweep.out" \
    "$program" --points="$points" --sweep="$sweep" "$@" >"$work/$sweep.txt" 2>"$work/$sweep.err" &
done
failed=0
for job in $(jobs -p); do wait "$job" || failed=1; done
if ((failed)); then
  echo "callgrind.sh: a run failed; its messages:" >&2
  cat "$work"/*.err >&2
  exit 1
fi

instructions() { awk '/^(summary|totals):/ { print $2; exit }' "$work/$1.out"; }
calls=$(awk '/^calls:/ { print $2 }' "$work/grid.txt")
grid=$(instructions grid)
ours=$(($(instructions ImpliedBlackVolatility) - grid))

echo "Processor: $(awk -F': ' '/^model name/ { print $2; exit }' /proc/cpuinfo)"
echo "Points per x: $points; calls per operation: $calls; grids alone: $grid instructions"
echo
printf '%-24s %22s %24s\n' operation "instructions per call" "ImpliedBlackVolatility /"
printf '%-24s %22s %24s\n' "" "" operation
for operation in "${operations[@]}"; do
  if [[ $(awk '/^calls:/ { print $2 }' "$work/$operation.txt") != "$calls" ]]; then
    echo "callgrind.sh: $operation ran over a different number of points" >&2
    exit 1
  fi
  cost=$(($(instructions "$operation") - grid))
  awk -v name="$operation" -v cost="$cost" -v calls="$calls" -v ours="$ours" \
    'BEGIN { printf "%-24s %22.1f %24.3f\n", name, cost / calls, ours / cost }'
done
