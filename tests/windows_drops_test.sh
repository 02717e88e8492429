#!/bin/sh
# Drops onto the buffer of pimbrake.exe under Wine from a program on the X server, as a user of
# Windows drags from another program: the Linux drag source of the tests, moved by xdotool with
# real mouse input, and Wine turning the X drag into a Windows one. Each row drags once; the
# buffer is read back with Copy All from its menu (the clipboard, through xclip), a refusal from
# its box (Ctrl+C copies a box's text), and the drag source says what the window answered.
#   tests/windows_drops_test.sh ZIP DRAG_SOURCE
# DRAG_SOURCE is tests/drag_source of a Linux build; without it the test is skipped (77).
set -eu
zip="$1"
drag_source="$2"
if [ ! -x "$drag_source" ]; then
    echo "no Linux drag source at '$drag_source': scripts/windows-checks.sh builds one"
    exit 77
fi
wine=/usr/lib/wine/wine64
. "$(dirname "$0")/wine_session.sh"
. "$(dirname "$0")/program_end.sh"
source_pid=""
cleanup_source() {
    [ -n "$source_pid" ] && kill "$source_pid" 2>/dev/null || true
    source_pid=""
}
trap 'cleanup_source; cleanup' EXIT
trap 'exit 1' INT TERM

# Waits until the command succeeds, up to about the seconds given; the bound only ends a test
# that hangs.
wait_up_to() {
    seconds="$1"
    shift
    for _ in $(seq $((seconds * 10))); do
        "$@" && return 0
        sleep 0.1
    done
    return 1
}

python3 -c 'import sys, zipfile; zipfile.ZipFile(sys.argv[1]).extractall(sys.argv[2])' "$zip" "$work"
program="$(find "$work" -mindepth 2 -maxdepth 2 -name pimbrake.exe)"
"$wine" wineboot --init >/dev/null 2>&1 </dev/null
mkdir -p "$work/files/folder"
printf 'f1\nf2{*}\n' >"$work/files/one.txt"
printf 'g1' >"$work/files/two.txt"

"$wine" "$program" </dev/null >"$work/program.log" 2>&1 &
program_pid=$!
window="$(timeout 60 xdotool search --sync --onlyvisible --name '^Ostrelle$' | head -n 1)" \
    || fail "the window did not appear"
# Inside the buffer, from the corner of the window as Wine frames it without a window manager.
buffer_x=300
buffer_y=140

clipboard() {
    xclip -o -selection clipboard 2>/dev/null | tr -d '\r'
}
# Fills the clipboard with a text of the test's own, and waits until Wine has it.
mark_clipboard() {
    printf 'nothing copied yet' | xclip -i -selection clipboard >/dev/null 2>&1
    wait_up_to 30 sh -c '[ "$(xclip -o -selection clipboard 2>/dev/null)" = "nothing copied yet" ]' \
        || fail "xclip did not take the clipboard"
}
clipboard_copied() {
    [ "$(clipboard)" != "nothing copied yet" ]
}

# The buffer's lines, through Copy All from its menu; "(nothing copied)" when Copy All is
# disabled or the menu did not open. Under load a click can be lost: a user clicks again, and so
# does the test.
buffer_lines() {
    mark_clipboard
    for _ in 1 2 3; do
        message_box >/dev/null && break
        xdotool windowfocus --sync "$window"
        xdotool mousemove --window "$window" "$buffer_x" "$buffer_y" click 3
        if wait_up_to 10 menu_open; then
            xdotool key a
            if wait_up_to 10 clipboard_copied; then
                clipboard
                return
            fi
        fi
        # The menu stays open over a disabled item.
        xdotool key Escape
    done
    echo "(nothing copied)"
}

# Drags from the drag source onto the buffer and lets go there; prints what the window told the
# source once it had the drop.
drag_onto_buffer() {
    : >"$work/source.log"
    "$drag_source" "$@" >"$work/source.log" 2>&1 &
    source_pid=$!
    source_window="$(timeout 20 xdotool search --sync --onlyvisible --name '^drag source$' | head -n 1)" \
        || fail "the drag source did not show"
    xdotool mousemove --window "$source_window" 100 100
    sleep 0.1
    xdotool mousedown 1
    sleep 0.2
    for step in 1 2 3 4; do
        xdotool mousemove --window "$source_window" $((100 - 10 * step)) 100
        sleep 0.1
    done
    wait_up_to 30 grep -q '^dragging' "$work/source.log" || fail "the drag did not start"
    # Over the buffer, moved once more so that Wine hears of the drag there, then let go of.
    xdotool mousemove --window "$window" "$buffer_x" "$buffer_y"
    sleep 0.3
    xdotool mousemove --window "$window" $((buffer_x + 5)) $((buffer_y + 5))
    sleep 0.5
    xdotool mouseup 1
    wait_up_to 30 grep -q '^finished' "$work/source.log" \
        || fail "the window never answered the drop; the drag source said: $(cat "$work/source.log")"
    grep '^finished' "$work/source.log"
    cleanup_source
}

