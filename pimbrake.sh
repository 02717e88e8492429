#!/bin/sh
# Builds Pimbrake and starts it, or builds it and runs every test, installing what is missing.
#   ./pimbrake.sh run     build and start the window
#   ./pimbrake.sh test    build and run every test
#   ./pimbrake.sh test --thorough
#                         the same, then every test again under AddressSanitizer and
#                         UndefinedBehaviorSanitizer, a bounded run of each fuzz target
#                         (FUZZ_SECONDS each, 60 by default) and clang-tidy
#   ./pimbrake.sh bench   build and run the benchmarks
set -eu
cd "$(dirname "$0")"

command="${1:-run}"
build_dir="build"

scripts/install-deps.sh
if [ ! -f "$build_dir/build.ninja" ]; then
    cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release
fi
cmake --build "$build_dir" --parallel

case "$command" in
run)
    exec "$build_dir/window/pimbrake"
    ;;
test)
    ctest --test-dir "$build_dir" --output-on-failure --parallel 2
    if [ "${2:-}" = "--thorough" ]; then
        scripts/thorough-checks.sh
    fi
    ;;
bench)
    for benchmark in "$build_dir"/bench/bench_*; do
        [ -x "$benchmark" ] && "$benchmark"
    done
    ;;
*)
    echo "usage: $0 run|test|bench" >&2
    exit 2
    ;;
esac
