#!/bin/sh
# Runs one Windows program under Wine for test discovery and ctest:
#   wine_run.sh <wine loader> <prefix> <program> [arguments...]
# A Wine start fails now and then before the program runs, with no output at
# all and a non-zero status. Only that symptom is retried, once; each retry
# adds a line to <prefix>.retries, which the run's summary counts.
loader=$1
prefix=$2
shift 2
export WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="

out=$(mktemp) && err=$(mktemp) || exit 1
trap 'rm -f "$out" "$err"' EXIT

"$loader" "$@" >"$out" 2>"$err"
status=$?
if [ "$status" -ne 0 ] && [ ! -s "$out" ] && [ ! -s "$err" ]; then
    echo "$*" >>"$prefix.retries"
    "$loader" "$@" >"$out" 2>"$err"
    status=$?
fi
cat "$out"
cat "$err" >&2
exit "$status"
