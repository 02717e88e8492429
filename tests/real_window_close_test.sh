#!/bin/sh
# The close box during a long export, in a real X server: the close request a window manager
# sends (WM_DELETE_WINDOW) must reach the window while the progress shows, cancel the export,
# leave the earlier export file as it was with nothing beside it, and end the program. What the
# session itself puts in HOME (D-Bus's autolaunch makes ~/.dbus) is there before Export is
# pressed: only what is new after it counts as left by the export.
set -eu
program="$1"
tests="$(dirname "$0")"

write_earlier_export() {
    printf 'earlier\r\n' >"$HOME/A.txt"
}
prepare_home=write_earlier_export
# On one CPU, as on a small laptop.
program_runner="taskset -c 0"
. "$tests/real_window_session.sh"

# Every file and folder in HOME, at any depth, sorted.
home_files() {
    (cd "$HOME" && find . | LC_ALL=C sort)
}

# A short template, 100,000,000 entries of 10 characters under a picture with an exponent, which
# formats every number afresh: on one CPU the export takes about 15 s. (Numbers the export counts
# in place go out at more than 1 GB/s, and the export would end before the close request.)
set_field() {
    xdotool mousemove --window "$window" "$1" "$2" click 1 key ctrl+a type "$3"
}
set_field 300 16 't{*}'
set_field 328 289 100000000    # To
set_field 290 319 0.000E+00    # the pattern
click 612 16    # add
apply_rule
# The close request is ready before the export starts, and goes the moment the progress shows.
python3 "$tests/close_window.py" "$window" "$work/close-now" &
closer_pid=$!
home_files >"$work/home-before"
click 116 588   # Export
timeout 20 xdotool search --sync --onlyvisible --name '^Pimbrake$' >/dev/null \
    || fail "no progress shown during the export"
touch "$work/close-now"
wait "$closer_pid" || fail "the close request was not sent"

wait_for_program_end "when its window was closed"
[ "$(od -An -c "$HOME/A.txt" | tr -s ' ')" = " e a r l i e r \r \n" ] \
    || fail "the earlier export file was changed: $(head -c 100 "$HOME/A.txt")"
home_files >"$work/home-after"
new="$(LC_ALL=C comm -13 "$work/home-before" "$work/home-after" | tr '\n' ' ')"
[ -z "$new" ] || fail "the export left files beside A.txt: $new"
echo "1 passed, 0 failed"
