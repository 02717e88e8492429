#!/bin/sh
# Runs a command in a Wayland session of its own: weston on its headless backend, in a runtime
# folder of its own (XDG_RUNTIME_DIR), with WAYLAND_DISPLAY naming it and QT_QPA_PLATFORM set
# to wayland, so that a Qt program started by the command uses Qt's Wayland platform and fails
# where it cannot; DISPLAY is unset, so that nothing falls back to an X server.
#   tests/with_weston.sh COMMAND [ARGUMENT...]
set -eu
weston_work="$(mktemp -d)"
weston_pid=""
stop_weston() {
    [ -n "$weston_pid" ] && kill "$weston_pid" 2>/dev/null && wait "$weston_pid" 2>/dev/null
    rm -rf "$weston_work"
}
trap stop_weston EXIT
trap 'exit 143' TERM INT

mkdir -m 700 "$weston_work/runtime"
export XDG_RUNTIME_DIR="$weston_work/runtime"
unset DISPLAY WAYLAND_SOCKET
# No weston.ini of the machine's: the same session everywhere.
weston --backend=headless-backend.so --socket=wayland-test --idle-time=0 --no-config \
    --log="$weston_work/weston.log" &
weston_pid=$!
for _ in $(seq 100); do
    [ -S "$XDG_RUNTIME_DIR/wayland-test" ] && break
    kill -0 "$weston_pid" 2>/dev/null || break
    sleep 0.1
done
if [ ! -S "$XDG_RUNTIME_DIR/wayland-test" ]; then
    echo "FAIL: weston did not start; its log:" >&2
    tail -n 20 "$weston_work/weston.log" >&2
    exit 1
fi
export WAYLAND_DISPLAY=wayland-test
export QT_QPA_PLATFORM=wayland

status=0
"$@" || status=$?
exit $status
