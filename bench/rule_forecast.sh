#!/bin/bash
# What a key typed into To costs while Apply says what the rule would make, in the real window
# (offscreen): with one template and To reaching 2,147,483,647 entries, and with a buffer of
# 1,000,000 parts. Each figure is the median of three fresh processes (of the median key in
# each), the slowest key of that process beside it.
#   bench/rule_forecast.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
program="${1:-build}/bench/rule_forecast"
[[ -x $program ]] || { echo "build first: $program is missing" >&2; exit 1; }

median_of_three() {
    for _ in 1 2 3; do
        "$program" "$@" 2>/dev/null | cut -d' ' -f2-
    done | sort -g | sed -n 2p
}

printf '%-8s %10s %10s %8s\n' buffer "key (ms)" slowest target
for kind in entries parts; do
    read -r median slowest <<<"$(median_of_three "$kind")"
    printf '%-8s %10s %10s %8s\n' "$kind" "$median" "$slowest" "<= 50"
done
