#!/bin/sh
# The Windows zip holds what pimbrake.exe and pimbrake-cli.exe need and no more: every DLL that a program or DLL of
# it imports is in it or is part of Windows (here: of Wine), every DLL in it is imported by
# another or is one of the two plugins Qt loads, and both programs carry their icon, version and
# manifest.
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
# The resources of both programs, read back as Windows reads them: the icon, the version with
# the product, maker and copyright, and the manifest: made for Windows 10, aware of each
# monitor's scale (per-monitor v2, as Qt 6 asks for), long paths allowed, the rights of whoever
# starts it.
for program in pimbrake pimbrake-cli; do
    x86_64-w64-mingw32-windres -i "$top/$program.exe" -O rc >"$work/$program.rc" 2>"$work/windres.log" \
        || fail "$program.exe has no resources: $(cat "$work/windres.log")"
    python3 - "$work/$program.rc" "$program" "$version" <<'PY' || fail "$program.exe lacks a resource"
import re, sys
rc, program, version = open(sys.argv[1], encoding="latin-1").read(), sys.argv[2], sys.argv[3]
def said(what, text):
    if text not in rc:
        sys.exit(f"{program}.exe: no {what}: {text}")
said("icon", "/* Type: group icon")
for key, value in (("ProductName", "Pimbrake"), ("CompanyName", "Pimbrake developers"),
                   ("ProductVersion", version), ("FileVersion", version),
                   ("OriginalFilename", program + ".exe"),
                   ("LegalCopyright", "Copyright (c) 2026 The Pimbrake developers")):
    said("version value", f'VALUE "{key}", "{value}"')
said("manifest", "/* Type: 24")
# The manifest's text, as the resource compiler writes it: lines of quoted strings.
manifest = "".join(re.findall(r'^  "(.*)\\n"$', rc, re.M)).replace('""', '"')
for setting in ('<supportedOS Id="{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"/>',
                ">true/pm</dpiAware>", ">PerMonitorV2, PerMonitor</dpiAwareness>",
                ">true</longPathAware>", '<requestedExecutionLevel level="asInvoker"'):
    if setting not in manifest:
        sys.exit(f"{program}.exe: the manifest has no {setting}: {manifest[:200]}")
PY
done
sh "$(dirname "$0")/windows_licences_check.sh" "$top" "$version" || fail "the licences are not all there"
echo "$(wc -l <"$work/shipped") files, $(du -k "$zip" | cut -f1) KB: all needed, none more"
