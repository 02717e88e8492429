#!/bin/sh
# Installs the build into a temporary prefix and checks that the program, the console program,
# its launcher, its icon, its description and the manual pages are in their standard places and
# pass the desktop's own validators and man's.
#   tests/installed_files_test.sh BUILD_DIR
set -eu
build="$1"
prefix="$(mktemp -d)"
trap 'rm -rf "$prefix"' EXIT
fail() {
    echo "FAIL: $*" >&2
    exit 1
}

cmake --install "$build" --prefix "$prefix" >/dev/null
[ -x "$prefix/bin/pimbrake" ] || fail "no program in bin/"
cli="$prefix/bin/pimbrake-cli"
[ -x "$cli" ] || fail "no console program in bin/"
# The console program needs no widgets and no display.
if readelf -d "$cli" | grep -q 'NEEDED.*Qt6Widgets'; then
    fail "the console program links QtWidgets"
fi
[ "$(env -u DISPLAY -u WAYLAND_DISPLAY "$cli" 'img{*}' -r 8..11 -d 2 --lf)" = "$(printf 'img08\nimg09\nimg10')" ] \
    || fail "the installed console program wrote other lines"
desktop="$prefix/share/applications/org.pimbrake.Pimbrake.desktop"
icon="$prefix/share/icons/hicolor/scalable/apps/org.pimbrake.Pimbrake.svg"
metainfo="$prefix/share/metainfo/org.pimbrake.Pimbrake.metainfo.xml"
for file in "$desktop" "$icon" "$metainfo"; do
    [ -f "$file" ] || fail "missing: ${file#"$prefix"/}"
done
desktop-file-validate "$desktop" || fail "desktop-file-validate"
appstreamcli validate --no-net "$metainfo" || fail "appstreamcli validate"
grep -q '^Icon=org.pimbrake.Pimbrake$' "$desktop" || fail "the launcher names another icon"
grep -q '<svg' "$icon" || fail "the icon is no SVG"
# The package's copyright file is the program's licence.
cmp -s "$prefix/share/doc/pimbrake/copyright" "$(dirname "$0")/../LICENSE" \
    || fail "share/doc/pimbrake/copyright is not the licence"
grep -q '<project_license>MIT</project_license>' "$metainfo" || fail "no licence in the metainfo"
# The manual pages, where man finds them, without a warning of man's or groff's.
for page in pimbrake pimbrake-cli; do
    file="$prefix/share/man/man1/$page.1.gz"
    [ -f "$file" ] || fail "no manual page $page(1)"
    warnings="$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$file" 2>&1 >/dev/null)"
    [ -z "$warnings" ] || fail "man --warnings $page(1): $warnings"
    shown="$(LC_ALL=C.UTF-8 MANWIDTH=80 man -M "$prefix/share/man" "$page" 2>&1)" \
        || fail "man $page: $shown"
    for section in NAME SYNOPSIS OPTIONS "EXIT STATUS" FILES EXAMPLES; do
        echo "$shown" | grep -q "^$section\$" || fail "man $page has no $section"
    done
done
echo "1 passed, 0 failed"
