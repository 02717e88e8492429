#!/bin/sh
# Builds the Windows program (and its tests) with MinGW-w64 against the cross-built Qt, in
# build-windows/, quietly: the output goes to build-windows/build.log. Further arguments are
# options for CMake.
#   scripts/windows-build.sh QT_PREFIX [CMAKE_OPTION...]
set -eu
cd "$(dirname "$0")/.."
qt="$1"
shift
folder="build-windows"
log="$folder/build.log"
mkdir -p "$folder"
: >"$log"
. scripts/fail-with-log.sh
fail() {
    fail_with_log "$1" "$log"
}
# Configured again each time: quick, and it follows a Qt that moved to a new cache folder.
cmake -S . -B "$folder" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DPIMBRAKE_WINDOWS_QT="$qt" \
    -DPIMBRAKE_BUILD_BENCH=OFF "$@" >>"$log" 2>&1 || fail "Configuring the Windows build failed"
cmake --build "$folder" --parallel >>"$log" 2>&1 || fail "The Windows build failed"
