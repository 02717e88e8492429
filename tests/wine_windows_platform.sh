#!/bin/sh
# Runs a Windows test program under Wine with Qt's windows platform, in windows on an Xvfb
# server of its own: what a user of Windows sees, with Wine's fonts and the Windows style. The
# Wine prefix is one of its own, whose desktop lives on that server.
#   tests/wine_windows_platform.sh WINE_PREFIX QT_PREFIX PROGRAM [ARGUMENT...]
set -eu
work="$(mktemp -d)"
xvfb_pid=""
cleanup() {
    WINEPREFIX="$1" /usr/lib/wine/wineserver -k 2>/dev/null || true
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
    rm -rf "$work"
}
# shellcheck disable=SC2064 # the prefix is known now
trap "cleanup '$1'" EXIT
. "$(dirname "$0")/xvfb_display.sh"
unset QT_QPA_PLATFORM
status=0
sh "$(dirname "$0")/wine_run.sh" "$@" || status=$?
exit $status
