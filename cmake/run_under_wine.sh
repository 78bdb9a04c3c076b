#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs a Windows program under Wine for CTest: run_under_wine.sh WINE PROGRAM [ARGUMENTS...],
# with Wine's own messages off, the program's output and exit status passed on.
#
# On a loaded machine Wine now and then fails to start a program at all: it
# exits non-zero within milliseconds, before the program has printed a thing.
# Such a start is retried, twice at most, with a note on standard error. A run
# that printed anything, or exited with status 0, is the program's own and is
# never repeated, so a program's failure still fails its test.
set -u
wine=$1
shift
out=$(mktemp) err=$(mktemp)
trap 'rm -f "$out" "$err"' EXIT
notes=""
for attempt in 1 2 3; do
  WINEDEBUG=-all "$wine" "$@" >"$out" 2>"$err"
  status=$?
  if [[ $status -eq 0 || -s $out || -s $err ]]; then
    break
  fi
  notes+="run_under_wine.sh: start $attempt of $* ended with status $status and no output"$'\n'
done
cat "$out"
cat "$err" >&2
printf '%s' "$notes" >&2
exit "$status"
