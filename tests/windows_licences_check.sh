#!/bin/sh
# The licences in a folder of the Windows program (the zip's, the installed one): the program's
# own; Qt's LGPL-3.0 with the GPL-3.0 it builds on; the notice that names Qt's version, where
# its source is and that the DLLs may be replaced; the copyright files of Qt's source and of
# the MinGW runtime.
#   tests/windows_licences_check.sh FOLDER
set -eu
folder="$1"
source="$(dirname "$0")/.."
status=0
fail() {
    echo "FAIL: $*" >&2
    status=1
}
same() {
    cmp -s "$folder/$1" "$2" || fail "$1 is not $2"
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
    "apt-get source qt6-base=$qt_source" "You may replace these DLLs"; do
    grep -qF "$said" "$notice" 2>/dev/null || fail "Qt-NOTICE.txt does not say \"$said\""
done
exit $status
