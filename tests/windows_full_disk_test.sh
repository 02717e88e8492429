#!/bin/sh
# The export onto a full disk under Wine: a tmpfs of 1 MB, in a private mount namespace, is
# Wine's drive T:, and the export test's full-disk rows write to it. Needs root (the mount);
# exits with 77, skipped, without it.
#   tests/windows_full_disk_test.sh BUILD_DIR QT_PREFIX tst_results_export.exe|tst_cli.exe
set -eu
build="$1"
qt="$2"
program="$3"
here="$(cd "$(dirname "$0")" && pwd)"
if [ "$(id -u)" -ne 0 ]; then
    echo "a small disk is a tmpfs mounted in a private mount namespace, which needs root"
    exit 77
fi
if ! unshare -m --propagation private true 2>/dev/null; then
    echo "no private mount namespace can be made here (in a chroot, / is no mount point)"
    exit 77
fi
# A prefix of its own: its wineserver, which opens the files, starts inside the namespace.
name="$(basename "$program" .exe)"
prefix="$build/wine-prefix-full-disk-$name"
disk="$build/small-disk-$name"
mkdir -p "$disk"
sh "$here/wine_run.sh" "$prefix" "$qt" cmd /c exit 0 # makes the prefix, outside
WINEPREFIX="$prefix" /usr/lib/wine/wineserver -k 2>/dev/null || true
ln -sfn "$disk" "$prefix/dosdevices/t:"
output="$(mktemp)"
trap 'rm -f "$output"' EXIT
# shellcheck disable=SC2016 # expanded by the inner shell
unshare -m --propagation private sh -c '
    mount -t tmpfs -o size=1m tmpfs "$1" || exit 3
    PIMBRAKE_SMALL_DISK="T:\\" QT_QPA_PLATFORM=offscreen sh "$2/wine_run.sh" "$3" "$4" \
        "$5" fullDiskKeepsTheEarlierFile
    status=$?
    WINEPREFIX="$3" /usr/lib/wine/wineserver -k 2>/dev/null
    exit $status
' sh "$disk" "$here" "$prefix" "$qt" "$program" >"$output" 2>&1 || {
    cat "$output"
    exit 1
}
cat "$output"
# The rows refused for lack of room ran on the full disk: none was skipped for want of it.
case "$(basename "$program")" in
tst_cli.exe)
    grep -q "^PASS   : TestCli::fullDiskKeepsTheEarlierFile(refused before writing)" "$output"
    ;;
*)
    grep -q "^PASS   : TestResultsExport::fullDiskKeepsTheEarlierFile(5, refused)" "$output"
    grep -q "^PASS   : TestResultsExport::fullDiskKeepsTheEarlierFile(100,000, refused)" "$output"
    ;;
esac
grep -q " 0 failed," "$output"
