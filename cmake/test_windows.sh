#!/usr/bin/env bash
# Builds the Windows target in <build folder> and runs its portable suites
# under Wine: a Wine prefix of that folder's own, made on first use, and one
# persistent wineserver for the whole run, stopped at its end, failed or not.
#   test_windows.sh <build folder> <parallel jobs>
set -euo pipefail
build=$1
jobs=$2

loader=$(command -v wine64 || command -v wine || echo /usr/lib/wine/wine64)
server=$(command -v wineserver || echo /usr/lib/wine/wineserver)
mkdir -p "$build"
export WINEPREFIX="$(cd "$build" && pwd)/wine-prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
retries="$WINEPREFIX.retries"
started=$(date +%s)

finish() {
    status=$?
    "$server" -k 2>/dev/null || true
    count=0
    [ -f "$retries" ] && count=$(wc -l <"$retries")
    echo "test-win: $(( $(date +%s) - started )) s, $count Wine start(s) retried, status $status"
    exit "$status"
}
trap finish EXIT

if [ ! -d "$WINEPREFIX" ]; then
    echo "test-win: making the Wine prefix $WINEPREFIX"
    "$loader" wineboot -i >/dev/null 2>&1 || true
fi
# A server left by an earlier start (wineboot's among them) goes first, so
# that the one for the run is the persistent one.
"$server" -w
"$server" -p
rm -f "$retries"

cmake --build "$build"
ctest --test-dir "$build" --output-on-failure -j"$jobs" --timeout 300 --no-tests=error
