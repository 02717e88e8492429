# Sourced by the real-window tests: starts an Xvfb server of its own and the program in it,
# with HOME in a folder of its own ($home); $window is the program's window, click X Y clicks
# at a position of its client area (in pixels) and fail ends the test. Expects $program.

work="$(mktemp -d)"
xvfb_pid=""
program_pid=""
cleanup() {
    [ -n "$program_pid" ] && kill "$program_pid" 2>/dev/null || true
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
. "$(dirname "$0")/xvfb_display.sh"
home="$work/home"
mkdir -p "$home"
export HOME="$home"
export XDG_RUNTIME_DIR="$work"
unset QT_QPA_PLATFORM
# The C locale, whatever the session's.
export LC_ALL=C.UTF-8
unset LANGUAGE

# Anything the test puts in HOME comes first.
[ -z "${prepare_home:-}" ] || $prepare_home
${program_runner:-} "$program" 2>"$work/program.log" &
program_pid=$!
window="$(timeout 20 xdotool search --sync --onlyvisible --name '^Ostrelle$' | head -n 1)" \
    || fail "the window did not appear"

. "$(dirname "$0")/program_end.sh"

# Positions in the window's client area, in pixels: the middle of each button.
click() {
    xdotool mousemove --window "$window" "$1" "$2" click 1
    sleep 0.3
}
