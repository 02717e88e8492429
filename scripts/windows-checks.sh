#!/bin/sh
# The Windows stage of the thorough checks: every test program of the Windows build under Wine,
# one at a time, and the zip, the installer and the installed program. Runs only when the
# cross-built Qt is already there (./pimbrake.sh windows makes it); otherwise says so and why.
#   scripts/windows-checks.sh
set -eu
cd "$(dirname "$0")/.."

qt="$(scripts/windows-qt.sh --prefix)"
if [ ! -f "$(dirname "$qt")/complete" ]; then
    echo "Windows not tested: no cross-built Qt at $qt; ./pimbrake.sh windows makes it ($(scripts/windows-qt.sh --estimate))"
    exit 0
fi
# shellcheck disable=SC2046 # the package list is words
scripts/install-deps.sh build-windows/install.log $(scripts/windows-qt.sh --packages)
echo "== Windows: building"
# The drop test drags from a Linux program of the tests onto the Windows window under Wine.
host="build-windows/linux"
mkdir -p "$host"
{ [ -f "$host/build.ninja" ] || cmake -S . -B "$host" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DPIMBRAKE_BUILD_BENCH=OFF; } >"$host/build.log" 2>&1 \
    && cmake --build "$host" --target drag_source >>"$host/build.log" 2>&1 \
    || { tail -n 30 "$host/build.log"; echo "Building the Linux drag source failed"; exit 1; }
scripts/windows-build.sh "$qt" -DPIMBRAKE_LINUX_DRAG_SOURCE="$(pwd)/$host/tests/drag_source"
echo "== Windows: tests under Wine"
report="$(pwd)/build-windows/windows-tests.xml"
status=0
ctest --test-dir build-windows --output-on-failure --output-junit "$report" || status=$?
# A skipped test says why: CTest keeps what it printed in its report.
python3 - "$report" <<'PY'
import sys
import xml.etree.ElementTree as tree

for case in tree.parse(sys.argv[1]).getroot().iter("testcase"):
    if case.find("skipped") is not None:
        said = (case.findtext("system-out") or "").strip().splitlines()
        print(f"{case.get('name')} skipped: {said[-1] if said else 'no reason given'}")
PY
exit $status