# The message box: the window titled Pimbrake that is framed as a window (menus and tool tips
# have that title too, but are popups that bypass the window manager).
message_box() {
    for candidate in $(xdotool search --onlyvisible --name '^Pimbrake$' 2>/dev/null); do
        xwininfo -id "$candidate" 2>/dev/null | grep -q 'Override Redirect State: no' \
            && echo "$candidate" && return 0
    done
    return 1
}

# The box's text, copied with Ctrl+C (which frames it with its title and buttons); then it is
# closed.
box_text() {
    wait_up_to 30 message_box >/dev/null || fail "no message box showed"
    box="$(message_box)"
    mark_clipboard
    xdotool windowfocus --sync "$box" key ctrl+c
    wait_up_to 30 clipboard_copied || fail "the box's text was not copied"
    clipboard | awk '/^-+$/ { rules++; next } rules == 2'
    xdotool windowfocus --sync "$box" key Return
    wait_up_to 30 no_message_box || fail "the box did not close"
}
no_message_box() {
    ! message_box >/dev/null
}
# A list's menu: a popup titled Pimbrake, taller than a tool tip.
menu_open() {
    for candidate in $(xdotool search --onlyvisible --name '^Pimbrake$' 2>/dev/null); do
        xwininfo -id "$candidate" 2>/dev/null \
            | awk '/Override Redirect State: yes/ { popup = 1 } /Height:/ { tall = $2 > 40 }
                   END { exit !(popup && tall) }' && return 0
    done
    return 1
}

failed=0
passed=0
held=""
# One drop: its name, the lines it adds to the buffer ("" for none), what the source is told, and
# the box's text ("" for none); then the drag source's arguments. The buffer is read whole, the
# lines of the earlier drops first.
check_drop() {
    name="$1"
    added="$2"
    expected_told="$3"
    expected_said="$4"
    shift 4
    expected_buffer="$held${held:+${added:+
}}$added"
    told="$(drag_onto_buffer "$@")"
    said=""
    [ -z "$expected_said" ] || said="$(box_text)"
    lines="$(buffer_lines)"
    # A box that was not expected keeps the menu from opening: it is read and closed.
    if [ "$lines" = "(nothing copied)" ] && message_box >/dev/null; then
        said="$(box_text)"
        lines="$(buffer_lines)"
    fi
    if [ "$told" = "$expected_told" ] && [ "$lines" = "$expected_buffer" ] \
        && [ "$said" = "$expected_said" ]; then
        passed=$((passed + 1))
        echo "PASS: $name"
    else
        failed=$((failed + 1))
        echo "FAIL: $name: told '$told' (expected '$expected_told')"
        printf '  the buffer holds: %s\n  (expected %s)\n' "$(printf '%s' "$lines" | tr '\n' '|')" \
            "$(printf '%s' "$expected_buffer" | tr '\n' '|')"
        printf "  the box said: '%s'\n  (expected '%s')\n" "$said" "$expected_said"
    fi
    [ "$lines" = "(nothing copied)" ] || held="$lines"
}

windows_path() {
    printf 'Z:%s' "$1" | tr / '\\'
}
copied="finished 1 XdndActionCopy"
refused="finished 0 None"
check_drop "text" "t1
t2" "$copied" "" --text "t1
t2
"
# Wine hands a web link over only in the browsers' format: the list of links it makes for
# Windows keeps the files alone.
check_drop "a link holding the token" "http://example.com/img{*}.jpg" "$copied" "" \
    --url "http://example.com/img{*}.jpg"
check_drop "a link with what stays encoded" "https://example.org/é%20b/{*}?q=a%2Fb&r=%25#{*}" \
    "$copied" "" --url "https://example.org/é b/{*}?q=a%2Fb&r=%25#{*}"
check_drop "two text files" "f1
f2{*}
g1" "$copied" "" --url "file://$work/files/one.txt" --url "file://$work/files/two.txt"
check_drop "a folder" "" "$refused" "$(windows_path "$work/files/folder") is a folder: drop the \
text files it holds instead.
Nothing was changed." --url "file://$work/files/folder"

xdotool mousemove --window "$window" 180 608 click 1 # Exit
wait_for_program_end "after Exit"
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
