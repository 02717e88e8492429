#!/bin/sh
# The Windows zip holds what pimbrake.exe and pimbrake-cli.exe need and no more: every DLL that a program or DLL of
# it imports is in it or is part of Windows (here: of Wine), every DLL in it is imported by
# another or is one of the two plugins Qt loads, and the program carries its icon and version.
# Beside them are the program's licence and what the licences of the DLLs ask for.
#   tests/windows_package_test.sh ZIP VERSION
set -eu
zip="$1"
version="$2"
system=/usr/lib/x86_64-linux-gnu/wine/x86_64-windows
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() {
    echo "FAIL: $*" >&2
    exit 1
}
python3 -c 'import sys, zipfile; zipfile.ZipFile(sys.argv[1]).extractall(sys.argv[2])' "$zip" "$work"
top="$(find "$work" -mindepth 1 -maxdepth 1 -type d)"
[ -f "$top/pimbrake.exe" ] || fail "no pimbrake.exe at the top of the zip"
[ -f "$top/pimbrake-cli.exe" ] || fail "no pimbrake-cli.exe beside pimbrake.exe"
# The console program is a console program, and needs no widgets.
x86_64-w64-mingw32-objdump -p "$top/pimbrake-cli.exe" | grep -q 'Subsystem.*(Windows CUI)' \
    || fail "pimbrake-cli.exe is no console program"
if x86_64-w64-mingw32-objdump -p "$top/pimbrake-cli.exe" | grep -qi 'DLL Name: Qt6Widgets'; then
    fail "pimbrake-cli.exe imports Qt6Widgets"
fi
lower() { tr '[:upper:]' '[:lower:]'; }
(cd "$top" && find . -type f | sed 's|^\./||' | lower | sort) >"$work/shipped"
: >"$work/imported"
for binary in $(cd "$top" && find . -name '*.exe' -o -name '*.dll'); do
    x86_64-w64-mingw32-objdump -p "$top/$binary" | sed -n 's/^\tDLL Name: //p' | lower \
        | while read -r dll; do
            echo "$dll" >>"$work/imported"
            # api-ms-win-*: names of Windows' API sets, which its loader maps to its own DLLs.
            grep -qx "$dll" "$work/shipped" || [ -f "$system/$dll" ] \
                || case "$dll" in api-ms-win-*) true ;; *) false ;; esac \
                || fail "$binary imports $dll, which is neither in the zip nor part of Windows"
        done
done
expected_plugins="platforms/qwindows.dll
styles/qwindowsvistastyle.dll"
plugins="$(grep '/.*\.dll$' "$work/shipped" || true)"
[ "$plugins" = "$expected_plugins" ] || fail "the plugins are $plugins"
for dll in $(grep -v / "$work/shipped" | grep '\.dll$'); do
    grep -qx "$dll" "$work/imported" || fail "$dll is in the zip, but nothing imports it"
done
# The icon and version resources.
x86_64-w64-mingw32-objdump -h "$top/pimbrake.exe" | grep -q '\.rsrc' || fail "no resources"
python3 - "$top/pimbrake.exe" "$version" <<'PY' || fail "no icon or no version $version"
import sys
data = open(sys.argv[1], "rb").read()
# The version as the file's properties show it, in UTF-16, and the icon's PNG images.
assert sys.argv[2].encode("utf-16-le") in data and b"\x89PNG" in data
PY
sh "$(dirname "$0")/windows_licences_check.sh" "$top" || fail "the licences are not all there"
echo "$(wc -l <"$work/shipped") files, $(du -k "$zip" | cut -f1) KB: all needed, none more"
