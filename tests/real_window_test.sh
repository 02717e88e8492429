#!/bin/sh
# Drives the built program in a real X server with real mouse and keyboard input: add a
# template, apply the rule, export, continue and exit; the program must end cleanly.
set -eu
program="$1"

work="$(mktemp -d)"
xvfb_pid=""
program_pid=""
cleanup() {
    [ -n "$program_pid" ] && kill "$program_pid" 2>/dev/null || true
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# Xvfb chooses a free display and writes its number to file descriptor 3.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 50); do
    [ -s "$work/display" ] && break
    sleep 0.1
done
[ -s "$work/display" ] || fail "Xvfb did not start"
export DISPLAY=":$(cat "$work/display")"
export HOME="$work"
export XDG_RUNTIME_DIR="$work"
unset QT_QPA_PLATFORM

"$program" 2>"$work/program.log" &
program_pid=$!
window="$(timeout 20 xdotool search --sync --onlyvisible --name '^Ostrelle$' | head -n 1)" \
    || fail "the window did not appear"

# Positions in the window's client area, in pixels: the middle of each button.
click() {
    xdotool mousemove --window "$window" "$1" "$2" click 1
    sleep 0.3
}
click 612 16    # add
click 328 364   # Apply the change rule!
click 116 588   # Export

box="$(timeout 10 xdotool search --sync --onlyvisible --name '^Pimbrake$' | head -n 1)" \
    || fail "no message after Export"
xdotool windowfocus --sync "$box" key Return
sleep 0.3

[ -f "$HOME/A.txt" ] || fail "no export file"
lines="$(wc -l <"$HOME/A.txt")"
[ "$lines" -eq 100 ] || fail "the export file has $lines lines, not 100"
first="$(head -n 1 "$HOME/A.txt" | od -An -c | tr -s ' ')"
case "$first" in
*'\r \n'*) ;;
*) fail "lines do not end in CR LF: $first" ;;
esac

click 44 588    # Continue
click 176 588   # Exit

for _ in $(seq 50); do
    kill -0 "$program_pid" 2>/dev/null || break
    sleep 0.1
done
kill -0 "$program_pid" 2>/dev/null && fail "the program did not end after Exit"
status=0
wait "$program_pid" || status=$?
program_pid=""
[ "$status" -eq 0 ] || fail "the program ended with status $status"
echo "1 passed, 0 failed"
