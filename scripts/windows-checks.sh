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
scripts/windows-build.sh "$qt"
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
