#!/bin/sh
# The close box during a long export, in a real X server: the close request a window manager
# sends (WM_DELETE_WINDOW) must reach the window while the progress shows, cancel the export,
# leave the earlier export file as it was with nothing beside it, and end the program.
set -eu
program="$1"
tests="$(dirname "$0")"

write_earlier_export() {
    printf 'earlier\r\n' >"$HOME/A.txt"
}
prepare_home=write_earlier_export
. "$tests/real_window_session.sh"

# To: 30,000,000, typed over the field's text.
xdotool mousemove --window "$window" 328 289 click 1 key ctrl+a type 30000000
click 612 16    # add
click 328 364   # Apply the change rule!
# The rule has run once its progress, if any, is gone again.
for _ in $(seq 300); do
    xdotool search --onlyvisible --name '^Pimbrake$' >/dev/null 2>&1 || break
    sleep 0.1
done
sleep 0.5
click 116 588   # Export
timeout 20 xdotool search --sync --onlyvisible --name '^Pimbrake$' >/dev/null \
    || fail "no progress shown during the export"
python3 "$tests/close_window.py" "$window"

for _ in $(seq 100); do
    kill -0 "$program_pid" 2>/dev/null || break
    sleep 0.1
done
kill -0 "$program_pid" 2>/dev/null && fail "the program did not end when its window was closed"
status=0
wait "$program_pid" || status=$?
program_pid=""
[ "$status" -eq 0 ] || fail "the program ended with status $status"
[ "$(od -An -c "$HOME/A.txt" | tr -s ' ')" = " e a r l i e r \r \n" ] \
    || fail "the earlier export file was changed: $(head -c 100 "$HOME/A.txt")"
left="$(ls -A "$HOME")"
[ "$left" = "A.txt" ] || fail "the export left files beside A.txt: $left"
echo "1 passed, 0 failed"
