#!/bin/sh
# What a desktop user reaches for, in a real X server with real keyboard and mouse input:
# templates pasted into the buffer from the X clipboard of another program (Latin-1 text, then
# wider text), and the results saved with Export to… (Ctrl+Shift+S) where the user chose, in
# the folder of the last export the next time.
set -eu
program="$1"

. "$(dirname "$0")/real_window_session.sh"
clipboard_pid=""
stop_clipboard() {
    [ -n "$clipboard_pid" ] && kill "$clipboard_pid" 2>/dev/null || true
    clipboard_pid=""
}
trap 'stop_clipboard; cleanup' EXIT
command -v xclip >/dev/null || fail "xclip is not installed"

# Another program owns the clipboard and gives its text to whoever pastes.
offer_on_clipboard() {
    stop_clipboard
    printf "$1" >"$work/clipboard"
    xclip -quiet -selection clipboard -i "$work/clipboard" >/dev/null 2>&1 &
    clipboard_pid=$!
    wait_until "xclip did not take the clipboard" clipboard_offers "$work/clipboard"
}
clipboard_offers() {
    xclip -o -selection clipboard 2>/dev/null | cmp -s - "$1"
}
set_field() {
    xdotool mousemove --window "$window" "$1" "$2" click 1 key ctrl+a type "$3"
}
# Saves with Export to…, typing the name into the save dialog, and answers the saved box.
export_to() {
    xdotool key ctrl+shift+s
    dialog="$(timeout 30 xdotool search --sync --onlyvisible --name '^Export to' | head -n 1)" \
        || fail "no save dialog after Ctrl+Shift+S"
    # The pointer leaves the way of the name's completion list, which opens below the field:
    # a row under the pointer would be what Enter takes.
    xdotool mousemove 1023 767
    xdotool windowfocus --sync "$dialog" key ctrl+a type "$1"
    xdotool key Return
    answer_box "after Export to…"
}
# The file's bytes, one per word.
bytes_of() {
    od -An -tx1 "$1" | tr -s ' \n' '  ' | sed 's/^ //; s/ $//'
}

mkdir -p "$home/lists"
set_field 328 289 2     # To
offer_on_clipboard 'one\r\ntwo{*}\nthree\n'
click 300 100           # the buffer
xdotool key ctrl+v
apply_rule
xdotool mousemove --window "$window" 300 480 click 1    # the results list
export_to "$home/lists/first.txt"
[ -f "$home/lists/first.txt" ] || fail "Export to… wrote no file"
expected="$(printf 'one\r\ntwo0\r\ntwo1\r\nthree\r\n' | od -An -tx1 | tr -s ' \n' '  ' | sed 's/^ //; s/ $//')"
[ "$(bytes_of "$home/lists/first.txt")" = "$expected" ] \
    || fail "the first export holds $(cat -A "$home/lists/first.txt")"
[ ! -e "$home/A.txt" ] || fail "Export to… wrote A.txt too"

# Wider text: a template beyond Latin-1, and one within it but beyond ASCII.
continue_with_results
offer_on_clipboard 'wide\344\270\200{*}\nLatin\303\251\n'
click 300 100
xdotool key ctrl+v
apply_rule
# The dialog opens where the last export went: the name alone goes there.
export_to "second.txt"
[ -f "$home/lists/second.txt" ] || fail "the second export is not beside the first"
expected="$(printf 'one\r\ntwo0\r\ntwo1\r\nthree\r\nwide\344\270\2000\r\nwide\344\270\2001\r\nLatin\303\251\r\n' \
    | od -An -tx1 | tr -s ' \n' '  ' | sed 's/^ //; s/ $//')"
[ "$(bytes_of "$home/lists/second.txt")" = "$expected" ] \
    || fail "the second export holds $(cat -A "$home/lists/second.txt")"

stop_clipboard
click 176 588           # Exit
wait_for_program_end "after Exit"
echo "1 passed, 0 failed"
