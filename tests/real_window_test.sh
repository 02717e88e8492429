#!/bin/sh
# Drives the built program in a real X server with real mouse and keyboard input: add a
# template, apply the rule, export, continue and exit; the program must end cleanly.
set -eu
program="$1"

. "$(dirname "$0")/real_window_session.sh"

# The window carries the program's icon, and its class is the one its launcher names, so that a
# desktop groups the two.
xprop -id "$window" _NET_WM_ICON | grep -q 'Icon (32 x 32)' || fail "the window has no icon of its own"
class="$(xprop -id "$window" WM_CLASS | sed -n 's/.*= "[^"]*", "\([^"]*\)"$/\1/p')"
launcher="$(dirname "$0")/../window/data/org.pimbrake.Pimbrake.desktop"
grep -qx "StartupWMClass=$class" "$launcher" || fail "the window's class \"$class\" is not the launcher's"

click 612 16    # add
apply_rule
click 116 588   # Export
answer_box "after Export"

[ -f "$HOME/A.txt" ] || fail "no export file"
lines="$(wc -l <"$HOME/A.txt")"
[ "$lines" -eq 100 ] || fail "the export file has $lines lines, not 100"
first="$(head -n 1 "$HOME/A.txt" | od -An -c | tr -s ' ')"
case "$first" in
*'\r \n'*) ;;
*) fail "lines do not end in CR LF: $first" ;;
esac

continue_with_results
click 176 588   # Exit

wait_for_program_end "after Exit"
echo "1 passed, 0 failed"
