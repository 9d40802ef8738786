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

# A prefix counts as made once the system's own classes are registered in it
# (the component category manager that registration uses among them); one
# left half made, by a start cut off or gone wrong, is made afresh.
made="$WINEPREFIX/.made"
make_prefix() {
    rm -rf "$WINEPREFIX"
    "$loader" wineboot -i >/dev/null 2>&1 || true
    "$server" -w
    "$loader" reg query 'HKCR\CLSID\{0002E005-0000-0000-C000-000000000046}\InprocServer32' >/dev/null 2>&1 &&
        touch "$made"
}
if [ ! -f "$made" ]; then
    echo "test-win: making the Wine prefix $WINEPREFIX"
    make_prefix || make_prefix || { echo "test-win: the Wine prefix $WINEPREFIX is not whole" >&2; exit 1; }
fi
# A server left by an earlier start (wineboot's among them) goes first, so
# that the one for the run is the persistent one.
"$server" -w
"$server" -p
rm -f "$retries"

cmake --build "$build"
ctest --test-dir "$build" --output-on-failure -j"$jobs" --timeout 300 --no-tests=error
