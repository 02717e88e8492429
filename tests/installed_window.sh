# Sourced by the installer tests after wine_session.sh: the installed program's window as Wine
# frames it without a window manager, and what the tests do with it. show_window waits for the
# window and its paint (its caption bar's colour $1: $inactive or $active) and sets $window;
# click presses a place of its client area; answer_box answers a message box; exit_window
# presses Exit until the program ($1, the name of its process) has ended. prefix_processes lists
# the processes of the test's Wine prefix, and prefix_ends waits until none is left.

wine=/usr/lib/wine/wine64
# A client area fixed in twips (659 x 608 pixels at 96 dots per inch) in a border of 4 pixels
# under a caption bar of 20. A few pixels of it, X,Y=RRGGBB: the list's frame and inside; the
# Apply button's frame, face and the window around it; and the caption bar, grey or, where the
# window came up active, blue.
expected_size="667x632"
client_left=4
client_top=20
pixels="12,170=aeaeae 304,170=ffffff 104,368=f5f5f5 104,372=aeaeae 104,384=ffffff
104,396=aeaeae"
inactive="300,10=808080"
active="300,10=3296fa"

# The processes of this test's Wine prefix, one a line: pid and command line.
prefix_processes() {
    for environ in /proc/[0-9]*/environ; do
        { tr '\0' '\n' <"$environ" | grep -qxF "WINEPREFIX=$WINEPREFIX"; } 2>/dev/null || continue
        process="${environ%/environ}"
        printf '%s %s\n' "${process#/proc/}" "$({ tr '\0' ' ' <"$process/cmdline"; } 2>/dev/null)"
    done
}

# Waits until every process of the prefix has ended (Wine's own services end a few seconds
# after the last program); fails naming what still runs.
prefix_ends() {
    timeout 60 /usr/lib/wine/wineserver -w || fail "still running in the Wine prefix after ${1}:
$(prefix_processes | grep -v wineserver)"
}

show_window() {
    window="$(timeout 60 xdotool search --sync --onlyvisible --name '^Ostrelle$' | head -n 1)" \
        || fail "the window did not appear"
    size="$(xwininfo -id "$window" | awk '/Width:/{w=$2} /Height:/{h=$2} END{print w "x" h}')"
    [ "$size" = "$expected_size" ] || fail "the window is $size, not $expected_size"
    # A few pixels of a screenshot: the controls are drawn (Qt's widgets have no X windows). The
    # window may show before it is painted: screenshots are taken until it is, or for 30 seconds.
    for _ in $(seq 100); do
        xwd -silent -id "$window" >"$work/window.xwd"
        # shellcheck disable=SC2086 # the pixels are words
        python3 "$(dirname "$0")/xwd_pixels.py" "$work/window.xwd" "$1" $pixels >"$work/pixels" \
            && return 0
        sleep 0.3
    done
    fail "the screenshot has not the controls' colours: $(cat "$work/pixels")"
}

# Positions in the client area, as in the Linux real-window test.
click() {
    xdotool mousemove --window "$window" $(($1 + client_left)) $(($2 + client_top)) click 1
    sleep 0.5
}

# The message box the program shows, by its window id: its title is the program's, as that of
# the progress of an export is (shown when writing takes more than half a second), but the box
# alone has a fixed size (Wine marks no window as modal).
shown_box() {
    for shown in $(xdotool search --onlyvisible --name '^Pimbrake$' 2>/dev/null); do
        hints="$(xprop -id "$shown" WM_NORMAL_HINTS 2>/dev/null)"
        smallest="$(echo "$hints" | sed -n 's/.*minimum size: //p')"
        largest="$(echo "$hints" | sed -n 's/.*maximum size: //p')"
        if [ -n "$smallest" ] && [ "$smallest" = "$largest" ]; then
            echo "$shown"
            return 0
        fi
    done
    return 1
}
# Answers the message box with Return (OK, its default button) and waits until it has gone;
# what it came after is $1.
answer_box() {
    box=""
    for _ in $(seq 200); do
        box="$(shown_box)" && break
        sleep 0.1
    done
    [ -n "$box" ] || fail "no message $1"
    # Without a window manager the box takes the keyboard's focus only when given it.
    xdotool windowfocus --sync "$box" key Return
    # What follows waits for conditions; the bounds only end a test that hangs.
    for _ in $(seq 300); do
        xwininfo -id "$box" 2>/dev/null | grep -q IsViewable || return 0
        sleep 0.1
    done
    fail "the message box $1 did not close"
}

exit_window() {
    # Matched in the shell: a grep would find itself among the prefix's processes.
    prefix_processes >"$work/processes"
    program=""
    while read -r pid command; do
        case "$command" in *"\\$1"*) program="$pid" ;; esac
    done <"$work/processes"
    [ -n "$program" ] || fail "no $1 runs: $(cat "$work/processes")"
    click 176 588 # Exit
    # Under load Wine may lose a click that comes while a box is still closing: a user clicks
    # again, and so does the test, every ten seconds, while the window shows.
    for tick in $(seq 600); do
        kill -0 "$program" 2>/dev/null || return 0
        if [ $((tick % 100)) -eq 0 ] && xwininfo -id "$window" >/dev/null 2>&1; then
            click 176 588 || true
        fi
        sleep 0.1
    done
    if xwininfo -id "$window" >/dev/null 2>&1; then
        fail "the program did not end after Exit"
    fi
    fail "the program's window closed after Exit, but the program did not end"
}
