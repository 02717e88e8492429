#!/bin/bash
# The longest time the window does not answer while it applies a rule of 40,000,000 entries and
# exports 20,000,000; then 16,000,000 amounts through a costly pattern, and 500,000 entries of
# 8,000 characters (4 GB), applied and exported; and 80,000,000 entries stored as text (the
# pattern writes a *, which could make a token), cancelled by Escape at 94 %. On one CPU and on
# two; each line is the median of three fresh processes, by their longest gap.
#   bench/event_loop_gaps.sh BUILD_DIR
set -euo pipefail
program="$1/bench/event_loop_gaps"

# Runs the program three times under taskset -c CPUS with the arguments, and prints for each of
# its lines (Apply, Export) the one of median gap.
median_of_three() {
    local cpus="$1"
    shift
    for _ in 1 2 3; do
        taskset -c "$cpus" "$program" "$@" 2>/dev/null
    done | awk '{ key = $1; gap[key, ++n[key]] = $(NF - 1); line[key, n[key]] = $0
                  if (!(key in seen)) { seen[key]; order[++k] = key } }
        END { for (i = 1; i <= k; i++) { key = order[i]
                  for (a = 1; a <= 3; a++) { below = 0; same = 0
                      for (b = 1; b <= 3; b++) {
                          below += gap[key, b] < gap[key, a]; same += gap[key, b] == gap[key, a] }
                      if (below <= 1 && below + same >= 2) { print line[key, a]; break } } } }'
}

for cpus in 0 0,1; do
    echo "== on CPUs $cpus"
    median_of_three "$cpus" 40000000 | grep "^Apply"
    median_of_three "$cpus" 20000000 | grep "^Export"
    echo "16,000,000 amounts:"
    median_of_three "$cpus" 16000000 'pay {*}' '#,##0.00 "EUR"' 1000000000000.5
    echo "500,000 entries of 8,000 characters:"
    median_of_three "$cpus" 500000 "$(printf '%07990d' 0){*}" 000000
    echo "80,000,000 entries stored as text, cancelled at 94 %:"
    median_of_three "$cpus" 80000000 'http://e.com/{*}' '00000000"*"' 0 94
done
