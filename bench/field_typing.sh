#!/bin/bash
# What a key typed into the template field costs with 1,000,000 characters in it, in the real
# window (offscreen): with the caret at the start, in the middle and at the end. Each figure is the
# median of three fresh processes (of the median key in each), the slowest key of that process
# beside it.
#   bench/field_typing.sh [BUILD_DIR] [CHARACTERS]
set -euo pipefail
cd "$(dirname "$0")/.."
program="${1:-build}/bench/field_typing"
characters="${2:-1000000}"
[[ -x $program ]] || { echo "build first: $program is missing" >&2; exit 1; }

median_of_three() {
    for _ in 1 2 3; do
        "$program" "$characters" "$@" 2>/dev/null | cut -d' ' -f2-
    done | sort -g | sed -n 2p
}

printf '%-8s %10s %10s %8s\n' caret "key (ms)" slowest target
for where in start middle end; do
    read -r median slowest <<<"$(median_of_three "$where")"
    printf '%-8s %10s %10s %8s\n' "$where" "$median" "$slowest" "<= 1"
done
