#!/bin/sh
# Runs a command under a window manager (openbox) on the X server that DISPLAY names, as on a
# desktop: windows get frames and are placed by it.
#   tests/with_window_manager.sh COMMAND [ARGUMENT...]
set -eu
wm_work="$(mktemp -d)"
wm_pid=""
stop_window_manager() {
    [ -n "$wm_pid" ] && kill "$wm_pid" 2>/dev/null
    rm -rf "$wm_work"
}
trap stop_window_manager EXIT
trap 'exit 143' TERM INT
# Its settings and cache go to a folder of its own, not the user's.
XDG_CONFIG_HOME="$wm_work" XDG_CACHE_HOME="$wm_work" openbox --sm-disable \
    >"$wm_work/openbox.log" 2>&1 &
wm_pid=$!
# It has taken the screen once the root window names it.
for _ in $(seq 100); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
    sleep 0.1
done
xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' || {
    echo "FAIL: openbox did not start" >&2
    cat "$wm_work/openbox.log" >&2
    exit 1
}
status=0
"$@" || status=$?
exit $status
