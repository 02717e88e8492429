#!/bin/sh
# Cross-builds Qt 6.4.2 (qtbase: Core, Gui, Widgets, Test and the windows, offscreen and minimal
# platform plugins) for 64-bit Windows from Debian's own source package, once, into a cache
# folder outside the checkout, and prints the prefix it installed to.
#   scripts/windows-qt.sh              build when missing; print the prefix
#   scripts/windows-qt.sh --prefix     only print where the prefix is (or would be)
#   scripts/windows-qt.sh --estimate   how long the first build takes here
#   scripts/windows-qt.sh --packages   the Debian packages the Windows build and its tests need
# The cache is keyed by the Qt version, the configure line and the compiler's version, so a
# change to any of them builds a new one beside the old. PIMBRAKE_WINDOWS_CACHE moves the cache
# (default ~/.cache/pimbrake-windows). Needs the host's qt6-base-dev 6.4.2 (its moc, rcc, uic).
set -eu
repo="$(cd "$(dirname "$0")/.." && pwd)"

qt_version="6.4.2"
cache="${PIMBRAKE_WINDOWS_CACHE:-${HOME:-/root}/.cache/pimbrake-windows}"
toolchain_source="$repo/cmake/mingw-w64-x86_64.cmake"

# Debian's source drops wintab (tabletevent) and sqlite (sql); with Direct2D off the windows
# plugin fails to link unless directwrite3 is off too; the offscreen plugin needs FreeType;
# Debian's cross patch turns androiddeployqt on. The bundled libraries keep the host's out.
configure_options="-release -opensource -confirm-license -xplatform win32-g++
-nomake examples -nomake tests -qt-host-path /usr
-no-feature-tabletevent -no-feature-directwrite3 -no-feature-androiddeployqt -no-feature-sql
-no-feature-network -no-feature-dbus -no-feature-concurrent -no-feature-xml
-no-feature-printsupport -no-opengl -no-feature-jpeg
-qt-freetype -no-pkg-config -no-zstd -qt-zlib -qt-pcre -qt-harfbuzz -qt-libpng"

compiler="x86_64-w64-mingw32-g++-posix"
compiler_version="$($compiler -dumpfullversion 2>/dev/null || echo none)"
compiler_package="$(dpkg-query -W -f='${Version}' g++-mingw-w64-x86-64-posix 2>/dev/null || echo none)"
key="$(printf '%s\n' "$qt_version" "$configure_options" "$compiler_version" "$compiler_package" \
    "$(cat "$toolchain_source")" | sha256sum | cut -c1-12)"
folder="$cache/qt-$qt_version-$key"
prefix="$folder/prefix"

# Measured: 2,400 CPU-seconds and a minute and a half that uses one core (fetching, configuring,
# installing): 4.5 minutes on 15 cores; on 2 cores about 21.
cores="$(nproc)"
estimate="about $(((2400 / cores + 90) / 60)) minutes on $cores cores"

case "${1:-}" in
--prefix)
    echo "$prefix"
    exit 0
    ;;
--estimate)
    echo "$estimate"
    exit 0
    ;;
--packages)
    # The host's Qt gives moc, rcc and uic; Debian's source package is unpacked by dpkg-source.
    echo "cmake ninja-build g++ qt6-base-dev qt6-base-dev-tools g++-mingw-w64-x86-64-posix"
    echo "dpkg-dev xz-utils perl wine wine64 nsis fonts-dejavu-core fonts-wine xvfb xdotool"
    echo "x11-utils xclip"
    # The Linux drag source of the drop test.
    echo "qt6-svg-dev libgl-dev libxkbcommon-dev libxcb1-dev"
    echo "x11-apps python3 util-linux"
    exit 0
    ;;
esac
if [ -f "$folder/complete" ]; then
    echo "$prefix"
    exit 0
fi

host_qt="$(dpkg-query -W -f='${Version}' qt6-base-dev 2>/dev/null || true)"
case "$host_qt" in
"$qt_version"*) ;;
*)
    echo "The host's Qt must be $qt_version (qt6-base-dev is '${host_qt:-not installed}')." >&2
    exit 1
    ;;
esac

mkdir -p "$folder"
log="$folder/build.log"
: >"$log"
. "$repo/scripts/fail-with-log.sh"
fail() {
    fail_with_log "$1" "$log"
}
start="$(date +%s)"
echo "Cross-building Qt $qt_version for Windows once, into $folder ($estimate) …" >&2

# Debian's source package of the host's Qt, with Debian's patches applied, through a private source list: the
# system's apt configuration stays as it is.
source_dir="$folder/source"
if [ ! -f "$source_dir/unpacked" ]; then
    rm -rf "$source_dir"
    mkdir -p "$source_dir/lists/partial" "$source_dir/archives/partial"
    mirror="$(awk '/^URIs:/{print $2; exit}' /etc/apt/sources.list.d/debian.sources 2>/dev/null || true)"
    echo "deb-src ${mirror:-http://deb.debian.org/debian} bookworm main" >"$source_dir/sources.list"
    set -- -o Dir::Etc::SourceList="$source_dir/sources.list" -o Dir::Etc::SourceParts=- \
        -o Dir::State::Lists="$source_dir/lists" -o Dir::Cache="$source_dir" \
        -o APT::Sandbox::User="$(id -un)"
    apt-get "$@" update >>"$log" 2>&1 || fail "Reading Debian's source lists failed"
    (cd "$source_dir" && apt-get "$@" source "qt6-base=$host_qt") >>"$log" 2>&1 \
        || fail "Fetching Debian's qt6-base source failed"
    touch "$source_dir/unpacked"
fi
src="$(find "$source_dir" -maxdepth 1 -type d -name "qt6-base-*" | head -n 1)"
[ -n "$src" ] || fail "No unpacked qt6-base source in $source_dir"

# The toolchain file is copied into the cache, which keeps the installed Qt independent of
# this checkout.
cp "$toolchain_source" "$folder/toolchain.cmake"
build="$folder/build"
rm -rf "$build" "$prefix"
mkdir -p "$build"
# shellcheck disable=SC2086 # the options are words
(cd "$build" && "$src/configure" -prefix "$prefix" $configure_options -- \
    -G Ninja -DCMAKE_TOOLCHAIN_FILE="$folder/toolchain.cmake" \
    -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake) >>"$log" 2>&1 \
    || fail "Configuring Qt failed"
cmake --build "$build" --parallel >>"$log" 2>&1 || fail "Building Qt failed"
cmake --install "$build" >>"$log" 2>&1 || fail "Installing Qt failed"
rm -rf "$build" "$source_dir"
touch "$folder/complete"
echo "Qt for Windows built in $(( ($(date +%s) - start) / 60 )) minutes; $(du -sh "$prefix" | cut -f1) in $prefix" >&2
echo "$prefix"
