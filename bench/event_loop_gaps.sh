#!/bin/sh
# The longest time the window does not answer while it applies a rule of 40,000,000 entries and
# exports 20,000,000, on one CPU and on two, each in a fresh process.
#   bench/event_loop_gaps.sh BUILD_DIR
set -eu
program="$1/bench/event_loop_gaps"
for cpus in 0 0,1; do
    echo "== on CPUs $cpus"
    taskset -c "$cpus" "$program" 40000000 2>/dev/null | grep "^Apply"
    taskset -c "$cpus" "$program" 20000000 2>/dev/null | grep "^Export"
done
