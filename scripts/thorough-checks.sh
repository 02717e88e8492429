#!/bin/sh
# The slower checks: every test under AddressSanitizer and UndefinedBehaviorSanitizer (clang),
# the window on Qt's Wayland platform in a weston session of its own, a bounded run of each fuzz
# target from its seed corpus, and clang-tidy over the program's code.
#   scripts/thorough-checks.sh
set -eu
cd "$(dirname "$0")/.."

sanitize_dir="build-sanitize"
fuzz_seconds="${FUZZ_SECONDS:-60}"

# The Wayland sessions: the compositor, Qt's Wayland platform, the accessibility bus that drives
# the window, and the X server, the keys, the screenshots and the clipboard of the one with a
# keyboard and a pointer.
scripts/install-deps.sh "$sanitize_dir/install.log" clang libclang-rt-14-dev clang-tidy \
    weston qt6-wayland dbus-daemon libglib2.0-bin at-spi2-core gir1.2-atspi-2.0 python3-gi \
    xvfb xdotool x11-apps wl-clipboard
if [ ! -f "$sanitize_dir/build.ninja" ]; then
    CC=clang CXX=clang++ cmake -S . -B "$sanitize_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DPIMBRAKE_SANITIZE=ON -DPIMBRAKE_FUZZ=ON -DPIMBRAKE_BUILD_BENCH=OFF
fi
cmake --build "$sanitize_dir" --parallel

echo "== tests under AddressSanitizer and UndefinedBehaviorSanitizer"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
export LSAN_OPTIONS="suppressions=$(pwd)/scripts/lsan-suppressions.txt:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
ctest --test-dir "$sanitize_dir" --output-on-failure --parallel 2

echo "== the window on Wayland (weston)"
# The allocations Wayland's libraries keep until the end are told apart by their whole stack:
# the fast unwinder stops at the first frame of a library built without frame pointers.
ASAN_OPTIONS="$ASAN_OPTIONS:fast_unwind_on_malloc=0" timeout 180 \
    sh tests/wayland_session_test.sh "$sanitize_dir/window/pimbrake" \
    window/data/org.pimbrake.Pimbrake.desktop

echo "== fuzzing, $fuzz_seconds s per target"
# Inputs that fail a target are kept in a folder of their own, never in the working folder.
finds="$sanitize_dir/fuzz-finds"
mkdir -p "$finds"
for target in fuzz_format_number fuzz_parse fuzz_apply_rule fuzz_lazy_chain; do
    found="$(mktemp -d)"
    "$sanitize_dir/fuzz/$target" -max_total_time="$fuzz_seconds" -timeout=10 -rss_limit_mb=4096 \
        -artifact_prefix="$finds/$target-" -print_final_stats=1 "$found" "fuzz/corpus/$target" \
        2>"$found.log" \
        || { tail -n 60 "$found.log"; echo "the failing input is in $finds"; exit 1; }
    grep -E "stat::number_of_executed_units|Done" "$found.log" | sed "s/^/$target: /"
    rm -rf "$found" "$found.log"
done

echo "== clang-tidy"
# One clang-tidy per file, as many at once as there are CPUs. Each file's findings (its standard
# output) are shown together, in the order of the files; its standard error only counts the
# warnings in system headers.
tidy_dir="$(mktemp -d)"
# The files this build compiles: the Windows-only ones are not among them.
ls core/*.cpp export/*.cpp window/*.cpp cli/*.cpp | grep -v '_windows\.cpp$' >"$tidy_dir/files"
tidy_status=0
# The file's number names its output, so that the findings keep the files' order.
awk '{ print $0, NR }' "$tidy_dir/files" \
    | xargs -P "$(nproc)" -L 1 sh -c \
        'clang-tidy -p "$0" --quiet --warnings-as-errors="*" "$2" >"$1/$3.out" 2>"$1/$3.err" \
             || touch "$1/$3.failed"' "$sanitize_dir" "$tidy_dir" \
    || tidy_status=$?
for number in $(seq "$(wc -l <"$tidy_dir/files")"); do
    cat "$tidy_dir/$number.out"
    if [ -e "$tidy_dir/$number.failed" ]; then
        grep -v "warnings generated" "$tidy_dir/$number.err" || true
        tidy_status=1
    fi
done
rm -rf "$tidy_dir"
[ "$tidy_status" -eq 0 ] || exit 1
echo "thorough checks passed"
