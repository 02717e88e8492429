#!/bin/bash
# Apply and export of 10,000,000 entries of http://www.example.com/photos/img{*}.jpg to a file on
# /dev/shm under each kind of picture, through bench/scenario (the program's own libraries):
# medians of three fresh processes, in milliseconds.
#   bench/picture_speed.sh [BUILD_DIR] [--cpus LIST]
# `0000000"{"` writes a token character, so its results are stored as text. Each export makes
# a new file; with --replace it replaces the last one, whose freeing the export then waits for.
set -euo pipefail
cd "$(dirname "$0")/.."
build=build
pin=()
replace=""
while (($#)); do
    case "$1" in
    --cpus) pin=(taskset -c "$2"); shift ;;
    --replace) replace=1 ;;
    *) build="$1" ;;
    esac
    shift
done
scenario="$build/bench/scenario"
[[ -x $scenario ]] || { echo "build first: $scenario is missing" >&2; exit 1; }
output="$(mktemp /dev/shm/picture_speed-XXXXXX)"
trap 'rm -f "$output"' EXIT
median() { sort -n | sed -n 2p; }
printf '%-18s %10s %10s %8s\n' picture "apply ms" "export ms" "MB/s"
for picture in '0000000' '#,##0' '#,##0.00 "EUR"' '0000000"{"'; do
    applies=()
    exports=()
    for _ in 1 2 3; do
        [[ -n $replace ]] || rm -f "$output"
        times="$("${pin[@]}" "$scenario" 10000000 "$output" "$picture" 2>&1 >/dev/null)"
        applies+=("$(sed -E 's/apply ([0-9]+) ms.*/\1/' <<<"$times")")
        exports+=("$(sed -E 's/.*export ([0-9]+) ms/\1/' <<<"$times")")
    done
    apply="$(printf '%s\n' "${applies[@]}" | median)"
    export_ms="$(printf '%s\n' "${exports[@]}" | median)"
    bytes="$(stat -c %s "$output")"
    printf '%-18s %10s %10s %8s\n' "$picture" "$apply" "$export_ms" "$((bytes / 1000 / export_ms))"
done
