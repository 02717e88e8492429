#!/bin/bash
# Times the program's own apply and export against the usual command-line tools making the same
# file: COUNT lines "http://www.example.com/photos/imgNNNNNNN.jpg" ending in CR LF (10,000,000
# lines, 460,000,000 bytes by default). Runs each three times and prints the medians of wall time
# and peak memory, with each time as a ratio to ours.
#   bench/compare_with_tools.sh [BUILD_DIR] [COUNT]
set -euo pipefail
build="${1:-build}"
count="${2:-10000000}"
scenario="$build/bench/scenario"
[[ -x $scenario ]] || { echo "build first: $scenario is missing" >&2; exit 1; }
[[ -x /usr/bin/time ]] || { echo "needs /usr/bin/time (Debian package time)" >&2; exit 1; }
command -v mawk >/dev/null || { echo "needs mawk" >&2; exit 1; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
last=$((count - 1))
if ((count == 10000000)); then
    numbers="seq -w 0 $last"
else
    numbers="seq -f %07.0f 0 $last"
fi

declare -A commands=(
    [ours]="'$scenario' $count '$work/ours.txt'"
    [mawk]="mawk 'BEGIN{for(i=0;i<$count;i++) printf \"http://www.example.com/photos/img%07d.jpg\\r\\n\", i}' >'$work/mawk.txt'"
    [sed]="$numbers | sed 's|.*|http://www.example.com/photos/img&.jpg\\r|' >'$work/sed.txt'"
    [copy]="cat '$work/ours.txt' >'$work/copy.txt'"
)
tools=(ours mawk sed copy)
declare -A labels=(
    [ours]="pimbrake apply + export"
    [mawk]="mawk printf loop"
    [sed]="seq | sed"
    [copy]="cat of the finished file"
)

for _ in 1 2 3; do
    for tool in "${tools[@]}"; do
        /usr/bin/time -f "%e %M" -o "$work/time.out" sh -c "${commands[$tool]}"
        cat "$work/time.out" >>"$work/$tool.times"
    done
done

for tool in mawk sed copy; do
    cmp -s "$work/ours.txt" "$work/$tool.txt" || { echo "$tool made different bytes" >&2; exit 1; }
done

median() { sort -n | sed -n 2p; }
ours_time="$(cut -d' ' -f1 "$work/ours.times" | median)"
printf '%-28s %10s %10s %12s\n' "$count lines, $(wc -c <"$work/ours.txt") bytes" \
    "time (s)" "peak (MB)" "time / ours"
for tool in "${tools[@]}"; do
    t="$(cut -d' ' -f1 "$work/$tool.times" | median)"
    m="$(cut -d' ' -f2 "$work/$tool.times" | median)"
    printf '%-28s %10s %10s %12s\n' "${labels[$tool]}" "$t" "$((m / 1024))" \
        "$(awk -v a="$t" -v b="$ours_time" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }')"
done
echo "all outputs byte-identical"
