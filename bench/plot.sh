#!/bin/sh
# Draws bench/results/compare.csv (from bench/compare_with_tools.sh) as a log-log plot of time
# against entries: bench/results/compare.svg. Needs gnuplot (Debian package gnuplot-nox).
#   bench/plot.sh
set -eu
cd "$(dirname "$0")/results"
command -v gnuplot >/dev/null || { echo "needs gnuplot (apt-get install gnuplot-nox)" >&2; exit 1; }
for tool in ours floor mawk; do
    awk -F, -v tool="$tool" 'NR > 1 && $2 == tool { print $1, $3 }' compare.csv >"$tool.dat"
done
gnuplot <<'PLOT'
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
plot "ours.dat" using 1:2 with linespoints lw 2 pt 7 title "Pimbrake: apply + export, to the saved box", \
     "floor.dat" using 1:2 with linespoints lw 2 pt 5 title "floor: copy, fdatasync, rename", \
     "mawk.dat" using 1:2 with linespoints lw 2 pt 9 title "mawk printf loop (not durable)"
PLOT
rm -f ours.dat floor.dat mawk.dat
echo "bench/results/compare.svg"
