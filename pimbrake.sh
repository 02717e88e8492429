#!/bin/sh
# Builds Pimbrake and starts it, or builds it and runs every test, installing what is missing.
#   ./pimbrake.sh run       build the program and start its window (needs a desktop session)
#   ./pimbrake.sh test      build everything and run every test
#   ./pimbrake.sh test --thorough
#                           the same, then every test again under AddressSanitizer and
#                           UndefinedBehaviorSanitizer, a bounded run of each fuzz target
#                           (FUZZ_SECONDS each, 60 by default) and clang-tidy
#   ./pimbrake.sh bench     build and run the benchmarks
#   ./pimbrake.sh package   build a Debian package (.deb) in build-package/
#   ./pimbrake.sh windows   build the Windows program, its zip and its installer in
#                           build-windows/ (cross-builds Qt for Windows once, outside the
#                           checkout)
set -eu
cd "$(dirname "$0")"

command="${1:-run}"
build_dir="build"

# What building and running the program needs, and what the tests, benchmarks and package add.
# dbus-x11 is there as on most desktops: its autolaunch starts a session bus (and makes ~/.dbus)
# for the real-window tests too, so that they run as the program does for its users. The
# window tests measure captions in DejaVu, which the Windows tests also read from its folder.
# man-db checks the manual pages; bash-completion, zsh and fish load the completion.
# The accessibility tests read the window as a screen reader does, on a bus of their own
# (tests/atspi_session.sh, tests/atspi_client.py); the looks tests draw under GTK's dark theme.
# The drop tests drag from a program of their own (libxcb1-dev) under a window manager (openbox).
# The real-window tests look at parts of the window in screenshots (xwd, in x11-apps).
program_packages="cmake ninja-build g++ qt6-base-dev qt6-svg-dev libgl-dev libxkbcommon-dev"
test_packages="libbenchmark-dev xvfb xdotool x11-utils xauth time mawk desktop-file-utils
appstream python3 dbus-x11 fonts-dejavu-core xclip man-db bash-completion zsh fish dbus-daemon
libglib2.0-bin at-spi2-core gir1.2-atspi-2.0 python3-gi qt6-gtk-platformtheme gnome-themes-extra
libxcb1-dev openbox x11-apps"
package_packages="dpkg-dev file"

. scripts/fail-with-log.sh

# Configures the build folder once, then builds the given targets (all when none), quietly.
build() {
    folder="$1"
    shift
    mkdir -p "$folder"
    log="$folder/build.log"
    echo "Building …"
    if [ ! -f "$folder/build.ninja" ]; then
        cmake -S . -B "$folder" -G Ninja -DCMAKE_BUILD_TYPE=Release >"$log" 2>&1 \
            || fail_with_log "Configuring the build failed" "$log"
    fi
    targets=""
    for target in "$@"; do
        targets="$targets --target $target"
    done
    # shellcheck disable=SC2086 # the targets are words
    cmake --build "$folder" --parallel $targets >>"$log" 2>&1 \
        || fail_with_log "The build failed" "$log"
}

case "$command" in
run)
    if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
        echo "Pimbrake is a desktop program: run this from a desktop session (neither DISPLAY nor WAYLAND_DISPLAY is set)." >&2
        exit 1
    fi
    # shellcheck disable=SC2086 # the package lists are words
    scripts/install-deps.sh "$build_dir/install.log" $program_packages
    build "$build_dir" pimbrake
    echo "Starting Pimbrake"
    exec "$build_dir/window/pimbrake"
    ;;
test)
    # shellcheck disable=SC2086
    scripts/install-deps.sh "$build_dir/install.log" $program_packages $test_packages
    build "$build_dir"
    ctest --test-dir "$build_dir" --output-on-failure --parallel 2
    if [ "${2:-}" = "--thorough" ]; then
        scripts/thorough-checks.sh
        scripts/windows-checks.sh
    fi
    ;;
bench)
    # shellcheck disable=SC2086
    scripts/install-deps.sh "$build_dir/install.log" $program_packages $test_packages
    build "$build_dir"
    # The build lists its benchmark programs.
    while read -r benchmark; do
        echo "== $(basename "$benchmark")"
        "$benchmark" </dev/null
    done <"$build_dir/bench/benchmarks.txt"
    ;;
package)
    # shellcheck disable=SC2086
    scripts/install-deps.sh "build-package/install.log" $program_packages $package_packages
    mkdir -p build-package
    if [ ! -f build-package/build.ninja ]; then
        cmake -S . -B build-package -G Ninja -DCMAKE_BUILD_TYPE=Release \
            -DCMAKE_INSTALL_PREFIX=/usr -DPIMBRAKE_BUILD_TESTS=OFF -DPIMBRAKE_BUILD_BENCH=OFF \
            >build-package/build.log 2>&1 \
            || fail_with_log "Configuring the build failed" build-package/build.log
    fi
    build build-package
    (cd build-package && cpack -G DEB >>build.log 2>&1) \
        || fail_with_log "Making the package failed" build-package/build.log
    ls build-package/pimbrake_*.deb
    ;;
windows)
    # shellcheck disable=SC2046 # the package list is words
    scripts/install-deps.sh build-windows/install.log $(scripts/windows-qt.sh --packages)
    qt="$(scripts/windows-qt.sh)"
    echo "Building the Windows program …"
    scripts/windows-build.sh "$qt"
    (cd build-windows && cpack -G "ZIP;NSIS" >>build.log 2>&1) \
        || fail_with_log "Making the zip and the installer failed" build-windows/build.log
    ls build-windows/pimbrake-*-windows-x86_64.zip build-windows/pimbrake-*-windows-x86_64.exe
    ;;
*)
    echo "usage: $0 run|test [--thorough]|bench|package|windows" >&2
    exit 2
    ;;
esac
