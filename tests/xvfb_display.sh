# Sourced by the tests that need an X server: fail ends the test, showing the program's last
# messages from $work/program.log; then an Xvfb server of the test's own starts on a free
# display, which DISPLAY names. Expects $work, and sets $xvfb_pid for the test's clean-up.

fail() {
    echo "FAIL: $*" >&2
    if [ -s "$work/program.log" ]; then
        echo "the program's last messages:" >&2
        tail -n 20 "$work/program.log" >&2
    fi
    exit 1
}

# Xvfb chooses a free display and writes its number to file descriptor 3. Without auto-repeat
# (-r): under load xdotool can be held up between pressing a key and letting it go, and the
# server would repeat the key meanwhile, pressing Enter or Ctrl+Shift+S a second time.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -r 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 50); do
    [ -s "$work/display" ] && break
    sleep 0.1
done
[ -s "$work/display" ] || fail "Xvfb did not start"
export DISPLAY=":$(cat "$work/display")"
