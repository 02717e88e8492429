#!/bin/sh
# Runs a command in a Wayland session of its own: weston in a runtime folder of its own
# (XDG_RUNTIME_DIR), with WAYLAND_DISPLAY naming it and QT_QPA_PLATFORM set to wayland, so that
# a Qt program started by the command uses Qt's Wayland platform and fails where it cannot;
# DISPLAY is unset, so that nothing falls back to an X server.
#   tests/with_weston.sh [--input] COMMAND [ARGUMENT...]
# Weston runs on its headless backend, which has no seat: no keyboard, pointer or clipboard.
# With --input it runs instead in a window of an Xvfb server of its own, whose keyboard and
# pointer are the session's seat: WESTON_X_DISPLAY names that server, for xdotool. Its output
# is 1280 x 1024 at the top left of a larger screen, so that the pointer can enter it.
set -eu
work="$(mktemp -d)"
weston_pid=""
xvfb_pid=""
stop_weston() {
    [ -n "$weston_pid" ] && kill "$weston_pid" 2>/dev/null && wait "$weston_pid" 2>/dev/null
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
    rm -rf "$work"
}
trap stop_weston EXIT
trap 'exit 143' TERM INT

backend="headless-backend.so"
if [ "${1:-}" = "--input" ]; then
    shift
    # Xvfb chooses a free display and writes its number to file descriptor 3; without
    # auto-repeat, which would press a key again while xdotool is held up under load.
    Xvfb -displayfd 3 -screen 0 1400x1100x24 -nolisten tcp -r 3>"$work/display" \
        2>"$work/xvfb.log" &
    xvfb_pid=$!
    for _ in $(seq 50); do
        [ -s "$work/display" ] && break
        sleep 0.1
    done
    [ -s "$work/display" ] || { echo "FAIL: Xvfb did not start" >&2; exit 1; }
    WESTON_X_DISPLAY=":$(cat "$work/display")"
    export WESTON_X_DISPLAY
    backend="x11-backend.so"
fi

mkdir -m 700 "$work/runtime"
export XDG_RUNTIME_DIR="$work/runtime"
# The same session everywhere, none of the machine's weston.ini: a plain background, where the
# window is easily told apart, no panel, and no key repeat (which Wayland's clients make
# themselves, and would make of a key that xdotool, held up under load, lets go of late).
cat >"$work/weston.ini" <<'EOF'
[core]
idle-time=0
[shell]
background-color=0xff204060
panel-position=none
[keyboard]
repeat-rate=0
EOF
DISPLAY="${WESTON_X_DISPLAY:-}" weston --backend="$backend" --use-pixman --width=1280 \
    --height=1024 --socket=wayland-test --config="$work/weston.ini" --log="$work/weston.log" &
weston_pid=$!
unset DISPLAY WAYLAND_SOCKET
for _ in $(seq 100); do
    [ -S "$XDG_RUNTIME_DIR/wayland-test" ] && break
    kill -0 "$weston_pid" 2>/dev/null || break
    sleep 0.1
done
if [ ! -S "$XDG_RUNTIME_DIR/wayland-test" ]; then
    echo "FAIL: weston did not start; its log:" >&2
    tail -n 20 "$work/weston.log" >&2
    exit 1
fi
export WAYLAND_DISPLAY=wayland-test
export QT_QPA_PLATFORM=wayland

status=0
"$@" || status=$?
exit $status
