# Sourced by the Windows tests that run a program under Wine on an X server: a folder of the
# test's own ($work) holding a Wine prefix of its own, an Xvfb server of its own, and a clean-up
# that ends the program ($program_pid), Wine and the server. fail ends the test.

work="$(mktemp -d)"
xvfb_pid=""
program_pid=""
export WINEPREFIX="$work/prefix" WINEARCH=win64 WINEDEBUG=-all
# No Mono or Gecko, and no launchers written for the host's desktop.
export WINEDLLOVERRIDES="mscoree=;mshtml=;winemenubuilder.exe=d"
cleanup() {
    [ -n "$program_pid" ] && kill "$program_pid" 2>/dev/null || true
    /usr/lib/wine/wineserver -k 2>/dev/null || true
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
. "$(dirname "$0")/xvfb_display.sh"
# Wine's own settings, not the tests' ones, and the code page of an English Windows.
unset QT_QPA_PLATFORM
export LC_ALL=C.UTF-8
