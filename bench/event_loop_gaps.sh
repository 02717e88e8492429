#!/bin/sh
# The longest time the window does not answer while it applies a rule of 40,000,000 entries and
# exports 20,000,000; then 16,000,000 amounts through a costly pattern, and 500,000 entries of
# 8,000 characters (4 GB), applied and exported. On one CPU and on two, each in a fresh process.
#   bench/event_loop_gaps.sh BUILD_DIR
set -eu
program="$1/bench/event_loop_gaps"
for cpus in 0 0,1; do
    echo "== on CPUs $cpus"
    taskset -c "$cpus" "$program" 40000000 2>/dev/null | grep "^Apply"
    taskset -c "$cpus" "$program" 20000000 2>/dev/null | grep "^Export"
    echo "16,000,000 amounts:"
    taskset -c "$cpus" "$program" 16000000 'pay {*}' '#,##0.00 "EUR"' 1000000000000.5 2>/dev/null
    echo "500,000 entries of 8,000 characters:"
    taskset -c "$cpus" "$program" 500000 "$(printf '%07990d' 0){*}" 000000 2>/dev/null
done
