#!/bin/sh
# The export as a standard user, whom Windows refuses new files in C:\: under Wine, the user
# nobody in a Wine prefix of its own whose drive_c belongs to root. The export test's and the
# window test's refusal rows run there. Needs root (to be nobody); exits with 77, skipped,
# without it.
#   tests/windows_standard_user_test.sh QT_PREFIX tst_results_export.exe tst_main_window.exe
set -eu
qt="$1"
export_test="$2"
window_test="$3"
here="$(cd "$(dirname "$0")" && pwd)"
if [ "$(id -u)" -ne 0 ]; then
    echo "the standard user is made from root"
    exit 77
fi
user=nobody
group="$(id -gn nobody)"
if ! setpriv --reuid="$user" --regid="$group" --clear-groups /bin/true 2>/dev/null; then
    echo "the user $user cannot start programs here (/ is not open to other users)"
    exit 77
fi
work="$(mktemp -d /tmp/pimbrake-standard-user.XXXXXX)"
as_user() {
    setpriv --reuid="$user" --regid="$group" --clear-groups env HOME="$work/home" "$@"
}
cleanup() {
    as_user env WINEPREFIX="$work/prefix" /usr/lib/wine/wineserver -k 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
# What the programs need, where the user can read it (the Qt cache may be in root's home).
mkdir -p "$work/home" "$work/prefix" "$work/qt/bin" "$work/qt/plugins/platforms"
cp "$qt"/bin/Qt6Core.dll "$qt"/bin/Qt6Gui.dll "$qt"/bin/Qt6Widgets.dll "$qt"/bin/Qt6Test.dll \
    "$work/qt/bin/"
cp "$qt/plugins/platforms/qoffscreen.dll" "$work/qt/plugins/platforms/"
cp "$export_test" "$window_test" "$work/"
chmod -R a+rX "$work"
chown "$user:$group" "$work/home" "$work/prefix"
as_user sh "$here/wine_run.sh" "$work/prefix" "$work/qt" cmd /c exit 0
# C:\ as on Windows: the user may use what is in it, and make nothing new there.
chown root:root "$work/prefix/drive_c"
chmod 755 "$work/prefix/drive_c"

status=0
for program in "$work/$(basename "$export_test") refusedFolderIsToldApart" \
    "$work/$(basename "$window_test") refusedExportOffersTheDocumentsFolder"; do
    # shellcheck disable=SC2086 # the program and its test function
    output="$(as_user QT_QPA_PLATFORM=offscreen sh "$here/wine_run.sh" "$work/prefix" "$work/qt" \
        $program 2>&1)" || status=1
    echo "$output"
    # The rows ran: none was skipped for a C:\ the user may write.
    echo "$output" | grep -q "0 failed, 0 skipped" || status=1
done
exit $status
