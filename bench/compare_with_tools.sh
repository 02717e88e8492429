#!/bin/bash
# Times the program's own apply and export against the durable-write floor and the usual
# command-line tools making the same file: COUNT lines "http://www.example.com/photos/imgNNNNNNN.jpg"
# ending in CR LF. Each is run three times in a fresh process; the medians of wall time and peak
# memory go to a CSV file and a table.
#   bench/compare_with_tools.sh [BUILD_DIR] [--huge] [--cpus LIST]
# runs at 1,000, 100,000, 1,000,000 and 10,000,000 lines, and 100,000,000 with --huge; with
# --cpus every run is held to those CPUs (taskset -c LIST) and the table goes to
# bench/results/compare-cpus-LIST.csv instead.
#   the floor: the same bytes copied to a new file, fdatasync'd and renamed over an existing
#              file of that size, which is what a durable replace cannot do without
#   ours:      bench/scenario, the expansion and the export the window runs, through to the point
#              where the window shows "saved in"
#   mawk:      a printf loop writing the same bytes (not durable)
# Then the console program, pimbrake-cli, at the same counts with 8 digits and LF: to /dev/null
# and through a pipe into wc -l against mawk's printf loop and seq -f (and cat of the same bytes
# from the page cache, the pipe's own pace), and with -o to a file against the same floor; the medians go to bench/results/console.csv (console-cpus-LIST.csv).
# --console-only runs just that part.
#   bench/compare_with_tools.sh [BUILD_DIR] --cores [--huge]
# times instead, on all CPUs and held to 4, 2 and 1 of them, 10,000,000 lines (100,000,000 with
# --huge) of pimbrake-cli into wc -l beside cat of the same bytes from memory into wc -l, and
# to /dev/null, and the same count of lines in steps of 2 (-r 0..2*COUNT..2) to /dev/null; and
# the window's export of 20,000,000 addresses (pattern 0000000, 930 MB) into
# /dev/shm beside dd writing as many bytes from /dev/zero there; the medians go to
# bench/results/cores.csv, with the CPU seconds (user and system) each took, which the rest of
# the machine's work moves far less than the wall time, and the load average at the start and
# the end. dd writes as the export does: a new file, renamed over the one of the run before, so
# that both need room for a second copy while they write and both free the first one (930 MB of
# tmpfs pages, about 0.12 s here). dd over its old file (O_TRUNC) frees it first and writes into
# the pages it just freed; a file written where nothing was freed just before took up to twice as
# long on this virtual machine, whose host takes back memory left free for two seconds
# (page_reporting), dd alike. So both rows start alike, three seconds after the last one.
set -euo pipefail
cd "$(dirname "$0")/.."
build=build
counts=(1000 100000 1000000 10000000)
cpus=""
console_only=""
cores=""
while (($#)); do
    case "$1" in
    --huge) counts+=(100000000) ;;
    --cpus) cpus="$2"; shift ;;
    --console-only) console_only=1 ;;
    --cores) cores=1 ;;
    *) build="$1" ;;
    esac
    shift
done
# Every tool alike, so that the floor is measured on the same CPUs as ours.
pin=()
[[ -n $cpus ]] && pin=(taskset -c "$cpus")
scenario="$build/bench/scenario"
[[ -x $scenario ]] || { echo "build first: $scenario is missing" >&2; exit 1; }
[[ -x /usr/bin/time ]] || { echo "needs /usr/bin/time (Debian package time)" >&2; exit 1; }
command -v mawk >/dev/null || { echo "needs mawk" >&2; exit 1; }

cli="$build/cli/pimbrake-cli"
[[ -x $cli ]] || { echo "build first: $cli is missing" >&2; exit 1; }
command -v seq >/dev/null || { echo "needs seq" >&2; exit 1; }

median() { sort -n | sed -n 2p; }

