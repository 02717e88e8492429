#!/bin/sh
# Runs a test program with an X server of its own (Xvfb), which DISPLAY names.
#   tests/with_xvfb.sh PROGRAM [ARGUMENT...]
set -eu
work="$(mktemp -d)"
xvfb_pid=""
cleanup() {
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
. "$(dirname "$0")/xvfb_display.sh"
export XDG_RUNTIME_DIR="$work"
status=0
"$@" || status=$?
exit $status
