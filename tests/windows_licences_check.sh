#!/bin/sh
# The licences in a folder of the Windows program (the zip's, the installed one): the program's
# own; Qt's LGPL-3.0 with the GPL-3.0 it builds on; the notice that names Qt's version, where
# its source is and that the DLLs may be replaced; the copyright files of Qt's source and of
# the MinGW runtime; the program's own source. Each text ends its lines in CR LF.
#   tests/windows_licences_check.sh FOLDER VERSION
set -eu
folder="$1"
version="$2"
source="$(dirname "$0")/.."
status=0
fail() {
    echo "FAIL: $*" >&2
    status=1
}
# The same text, its lines ending in CR LF, as a Windows editor reads them.
same() {
    python3 -c 'import sys; sys.stdout.buffer.write(open(sys.argv[1], "rb").read().replace(b"\n", b"\r\n"))' "$2" \
        | cmp -s - "$folder/$1" || fail "$1 is not $2 with CR LF line ends"
}
same LICENSE.txt "$source/LICENSE"
same licenses/LGPL-3.0.txt /usr/share/common-licenses/LGPL-3
same licenses/GPL-3.0.txt /usr/share/common-licenses/GPL-3
same licenses/Qt-copyright.txt /usr/share/doc/libqt6core6/copyright
same licenses/MinGW-runtime-copyright.txt /usr/share/doc/gcc-mingw-w64-x86-64-posix-runtime/copyright
same licenses/winpthreads-copyright.txt /usr/share/doc/mingw-w64-x86-64-dev/copyright
notice="$folder/licenses/Qt-NOTICE.txt"
qt_source="$(dpkg-query -W -f='${Version}' qt6-base-dev)"
for said in "Qt 6.4.2" "Qt6Core.dll, Qt6Gui.dll, Qt6Widgets.dll" "LGPL-3.0.txt" "GPL-3.0.txt" \
    "apt-get source qt6-base=$qt_source" "https://snapshot.debian.org/package/qt6-base/$qt_source/" \
    "https://download.qt.io/archive/qt/6.4/6.4.2/submodules/" "You may replace these DLLs" \
    "pimbrake-$version-source.zip"; do
    grep -qF "$said" "$notice" 2>/dev/null || fail "Qt-NOTICE.txt does not say \"$said\""
done
[ "$(grep -c "$(printf '\r')\$" "$notice")" -eq "$(wc -l <"$notice")" ] \
    || fail "Qt-NOTICE.txt has lines that end in LF alone"
# Pimbrake's own source, which the notice names: the project's files as they are.
source_zip="$folder/source/pimbrake-$version-source.zip"
python3 - "$source_zip" "$source" <<'PY' || fail "no source of Pimbrake in $source_zip"
import sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as shipped:
    for name in ("CMakeLists.txt", "cli/standard_output.cpp", "scripts/windows-qt.sh"):
        assert shipped.read(name) == open(f"{sys.argv[2]}/{name}", "rb").read(), name
PY
exit $status
