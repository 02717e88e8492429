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

# Input reaches the program in the order it is sent, so that a click needs no wait before the
# next one. What the tests wait for is what comes later: work beside the window, a window
# shown or closed, a file written.

# Positions in the window's client area, in pixels: the middle of each button.
click() {
    xdotool mousemove --window "$window" "$1" "$2" click 1
}

# Runs COMMAND... until it succeeds, for at most 30 s; else the test fails with WHAT.
wait_until() {
    what="$1"
    shift
    deadline=$(($(date +%s) + 30))
    until "$@"; do
        [ "$(date +%s)" -lt "$deadline" ] || fail "$what"
        sleep 0.05
    done
}

# Whether the button whose label lies in the rectangle (LEFT TOP WIDTH HEIGHT of the window)
# shows enabled: an enabled button's label is drawn black, a disabled one's grey.
shows_enabled() {
    darkest="$(xwd -silent -id "$window" | python3 "$(dirname "$0")/xwd_darkest.py" "$@")" \
        || return 1
    [ "$darkest" -lt 128 ]
}
apply_label="240 358 180 14"
continue_label="16 582 56 14"

# Presses Apply the change rule! and waits until the rule has ended: Continue, disabled before
# and while the rule runs (as every command is), shows enabled. A click that came meanwhile
# would be lost on a disabled command.
apply_rule() {
    click 328 364
    # shellcheck disable=SC2086 # the rectangle is words
    wait_until "the rule did not end" shows_enabled $continue_label
}
# Presses Continue and waits until Apply shows enabled, so that Continue shows disabled again
# before the next rule.
continue_with_results() {
    click 44 588
    # shellcheck disable=SC2086
    wait_until "Continue did not enable Apply" shows_enabled $apply_label
}

# The box the program shows, by its window id: its title is the program's, as the progress
# dialog's is, but the box alone is modal.
shown_box() {
    for shown in $(xdotool search --onlyvisible --name '^Pimbrake$' 2>/dev/null); do
        if xprop -id "$shown" _NET_WM_STATE 2>/dev/null | grep -q _NET_WM_STATE_MODAL; then
            echo "$shown"
            return 0
        fi
    done
    return 1
}
# Waits for the box, answers it with Enter and waits until it has closed; WHAT it came after.
answer_box() {
    wait_until "no message $1" shown_box >/dev/null
    box="$(shown_box)" || fail "the message $1 went away unanswered"
    xdotool windowfocus --sync "$box" key Return
    wait_until "the message $1 did not close" box_closed "$box"
}
box_closed() {
    ! xdotool search --onlyvisible --name '^Pimbrake$' 2>/dev/null | grep -qx "$1"
}
