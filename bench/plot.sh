#!/bin/sh
# Draws bench/results/compare.csv (from bench/compare_with_tools.sh) as a log-log plot of time
# against entries: bench/results/compare.svg; with ours and the floor on two CPUs as well where
# bench/results/compare-cpus-0,1.csv is there (--cpus 0,1); and bench/results/console.csv as
# bench/results/console.svg. Needs gnuplot (gnuplot-nox).
#   bench/plot.sh
set -eu
cd "$(dirname "$0")/results"
command -v gnuplot >/dev/null || { echo "needs gnuplot (apt-get install gnuplot-nox)" >&2; exit 1; }
for tool in ours floor mawk; do
    awk -F, -v tool="$tool" 'NR > 1 && $2 == tool { print $1, $3 }' compare.csv >"$tool.dat"
done
two=""
if [ -f compare-cpus-0,1.csv ]; then
    for tool in ours floor; do
        awk -F, -v tool="$tool" 'NR > 1 && $2 == tool { print $1, $3 }' compare-cpus-0,1.csv >"$tool-2.dat"
    done
    two=', "ours-2.dat" using 1:2 with linespoints lw 1 dt 2 pt 6 lc 1 title "Pimbrake on 2 CPUs", "floor-2.dat" using 1:2 with linespoints lw 1 dt 2 pt 4 lc 2 title "floor on 2 CPUs"'
fi
gnuplot <<PLOT
set terminal svg size 640,420 font "sans,12" background "white"
set output "compare.svg"
set logscale xy
set xrange [500:2e8]
set format x "10^{%L}"
set xlabel "entries"
set ylabel "seconds (median of 3)"
set key top left Left reverse
set grid
set title "Apply and export, against a durable copy of the same bytes and mawk"
plot "ours.dat" using 1:2 with linespoints lw 2 pt 7 lc 1 title "Pimbrake: apply + export, to the saved box", \
     "floor.dat" using 1:2 with linespoints lw 2 pt 5 lc 2 title "floor: copy, fdatasync, rename", \
     "mawk.dat" using 1:2 with linespoints lw 2 pt 9 lc 3 title "mawk printf loop (not durable)"$two
PLOT
rm -f ours.dat floor.dat mawk.dat ours-2.dat floor-2.dat
echo "bench/results/compare.svg"

# The console program (bench/results/console.csv): to /dev/null, into wc -l and with -o, beside
# mawk, seq -f, cat of the same bytes into wc -l and the floor; on one CPU as well, dashed,
# where console-cpus-0.csv is there (--cpus 0).
[ -f console.csv ] || exit 0
series() { # file target tool
    awk -F, -v target="$2" -v tool="$3" 'NR > 1 && $2 == target && $3 == tool { print $1, $4 }' "$1"
}
lines=""
add() { # data title style
    lines="$lines${lines:+, }\"$1\" using 1:2 with linespoints $3 title \"$2\""
}
n=0
for csv in console.csv console-cpus-0.csv; do
    [ -f "$csv" ] || continue
    dash=1
    label=""
    [ "$csv" = console.csv ] || { dash=2; label=", 1 CPU"; }
    for row in "null cli pimbrake-cli to /dev/null" "wc cli pimbrake-cli | wc -l" \
        "file cli pimbrake-cli -o" "null mawk mawk to /dev/null" "null seq seq -f to /dev/null" \
        "wc mawk mawk | wc -l" "wc seq seq -f | wc -l" "wc cat cat of the bytes | wc -l" \
        "file floor floor (copy, fdatasync, rename)"; do
        set -- $row
        target="$1"
        tool="$2"
        shift 2
        n=$((n + 1))
        series "$csv" "$target" "$tool" >"console-$n.dat"
        add "console-$n.dat" "$*$label" "lw 2 dt $dash lc $(((n - 1) % 9 + 1))"
    done
done
gnuplot <<PLOT
set terminal svg size 720,480 font "sans,11" background "white"
set output "console.svg"
set logscale xy
set xrange [500:2e8]
set format x "10^{%L}"
set xlabel "lines"
set ylabel "seconds (median of 3)"
set key top left Left reverse font ",9"
set grid
set title "pimbrake-cli against mawk, seq -f, a pipe's pace and the durable floor"
plot $lines
PLOT
rm -f console-*.dat
echo "bench/results/console.svg"
