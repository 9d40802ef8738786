#!/usr/bin/env bash
# Runs every fuzz target of a fuzz build for a set time each, from its committed
# seeds, and fails on the first crash, time-out or memory-limit hit.
# usage: fuzz/run.sh <build-dir> <seconds-per-target>
set -euo pipefail
build=$1
seconds=$2
here=$(cd "$(dirname "$0")" && pwd)

shopt -s nullglob
targets=("$build"/fuzz/fuzz_*)
if [ ${#targets[@]} -eq 0 ]; then
    echo "fuzz: no targets built in $build" >&2
    exit 1
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$build/fuzz-artifacts"

for target in "${targets[@]}"; do
    name=${target##*/fuzz_}
    # New inputs go to a scratch corpus; the committed seeds are only read.
    mkdir -p "$work/$name"
    args=(-max_total_time="$seconds" -timeout=5 -rss_limit_mb=1024 -print_final_stats=1
          -artifact_prefix="$build/fuzz-artifacts/$name-")
    [ -f "$here/$name.dict" ] && args+=(-dict="$here/$name.dict")
    seeds=()
    [ -d "$here/corpus/$name" ] && seeds=("$here/corpus/$name")
    echo "fuzz: $name for ${seconds}s"
    if ! "$target" "${args[@]}" "$work/$name" "${seeds[@]}" >"$work/$name.log" 2>&1; then
        tail -n 60 "$work/$name.log"
        echo "fuzz: $name FAILED; the input is in $build/fuzz-artifacts/" >&2
        exit 1
    fi
    grep -E '^stat::number_of_executed_units|^#[0-9]+.*DONE' "$work/$name.log" | sed "s/^/fuzz: $name: /"
done
echo "fuzz: every target ran clean"
