#!/bin/bash
# A paste of 1,000,000 and 10,000,000 lines into the buffer of the real window (offscreen), of
# Latin-1 and of wider text: the paste, until the buffer has painted, and the peak memory it
# added; each the median of three fresh processes (bench/paste_lines).
#   bench/paste_lines.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
program="${1:-build}/bench/paste_lines"
[[ -x $program ]] || { echo "build first: $program is missing" >&2; exit 1; }

median() { sort -g | sed -n 2p; }
printf '%-10s %-7s %10s %12s %14s\n' lines text "paste (ms)" "painted (ms)" "added (MB)"
for lines in 1000000 10000000; do
    for text in latin1 wide; do
        runs=()
        for _ in 1 2 3; do
            runs+=("$("$program" "$lines" "$text" 2>/dev/null)")
        done
        field() { printf '%s\n' "${runs[@]}" | cut -d' ' -f"$1" | median; }
        printf '%-10s %-7s %10s %12s %14s\n' "$lines" "$text" "$(field 1)" "$(field 2)" \
            "$(awk -v k="$(field 3)" 'BEGIN { printf "%.1f", k / 1024 }')"
    done
done