# Many CPUs against few: each tool alike held to the first CPUs of this process's own.
if [[ -n $cores ]]; then
    count=10000000
    [[ ${counts[-1]} -eq 100000000 ]] && count=100000000
    work="$(mktemp -d "${TMPDIR:-/tmp}/pimbrake-cores.XXXX")"
    shm="$(mktemp -d /dev/shm/pimbrake-cores.XXXX)"
    trap 'rm -rf "$work" "$shm"' EXIT
    template='http://www.example.com/photos/img{*}.jpg'
    mine="$(taskset -pc $$ | sed 's/.*: //')"
    first="$(echo "$mine" | cut -d, -f1 | cut -d- -f1)"
    all="$(nproc)"
    "$cli" "$template" -r "0..$count" -d 8 --lf >"$shm/lines.txt"
    # The export: 20,000,000 addresses, 930 MB.
    exported=20000000
    "$scenario" "$exported" "$shm/A.txt" >/dev/null 2>&1
    bytes="$(stat -c %s "$shm/A.txt")"
    cp "$shm/A.txt" "$shm/dd.txt"
    rows=(wc,cli wc,cat null,cli null,step shm,ours shm,dd)
    declare -A commands=(
        [wc,cli]="'$cli' '$template' -r 0..$count -d 8 --lf | wc -l >/dev/null"
        [wc,cat]="cat '$shm/lines.txt' | wc -l >/dev/null"
        [null,cli]="'$cli' '$template' -r 0..$count -d 8 --lf >/dev/null"
        [null,step]="'$cli' '$template' -r 0..$((2 * count))..2 -d 8 --lf >/dev/null"
        [shm,ours]="'$scenario' $exported '$shm/A.txt' >'$work/ours.seconds' 2>/dev/null"
        [shm,dd]="dd if=/dev/zero of='$shm/dd.new' iflag=count_bytes count=$bytes bs=1M status=none && mv '$shm/dd.new' '$shm/dd.txt'"
    )
    csv=bench/results/cores.csv
    echo "cpus,target,tool,seconds,cpu_seconds" >"$csv"
    load_before="$(cut -d' ' -f1-3 /proc/loadavg)"
    for n in "$all" 4 2 1; do
        if ((n == all)); then set=$mine; else set="$first-$((first + n - 1))"; fi
        rm -f "$work"/*.times "$work"/*.cpu
        for run in 1 2 3; do
            for row in "${rows[@]}"; do
                [[ $row == shm,* ]] && sleep 3
                start="$(date +%s.%N)"
                taskset -c "$set" /usr/bin/time -f "%U %S" -o "$work/cpu.out" \
                    sh -c "${commands[$row]}"
                seconds="$(awk -v a="$start" -v b="$(date +%s.%N)" 'BEGIN { printf "%.3f", b - a }')"
                # The export by the program's own clock, up to the saved box.
                [[ $row == shm,ours ]] && seconds="$(cat "$work/ours.seconds")"
                echo "$seconds" >>"$work/$row.times"
                awk '{ printf "%.2f\n", $1 + $2 }' "$work/cpu.out" >>"$work/$row.cpu"
            done
        done
        for row in "${rows[@]}"; do
            echo "$n,$row,$(median <"$work/$row.times"),$(median <"$work/$row.cpu")" >>"$csv"
        done
    done
    load_after="$(cut -d' ' -f1-3 /proc/loadavg)"
    echo "$count lines into wc -l and /dev/null, $exported exported ($bytes bytes); medians of three fresh processes"
    echo "(seconds; CPU: user and system seconds; load average $load_before at the start, $load_after at the end):"
    awk -F, 'NR > 1 { t[$1","$2","$3] = $4; u[$1","$2","$3] = $5
            if (!($1 in seen)) { seen[$1]; order[++n] = $1 } }
        END {
            printf "%6s %12s %8s %8s %12s %12s %12s %8s %8s %12s %8s\n", "CPUs", "into wc -l", "cat",
                "/ cat", "/dev/null", "step 2", "/dev/shm", "dd", "/ dd", "/dev/shm CPU", "dd CPU"
            for (i = 1; i <= n; i++) { c = order[i]
                printf "%6s %12s %8s %8.2f %12s %12s %12s %8s %8.2f %12s %8s\n", c, t[c",wc,cli"],
                    t[c",wc,cat"], t[c",wc,cli"] / t[c",wc,cat"], t[c",null,cli"], t[c",null,step"],
                    t[c",shm,ours"], t[c",shm,dd"], t[c",shm,ours"] / t[c",shm,dd"], u[c",shm,ours"],
                    u[c",shm,dd"] } }' "$csv"
    echo "the table is in $csv"
    exit 0
fi

csv="bench/results/compare${cpus:+-cpus-$cpus}.csv"
mkdir -p "$(dirname "$csv")"
work="$(mktemp -d "${TMPDIR:-/tmp}/pimbrake-compare.XXXX")"
trap 'rm -rf "$work"' EXIT

# One run of a command in a fresh process: "seconds peak_kb".
timed() {
    local start
    start="$(date +%s.%N)"
    "${pin[@]}" /usr/bin/time -f "%M" -o "$work/time.out" sh -c "$1" 2>/dev/null
    echo "$(awk -v a="$start" -v b="$(date +%s.%N)" 'BEGIN { printf "%.3f", b - a }') $(cat "$work/time.out")"
}
# --console-only leaves the window's table as it is.
counts_window=()
if [[ -z $console_only ]]; then
    counts_window=("${counts[@]}")
    echo "entries,tool,seconds,peak_mb" >"$csv"
fi
for count in "${counts_window[@]}"; do
    declare -A commands=(
        [ours]="'$scenario' $count '$work/ours.txt' >'$work/ours.seconds'"
        [floor]="dd if='$work/ours.txt' of='$work/floor.new' bs=4M conv=fdatasync status=none && mv '$work/floor.new' '$work/floor.txt'"
        [mawk]="mawk 'BEGIN{for(i=0;i<$count;i++) printf \"http://www.example.com/photos/img%07d.jpg\\r\\n\", i}' >'$work/mawk.txt'"
    )
    rm -f "$work"/*.times
    for run in 1 2 3; do
        for tool in ours floor mawk; do
            # Every run replaces a file of the same size, as an export over the last one does.
            if [[ $tool == floor && ! -f $work/floor.txt ]]; then cp "$work/ours.txt" "$work/floor.txt"; fi
            if [[ $tool == ours && $run == 1 && ! -f $work/ours.txt ]]; then
                "${pin[@]}" "$scenario" "$count" "$work/ours.txt" >/dev/null 2>&1
            fi
            start="$(date +%s.%N)"
            "${pin[@]}" /usr/bin/time -f "%M" -o "$work/time.out" sh -c "${commands[$tool]}" 2>/dev/null
            seconds="$(awk -v a="$start" -v b="$(date +%s.%N)" 'BEGIN { printf "%.3f", b - a }')"
            # Ours by the program's own clock: up to the saved box, before the old file is freed.
            [[ $tool == ours ]] && seconds="$(cat "$work/ours.seconds")"
            echo "$seconds $(cat "$work/time.out")" >>"$work/$tool.times"
        done
    done
    cmp -s "$work/ours.txt" "$work/mawk.txt" || { echo "mawk made different bytes" >&2; exit 1; }
    cmp -s "$work/ours.txt" "$work/floor.txt" || { echo "the floor copied different bytes" >&2; exit 1; }
    for tool in ours floor mawk; do
        t="$(cut -d' ' -f1 "$work/$tool.times" | median)"
        m="$(cut -d' ' -f2 "$work/$tool.times" | median)"
        echo "$count,$tool,$t,$((m / 1024))" >>"$csv"
    done
    rm -f "$work"/ours.txt "$work"/floor.txt "$work"/mawk.txt
    unset commands
done

if [[ -z $console_only ]]; then
    printf '%12s %-8s %10s %10s %14s\n' entries tool "time (s)" "peak (MB)" "time / floor"
    awk -F, 'NR > 1 { t[$1","$2] = $3; m[$1","$2] = $4; if (!($1 in seen)) { seen[$1]; order[++n] = $1 } }
        END { for (i = 1; i <= n; i++) { c = order[i];
            split("ours floor mawk", tools, " ");
            for (j = 1; j <= 3; j++) { k = c","tools[j];
                printf "%12s %-8s %10s %10s %14.2f\n", c, tools[j], t[k], m[k], (t[c",floor"] > 0 ? t[k] / t[c",floor"] : 0) } } }' "$csv"
    echo "all outputs byte-identical; the table is in $csv"
    awk -F, -v cpus="${cpus:-all}" 'NR > 1 { t[$1","$2] = $3; last = $1 }
        END { r = t[last",ours"] / t[last",floor"];
            printf "ours / floor at %s entries on CPUs %s: %.2f (target at most 1.10: %s)\n",
                last, cpus, r, (r <= 1.10 ? "met" : "MISSED") }' "$csv"
fi

# The console program. Its lines: 8 digits, LF, as seq and mawk write them.
console="bench/results/console${cpus:+-cpus-$cpus}.csv"
template='http://www.example.com/photos/img{*}.jpg'
echo "entries,target,tool,seconds,peak_mb" >"$console"
for count in "${counts[@]}"; do
    last=$((count - 1))
    declare -A commands=(
        [null,cli]="'$cli' '$template' -r 0..$count -d 8 --lf >/dev/null"
        [null,mawk]="mawk 'BEGIN{for(i=0;i<$count;i++) printf \"http://www.example.com/photos/img%08d.jpg\\n\", i}' >/dev/null"
        [null,seq]="seq -f 'http://www.example.com/photos/img%08.0f.jpg' 0 $last >/dev/null"
        [wc,cli]="'$cli' '$template' -r 0..$count -d 8 --lf | wc -l >/dev/null"
        [wc,mawk]="mawk 'BEGIN{for(i=0;i<$count;i++) printf \"http://www.example.com/photos/img%08d.jpg\\n\", i}' | wc -l >/dev/null"
        [wc,seq]="seq -f 'http://www.example.com/photos/img%08.0f.jpg' 0 $last | wc -l >/dev/null"
        [wc,cat]="cat '$work/cli.txt' | wc -l >/dev/null"
        [file,cli]="'$cli' '$template' -r 0..$count -d 8 --lf -o '$work/cli.txt'"
        [file,floor]="dd if='$work/cli.txt' of='$work/floor.new' bs=4M conv=fdatasync status=none && mv '$work/floor.new' '$work/floor.txt'"
    )
    rows=(null,cli null,mawk null,seq wc,cli wc,mawk wc,seq wc,cat file,cli file,floor)
    rm -f "$work"/*.times
    # Every run replaces a file of the same size.
    "$cli" "$template" -r "0..$count" -d 8 --lf -o "$work/cli.txt"
    cp "$work/cli.txt" "$work/floor.txt"
    for run in 1 2 3; do
        for row in "${rows[@]}"; do
            timed "${commands[$row]}" >>"$work/$row.times"
        done
    done
    seq -f 'http://www.example.com/photos/img%08.0f.jpg' 0 "$last" | cmp -s - "$work/cli.txt" \
        || { echo "seq made different bytes" >&2; exit 1; }
    mawk "BEGIN{for(i=0;i<$count;i++) printf \"http://www.example.com/photos/img%08d.jpg\\n\", i}" \
        | cmp -s - "$work/cli.txt" || { echo "mawk made different bytes" >&2; exit 1; }
    for row in "${rows[@]}"; do
        t="$(cut -d' ' -f1 "$work/$row.times" | median)"
        m="$(cut -d' ' -f2 "$work/$row.times" | median)"
        echo "$count,$row,$t,$((m / 1024))" >>"$console"
    done
    rm -f "$work"/cli.txt "$work"/floor.txt
    unset commands
done

printf '%12s %-7s %-6s %10s %10s\n' entries target tool "time (s)" "peak (MB)"
awk -F, 'NR > 1 { printf "%12s %-7s %-6s %10s %10s\n", $1, $2, $3, $4, $5 }' "$console"
echo "all outputs byte-identical; the table is in $console"
awk -F, -v cpus="${cpus:-all}" 'NR > 1 { t[$2","$3] = $4; last = $1 }
    END {
        printf "at %s entries on CPUs %s:\n", last, cpus
        for (i = 1; i <= 2; i++) { target = i == 1 ? "null" : "wc"
            m = t[target",mawk"] / t[target",cli"]; s = t[target",seq"] / t[target",cli"]
            printf "  %-4s mawk / ours %.1f (at least 10: %s), seq / ours %.1f (at least 5: %s)\n",
                target, m, (m >= 10 ? "met" : "MISSED"), s, (s >= 5 ? "met" : "MISSED") }
        f = t["file,cli"] / t["file,floor"]
        printf "  -o   ours / floor %.2f (at most 1.10: %s)\n", f, (f <= 1.10 ? "met" : "MISSED") }' "$console"
