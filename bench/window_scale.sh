#!/bin/bash
# What very long results cost in the real window (offscreen): peak memory with 10,000,000,
# 100,000,000 and 1,000,000,000 results shown against the empty window's, and of an export of
# 10,000,000 (to /dev/shm, as the file's pages are not the program's), Apply of 100,000,000
# and 1,000,000,000 entries on every CPU and on one, and ctrl+End to the last of 1,000,000,000
# rows. Each figure is the median of three fresh processes (bench/window_scale); the timed ones
# also give the warm figure, a second time in the same process. Prints a table against targets.
#   bench/window_scale.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
program="${1:-build}/bench/window_scale"
[[ -x $program ]] || { echo "build first: $program is missing" >&2; exit 1; }
all="0-$(($(nproc) - 1))"

# The median of three fresh runs of: CPUS MODE ENTRIES, field by field ("cold warm").
median_of_three() {
    local cpus="$1" mode="$2" entries="$3" runs=()
    for _ in 1 2 3; do
        runs+=("$(taskset -c "$cpus" "$program" "$mode" "$entries" 2>/dev/null | cut -d' ' -f2-)")
    done
    local fields
    fields="$(wc -w <<<"${runs[0]}")"
    for ((f = 1; f <= fields; f++)); do
        printf '%s\n' "${runs[@]}" | cut -d' ' -f"$f" | sort -g | sed -n 2p
    done | paste -sd' '
}

row() { printf '%-34s %14s %6s %10s %10s %12s %5s\n' "$@"; }
verdict() { awk -v v="$1" -v t="$2" 'BEGIN { print (v <= t ? "met" : "MISS") }'; }

row figure entries CPUs cold warm target ""
empty="$(median_of_three "$all" memory 0)"
mb() { awk -v k="$1" 'BEGIN { printf "%.1f", k / 1024 }'; }
row "peak memory, empty window (MB)" 0 "$all" "$(mb "$empty")" - - ""
for entries in 10000000 100000000 1000000000; do
    peak="$(median_of_three "$all" memory "$entries")"
    added="$(mb $((peak - empty)))"
    row "peak memory above empty (MB)" "$entries" "$all" "$added" - "<= 64" "$(verdict "$added" 64)"
done
peak="$(median_of_three "$all" export 10000000)"
added="$(mb $((peak - empty)))"
row "peak memory of export above empty" 10000000 "$all" "$added" - "<= 64" "$(verdict "$added" 64)"
for entries in 100000000 1000000000; do
    for cpus in "$all" 0; do
        read -r cold warm <<<"$(median_of_three "$cpus" apply "$entries")"
        row "Apply to results painted (ms)" "$entries" "$cpus" "$cold" "$warm" "<= 10" \
            "$(verdict "$(printf '%s\n%s\n' "$cold" "$warm" | sort -g | tail -1)" 10)"
    done
done
for cpus in "$all" 0; do
    read -r cold warm <<<"$(median_of_three "$cpus" end 1000000000)"
    row "ctrl+End to last row painted (ms)" 1000000000 "$cpus" "$cold" "$warm" "<= 5" \
        "$(verdict "$(printf '%s\n%s\n' "$cold" "$warm" | sort -g | tail -1)" 5)"
done
