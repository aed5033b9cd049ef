#!/usr/bin/env bash
# The emulator's restart rule: only a program that hangs (silent at its start, or silent for
# long after printing, without ending) or that failed before printing anything is started
# again; one that printed and ended with a failure fails at once, with its output.
#   wine_run_test.sh WINE_RUN TEST_CHILD_EXE
set -euo pipefail
wine_run=$1 child=$2
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

status=0
"$wine_run" --restart-silent 60 "$child" out "said something" exit 3 >"$work/out" 2>"$work/err" || status=$?
((status == 3)) || fail "a failing program that printed ended with $status, not its own 3"
grep -qx "said something" "$work/out" || fail "its output was lost: $(cat "$work/out")"
! grep -q "printed nothing" "$work/err" || fail "it was started again: $(cat "$work/err")"

status=0
"$wine_run" --restart-silent 4 "$child" wait-for "Z:$work/never" >"$work/out" 2>"$work/err" || status=$?
((status == 124)) || fail "a program silent at every start ended with $status, not 124"
starts="$(grep -c "printed nothing for 4 s" "$work/err" || true)"
((starts == 3)) || fail "a silent program was killed $starts times, not 3: $(cat "$work/err")"

status=0
"$wine_run" --restart-silent 3 "$child" out "started" wait-for "Z:$work/never" >"$work/out" 2>"$work/err" || status=$?
((status == 124)) || fail "a program that hung after printing ended with $status, not 124"
starts="$(grep -c "printed nothing for 6 s" "$work/err" || true)"
((starts == 3)) || fail "a program hung after printing was killed $starts times, not 3: $(cat "$work/err")"
grep -q "started" "$work/out" || fail "what it printed before hanging was lost: $(cat "$work/out")"
status=0
"$wine_run" --restart-silent 60 "$child" exit 3 >"$work/out" 2>"$work/err" || status=$?
((status == 3)) || fail "a program that failed without a word ended with $status, not its own 3"
starts="$(grep -c "before printing anything" "$work/err" || true)"
((starts == 2)) || fail "a program that failed without a word was started again $starts times, not 2: $(cat "$work/err")"
echo "ok"
